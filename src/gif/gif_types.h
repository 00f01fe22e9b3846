// The data under a GIF document and its frames: colour tables, extension
// blocks, and the two shared, reference-counted objects (TGIFData for the
// document, TGIFItem for one frame's encoded picture).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/color.h"
#include "platform/graphics.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace fw {

inline constexpr const char* kWrongColorCount = "Wrong number of colors; must be a power of 2";

// ---------------------------------------------------------------------------
// Colour tables
// ---------------------------------------------------------------------------

// One colour table entry in file order.
struct ColorEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const ColorEntry&) const = default;
};

// A GIF colour table. Whole tables are copied as one value (count and all
// 256 entries); entries from Count on are 0 after a table is filled.
struct ColorTable {
  int32_t Count = 0;  // valid entries, 0..256
  std::array<ColorEntry, 256> Entries{};

  // Count 0, every entry 0.
  void Clear() { *this = ColorTable{}; }
  bool operator==(const ColorTable&) const = default;
};

// A full 256-entry BMP palette (1024 bytes: blue, green, red, reserved).
using BmpPalette = std::array<TRGBQuad, 256>;
static_assert(sizeof(TRGBQuad) == 4 && sizeof(BmpPalette) == 1024);

// Bits per pixel of a table of `count` colours: 2 -> 1, 4 -> 2, ... 256 -> 8.
// The count is compared as a 16-bit value. Anything else (0 and 1 included)
// raises EInvalidGraphicOperation "Wrong number of colors; must be a power of 2".
int DepthForCount(int32_t count);

// Smallest p >= 1 with 2^p >= count, at most 8: the depth a colour table of
// `count` entries is written with.
inline uint8_t TableDepth(int32_t count) {
  uint8_t p = 1;
  while (p < 8 && (int32_t(1) << p) < count) ++p;
  return p;
}

// 0x00BBGGRR.
TColor EntryToColor(const ColorEntry& entry);

// Index of the first entry equal to the colour (system colours are turned
// into RGB first); exact match only. -1 for clNone and when nothing matches.
int32_t IndexOfColor(const ColorTable& table, TColor color);

// Fills the whole palette with the byte 128 (mid-grey, reserved 128), then
// writes the table's first Count entries as blue, green, red, 0. A Count of
// 0 copies all 256 entries.
void TableToBmpPalette(const ColorTable& table, BmpPalette& palette);

// Clears the table, sets Count to min(n, 256) (0 for a negative n) and
// copies that many palette entries as red, green, blue. Entries the palette
// does not hold are left 0, so nothing outside it is read.
void TableFromBmpPalette(ColorTable& table, std::span<const TRGBQuad> palette, int32_t n);

// ---------------------------------------------------------------------------
// Extension blocks
// ---------------------------------------------------------------------------

// Kind of an extension block; the value indexes kExtensionLabels.
enum ExtensionKind : uint8_t {
  ExtGraphicControl = 0,
  ExtPlainText = 1,
  ExtApplication = 2,
  ExtComment = 3,
};

// The label byte that follows the 0x21 introducer, by kind.
inline constexpr std::array<uint8_t, 4> kExtensionLabels = {0xF9, 0x01, 0xFF, 0xFE};

// The kind whose label is `label`, or -1 when the label is none of the four.
int ExtensionKindOfLabel(uint8_t label);

// Bytes of FixedPart kept per kind, the block size byte included: graphic
// control 6 (size 4, packed flags, delay lo/hi, transparent index,
// terminator), plain text 13 (size 12, the text grid), application 12
// (size 11, identifier, authentication code), comment 0.
inline constexpr std::array<size_t, 4> kFixedPartSize = {6, 13, 12, 0};

// Offsets into the FixedPart of a graphic control block.
inline constexpr size_t kGcBlockSize = 0;
inline constexpr size_t kGcPackedFlags = 1;  // bit 0 transparent flag, bit 1 user input,
                                             // bits 2..4 disposal, bits 5..7 reserved
inline constexpr size_t kGcDelayLow = 2;     // hundredths of a second, little-endian
inline constexpr size_t kGcDelayHigh = 3;
inline constexpr size_t kGcTransparentIndex = 4;
inline constexpr size_t kGcTerminator = 5;
inline constexpr uint8_t kGcTransparentFlag = 0x01;
inline constexpr uint8_t kGcDisposalMask = 0x1C;
inline constexpr int kGcDisposalShift = 2;

class TExtension : public TPersistent {
 public:
  TExtension() = default;
  explicit TExtension(uint8_t kind) : Kind(kind) {}
  TExtension(const TExtension&) = delete;
  TExtension& operator=(const TExtension&) = delete;
  ~TExtension() override = default;

  const char* ClassName() const override { return "TExtension"; }

  // From another TExtension: copies Kind and FixedPart; when the source has
  // SubBlocks, creates this block's list if missing and copies the lines
  // over; when it has none, this block's list is left as it is. Any other
  // source raises "Cannot assign a %s to a %s".
  void Assign(TPersistent* source) override;

  // An application block that asks the animation to loop: block size 11,
  // identifier and authentication code exactly "NETSCAPE2.0" or
  // "ANIMEXTS1.0", and a first sub-block of at least 3 bytes starting with 1.
  bool IsLoopBlock() const;
  // Bytes 2 and 3 of the first sub-block, low byte first. Only meaningful
  // when IsLoopBlock() is true; 0 otherwise.
  uint16_t LoopCount() const;

  uint8_t Kind = ExtGraphicControl;
  // One byte string per data sub-block, in file order; absent for a graphic
  // control block.
  std::unique_ptr<TStringList> SubBlocks;
  // The block size byte and the fixed fields after it, byte for byte.
  std::array<uint8_t, 13> FixedPart{};
};

// A frame's extension blocks in file order. Entries are never null when
// built by the model; readers of a list still skip null entries.
using TExtensionList = std::vector<std::unique_ptr<TExtension>>;

// Frees every block of the list and the list; an absent list is fine.
void FreeExtensionList(std::unique_ptr<TExtensionList>& list);

// The last block of the kind, searching from the end; null for an absent list
// or when there is none.
TExtension* LastOfKind(const TExtensionList* list, uint8_t kind);

// ---------------------------------------------------------------------------
// Shared objects
// ---------------------------------------------------------------------------
//
// A document holds its TGIFData and a frame its TGIFItem through a
// std::shared_ptr. Copies of a document or frame share the very same object;
// it is never copied on write, so every holder sees every change. When the
// last holder lets go, the object is emptied (FreeHandle) and destroyed.

// Document-wide data.
class TGIFData {
 public:
  TGIFData() = default;
  TGIFData(const TGIFData&) = delete;
  TGIFData& operator=(const TGIFData&) = delete;
  ~TGIFData() { FreeHandle(); }

  // Clears CommentLines.
  void FreeHandle() { CommentLines.clear(); }

  TStringList CommentLines;  // the document comment, one entry per line
  uint8_t PixelAspect = 0;   // logical screen descriptor byte, written back unchanged
  uint8_t GlobalDepth = 0;   // bits per pixel of the global table, 1..8; 0 when new
  ColorTable GlobalTable;    // Count 0 when the document has none
};

// Width and height of a frame's picture, in pixels.
struct GifSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const GifSize&) const = default;
};

// One frame's encoded picture.
class TGIFItem {
 public:
  TGIFItem() = default;
  TGIFItem(const TGIFItem&) = delete;
  TGIFItem& operator=(const TGIFItem&) = delete;
  ~TGIFItem() { FreeHandle(); }

  // Empties CodeStream (size 0); the stream object stays.
  void FreeHandle() {
    if (CodeStream) CodeStream->Clear();
  }

  // The image data as a file stores it: the LZW minimum code size byte, the
  // data sub-blocks and, when present, the block terminator. May be absent.
  std::unique_ptr<TMemoryStream> CodeStream;
  GifSize ImageSize;       // the picture's size in pixels
  uint8_t ColorDepth = 0;  // bits per pixel of Colors, 1..8; 0 until set
  ColorTable Colors;       // the local table, or a copy of the global table taken on reading
};

}  // namespace fw
