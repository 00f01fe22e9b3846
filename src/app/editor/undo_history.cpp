/*
 * Carries out the steps of the history and keeps the list of them. UndoHistory picks a step by
 * position, and UndoStep runs the step's own change and then restores the header recorded for that
 * side. Steps address frames by index, so they are valid only when undone in reverse order and
 * redone in order, which the single position ensures. Frames and pictures are moved between step
 * and document, while plain values are kept as before and after copies.
 */
#include "app/editor/undo_history.h"

#include <algorithm>
#include <utility>

namespace fw {

FrameValues ValuesOf(TGIFFrame& frame) {
  FrameValues values;
  values.delay = frame.Delay();
  values.disposal = frame.Disposal();
  values.key = frame.Key();
  // Looking must not give the frame a comment block it did not have.
  if (const TStringList* lines = frame.FindComment(false)) values.comment = *lines;
  return values;
}

void ApplyValues(TGIFFrame& frame, const FrameValues& values) {
  frame.SetDelay(values.delay);
  frame.SetDisposal(values.disposal);
  frame.RestoreKey(values.key);
  const TStringList* lines = frame.FindComment(false);
  // A missing comment block counts as an empty list, so a frame without one is left without one
  // unless there are lines to store.
  if ((lines ? *lines : TStringList{}) != values.comment) frame.SetCommentLines(values.comment);
}

DocumentValues ValuesOf(TGIFImage& document) {
  return {document.Repeating(), document.RepeatTimes(), document.BackColor(), document.TransparentFlag(),
          document.CommentLines()};
}

void ApplyValues(TGIFImage& document, const DocumentValues& values) {
  document.SetRepeating(values.repeating);
  document.SetRepeatTimes(values.repeat_times);
  document.SetBackColor(values.back_color);
  document.SetTransparent(values.transparent);
  document.CommentLines() = values.comment;
}

// ---- Steps ------------------------------------------------------------------

void UndoStep::Undo(TGIFImage& document) {
  // The header goes last because the change itself can alter it, for example by setting a delay or
  // attaching a frame; the recorded facts must win.
  UndoChange(document);
  document.RestoreHeader(header_before);
}

void UndoStep::Redo(TGIFImage& document) {
  RedoChange(document);
  document.RestoreHeader(header_after);
}

namespace {

// The bytes of a picture only `state` holds (a picture that its code stream
// gives again is not kept decoded).
uint64_t PictureBytes(TBitmap* bitmap) {
  if (bitmap == nullptr) return 0;
  return uint64_t(bitmap->Stride()) * uint64_t(std::max(bitmap->Height(), 0));
}

// A picture kept aside needs its pixels only when nothing else can give them.
void ShedDecodedPixels(TGIFFrame::PictureState& state) {
  // Pixels may be dropped only if a non-empty code stream can give them back; otherwise the bitmap
  // is the sole copy and stays.
  const bool coded = state.encoding && state.encoding->CodeStream && state.encoding->CodeStream->Size() > 0;
  if (state.bitmap_decoded && coded) {
    state.bitmap.reset();
    state.bitmap_decoded = false;
  }
}

}  // namespace

FrameListStep::FrameListStep(int index, bool inserted, std::unique_ptr<TGIFFrame> removed)
    : index_(index), inserted_(inserted), held_(std::move(removed)) {
  if (held_) held_->ReleaseDecodedBitmap();
}

uint64_t FrameListStep::Bytes() const { return held_ ? PictureBytes(held_->Bitmap()) : 0; }

void FrameListStep::TakeOut(TGIFImage& document) {
  held_ = document.DetachFrame(index_);
  held_->ReleaseDecodedBitmap();
}

// Moving the frame out leaves held_ null, so Bytes is zero until TakeOut fills it again.
void FrameListStep::PutBack(TGIFImage& document) { document.AttachFrame(index_, std::move(held_)); }

void FrameListStep::UndoChange(TGIFImage& document) {
  if (inserted_) {
    TakeOut(document);
  } else {
    PutBack(document);
  }
}

void FrameListStep::RedoChange(TGIFImage& document) {
  if (inserted_) {
    PutBack(document);
  } else {
    TakeOut(document);
  }
}

FramePictureStep::FramePictureStep(int index, TGIFFrame::PictureState other, FrameValues before, FrameValues after)
    : index_(index), other_(std::move(other)), before_(std::move(before)), after_(std::move(after)) {
  ShedDecodedPixels(other_);
}

uint64_t FramePictureStep::Bytes() const { return PictureBytes(other_.bitmap.get()); }

// Undo and redo share this because the exchange is its own inverse: after an undo other_ holds the
// new picture, after a redo the old one. The values are applied after the exchange, so they have
// the last word on the frame.
void FramePictureStep::Swap(TGIFImage& document, const FrameValues& values) {
  TGIFFrame& frame = *document.FrameAt(index_);
  frame.SwapPicture(other_);
  ShedDecodedPixels(other_);
  ApplyValues(frame, values);
}

void FramePictureStep::UndoChange(TGIFImage& document) { Swap(document, before_); }
void FramePictureStep::RedoChange(TGIFImage& document) { Swap(document, after_); }

bool FrameValuesStep::Absorb(UndoStep& later) {
  auto* other = dynamic_cast<FrameValuesStep*>(&later);
  // All checks come before the first assignment, so a refused step leaves both steps as they were.
  if (other == nullptr || other->field_ != field_ || changes_.size() != 1 || other->changes_.size() != 1 ||
      other->changes_[0].index != changes_[0].index) {
    return false;
  }
  // Only the "after" side moves forward: a delay typed as 10 to 1 and then 1 to 12 becomes one
  // step from 10 to 12, and one undo returns to 10.
  changes_[0].after = other->changes_[0].after;
  frame_after = other->frame_after;
  header_after = other->header_after;
  return true;
}

void FrameValuesStep::UndoChange(TGIFImage& document) {
  for (const Change& change : changes_) ApplyValues(*document.FrameAt(change.index), change.before);
}

void FrameValuesStep::RedoChange(TGIFImage& document) {
  for (const Change& change : changes_) ApplyValues(*document.FrameAt(change.index), change.after);
}

uint32_t FieldToAllStep::ValueOf(const TGIFFrame& frame, Field field) {
  switch (field) {
    case Field::Delay: return frame.Delay();
    case Field::Disposal: return frame.Disposal();
    case Field::Key: return uint32_t(frame.KeyColor());
  }
  return 0;
}

void FieldToAllStep::Set(TGIFFrame& frame, Field field, uint32_t value) {
  switch (field) {
    case Field::Delay: frame.SetDelay(value); break;
    case Field::Disposal: frame.SetDisposal(uint8_t(value)); break;
    case Field::Key: frame.SetKeyColor(TColor(value)); break;
  }
}

void FieldToAllStep::UndoChange(TGIFImage& document) {
  for (const Old& old : old_) {
    TGIFFrame& frame = *document.FrameAt(old.index);
    if (field_ == Field::Key) {
      // Set would restore the colour alone; the transparent index that belonged to it has to come
      // back as well.
      frame.RestoreKey({TColor(old.value), old.key_index});
    } else {
      Set(frame, field_, old.value);
    }
  }
}

void FieldToAllStep::RedoChange(TGIFImage& document) {
  for (const Old& old : old_) Set(*document.FrameAt(old.index), field_, value_);
}

// ---- History ----------------------------------------------------------------

void UndoHistory::Record(std::unique_ptr<UndoStep> step, bool merge) {
  // Steps that could be redone are gone once something new is done; the
  // saved state goes with them when it was among them.
  if (saved_position_ > position_) saved_reachable_ = false;
  // With 5 steps, position 3 and the save at 5, steps 3 and 4 go, and no undo or redo can lead
  // back to the saved state.
  steps_.erase(steps_.begin() + std::ptrdiff_t(position_), steps_.end());
  // Absorbing changes the document without moving the position. At the saved position that would
  // leave Modified comparing equal numbers for a document that differs, so a new step is made
  // there.
  if (merge && typing_open_ && !steps_.empty() && position_ != saved_position_ && steps_.back()->Absorb(*step)) {
    return;
  }
  steps_.push_back(std::move(step));
  position_ = steps_.size();
  typing_open_ = merge;
  while (steps_.size() > kMaxSteps) DropOldest();
  while (steps_.size() > 1 && Bytes() > kByteBudget) DropOldest();
}

// Positions count from the front, so both shift with the removed step: position 101 and save 40
// become 100 and 39. A save at 0 lay before the oldest step and is lost with it. Record calls this
// with the position at the end of a non-empty list, so the decrement cannot wrap.
void UndoHistory::DropOldest() {
  steps_.pop_front();
  --position_;
  if (saved_position_ == 0) {
    saved_reachable_ = false;
  } else {
    --saved_position_;
  }
}

// The position moves only after the step has run. The returned step still belongs to the history
// and may be destroyed by the next Record or Reset.
const UndoStep* UndoHistory::Undo(TGIFImage& document) {
  typing_open_ = false;
  if (!CanUndo()) return nullptr;
  UndoStep& step = *steps_[position_ - 1];
  step.Undo(document);
  --position_;
  return &step;
}

const UndoStep* UndoHistory::Redo(TGIFImage& document) {
  typing_open_ = false;
  if (!CanRedo()) return nullptr;
  UndoStep& step = *steps_[position_];
  step.Redo(document);
  ++position_;
  return &step;
}

// With saved false, Modified is true even at position 0, until MarkSaved is called.
void UndoHistory::Reset(bool saved) {
  steps_.clear();
  position_ = 0;
  saved_position_ = 0;
  saved_reachable_ = saved;
  typing_open_ = false;
}

// Summed afresh each time, since a step's share changes when undo or redo exchanges what it holds.
uint64_t UndoHistory::Bytes() const {
  uint64_t total = 0;
  for (const auto& step : steps_) total += step->Bytes();
  return total;
}

}  // namespace fw
