// The GIF document (TGIFImage) and its frames (TGIFFrame): the model.
//
// A document is a platform graphic holding an ordered list of frames plus the
// data of the whole animation (logical screen, background colour, looping,
// comment, global colour table, version). A frame keeps its picture as the
// encoded image data of a file (shared TGIFItem), as a platform bitmap, or
// both: a frame read from a file is decoded on the first FrameBitmap() call,
// a frame filled from a picture is encoded when the document is written.
//
// Reading and writing are not part of the model: gif_reader.h and
// gif_writer.h, each with its own library. The document's TGraphic load and
// save operations reach them through the entries those libraries install
// (SetGifReader, SetGifWriter), so a program that only reads links no writer.
//
// The member functions are spread over files, one concern each:
//   gif_image.cpp     the model: frame list, properties, Assign/AssignTo,
//                     FrameBitmap's cache, graphic control <-> frame fields,
//                     the load and save entries
//   frame_decode.cpp  decoding a frame to indexed pixels or its bitmap,
//                     drawing, the palette
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_types.h"
#include "platform/bitmap.h"
#include "platform/graphics.h"
#include "platform/indexed_image.h"
#include "platform/progress.h"
#include "platform/stream.h"

namespace fw {

class TGIFImage;

// Disposal methods as a graphic control block stores them (bits 2..4, so
// files can hold up to 7; only these four mean something).
inline constexpr uint8_t DisposeUnspecified = 0;
inline constexpr uint8_t DisposeNone = 1;
inline constexpr uint8_t DisposeToBackground = 2;
inline constexpr uint8_t DisposeToPrevious = 3;

// GifVersion values.
inline constexpr uint8_t kGifVersionNone = 0;
inline constexpr uint8_t kGif87a = 1;
inline constexpr uint8_t kGif89a = 2;

// The loop count the model keeps at most (RepeatTimes).
inline constexpr uint16_t kMaxRepeatTimes = 30000;

// The registered clipboard format of the document and its file extension.
inline constexpr const char* kGifClipboardFormat = "GIF Image";
inline constexpr const char* kGifExtension = "gif";
inline constexpr const char* kGifFilterDescription = "CompuServe GIF Image";

// Registers TGIFImage for the extension "gif" with the platform's picture
// classes; Unregister withdraws it.
void RegisterGifImageFormat();
void UnregisterGifImageFormat();

// A picture wider or taller than a GIF image descriptor can say (16 bits).
inline constexpr const char* kPictureTooLargeForGif =
    "Picture too large for a GIF image: %dx%d pixels (at most 65535x65535)";

// The reader's and the writer's entries as the document's load and save
// operations reach them. Each library installs its own from a registration
// unit that every program linking it carries (see src/CMakeLists.txt); a
// program without that side raises kGifReaderMissing or kGifWriterMissing.
//   read:       `count` bytes of the stream become the document (frame 0
//               decoded with decode_first)
//   read_file:  the same for a whole file
//   write:      the GIF data stream at the stream's position, preceded by its
//               length (32 bits, little-endian) with with_length
struct GifReaderEntry {
  void (*read)(TGIFImage& document, int64_t count, TMemoryStream& stream, bool decode_first) = nullptr;
  void (*read_file)(TGIFImage& document, const std::string& path, bool decode_first) = nullptr;
};
struct GifWriterEntry {
  void (*write)(TGIFImage& document, TMemoryStream& destination, bool with_length) = nullptr;
};
void SetGifReader(const GifReaderEntry& entry);
void SetGifWriter(const GifWriterEntry& entry);
const GifReaderEntry& InstalledGifReader();
const GifWriterEntry& InstalledGifWriter();
inline constexpr const char* kGifReaderMissing = "This program cannot read GIF images";
inline constexpr const char* kGifWriterMissing = "This program cannot write GIF images";

// Delays enter the model as milliseconds in 16 bits. A value that does not
// fit is clamped (never wrapped): negative -> 0, above 65535 -> 65535.
uint16_t ClampDelay(int64_t milliseconds);

// ===========================================================================
// TGIFFrame
// ===========================================================================

class TGIFFrame : public TPersistent {
 public:
  // The frame belongs to `owner` for its whole life (OwnerImage). Starts as
  // after ResetFrame, without a bitmap and without extension blocks.
  explicit TGIFFrame(TGIFImage* owner);
  TGIFFrame(const TGIFFrame&) = delete;
  TGIFFrame& operator=(const TGIFFrame&) = delete;
  ~TGIFFrame() override;

  const char* ClassName() const override { return "TGIFFrame"; }

  // ---- Model (gif_image.cpp) ----------------------------------------------

  // Source, tested in this order: null (ResetFrame, no bitmap); another frame
  // (shares its Encoding, copies the bitmap, the fields and the comment);
  // a document (its active frame, frame 0 when none is active; a document
  // without frames counts as null); any other graphic (bitmap copy, or the
  // graphic drawn on fuchsia when the bitmap cannot take it); anything else
  // raises "Cannot assign a %s to a %s". Every case but the last ends with
  // the owner's FitLogicalScreen.
  void Assign(TPersistent* source) override;
  // Frames and documents assign this frame; other graphics take FrameBitmap
  // (a bitmap destination also gets KeyColor as its transparent colour).
  void AssignTo(TPersistent* dest) override;

  TGIFImage* OwnerImage() const { return owner_; }

  // Fresh, empty Encoding; Offset (0, 0); Delay 0; Disposal 0; KeyColor
  // clNone; Interlace, OwnColorTable, GrayReduced, Damaged false. The bitmap
  // and the extension blocks stay.
  void ResetFrame();
  // Frees the bitmap and puts a new, empty one in its place.
  void NewBitmap();
  // Gives the frame a new picture: fresh, empty Encoding, Damaged and
  // GrayReduced cleared, the bitmap a copy of `picture` (which may be the
  // frame's own bitmap). Delay, Disposal, KeyColor, Offset and the extension
  // blocks stay. No notification.
  void ReplacePicture(TBitmap& picture);
  // The same for a picture that is no longer needed: its pixels move into
  // the frame's new bitmap instead of being copied, and it is left empty.
  void ReplacePicture(TBitmap&& picture);

  // The frame's bitmap, decoded from the code stream when the frame has no
  // bitmap or an empty one. Never null; the bitmap belongs to the frame and
  // callers may draw on it or assign to it. Decoding errors pass on and leave
  // the frame with an empty bitmap, so the next call decodes again.
  TBitmap* FrameBitmap();
  // The bitmap as it stands, without decoding; null when the frame has none.
  TBitmap* Bitmap() const { return bitmap_.get(); }
  bool HasBitmap() const { return bitmap_ != nullptr; }
  // True when Encoding has a code stream holding at least one byte.
  bool HasCodeStream() const;
  // The picture FrameBitmap's decoding gives (rows, depth, palette of
  // 2^depth entries), decoded into `image` (its memory reused when large
  // enough), without making or touching the frame's bitmap: for callers that
  // look at each frame once. Marks the frame damaged and raises as
  // FrameBitmap does, the image then 0 x 0; a frame without a code stream
  // gives 0 x 0. Progress goes to the document unless `report_progress` is
  // false (a decoding off the document's thread).
  void DecodePixels(IndexedImage& image, bool report_progress = true);

  // The picture's size without decoding it: the bitmap's when the frame
  // holds a non-empty one, else the image descriptor's (ImageSize) when it
  // has a code stream, else 0. A descriptor 0 wide or high gives 0 x 0, as
  // the empty bitmap such a frame decodes to.
  int32_t FrameWidth() const;
  int32_t FrameHeight() const;
  // True when the bitmap was decoded from the code stream and nothing has
  // replaced it since, so it can be freed and decoded again on demand.
  bool BitmapDecoded() const { return bitmap_decoded_; }
  // Bytes the frame's bitmap takes now (0 without one).
  uint64_t BitmapBytes() const;
  // Bytes that FrameBitmap would add by decoding: 0 when the frame holds a
  // non-empty bitmap or has no code stream, else the decoded rows' size.
  uint64_t PendingDecodeBytes() const;
  // Entry count of Encoding's colour table when not 0; else the bitmap's
  // palette size; else 0.
  int32_t PaletteSize() const;

  // Milliseconds. The setter changes nothing when the value is unchanged;
  // otherwise it stores the value (clamped to 0..65535), marks the owner
  // GIF89a when it is not 0 and raises the owner's change notification.
  uint16_t Delay() const { return delay_; }
  void SetDelay(int64_t milliseconds);
  // As Delay: a non-zero value marks GIF89a.
  uint8_t Disposal() const { return disposal_; }
  void SetDisposal(uint8_t value);
  // As Delay: a colour other than clNone marks GIF89a. A new colour drops
  // the transparent index kept for the old one.
  TColor KeyColor() const { return key_color_; }
  void SetKeyColor(TColor value);
  // The palette index that stands for KeyColor: the index read from the
  // file (or last written) while that entry of Colors still holds KeyColor,
  // otherwise the first entry of that colour; -1 without KeyColor or when no
  // entry holds it. A colour table may hold the key colour more than once,
  // so the index, not the colour, says which pixels are transparent.
  int32_t TransparentIndex() const;
  // The transparent index of the last graphic control block read, when it
  // lies past the colour table (it then has no colour, and KeyColor stays as
  // it was); -1 otherwise, and after the key colour or the picture changed.
  // Playback leaves such pixels transparent, as browsers do.
  int32_t TransparentIndexPastTable() const { return index_past_table_; }

  // Position inside the logical screen (x left, y top).
  TPoint Offset() const { return offset_; }
  bool Interlace() const { return interlace_; }
  bool Damaged() const { return damaged_; }
  bool GrayReduced() const { return gray_reduced_; }
  bool OwnColorTable() const { return own_color_table_; }
  // Plain stores for the reader, the decoder, the encoder and tests: no
  // notification, no version marking.
  void SetOffset(TPoint offset) { offset_ = offset; }
  void SetInterlace(bool value) { interlace_ = value; }
  void SetDamaged(bool value) { damaged_ = value; }
  void SetGrayReduced(bool value) { gray_reduced_ = value; }
  void SetOwnColorTable(bool value) { own_color_table_ = value; }

  // The encoded picture, shared with every frame copied from this one.
  const std::shared_ptr<TGIFItem>& Encoding() const { return encoding_; }

  // Graphic control and comment blocks (null when the frame has none).
  TExtensionList* ExtensionBlocks() const { return extension_blocks_.get(); }
  // Replaces the list (the old one is freed with its blocks).
  void SetExtensionBlocks(std::unique_ptr<TExtensionList> blocks);

  // The lines of the last comment block. With `create`, a missing block (and
  // list) or a missing line list is created; without it, null is returned
  // for them.
  TStringList* FindComment(bool create);
  // FindComment(true).
  TStringList& CommentLines();
  // Copies the lines into CommentLines().
  void SetCommentLines(const TStringList& lines);

  // Brings the last graphic control block in line with Delay, Disposal and
  // KeyColor (creating one when the frame needs it), removes empty comment
  // blocks, and marks the owner GIF89a when any block remains. The writer
  // calls it on every frame just before writing.
  void SyncControlBlock();
  // Sets Delay, KeyColor and Disposal from the graphic control blocks
  // (directly, without the setters' side effects). The reader calls it after
  // a frame's descriptor and colour table were read, so Colors is final:
  // Delay is the largest block delay x 10 (clamped to 65535), the last block
  // decides transparency and disposal; a transparent index beyond
  // Colors.Count leaves KeyColor as it was.
  void ApplyControlBlocks();

  // ---- Taking a picture out and putting it back (gif_image.cpp) ----------

  // Everything that makes the frame's picture, as ReplacePicture changes it:
  // the bitmap, the shared encoding, the transparent index and the flags the
  // picture brings. An editor keeps the picture a command replaced in one of
  // these to put it back later, without copying pixels or coded data.
  struct PictureState {
    std::unique_ptr<TBitmap> bitmap;
    bool bitmap_decoded = false;
    std::shared_ptr<TGIFItem> encoding = std::make_shared<TGIFItem>();
    int32_t key_index = -1;
    bool damaged = false;
    bool gray_reduced = false;
  };
  // Exchanges the frame's picture with `state`. No notification.
  void SwapPicture(PictureState& state);
  // The key colour with the palette index that stands for it, so that
  // putting a colour back also puts back which entry was transparent.
  struct KeyState {
    TColor color = clNone;
    int32_t index = -1;
    bool operator==(const KeyState&) const = default;
  };
  KeyState Key() const { return {key_color_, key_index_}; }
  // SetKeyColor, then the index as given.
  void RestoreKey(const KeyState& key);
  // Frees the bitmap's pixels when they were decoded from the code stream
  // (they are decoded again on the next FrameBitmap); returns the bytes freed.
  uint64_t ReleaseDecodedBitmap();

  // ---- Decoding and drawing (frame_decode.cpp) ----------------------------

  // Draws FrameBitmap stretched into the rectangle; with `transparent` on and
  // a KeyColor, the key colour's pixels leave the canvas unchanged.
  void DrawFrame(TCanvas& canvas, const TRect& rect, bool transparent);

 private:
  friend class TGIFImage;
  // The reader fills and the writer encodes frames field by field.
  friend class GifReader;
  friend class GifWriter;

  // ReplacePicture's common part: the new bitmap, a fresh encoding.
  void TakePicture(std::unique_ptr<TBitmap> picture);
  // Assign's copy of another frame, without refitting the owner's screen.
  void CopyFrame(TGIFFrame& frame);
  // FrameBitmap's decoding step (frame_decode.cpp): the bitmap adopts the
  // rows DecodePixels gives, without a copy (format, palette of 2^depth
  // entries, pixels; a DIB handle, as a bitmap loaded from a BMP file has).
  // A frame 0 pixels wide or high leaves the bitmap empty. Sets Damaged when
  // the decoder reports damage; on failure the bitmap is left as it was.
  // Refuses ("Frame N (W x H) is too large") a picture beyond the bitmap
  // limit, or one that would take the document's bitmaps past its
  // DecodedBytesLimit().
  void DecodeIntoBitmap(TBitmap& bitmap);

  TGIFImage* owner_;
  std::unique_ptr<TBitmap> bitmap_;
  bool bitmap_decoded_ = false;  // see BitmapDecoded()
  std::shared_ptr<TGIFItem> encoding_;
  std::unique_ptr<TExtensionList> extension_blocks_;
  TPoint offset_;
  bool interlace_ = false;
  bool damaged_ = false;
  bool gray_reduced_ = false;
  TColor key_color_ = clNone;
  // The transparent index read or last written for key_color_; -1 none.
  int32_t key_index_ = -1;
  // See TransparentIndexPastTable.
  int32_t index_past_table_ = -1;
  uint16_t delay_ = 0;
  uint8_t disposal_ = 0;
  bool own_color_table_ = false;
};

// ===========================================================================
// TGIFImage
// ===========================================================================

class TGIFImage : public TGraphic, public ProgressSink {
 public:
  // An empty document; the base Transparent property is on.
  TGIFImage();
  TGIFImage(const TGIFImage&) = delete;
  TGIFImage& operator=(const TGIFImage&) = delete;
  // Detaches the change notification first, so no subscriber hears it.
  ~TGIFImage() override;

  const char* ClassName() const override { return "TGIFImage"; }

  // ---- Model (gif_image.cpp) ----------------------------------------------

  // Source, tested in this order: null (InitDocument, notifies); another
  // document (shares its TGIFData and frames' encodings, copies the rest,
  // notifies; itself: nothing); a frame (a one-frame document with the
  // frame's global table, notifies); a bitmap (a one-frame document,
  // notifies); anything else raises "Cannot assign a %s to a %s".
  void Assign(TPersistent* source) override;
  // Documents assign this one; other graphics are cleared when this is
  // empty, else take the active frame (or ActiveBitmap without one).
  void AssignTo(TPersistent* dest) override;

  // InitDocument and notify.
  void Reset();
  // Fresh TGIFData, no frames, ActiveIndex -1, BackColor clNone, RepeatTimes
  // 1, Repeating false, GifVersion 0. The stored logical size is kept (it
  // reads as 0 while the document is empty). No notification.
  void InitDocument();

  // Appends a frame assigned from `source` (null for a frame without
  // picture), makes it active and returns its index. GifVersion 0 becomes 1,
  // and 2 once there are two frames. No notification.
  virtual int32_t AppendFrame(TPersistent* source = nullptr);
  // Frees the frame; ActiveIndex moves down when it is no longer below
  // FrameCount; FitLogicalScreen; notifies. Bad index: EListError.
  void RemoveFrame(int32_t index);
  // Moves a frame as a list move does and makes `to` active; notifies (also
  // when from == to). Bad index: EListError.
  void RelocateFrame(int32_t from, int32_t to);
  // Takes frame `index` out of the document without freeing it (ActiveIndex
  // as RemoveFrame leaves it), and puts such a frame back at `index`
  // (0..FrameCount), making it active; both refit the logical screen and
  // notify. A frame of another document raises "Cannot assign a TGIFFrame
  // to a TGIFImage"; bad indices raise EListError. An editor's undo keeps deleted frames this way.
  std::unique_ptr<TGIFFrame> DetachFrame(int32_t index);
  void AttachFrame(int32_t index, std::unique_ptr<TGIFFrame> frame);
  // The header facts that commands change on the side (the version a delay
  // marks, the logical screen a refit computes), read and put back whole.
  struct HeaderState {
    uint8_t version = kGifVersionNone;
    uint16_t logical_width = 0;
    uint16_t logical_height = 0;
    bool operator==(const HeaderState&) const = default;
  };
  HeaderState Header() const { return {gif_version_, logical_width_, logical_height_}; }
  void RestoreHeader(const HeaderState& header);
  int32_t FrameCount() const { return int32_t(frames_.size()); }
  // Raises EListError "List index out of bounds (%d)" outside 0..FrameCount-1.
  TGIFFrame* FrameAt(int32_t index) const;
  int32_t ActiveIndex() const { return active_index_; }

  // Logical screen; both read 0 while the document is empty (GetEmpty).
  int32_t LogicalWidth();
  int32_t LogicalHeight();
  // Recomputes the logical screen from every frame's size and offset
  // (decoding frames that have no bitmap). Clamped to 65535. No notification.
  void FitLogicalScreen();

  // Setters change nothing when the value is unchanged; else they store it
  // and notify.
  TColor BackColor() const { return back_color_; }
  void SetBackColor(TColor value);
  bool Repeating() const { return repeating_; }
  void SetRepeating(bool value);
  uint16_t RepeatTimes() const { return repeat_times_; }
  // Limited to kMaxRepeatTimes before the comparison.
  void SetRepeatTimes(uint16_t value);

  // The document comment, shared with every document sharing SharedHeader.
  TStringList& CommentLines() { return shared_header_->CommentLines; }
  // True when any frame is Damaged, or when reading stopped at a byte that
  // starts no block (ReadStoppedAt), so that the rest of the file was lost.
  bool Damaged() const;
  // Offset in the GIF data stream of the byte that ended the last read
  // without starting any block (a 0 after an extension, say); -1 when reading
  // ended at the trailer or at the end of the input.
  int64_t ReadStoppedAt() const { return read_stopped_at_; }
  // 0 none, 1 GIF87a, 2 GIF89a.
  uint8_t GifVersion() const { return gif_version_; }
  // Entry count of the global colour table.
  int32_t GlobalPaletteSize() const { return shared_header_->GlobalTable.Count; }
  // The active frame's KeyColor; clNone without an active frame.
  TColor ActiveKeyColor() const;
  // FrameBitmap of the active frame (frame 0 when none is active). The
  // document must have frames (else EListError).
  TBitmap* ActiveBitmap();

  // Bytes of the pixel rows of every bitmap the frames hold (decoded or
  // assigned). Decoding a frame never takes this past DecodedBytesLimit().
  uint64_t DecodedBytes() const;
  // The budget of decoded pictures: kMaxDecodedBytes unless lowered (a
  // program that keeps several documents, or a test, may lower it; it is
  // never raised above the constant).
  uint64_t DecodedBytesLimit() const { return decoded_bytes_limit_; }
  void SetDecodedBytesLimit(uint64_t bytes) { decoded_bytes_limit_ = std::min(bytes, kMaxDecodedBytes); }
  // Frees the pixels of every bitmap that was decoded from its frame's code
  // stream (BitmapDecoded), except frame `keep`'s; those frames decode again
  // on their next FrameBitmap. The bitmap objects stay (emptied), so a
  // pointer a caller kept stays valid. Bitmaps that are a frame's only
  // picture are never touched. Returns the bytes freed.
  uint64_t ReleaseDecodedBitmaps(int32_t keep = -1);
  // Index of a frame of this document; -1 for any other.
  int32_t IndexOfFrame(const TGIFFrame* frame) const;

  // The document-wide data, shared by documents assigned from one another.
  const std::shared_ptr<TGIFData>& SharedHeader() const { return shared_header_; }

  // TGraphic
  // True only for a TGIFImage sharing the very same TGIFData.
  bool Equals(TGraphic* other) override;
  bool GetEmpty() override;
  // Size of the active frame's FrameBitmap; 0 when empty or none is active.
  int32_t GetWidth() override;
  int32_t GetHeight() override;
  // Both raise EInvalidGraphicOperation "Cannot change the Size of a GIF image".
  void SetWidth(int32_t value) override;
  void SetHeight(int32_t value) override;
  // The base Transparent property is on and some frame has a KeyColor.
  bool GetTransparent() override;

  // ProgressSink: forwards to the platform progress notification (redraw
  // false, empty rectangle); returns at once when nobody listens.
  void ReportProgress(TProgressStage stage, uint8_t percent, const std::string& message) override;
  bool WantsProgress() const override { return static_cast<bool>(OnProgress); }

  // ---- Reading and writing: the entries of gif_reader.h, gif_writer.h -----

  // The GIF data stream from the current position to the end; decodes frame 0.
  void LoadFromStream(TMemoryStream& stream) override;
  // The file's GIF data stream (ReadGifFile with frame 0 decoded).
  void LoadFromFile(const std::string& path) override;
  // "GIF Image" when the clipboard holds it (length-prefixed; frame 0 takes
  // the clipboard's bitmap instead of being decoded), else a bitmap.
  void LoadFromClipboardFormat(const ClipboardData& clipboard) override;
  // The GIF data stream at the stream's position (WriteGif).
  void SaveToStream(TMemoryStream& stream) override;
  // A bitmap of frame 0 always; "GIF Image" too when every frame is encoded.
  void SaveToClipboardFormat(ClipboardData& clipboard) override;

  // ---- Decoding and drawing (frame_decode.cpp) ----------------------------

  // The active frame's DrawFrame with GetTransparent as the switch; nothing
  // without an active frame.
  void Draw(TCanvas& canvas, const TRect& rect) override;
  // The palette of ActiveBitmap; empty without frames.
  TPalette GetPalette() override;

 private:
  friend class TGIFFrame;
  friend class GifReader;
  friend class GifWriter;

  // Raises GifVersion to `version` (never lowers it).
  void MarkVersion(uint8_t version);
  // Records where reading stopped at a stray byte (the first such place).
  void StopReadingAt(size_t offset);

  std::shared_ptr<TGIFData> shared_header_;
  uint8_t gif_version_ = kGifVersionNone;
  std::vector<std::unique_ptr<TGIFFrame>> frames_;
  int32_t active_index_ = -1;
  uint16_t logical_width_ = 0;
  uint16_t logical_height_ = 0;
  TColor back_color_ = clNone;
  bool repeating_ = false;
  uint16_t repeat_times_ = 1;
  uint64_t decoded_bytes_limit_ = kMaxDecodedBytes;
  int64_t read_stopped_at_ = -1;
};

}  // namespace fw
