/*
 * Turns pixel indices and block descriptions into GIF bytes. Indices become LZW codes with widths,
 * the codes are packed into bytes, and the bytes are cut into sub-blocks behind a code size byte;
 * the builder appends the result after the image descriptor. The builder's calls share one growing
 * byte buffer and the depth of the last global colour table, so a screen has to be written before
 * the images that rely on its table. Block order is not checked, which lets tests write malformed
 * files.
 */
#include "support/gif_builder.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace fw::test {

Bytes PackCodes(const std::vector<Code>& codes) {
  Bytes out;
  int bit = 0;  // bits used in the last byte of out
  for (const Code& c : codes) {
    if (c.width < 1 || c.width > 16) throw std::invalid_argument("code width");
    for (int i = 0; i < c.width; ++i) {
      // A new byte is started only when a bit is about to be written, so no codes give no bytes.
      // Code 4 in 3 bits followed by code 1 in 3 bits sets bits 2 and 3 and gives the single byte
      // 0x0C.
      if (bit == 0) out.push_back(0);
      if ((c.value >> i) & 1) out.back() = uint8_t(out.back() | (1 << bit));
      bit = (bit + 1) % 8;
    }
  }
  return out;
}

std::vector<Code> LzwEncodeCodes(const Bytes& indices, int min_code_size, const LzwOptions& options) {
  if (min_code_size < 2 || min_code_size > 11) throw std::invalid_argument("min code size");
  const int clear = 1 << min_code_size;
  const int end = clear + 1;

  // The encoder's dictionary: (code of a string, next index) -> code of the longer string.
  std::map<std::pair<int, int>, int> dictionary;
  int next_code = 0;      // the next code the encoder assigns
  // A decoder's table lags one entry behind the encoder's, so widths must follow this count and
  // not next_code. With min_code_size 2 the first free entry is 6. The first code after a clear
  // leaves it at 6, the second makes it 7 and the third 8, so three codes take 3 bits and the
  // fourth takes 4, while next_code is already 8 after the second.
  int decoder_free = 0;   // the next free entry as a decoder sees it before reading a code
  bool decoder_first = true;  // the next code is the first after a clear (or the start)
  int codes_since_full = -1;
  std::vector<Code> out;

  // The width a decoder reads the next code with: the next free entry must be below 2^width.
  auto width = [&] {
    int w = min_code_size + 1;
    while (w < 12 && decoder_free >= (1 << w)) ++w;
    return w;
  };
  auto reset = [&] {
    dictionary.clear();
    next_code = clear + 2;
    decoder_free = clear + 2;
    decoder_first = true;
    codes_since_full = -1;
  };
  auto emit = [&](int value) {
    // The width is taken before the counters change, because a clear code is still read with the
    // width of the table it ends: 12 bits when that table is full.
    out.push_back({value, width()});
    if (value == clear) {
      reset();
      return;
    }
    // A decoder adds an entry for every code but the first after a clear.
    if (!decoder_first && decoder_free < 4096) ++decoder_free;
    decoder_first = false;
  };

  // Needed even when no clear code is emitted, as the stream then starts with the same fresh table
  // and widths.
  reset();
  if (options.emit_clear_first) emit(clear);
  int pending = -1;  // code of the string matched so far
  // Extends the pending string while the dictionary knows it, and emits its code when it does not.
  // For indices 0, 0, 0 with min_code_size 2, the first 0 is emitted and the pair (0, 0) becomes
  // 6; the rest matches 6. The default stream is 4 (clear), 0, 6, 5 (end). A decoder meets 6 here
  // just before it has defined it, a case the format allows.
  for (uint8_t index : indices) {
    // Values from clear upwards are the control codes and the dictionary entries, so a larger
    // index would be read as one of those.
    if (index >= clear) throw std::invalid_argument("index does not fit the code size");
    if (pending < 0) {
      pending = index;
      continue;
    }
    auto found = dictionary.find({pending, index});
    if (found != dictionary.end()) {
      pending = found->second;
      continue;
    }
    emit(pending);
    if (next_code < 4096) {
      dictionary[{pending, index}] = next_code++;
    } else if (options.clear_when_full_after >= 0) {
      // The count starts at -1 and is 0 for the first code emitted with a full table. A setting of
      // 0 therefore clears right after that code, and a setting of 2 after two more.
      ++codes_since_full;
      if (codes_since_full >= options.clear_when_full_after) emit(clear);
    }
    // The new string starts as a bare index, which stays valid even if the dictionary was just
    // cleared.
    pending = index;
  }
  if (pending >= 0) emit(pending);
  if (options.emit_end) emit(end);
  return out;
}

Bytes LzwEncode(const Bytes& indices, int min_code_size, const LzwOptions& options) {
  return PackCodes(LzwEncodeCodes(indices, min_code_size, options));
}

Bytes SubBlocks(const Bytes& bytes, size_t block_size, bool terminator) {
  if (block_size < 1 || block_size > 255) throw std::invalid_argument("block size");
  Bytes out;
  for (size_t i = 0; i < bytes.size(); i += block_size) {
    // The last block takes what is left: 600 bytes in blocks of 255 give sizes 255, 255 and 90.
    // Empty input gives the terminator alone, or nothing without it.
    size_t n = std::min(block_size, bytes.size() - i);
    out.push_back(uint8_t(n));
    out.insert(out.end(), bytes.begin() + i, bytes.begin() + i + n);
  }
  if (terminator) out.push_back(0);
  return out;
}

Bytes ImageData(uint8_t code_size_byte, const Bytes& packed_codes, size_t block_size) {
  Bytes out{code_size_byte};
  Bytes blocks = SubBlocks(packed_codes, block_size);
  out.insert(out.end(), blocks.begin(), blocks.end());
  return out;
}

std::vector<int> InterlacedRowOrder(int height) {
  std::vector<int> rows;
  const int starts[] = {0, 4, 2, 1};
  const int steps[] = {8, 8, 4, 2};
  // Height 5 gives 0, then 4, then 2, then 1 and 3. A pass whose start is not below the height
  // adds no rows.
  for (int pass = 0; pass < 4; ++pass)
    for (int y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
  return rows;
}

Bytes InterlaceRows(const Bytes& pixels, int width, int height) {
  Bytes out;
  for (int y : InterlacedRowOrder(height)) {
    // Rows missing from pixels (a picture given short on purpose) are left out.
    size_t begin = std::min(pixels.size(), size_t(y) * width);
    // Clamping both ends also handles a row cut in the middle: with width 4 and 6 pixels, row 1
    // gives pixels 4 and 5, and row 2 becomes the empty range 6 to 6.
    size_t end = std::min(pixels.size(), size_t(y + 1) * width);
    out.insert(out.end(), pixels.begin() + begin, pixels.begin() + end);
  }
  return out;
}

TMemoryStream StreamOf(const Bytes& bytes) {
  Bytes exact;
  exact.reserve(bytes.size());
  exact.assign(bytes.begin(), bytes.end());
  exact.shrink_to_fit();
  return TMemoryStream(std::move(exact));
}

int TableDepth(const ColorTableDesc& table) {
  if (table.depth > 0) return table.depth;
  // Five colours give depth 3, which is 8 entries. An empty table still gets depth 1, and the
  // search stops at 8 however many colours there are.
  int depth = 1;
  while (depth < 8 && (size_t(1) << depth) < table.colors.size()) ++depth;
  return depth;
}

GifBuilder& GifBuilder::Header(const std::string& signature_and_version) {
  bytes_.insert(bytes_.end(), signature_and_version.begin(), signature_and_version.end());
  return *this;
}

void GifBuilder::Put16(uint16_t v) {
  bytes_.push_back(uint8_t(v));
  bytes_.push_back(uint8_t(v >> 8));
}

void GifBuilder::PutTable(const ColorTableDesc& table) {
  // The count comes from the depth and not from the colours, so an explicit depth that is too
  // small for the list drops the colours past it.
  size_t count = size_t(1) << TableDepth(table);
  for (size_t i = 0; i < count; ++i) {
    Rgb c = i < table.colors.size() ? table.colors[i] : Rgb{};
    bytes_.insert(bytes_.end(), {c.r, c.g, c.b});
  }
}

GifBuilder& GifBuilder::Screen(const ScreenDesc& shape) {
  Put16(shape.width);
  Put16(shape.height);
  // A four-colour table has depth 2 and stores 1 in the low bits; with the default colour
  // resolution of 7 and no sort flag the byte is 0xF1.
  uint8_t packed = uint8_t((shape.color_resolution & 7) << 4);
  if (shape.sort) packed |= 0x08;
  if (shape.global_table)
    packed |= uint8_t(0x80 | ((TableDepth(*shape.global_table) - 1) & 7));
  else
    packed |= uint8_t(shape.size_bits_without_table & 7);
  bytes_.push_back(packed);
  bytes_.push_back(shape.background);
  bytes_.push_back(shape.aspect);
  if (shape.global_table) PutTable(*shape.global_table);
  // Image falls back on this depth when it has no local table. Each Screen call replaces it, and 0
  // stands for no global table.
  global_depth_ = shape.global_table ? TableDepth(*shape.global_table) : 0;
  return *this;
}

GifBuilder& GifBuilder::GraphicControl(uint16_t delay_cs, uint8_t disposal,
                                       std::optional<uint8_t> transparent_index, bool user_input) {
  uint8_t packed = uint8_t((disposal & 7) << 2);
  if (user_input) packed |= 0x02;
  if (transparent_index) packed |= 0x01;
  bytes_.insert(bytes_.end(), {0x21, 0xF9, 4, packed});
  Put16(delay_cs);
  bytes_.push_back(transparent_index.value_or(0));
  bytes_.push_back(0);
  return *this;
}

GifBuilder& GifBuilder::Comment(const std::string& text) {
  bytes_.insert(bytes_.end(), {0x21, 0xFE});
  Bytes blocks = SubBlocks(Bytes(text.begin(), text.end()));
  bytes_.insert(bytes_.end(), blocks.begin(), blocks.end());
  return *this;
}

GifBuilder& GifBuilder::CommentBlocks(const std::vector<std::string>& sub_blocks) {
  bytes_.insert(bytes_.end(), {0x21, 0xFE});
  for (const std::string& s : sub_blocks) {
    bytes_.push_back(uint8_t(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
  }
  bytes_.push_back(0);
  return *this;
}

GifBuilder& GifBuilder::Extension(uint8_t label, const Bytes& fixed, const std::vector<Bytes>& sub_blocks) {
  bytes_.insert(bytes_.end(), {0x21, label});
  bytes_.insert(bytes_.end(), fixed.begin(), fixed.end());
  for (const Bytes& b : sub_blocks) {
    bytes_.push_back(uint8_t(b.size()));
    bytes_.insert(bytes_.end(), b.begin(), b.end());
  }
  bytes_.push_back(0);
  return *this;
}

GifBuilder& GifBuilder::Application(const std::string& identifier, const std::vector<Bytes>& sub_blocks) {
  std::string id = identifier;
  id.resize(11, ' ');
  Bytes fixed(12);
  fixed[0] = 11;  // block size
  std::copy(id.begin(), id.end(), fixed.begin() + 1);
  return Extension(0xFF, fixed, sub_blocks);
}

GifBuilder& GifBuilder::Loop(uint16_t count, const std::string& identifier) {
  // The count is stored low byte first: 1000 gives the sub-block 1, 0xE8, 0x03.
  return Application(identifier, {Bytes{1, uint8_t(count), uint8_t(count >> 8)}});
}

GifBuilder& GifBuilder::PlainText(const std::string& text, uint16_t grid_width, uint16_t grid_height) {
  // After the size byte come a grid position of 0, 0, the grid size, character cells of 8 by 8,
  // foreground index 1 and background index 0.
  Bytes fixed{12, 0, 0, 0, 0, uint8_t(grid_width), uint8_t(grid_width >> 8), uint8_t(grid_height),
              uint8_t(grid_height >> 8), 8, 8, 1, 0};
  std::vector<Bytes> blocks;
  for (size_t i = 0; i < text.size(); i += 255)
    blocks.emplace_back(text.begin() + i, text.begin() + std::min(text.size(), i + 255));
  return Extension(0x01, fixed, blocks);
}

GifBuilder& GifBuilder::Image(const ImageDesc& shape) {
  bytes_.push_back(0x2C);
  Put16(shape.left);
  Put16(shape.top);
  Put16(shape.width);
  Put16(shape.height);
  uint8_t packed = 0;
  if (shape.local_table) packed |= uint8_t(0x80 | ((TableDepth(*shape.local_table) - 1) & 7));
  if (shape.interlace) packed |= 0x40;
  if (shape.sort) packed |= 0x20;
  bytes_.push_back(packed);
  if (shape.local_table) PutTable(*shape.local_table);

  Bytes data;
  if (shape.raw_image_data) {
    data = *shape.raw_image_data;
  } else {
    int code_size = shape.min_code_size;
    if (code_size == 0) {
      int depth = shape.local_table ? TableDepth(*shape.local_table) : global_depth_ > 0 ? global_depth_ : 8;
      // GIF allows no code size below 2, so a two-colour table of depth 1 is still encoded with 2.
      code_size = std::max(2, depth);
    }
    Bytes pixels = shape.interlace ? InterlaceRows(shape.pixels, shape.width, shape.height) : shape.pixels;
    // The number of pixels is not compared with width times height, so a picture may be short or
    // long on purpose. If the encoder throws, the descriptor and any local table are already in
    // bytes_.
    data = ImageData(uint8_t(code_size), LzwEncode(pixels, code_size, shape.lzw), shape.block_size);
  }
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

GifBuilder& GifBuilder::Trailer() {
  bytes_.push_back(0x3B);
  return *this;
}

GifBuilder& GifBuilder::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

ScreenDesc ScreenOf(uint16_t width, uint16_t height, std::optional<ColorTableDesc> table, uint8_t background) {
  ScreenDesc screen;
  screen.width = width;
  screen.height = height;
  screen.global_table = std::move(table);
  screen.background = background;
  return screen;
}

ImageDesc ImageOf(uint16_t width, uint16_t height, Bytes pixels) {
  ImageDesc image;
  image.width = width;
  image.height = height;
  image.pixels = std::move(pixels);
  return image;
}

ImageDesc RawImageOf(uint16_t width, uint16_t height, Bytes image_data) {
  ImageDesc image = ImageOf(width, height, {});
  image.raw_image_data = std::move(image_data);
  return image;
}

}  // namespace fw::test
