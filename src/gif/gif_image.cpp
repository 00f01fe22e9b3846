// The document model: frame list, properties, copies between documents,
// frames and other graphics, the frame's bitmap cache, and the mapping
// between a frame's Delay/Disposal/KeyColor and its graphic control block.
#include "gif/gif_image.h"

#include <algorithm>
#include <utility>

#include "platform/errors.h"

namespace fw {

namespace {

inline constexpr const char* kCannotResize = "Cannot change the Size of a GIF image";

// The colour a canvas device shows for `color`. Canvases here are true
// colour, so that is the colour itself once system colours are turned into
// RGB; the palette-relative flag plays no part in drawing.
TColor NearestDeviceColor(TColor color) { return ColorToRGB(color) & 0x00FFFFFFu; }

uint16_t ClampTo16(int64_t value) { return uint16_t(std::clamp<int64_t>(value, 0, 0xFFFF)); }

}  // namespace

uint16_t ClampDelay(int64_t milliseconds) { return ClampTo16(milliseconds); }

void RegisterGifImageFormat() {
  RegisterFileFormat(kGifExtension, kGifFilterDescription,
                     [] { return std::unique_ptr<TGraphic>(new TGIFImage()); });
}

void UnregisterGifImageFormat() { UnregisterFileFormat(kGifExtension); }

// ===========================================================================
// The reader's and the writer's entries
// ===========================================================================

namespace {

// Set before main by the registration units (constant-initialised until
// then, so the order of static initialisation does not matter).
GifReaderEntry g_reader;
GifWriterEntry g_writer;

}  // namespace

void SetGifReader(const GifReaderEntry& entry) { g_reader = entry; }
void SetGifWriter(const GifWriterEntry& entry) { g_writer = entry; }

const GifReaderEntry& InstalledGifReader() {
  if (g_reader.read == nullptr || g_reader.read_file == nullptr) throw EInvalidGraphicOperation(kGifReaderMissing);
  return g_reader;
}

const GifWriterEntry& InstalledGifWriter() {
  if (g_writer.write == nullptr) throw EInvalidGraphicOperation(kGifWriterMissing);
  return g_writer;
}

// ===========================================================================
// TGIFFrame
// ===========================================================================

TGIFFrame::TGIFFrame(TGIFImage* owner) : owner_(owner) { ResetFrame(); }

TGIFFrame::~TGIFFrame() = default;

void TGIFFrame::ResetFrame() {
  encoding_ = std::make_shared<TGIFItem>();
  offset_ = TPoint{};
  delay_ = 0;
  disposal_ = 0;
  key_color_ = clNone;
  key_index_ = -1;
  index_past_table_ = -1;
  interlace_ = false;
  own_color_table_ = false;
  gray_reduced_ = false;
  damaged_ = false;
  // A bitmap decoded from the old encoding cannot be made again from the new one.
  bitmap_decoded_ = false;
}

void TGIFFrame::NewBitmap() {
  bitmap_ = std::make_unique<TBitmap>();
  bitmap_decoded_ = false;
}

void TGIFFrame::ReplacePicture(TBitmap& picture) {
  // Copy first: `picture` may be this frame's own bitmap.
  auto copy = std::make_unique<TBitmap>();
  copy->Assign(&picture);
  TakePicture(std::move(copy));
}

void TGIFFrame::ReplacePicture(TBitmap&& picture) {
  auto taken = std::make_unique<TBitmap>();
  taken->Assign(std::move(picture));
  TakePicture(std::move(taken));
}

void TGIFFrame::TakePicture(std::unique_ptr<TBitmap> picture) {
  encoding_ = std::make_shared<TGIFItem>();
  key_index_ = -1;  // the new picture gets a new colour table
  index_past_table_ = -1;
  damaged_ = false;
  gray_reduced_ = false;
  bitmap_ = std::move(picture);
  bitmap_decoded_ = false;
}

bool TGIFFrame::HasCodeStream() const {
  return encoding_ && encoding_->CodeStream && encoding_->CodeStream->Size() > 0;
}

TBitmap* TGIFFrame::FrameBitmap() {
  if (bitmap_ && !bitmap_->GetEmpty()) return bitmap_.get();
  // An empty bitmap object is cleared and reused rather than replaced, so a
  // pointer a caller still holds from an earlier call stays valid.
  if (bitmap_) {
    bitmap_->Assign(nullptr);
    bitmap_decoded_ = false;
  } else {
    NewBitmap();
  }
  // An empty code stream holds no picture to decode.
  if (!HasCodeStream()) return bitmap_.get();
  // Decoded straight into the bitmap's own rows.
  DecodeIntoBitmap(*bitmap_);
  if (!bitmap_->Monochrome()) bitmap_->SetHandleType(TBitmapHandleType::bmDIB);
  bitmap_decoded_ = true;
  return bitmap_.get();
}

// Sizes never decode: the image descriptor states them, and decoding a frame
// of a long animation only to learn its size would hold every frame's
// pixels at once.
int32_t TGIFFrame::FrameWidth() const {
  if (bitmap_ && !bitmap_->Empty()) return bitmap_->Width();
  if (!HasCodeStream()) return 0;
  const GifSize& size = encoding_->ImageSize;
  return size.width > 0 && size.height > 0 ? size.width : 0;
}

int32_t TGIFFrame::FrameHeight() const {
  if (bitmap_ && !bitmap_->Empty()) return bitmap_->Height();
  if (!HasCodeStream()) return 0;
  const GifSize& size = encoding_->ImageSize;
  return size.width > 0 && size.height > 0 ? size.height : 0;
}

uint64_t TGIFFrame::BitmapBytes() const {
  if (!bitmap_) return 0;
  return uint64_t(bitmap_->Stride()) * uint64_t(std::max(bitmap_->Height(), 0));
}

int32_t TGIFFrame::PaletteSize() const {
  if (encoding_ && encoding_->Colors.Count != 0) return encoding_->Colors.Count;
  if (bitmap_) return int32_t(bitmap_->GetPalette().size());
  return 0;
}

void TGIFFrame::SetDelay(int64_t milliseconds) {
  const uint16_t value = ClampDelay(milliseconds);
  if (value == delay_) return;
  delay_ = value;
  if (value != 0) owner_->MarkVersion(kGif89a);
  owner_->Changed(owner_);
}

void TGIFFrame::SetDisposal(uint8_t value) {
  if (value == disposal_) return;
  disposal_ = value;
  if (value != 0) owner_->MarkVersion(kGif89a);
  owner_->Changed(owner_);
}

void TGIFFrame::SetKeyColor(TColor value) {
  if (value == key_color_) return;
  key_color_ = value;
  key_index_ = -1;
  index_past_table_ = -1;
  if (value != clNone) owner_->MarkVersion(kGif89a);
  owner_->Changed(owner_);
}

int32_t TGIFFrame::TransparentIndex() const {
  if (key_color_ == clNone) return -1;
  const ColorTable& colors = encoding_->Colors;
  if (key_index_ >= 0 && key_index_ < std::min<int32_t>(colors.Count, 256) &&
      EntryToColor(colors.Entries[size_t(key_index_)]) == ColorToRGB(key_color_)) {
    return key_index_;
  }
  return IndexOfColor(colors, key_color_);
}

void TGIFFrame::SetExtensionBlocks(std::unique_ptr<TExtensionList> blocks) {
  extension_blocks_ = std::move(blocks);
}

TStringList* TGIFFrame::FindComment(bool create) {
  TExtension* comment = LastOfKind(extension_blocks_.get(), ExtComment);
  if (comment == nullptr) {
    if (!create) return nullptr;
    if (!extension_blocks_) extension_blocks_ = std::make_unique<TExtensionList>();
    auto block = std::make_unique<TExtension>(ExtComment);
    comment = block.get();
    extension_blocks_->push_back(std::move(block));
  }
  if (!comment->SubBlocks) {
    if (!create) return nullptr;
    comment->SubBlocks = std::make_unique<TStringList>();
  }
  return comment->SubBlocks.get();
}

TStringList& TGIFFrame::CommentLines() { return *FindComment(true); }

void TGIFFrame::SetCommentLines(const TStringList& lines) {
  TStringList& own = CommentLines();
  if (&own != &lines) own = lines;
}

void TGIFFrame::SyncControlBlock() {
  TExtension* control = LastOfKind(extension_blocks_.get(), ExtGraphicControl);
  if (control == nullptr && (delay_ > 0 || key_color_ != clNone || disposal_ != 0)) {
    if (!extension_blocks_) extension_blocks_ = std::make_unique<TExtensionList>();
    auto block = std::make_unique<TExtension>(ExtGraphicControl);
    block->FixedPart[kGcBlockSize] = 4;
    block->FixedPart[kGcPackedFlags] = 0;
    block->FixedPart[kGcTerminator] = 0;
    control = block.get();
    extension_blocks_->push_back(std::move(block));
  }
  if (control != nullptr) {
    auto& fixed = control->FixedPart;
    const uint16_t hundredths = uint16_t(delay_ / 10);
    fixed[kGcDelayLow] = uint8_t(hundredths & 0xFF);
    fixed[kGcDelayHigh] = uint8_t(hundredths >> 8);
    // The index that was read stays as long as it still holds the key
    // colour: a table with the key colour twice must not move transparency
    // to the other entry.
    const int32_t index = TransparentIndex();
    if (index < 0) {
      // The old transparent index byte stays; only the flag says it is unused.
      fixed[kGcPackedFlags] &= uint8_t(~kGcTransparentFlag);
    } else {
      fixed[kGcTransparentIndex] = uint8_t(index);
      fixed[kGcPackedFlags] |= kGcTransparentFlag;
      key_index_ = index;
    }
    // Disposal has three bits; user input flag and reserved bits keep their values.
    fixed[kGcPackedFlags] = uint8_t((fixed[kGcPackedFlags] & ~kGcDisposalMask) |
                                    ((disposal_ << kGcDisposalShift) & kGcDisposalMask));
  }
  if (extension_blocks_) {
    auto& list = *extension_blocks_;
    for (size_t i = list.size(); i-- > 0;) {
      const TExtension* block = list[i].get();
      if (block && block->Kind == ExtComment && (!block->SubBlocks || block->SubBlocks->empty())) {
        list.erase(list.begin() + std::ptrdiff_t(i));
      }
    }
    const bool any = std::any_of(list.begin(), list.end(), [](const auto& b) { return b != nullptr; });
    if (any) owner_->MarkVersion(kGif89a);
  }
}

void TGIFFrame::ApplyControlBlocks() {
  delay_ = 0;
  if (!extension_blocks_) return;
  const ColorTable& colors = encoding_->Colors;
  for (const auto& block : *extension_blocks_) {
    if (!block || block->Kind != ExtGraphicControl) continue;
    const auto& fixed = block->FixedPart;
    const uint8_t flags = fixed[kGcPackedFlags];
    if (flags & kGcTransparentFlag) {
      const int32_t index = fixed[kGcTransparentIndex];
      if (index < colors.Count && index < 256) {
        key_color_ = EntryToColor(colors.Entries[size_t(index)]);
        key_index_ = index;
        index_past_table_ = -1;
      } else {
        index_past_table_ = index;
      }
    } else {
      key_color_ = clNone;
      key_index_ = -1;
      index_past_table_ = -1;
    }
    // The file holds hundredths of a second; the model milliseconds in 16
    // bits, clamped (7000 hundredths is 65535 ms, not 70000 mod 65536).
    const int64_t hundredths = fixed[kGcDelayLow] | (fixed[kGcDelayHigh] << 8);
    delay_ = std::max(delay_, ClampDelay(hundredths * 10));
    disposal_ = uint8_t((flags & kGcDisposalMask) >> kGcDisposalShift);
  }
}

// Takes the other frame's picture and fields; the logical screen is left to
// the caller (a document copying all its frames sets it once at the end).
void TGIFFrame::CopyFrame(TGIFFrame& frame) {
  encoding_ = frame.encoding_;
  // Another document's global table is not this document's, so the
  // colours travel as a local table.
  own_color_table_ = frame.owner_ == owner_ ? frame.own_color_table_ : true;
  offset_ = frame.offset_;
  interlace_ = frame.interlace_;
  if (frame.bitmap_) {
    NewBitmap();
    bitmap_->Assign(frame.bitmap_.get());
    // The encoding is shared, so a copy of a decoded bitmap can be
    // decoded again from it as well.
    bitmap_decoded_ = frame.bitmap_decoded_;
  } else {
    // The picture is now the shared encoding; a bitmap of the old
    // picture would show (and be written) in its place.
    bitmap_.reset();
    bitmap_decoded_ = false;
  }
  key_color_ = frame.key_color_;
  key_index_ = frame.key_index_;
  index_past_table_ = frame.index_past_table_;
  delay_ = frame.delay_;
  disposal_ = frame.disposal_;
  gray_reduced_ = frame.gray_reduced_;
  damaged_ = frame.damaged_;
  const TStringList* lines = frame.FindComment(false);
  if (lines != nullptr && !lines->empty()) SetCommentLines(*lines);
}

void TGIFFrame::Assign(TPersistent* source) {
  if (source == nullptr) {
    ResetFrame();
    bitmap_.reset();
    bitmap_decoded_ = false;
    owner_->FitLogicalScreen();
    return;
  }

  if (auto* frame = dynamic_cast<TGIFFrame*>(source)) {
    if (frame != this) CopyFrame(*frame);
    owner_->FitLogicalScreen();
    return;
  }

  if (auto* image = dynamic_cast<TGIFImage*>(source)) {
    if (image->FrameCount() == 0) {
      Assign(nullptr);
      return;
    }
    const int32_t index = image->ActiveIndex() < 0 ? 0 : image->ActiveIndex();
    Assign(image->FrameAt(index));
    return;
  }

  if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    if (graphic->GetEmpty()) {
      Assign(nullptr);
      return;
    }
    ResetFrame();
    NewBitmap();
    auto* source_bitmap = dynamic_cast<TBitmap*>(graphic);
    try {
      bitmap_->Assign(graphic);
      if (source_bitmap && bitmap_->Monochrome() != source_bitmap->Monochrome()) {
        bitmap_->SetMonochrome(source_bitmap->Monochrome());
      }
    } catch (const std::exception&) {
      // A graphic the bitmap cannot take (an icon, say) is drawn instead,
      // on a fuchsia background that serves as its transparent colour.
      NewBitmap();
      bitmap_->Canvas().SetBrushColor(clFuchsia);
      bitmap_->SetSize(graphic->Width(), graphic->Height());
      bitmap_->Canvas().Draw(0, 0, *graphic);
    }
    if (graphic->Transparent()) {
      key_color_ = source_bitmap ? source_bitmap->TransparentColor()
                                 : NearestDeviceColor(bitmap_->Canvas().BrushColor());
    }
    owner_->FitLogicalScreen();
    return;
  }

  TPersistent::Assign(source);
}

void TGIFFrame::AssignTo(TPersistent* dest) {
  if (dynamic_cast<TGIFFrame*>(dest) != nullptr || dynamic_cast<TGIFImage*>(dest) != nullptr) {
    dest->Assign(this);
    return;
  }
  auto* graphic = dynamic_cast<TGraphic*>(dest);
  if (graphic == nullptr) {
    TPersistent::AssignTo(dest);
    return;
  }
  graphic->Assign(FrameBitmap());
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic); bitmap && key_color_ != clNone) {
    bitmap->SetTransparentColor(NearestDeviceColor(key_color_));
    bitmap->SetTransparent(true);
  }
}

// ===========================================================================
// TGIFImage
// ===========================================================================

TGIFImage::TGIFImage() {
  InitDocument();
  transparent_ = true;  // stored directly: creating a document notifies nobody
}

TGIFImage::~TGIFImage() {
  OnChange = nullptr;
  frames_.clear();
  shared_header_.reset();
}

void TGIFImage::InitDocument() {
  shared_header_ = std::make_shared<TGIFData>();
  frames_.clear();
  active_index_ = -1;
  back_color_ = clNone;
  repeat_times_ = 1;
  repeating_ = false;
  gif_version_ = kGifVersionNone;
  read_stopped_at_ = -1;
}

void TGIFImage::Reset() {
  InitDocument();
  Changed(this);
}

void TGIFImage::MarkVersion(uint8_t version) {
  if (gif_version_ < version) gif_version_ = version;
}

int32_t TGIFImage::AppendFrame(TPersistent* source) {
  frames_.push_back(std::make_unique<TGIFFrame>(this));
  active_index_ = FrameCount() - 1;
  // The version is marked before the picture is assigned so that a document
  // with frames has a version even when the assignment fails.
  MarkVersion(kGif87a);
  if (FrameCount() > 1) MarkVersion(kGif89a);
  frames_.back()->Assign(source);
  return active_index_;
}

TGIFFrame* TGIFImage::FrameAt(int32_t index) const {
  if (index < 0 || index >= FrameCount()) throw EListError(index);
  return frames_[size_t(index)].get();
}

void TGIFImage::RemoveFrame(int32_t index) {
  if (index < 0 || index >= FrameCount()) throw EListError(index);
  frames_.erase(frames_.begin() + index);
  // ActiveIndex is fixed before the logical screen is recomputed: that step
  // may decode and fail, and must not leave an index past the end.
  if (active_index_ >= FrameCount()) --active_index_;
  FitLogicalScreen();
  Changed(this);
}

std::unique_ptr<TGIFFrame> TGIFImage::DetachFrame(int32_t index) {
  if (index < 0 || index >= FrameCount()) throw EListError(index);
  std::unique_ptr<TGIFFrame> frame = std::move(frames_[size_t(index)]);
  frames_.erase(frames_.begin() + index);
  if (active_index_ >= FrameCount()) --active_index_;
  FitLogicalScreen();
  Changed(this);
  return frame;
}

void TGIFImage::AttachFrame(int32_t index, std::unique_ptr<TGIFFrame> frame) {
  if (!frame || frame->owner_ != this) throw EConvertError::AssignError("TGIFFrame", ClassName());
  if (index < 0 || index > FrameCount()) throw EListError(index);
  frames_.insert(frames_.begin() + index, std::move(frame));
  active_index_ = index;
  FitLogicalScreen();
  Changed(this);
}

void TGIFImage::RestoreHeader(const HeaderState& header) {
  gif_version_ = header.version;
  logical_width_ = header.logical_width;
  logical_height_ = header.logical_height;
}

void TGIFFrame::SwapPicture(PictureState& state) {
  std::swap(bitmap_, state.bitmap);
  std::swap(bitmap_decoded_, state.bitmap_decoded);
  std::swap(encoding_, state.encoding);
  std::swap(key_index_, state.key_index);
  std::swap(damaged_, state.damaged);
  std::swap(gray_reduced_, state.gray_reduced);
  if (!encoding_) encoding_ = std::make_shared<TGIFItem>();
}

void TGIFFrame::RestoreKey(const KeyState& key) {
  SetKeyColor(key.color);
  key_index_ = key.index;
}

uint64_t TGIFFrame::ReleaseDecodedBitmap() {
  if (!bitmap_ || !bitmap_decoded_ || !HasCodeStream()) return 0;
  const uint64_t freed = BitmapBytes();
  bitmap_->Assign(nullptr);
  bitmap_decoded_ = false;
  return freed;
}

int32_t TGIFImage::IndexOfFrame(const TGIFFrame* frame) const {
  for (size_t i = 0; i < frames_.size(); ++i) {
    if (frames_[i].get() == frame) return int32_t(i);
  }
  return -1;
}

uint64_t TGIFImage::DecodedBytes() const {
  uint64_t total = 0;
  for (const auto& frame : frames_) total += frame->BitmapBytes();
  return total;
}

uint64_t TGIFImage::ReleaseDecodedBitmaps(int32_t keep) {
  uint64_t freed = 0;
  for (size_t i = 0; i < frames_.size(); ++i) {
    if (int32_t(i) != keep) freed += frames_[i]->ReleaseDecodedBitmap();
  }
  return freed;
}

void TGIFImage::RelocateFrame(int32_t from, int32_t to) {
  if (from < 0 || from >= FrameCount()) throw EListError(from);
  if (to < 0 || to >= FrameCount()) throw EListError(to);
  auto moving = std::move(frames_[size_t(from)]);
  frames_.erase(frames_.begin() + from);
  frames_.insert(frames_.begin() + to, std::move(moving));
  active_index_ = to;
  Changed(this);
}

int32_t TGIFImage::LogicalWidth() { return GetEmpty() ? 0 : logical_width_; }

int32_t TGIFImage::LogicalHeight() { return GetEmpty() ? 0 : logical_height_; }

void TGIFImage::FitLogicalScreen() {
  int64_t width = 0;
  int64_t height = 0;
  for (const auto& frame : frames_) {
    // Sizes without decoding (FrameWidth), so neither a save nor an Add or
    // Delete decodes a frame.
    width = std::max<int64_t>(width, int64_t(frame->FrameWidth()) + frame->offset_.x);
    height = std::max<int64_t>(height, int64_t(frame->FrameHeight()) + frame->offset_.y);
  }
  // A GIF file holds 16 bits; a screen that wrapped would be smaller than
  // the frames on it.
  logical_width_ = ClampTo16(width);
  logical_height_ = ClampTo16(height);
}

void TGIFImage::SetBackColor(TColor value) {
  if (value == back_color_) return;
  back_color_ = value;
  Changed(this);
}

void TGIFImage::SetRepeating(bool value) {
  if (value == repeating_) return;
  repeating_ = value;
  Changed(this);
}

void TGIFImage::SetRepeatTimes(uint16_t value) {
  value = std::min(value, kMaxRepeatTimes);
  if (value == repeat_times_) return;
  repeat_times_ = value;
  Changed(this);
}

void TGIFImage::StopReadingAt(size_t offset) {
  if (read_stopped_at_ < 0) read_stopped_at_ = int64_t(offset);
}

bool TGIFImage::Damaged() const {
  if (read_stopped_at_ >= 0) return true;
  return std::any_of(frames_.begin(), frames_.end(), [](const auto& f) { return f->Damaged(); });
}

TColor TGIFImage::ActiveKeyColor() const {
  if (frames_.empty() || active_index_ < 0 || active_index_ >= FrameCount()) return clNone;
  return frames_[size_t(active_index_)]->KeyColor();
}

TBitmap* TGIFImage::ActiveBitmap() {
  const int32_t index = active_index_ < 0 || active_index_ >= FrameCount() ? 0 : active_index_;
  return FrameAt(index)->FrameBitmap();
}

bool TGIFImage::Equals(TGraphic* other) {
  auto* image = dynamic_cast<TGIFImage*>(other);
  return image != nullptr && image->shared_header_ == shared_header_;
}

bool TGIFImage::GetEmpty() {
  if (frames_.empty()) return true;
  int32_t index = active_index_ < 0 ? 0 : active_index_;
  if (index >= FrameCount()) index = 0;
  const TGIFFrame& frame = *frames_[size_t(index)];
  return !(frame.HasBitmap() || frame.HasCodeStream());
}

int32_t TGIFImage::GetWidth() {
  if (GetEmpty() || active_index_ < 0 || active_index_ >= FrameCount()) return 0;
  return frames_[size_t(active_index_)]->FrameBitmap()->Width();
}

int32_t TGIFImage::GetHeight() {
  if (GetEmpty() || active_index_ < 0 || active_index_ >= FrameCount()) return 0;
  return frames_[size_t(active_index_)]->FrameBitmap()->Height();
}

void TGIFImage::SetWidth(int32_t) { throw EInvalidGraphicOperation(kCannotResize); }

void TGIFImage::SetHeight(int32_t) { throw EInvalidGraphicOperation(kCannotResize); }

bool TGIFImage::GetTransparent() {
  if (!TransparentFlag()) return false;
  return std::any_of(frames_.begin(), frames_.end(),
                     [](const auto& f) { return f->KeyColor() != clNone; });
}

void TGIFImage::ReportProgress(TProgressStage stage, uint8_t percent, const std::string& message) {
  if (!OnProgress) return;
  Progress(this, stage, percent, false, TRect{}, message);
}

void TGIFImage::Assign(TPersistent* source) {
  if (source == nullptr) {
    InitDocument();
    Changed(this);
    return;
  }

  if (auto* image = dynamic_cast<TGIFImage*>(source)) {
    if (image == this) return;
    shared_header_ = image->shared_header_;
    gif_version_ = image->gif_version_;
    back_color_ = image->back_color_;
    repeat_times_ = image->repeat_times_;
    repeating_ = image->repeating_;
    read_stopped_at_ = image->read_stopped_at_;
    frames_.clear();
    active_index_ = -1;  // stays valid should copying a frame fail part-way
    // Frames are copied without refitting the logical screen after each one
    // (which would walk, and decode, every frame copied so far): the copy
    // takes the source's screen once at the end, so it costs time linear in
    // the number of frames.
    try {
      frames_.reserve(image->frames_.size());
      for (const auto& source_frame : image->frames_) {
        auto frame = std::make_unique<TGIFFrame>(this);
        frame->CopyFrame(*source_frame);
        frame->own_color_table_ = source_frame->own_color_table_;
        frames_.push_back(std::move(frame));
      }
    } catch (...) {
      // The frames copied so far keep a screen that fits them.
      try {
        FitLogicalScreen();
      } catch (...) {
      }
      throw;
    }
    logical_width_ = image->logical_width_;
    logical_height_ = image->logical_height_;
    active_index_ = image->active_index_;
    Changed(this);
    return;
  }

  if (auto* frame = dynamic_cast<TGIFFrame*>(source)) {
    // The source may be one of this document's own frames: keep it alive
    // (and its document's data) while the document is rebuilt.
    std::unique_ptr<TGIFFrame> keep_alive;
    auto own = std::find_if(frames_.begin(), frames_.end(),
                            [frame](const auto& f) { return f.get() == frame; });
    if (own != frames_.end()) keep_alive = std::move(*own);
    const std::shared_ptr<TGIFData> source_header = frame->owner_->shared_header_;

    InitDocument();
    shared_header_->PixelAspect = source_header->PixelAspect;
    shared_header_->GlobalDepth = source_header->GlobalDepth;
    shared_header_->GlobalTable = source_header->GlobalTable;
    frames_.push_back(std::make_unique<TGIFFrame>(this));
    active_index_ = FrameCount() - 1;
    MarkVersion(kGif87a);
    frames_.back()->Assign(frame);
    Changed(this);
    return;
  }

  if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
    InitDocument();
    AppendFrame(bitmap);
    Changed(this);
    return;
  }

  TGraphic::Assign(source);
}

void TGIFImage::AssignTo(TPersistent* dest) {
  if (auto* image = dynamic_cast<TGIFImage*>(dest)) {
    image->Assign(this);
    return;
  }
  auto* graphic = dynamic_cast<TGraphic*>(dest);
  if (graphic == nullptr) {
    TGraphic::AssignTo(dest);
    return;
  }
  if (GetEmpty()) {
    graphic->Assign(nullptr);
    return;
  }
  if (active_index_ < 0) {
    graphic->Assign(ActiveBitmap());
    return;
  }
  FrameAt(active_index_)->AssignTo(graphic);
}

// ===========================================================================
// Loading and saving through the installed reader and writer
// ===========================================================================

void TGIFImage::LoadFromStream(TMemoryStream& stream) {
  InstalledGifReader().read(*this, int64_t(stream.Remaining()), stream, true);
}

void TGIFImage::LoadFromFile(const std::string& path) { InstalledGifReader().read_file(*this, path, true); }

void TGIFImage::LoadFromClipboardFormat(const ClipboardData& clipboard) {
  if (clipboard.HasFormat(kGifClipboardFormat)) {
    const GifReaderEntry& reader = InstalledGifReader();
    InitDocument();
    TMemoryStream data(clipboard.GetData(kGifClipboardFormat));
    // The byte count of the GIF data stream that follows.
    const uint32_t length = data.ReadUInt32LE();
    // The clipboard always offers a bitmap beside the GIF data; frame 0
    // takes that instead of being decoded.
    reader.read(*this, int64_t(length), data, false);
    if (!frames_.empty()) {
      active_index_ = 0;
      if (clipboard.HasFormat(kClipboardBitmap)) {
        TGIFFrame& first = *frames_.front();
        first.NewBitmap();
        first.bitmap_->LoadFromClipboardFormat(clipboard);
      }
    }
    return;
  }
  TBitmap bitmap;
  bitmap.LoadFromClipboardFormat(clipboard);
  Assign(&bitmap);
}

void TGIFImage::SaveToStream(TMemoryStream& stream) { InstalledGifWriter().write(*this, stream, false); }

void TGIFImage::SaveToClipboardFormat(ClipboardData& clipboard) {
  if (frames_.empty()) return;
  // A bitmap of the first frame is always offered. When it was decoded only
  // for this, its pixels are released again afterwards.
  TGIFFrame& first = *FrameAt(0);
  const bool decoded_here = !(first.bitmap_ && !first.bitmap_->Empty());
  first.FrameBitmap()->SaveToClipboardFormat(clipboard);
  if (decoded_here && first.bitmap_decoded_) {
    first.bitmap_->Assign(nullptr);
    first.bitmap_decoded_ = false;
  }
  // The document's own form only when no frame needs encoding first.
  const bool all_encoded =
      std::all_of(frames_.begin(), frames_.end(), [](const auto& f) { return f->HasCodeStream(); });
  if (!all_encoded) return;
  TMemoryStream data;
  InstalledGifWriter().write(*this, data, true);
  clipboard.SetData(kGifClipboardFormat, std::move(data.Bytes()));
}

}  // namespace fw
