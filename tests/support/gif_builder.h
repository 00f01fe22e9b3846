// Test-only helpers that write GIF data in code: a plain LZW encoder, a packer for exact code
// sequences, data sub-blocks and a small fluent GIF file builder. Everything here is written for
// obviousness, not speed, and shares no code with the product.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/stream.h"

namespace fw::test {

using Bytes = std::vector<uint8_t>;

// One LZW code and the number of bits it is written with.
struct Code {
  int value = 0;
  int width = 0;
};

// Packs codes least-significant bit first, the way GIF code streams are laid out: the first code
// takes the low bits of the first byte. The last byte is padded with zero bits.
Bytes PackCodes(const std::vector<Code>& codes);

struct LzwOptions {
  bool emit_clear_first = true;  // start the stream with a clear code
  bool emit_end = true;          // end it with an end-of-information code
  // What happens once the table holds 4096 entries: -1 never clears (codes stay 12 bits wide
  // and no entry is added, a "deferred clear"); 0 emits a clear code at once; n > 0 emits it
  // after n more codes.
  int clear_when_full_after = 0;
};

// Encodes indices (each below 2^min_code_size) into codes with their widths, as a decoder that
// follows the GIF rules reads them. min_code_size is 2..11 (values above 9 make streams that
// only lenient decoders take).
std::vector<Code> LzwEncodeCodes(const Bytes& indices, int min_code_size, const LzwOptions& options = {});
// PackCodes(LzwEncodeCodes(...)).
Bytes LzwEncode(const Bytes& indices, int min_code_size, const LzwOptions& options = {});

// Splits bytes into data sub-blocks of at most block_size (1..255) bytes, each preceded by its
// size byte, followed by the block terminator 0 when terminator is set.
Bytes SubBlocks(const Bytes& bytes, size_t block_size = 255, bool terminator = true);

// A whole image data block: code size byte, sub-blocks, terminator.
Bytes ImageData(uint8_t code_size_byte, const Bytes& packed_codes, size_t block_size = 255);

// The rows of a picture height rows high in GIF interlaced order (0, 8, 16, ...; 4, 12, ...;
// 2, 6, ...; 1, 3, ...).
std::vector<int> InterlacedRowOrder(int height);

// Reorders top-down rows of width pixels (one byte each) into the order they are stored in an
// interlaced image. Rows that pixels does not hold are left out.
Bytes InterlaceRows(const Bytes& pixels, int width, int height);

// A memory stream over a copy of bytes whose buffer has no spare capacity, so that a sanitizer
// catches any read past the last byte.
TMemoryStream StreamOf(const Bytes& bytes);

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
};

// Colour tables are written with 2^depth entries; depth 0 takes the smallest depth (1..8) that
// holds the given colours. Missing entries are black.
// Red, green, blue and white: the table most tests give their pictures.
inline const std::vector<Rgb> kFourColors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

struct ColorTableDesc {
  std::vector<Rgb> colors;
  int depth = 0;
};

struct ScreenDesc {
  uint16_t width = 0;
  uint16_t height = 0;
  std::optional<ColorTableDesc> global_table;  // none: flag clear
  // Size bits written when there is no global table (the table depth - 1 field is read even
  // without the flag).
  uint8_t size_bits_without_table = 0;
  uint8_t background = 0;
  uint8_t aspect = 0;
  uint8_t color_resolution = 7;  // the 3-bit field as stored
  bool sort = false;
};

struct ImageDesc {
  uint16_t left = 0;
  uint16_t top = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  std::optional<ColorTableDesc> local_table;
  bool interlace = false;
  bool sort = false;
  // Top-down rows, one index per pixel; interlaced before encoding when interlace is set.
  Bytes pixels;
  // 0: the depth (at least 2) of the local table, else of the global table, else 8.
  int min_code_size = 0;
  LzwOptions lzw;
  size_t block_size = 255;
  // When set, written instead of the encoded pixels: code size byte, sub-blocks and terminator
  // exactly as given (e.g. a cut or broken stream).
  std::optional<Bytes> raw_image_data;
};

// A logical screen of the given size, with the given global table (or none).
ScreenDesc ScreenOf(uint16_t width, uint16_t height, std::optional<ColorTableDesc> table = std::nullopt,
                    uint8_t background = 0);
// An image at (0, 0) with the given top-down indices.
ImageDesc ImageOf(uint16_t width, uint16_t height, Bytes pixels);
// An image at (0, 0) whose image data is written exactly as given.
ImageDesc RawImageOf(uint16_t width, uint16_t height, Bytes image_data);

// Appends GIF blocks in the order of the calls:
//   Bytes gif = GifBuilder().Header().Screen({.width = 2, .height = 1, ...})
//                   .GraphicControl(10).Image({...}).Trailer().Build();
class GifBuilder {
 public:
  GifBuilder& Header(const std::string& signature_and_version = "GIF89a");
  GifBuilder& Screen(const ScreenDesc& shape);
  // 0x21 0xF9, block size 4, packed (disposal in bits 2..4, user input bit 1, transparency bit
  // 0), delay in hundredths of a second, transparent index, terminator.
  GifBuilder& GraphicControl(uint16_t delay_cs, uint8_t disposal = 0,
                             std::optional<uint8_t> transparent_index = std::nullopt,
                             bool user_input = false);
  // A comment extension whose text is split into sub-blocks of at most 255 bytes.
  GifBuilder& Comment(const std::string& text);
  // A comment extension with exactly these sub-blocks (empty ones are written as size 0, which
  // readers take as the terminator).
  GifBuilder& CommentBlocks(const std::vector<std::string>& sub_blocks);
  // An application extension: block size 11, the 11-byte identifier and authentication code
  // (padded with blanks or cut), then the sub-blocks and the terminator.
  GifBuilder& Application(const std::string& identifier, const std::vector<Bytes>& sub_blocks);
  // The looping block: application "NETSCAPE2.0" (or another identifier) with the sub-block
  // 1, count low byte, count high byte.
  GifBuilder& Loop(uint16_t count, const std::string& identifier = "NETSCAPE2.0");
  // A plain text extension with its 12 fixed bytes (zeros except the grid size) and the text.
  GifBuilder& PlainText(const std::string& text, uint16_t grid_width = 8, uint16_t grid_height = 8);
  // Any extension: 0x21, label, the fixed bytes as given, the sub-blocks and the terminator.
  GifBuilder& Extension(uint8_t label, const Bytes& fixed, const std::vector<Bytes>& sub_blocks);
  // Image descriptor, local colour table and image data.
  GifBuilder& Image(const ImageDesc& shape);
  GifBuilder& Trailer();
  GifBuilder& Raw(const Bytes& bytes);

  const Bytes& Build() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }
  TMemoryStream Stream() const { return StreamOf(bytes_); }

 private:
  void Put16(uint16_t v);
  void PutTable(const ColorTableDesc& table);

  Bytes bytes_;
  int global_depth_ = 0;
};

// The table depth a ColorTableDesc is written with.
int TableDepth(const ColorTableDesc& table);

}  // namespace fw::test
