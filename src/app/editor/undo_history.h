// The editor's history of changes to the document: every command that
// changes it leaves a step that can be undone and redone, and the history
// knows whether the document still matches what was last saved or opened.
//
// A step holds only what its command changed: a deleted frame (the frame
// object itself, taken out of the document), a replaced picture (moved out,
// never copied; one that can be decoded again from its code stream keeps
// only the shared code stream), or a handful of values per frame. So a step
// on a document of hundreds of frames costs at most one frame's picture, and
// the history is bounded by a step count and a byte budget, the oldest steps
// going first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_image.h"

namespace fw {

// What a command can change in one frame besides its picture and its place.
struct FrameValues {
  uint16_t delay = 0;
  uint8_t disposal = 0;
  TGIFFrame::KeyState key;
  std::vector<std::string> comment;
  bool operator==(const FrameValues&) const = default;
};
FrameValues ValuesOf(TGIFFrame& frame);
void ApplyValues(TGIFFrame& frame, const FrameValues& values);

// The document's own properties (the GIF properties dialog's).
struct DocumentValues {
  bool repeating = false;
  uint16_t repeat_times = 1;
  TColor back_color = clNone;
  bool transparent = true;
  std::vector<std::string> comment;
  bool operator==(const DocumentValues&) const = default;
};
DocumentValues ValuesOf(TGIFImage& document);
void ApplyValues(TGIFImage& document, const DocumentValues& values);

class UndoStep {
 public:
  virtual ~UndoStep() = default;
  void Undo(TGIFImage& document);
  void Redo(TGIFImage& document);
  // Takes a later step of the same typing (the same field of the same frame)
  // into this one; false when it is not such a step.
  virtual bool Absorb(UndoStep& later) { (void)later; return false; }
  // Bytes of pictures this step alone keeps alive.
  virtual uint64_t Bytes() const { return 0; }

  // The current frame before and after the command: shown after an undo and
  // after a redo.
  int frame_before = -1;
  int frame_after = -1;
  // The header facts before and after (a delay marks the version; frames
  // taken out or put in refit the logical screen).
  TGIFImage::HeaderState header_before;
  TGIFImage::HeaderState header_after;

 protected:
  virtual void UndoChange(TGIFImage& document) = 0;
  virtual void RedoChange(TGIFImage& document) = 0;
};

// A frame put into the document (Add, Insert, a picture file appended) or
// taken out of it (Delete). The frame object is held while it is out.
class FrameListStep : public UndoStep {
 public:
  // `inserted`: the command put the frame at `index`; otherwise it took the
  // frame at `index` out, and `removed` is that frame.
  FrameListStep(int index, bool inserted, std::unique_ptr<TGIFFrame> removed = nullptr);
  uint64_t Bytes() const override;

 protected:
  void UndoChange(TGIFImage& document) override;
  void RedoChange(TGIFImage& document) override;

 private:
  void TakeOut(TGIFImage& document);
  void PutBack(TGIFImage& document);
  int index_;
  bool inserted_;
  std::unique_ptr<TGIFFrame> held_;
};

// A frame moved from one place to another.
class FrameMoveStep : public UndoStep {
 public:
  FrameMoveStep(int from, int to) : from_(from), to_(to) {}

 protected:
  void UndoChange(TGIFImage& document) override { document.RelocateFrame(to_, from_); }
  void RedoChange(TGIFImage& document) override { document.RelocateFrame(from_, to_); }

 private:
  int from_;
  int to_;
};

// The picture of a frame replaced (Load picture, Paste), with the values
// (the key colour a picture brings) before and after.
class FramePictureStep : public UndoStep {
 public:
  FramePictureStep(int index, TGIFFrame::PictureState other, FrameValues before, FrameValues after);
  uint64_t Bytes() const override;

 protected:
  void UndoChange(TGIFImage& document) override;
  void RedoChange(TGIFImage& document) override;

 private:
  void Swap(TGIFImage& document, const FrameValues& values);
  int index_;
  TGIFFrame::PictureState other_;
  FrameValues before_;
  FrameValues after_;
};

// Values of some frames changed: one field of the panel (`field` names it,
// so that typing in one field makes one step) or an apply-to-all button.
class FrameValuesStep : public UndoStep {
 public:
  struct Change {
    int index;
    FrameValues before;
    FrameValues after;
  };
  FrameValuesStep(std::string field, std::vector<Change> changes)
      : field_(std::move(field)), changes_(std::move(changes)) {}
  bool Absorb(UndoStep& later) override;

 protected:
  void UndoChange(TGIFImage& document) override;
  void RedoChange(TGIFImage& document) override;

 private:
  std::string field_;
  std::vector<Change> changes_;
};

// One field of every frame set to one value (the apply-to-all buttons).
// Only the old values of the frames it changed are kept, a few bytes each.
class FieldToAllStep : public UndoStep {
 public:
  enum class Field { Delay, Disposal, Key };
  struct Old {
    int index;
    uint32_t value;
    int32_t key_index;  // the transparent index that went with a key colour
  };
  FieldToAllStep(Field field, uint32_t value, std::vector<Old> old)
      : field_(field), value_(value), old_(std::move(old)) {}

  static uint32_t ValueOf(const TGIFFrame& frame, Field field);
  // The command's own store (a key colour through SetKeyColor).
  static void Set(TGIFFrame& frame, Field field, uint32_t value);

 protected:
  void UndoChange(TGIFImage& document) override;
  void RedoChange(TGIFImage& document) override;

 private:
  Field field_;
  uint32_t value_;
  std::vector<Old> old_;
};

// The document's properties changed (the GIF properties dialog's OK).
class DocumentValuesStep : public UndoStep {
 public:
  DocumentValuesStep(DocumentValues before, DocumentValues after) : before_(before), after_(after) {}

 protected:
  void UndoChange(TGIFImage& document) override { ApplyValues(document, before_); }
  void RedoChange(TGIFImage& document) override { ApplyValues(document, after_); }

 private:
  DocumentValues before_;
  DocumentValues after_;
};

class UndoHistory {
 public:
  // At most this many steps are kept, and the steps' pictures within the
  // byte budget (the newest step is always kept).
  static constexpr size_t kMaxSteps = 100;
  static constexpr uint64_t kByteBudget = uint64_t(256) << 20;

  // Adds a step after the current position, dropping the steps that could
  // be redone. With `merge`, a step the last one can absorb joins it (only
  // while nothing else happened in between: see EndTyping).
  void Record(std::unique_ptr<UndoStep> step, bool merge = false);
  // Ends the typing a step may be merged into (another command, an undo).
  void EndTyping() { typing_open_ = false; }

  bool CanUndo() const { return position_ > 0; }
  bool CanRedo() const { return position_ < steps_.size(); }
  // Undoes or redoes one step on the document and returns it (for the frame
  // to show); null when there is none.
  const UndoStep* Undo(TGIFImage& document);
  const UndoStep* Redo(TGIFImage& document);

  // A new document (New, Open, a restored recovery file): no steps. `saved`
  // says whether the document matches its file.
  void Reset(bool saved);
  // The document was saved: this state is the saved one.
  void MarkSaved() {
    saved_position_ = position_;
    saved_reachable_ = true;
    typing_open_ = false;
  }
  // True when the document differs from what was last saved or opened.
  bool Modified() const { return !saved_reachable_ || saved_position_ != position_; }

  // The step an undo would undo; null when none.
  UndoStep* Last() { return position_ > 0 ? steps_[position_ - 1].get() : nullptr; }
  size_t StepCount() const { return steps_.size(); }
  uint64_t Bytes() const;

 private:
  void DropOldest();

  std::deque<std::unique_ptr<UndoStep>> steps_;
  size_t position_ = 0;  // steps before it are done, from it on undone
  size_t saved_position_ = 0;
  bool saved_reachable_ = true;
  bool typing_open_ = false;
};

}  // namespace fw
