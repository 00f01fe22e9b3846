#include "gif/lzw_encoder.h"

#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gif/lzw_decoder.h"
#include "platform/bitmap.h"
#include "platform/indexed_image.h"
#include "platform/errors.h"
#include "platform/graphics.h"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// ---------------------------------------------------------------------------------------------
// Fixtures: a picture given top-down as one index per pixel, packed into the bottom-up rows of
// an indexed image whose padding (bits past the last column and the bytes up to the 4-byte row
// boundary) holds garbage that the encoder must never pick up.

struct Picture {
  IndexedImage image;
};

Picture Pack(int bits, int width, int height, const std::vector<uint8_t>& pixels,
             uint8_t garbage = 0xA5) {
  EXPECT_EQ(pixels.size(), size_t(width) * size_t(height));
  Picture p;
  p.image.Reset(width, height, bits);
  std::memset(p.image.rows.Data(), garbage, p.image.Bytes());
  for (int y = 0; y < height; ++y) {
    uint8_t* row = p.image.Row(y);
    for (int x = 0; x < width; ++x) {
      const uint8_t v = pixels[size_t(y) * width + x];
      if (bits == 8) {
        row[x] = v;
      } else if (bits == 4) {
        const int shift = (x % 2 == 0) ? 4 : 0;
        row[x / 2] = uint8_t((row[x / 2] & ~(0x0F << shift)) | ((v & 0x0F) << shift));
      } else {
        const int shift = 7 - x % 8;
        row[x / 8] = uint8_t((row[x / 8] & ~(1 << shift)) | ((v & 1) << shift));
      }
    }
  }
  return p;
}

std::vector<uint8_t> Encode(const Picture& p, bool interlaced = false,
                            ProgressSink* progress = nullptr) {
  TMemoryStream out;
  CompressPixels(out, p.image, interlaced, progress);
  return out.Bytes();
}

// The GIF interlace passes by their textbook definition: (first row, step) = (0, 8), (4, 8),
// (2, 4), (1, 2).
std::vector<int> InterlacedRows(int height) {
  std::vector<int> order;
  const int passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  for (const auto& pass : passes) {
    for (int r = pass[0]; r < height; r += pass[1]) order.push_back(r);
  }
  return order;
}

// The pixels in the order the code stream must carry them.
std::vector<uint8_t> StreamOrder(const std::vector<uint8_t>& pixels, int width, int height,
                                 bool interlaced) {
  if (!interlaced) return pixels;
  std::vector<uint8_t> out;
  for (int r : InterlacedRows(height)) {
    out.insert(out.end(), pixels.begin() + size_t(r) * width,
               pixels.begin() + size_t(r + 1) * width);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// A plain GIF LZW decoder for checking: strings as vectors, codes read one bit at a time. It
// records every code with the width it was read at, and the sizes of the data sub-blocks.

struct DecodedStream {
  int min_code_size = -1;
  std::vector<size_t> block_sizes;
  std::vector<std::pair<uint32_t, int>> codes;  // (code, width in bits)
  std::vector<uint8_t> pixels;
  bool saw_end = false;
};

DecodedStream DecodeForTest(const std::vector<uint8_t>& data) {
  DecodedStream d;
  if (data.empty()) {
    ADD_FAILURE() << "no code size byte";
    return d;
  }
  size_t pos = 0;
  d.min_code_size = data[pos++];
  if (d.min_code_size < 2 || d.min_code_size > 8) {
    ADD_FAILURE() << "code size " << d.min_code_size;
    return d;
  }
  std::vector<uint8_t> bytes;
  for (;;) {
    if (pos >= data.size()) {
      ADD_FAILURE() << "no block terminator";
      return d;
    }
    const size_t n = data[pos++];
    if (n == 0) break;
    if (pos + n > data.size()) {
      ADD_FAILURE() << "sub-block runs past the data";
      return d;
    }
    d.block_sizes.push_back(n);
    bytes.insert(bytes.end(), data.begin() + pos, data.begin() + pos + n);
    pos += n;
  }
  EXPECT_EQ(pos, data.size()) << "bytes after the block terminator";

  const uint32_t clear = 1u << d.min_code_size;
  const uint32_t end = clear + 1;
  std::vector<std::vector<uint8_t>> table;
  auto reset = [&] {
    table.assign(clear + 2, {});
    for (uint32_t i = 0; i < clear; ++i) table[i] = {uint8_t(i)};
  };
  reset();
  int width = d.min_code_size + 1;
  int64_t prev = -1;
  size_t bit = 0;
  while (bit + width <= bytes.size() * 8) {
    uint32_t code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= uint32_t((bytes[bit / 8] >> (bit % 8)) & 1) << i;
    d.codes.emplace_back(code, width);
    if (code == clear) {
      reset();
      width = d.min_code_size + 1;
      prev = -1;
      continue;
    }
    if (code == end) {
      d.saw_end = true;
      break;
    }
    std::vector<uint8_t> entry;
    if (code < table.size()) {
      entry = table[code];
    } else if (code == table.size() && prev >= 0) {
      entry = table[prev];
      entry.push_back(table[prev][0]);
    } else {
      ADD_FAILURE() << "undefined code " << code << " at code #" << d.codes.size() - 1;
      return d;
    }
    if (prev >= 0 && table.size() < 4096) {
      std::vector<uint8_t> added = table[prev];
      added.push_back(entry[0]);
      table.push_back(std::move(added));
      if (table.size() == (size_t(1) << width) && width < 12) ++width;
    }
    d.pixels.insert(d.pixels.end(), entry.begin(), entry.end());
    prev = code;
  }
  EXPECT_TRUE(d.saw_end) << "no end code";
  // Only the zero bits that complete the end code's byte may follow it.
  EXPECT_LT(bytes.size() * 8 - bit, 8u) << "bytes after the end code";
  if (bit < bytes.size() * 8) {
    EXPECT_EQ(bytes.back() >> (bit % 8), 0) << "stray bits after the end code";
  }
  return d;
}

// The product decoder's view of the same data: the picture back as top-down indices.
std::vector<uint8_t> DecodeWithDecodeLzw(const std::vector<uint8_t>& data, int bits, int width,
                                         int height, bool interlaced) {
  const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
  std::vector<uint8_t> rows(stride * height, 0);
  TMemoryStream stream(data);
  bool damaged = true;
  DecodeLzw(stream, width, height, bits, interlaced, nullptr, damaged, rows.data(), uint8_t(bits));
  EXPECT_FALSE(damaged);
  std::vector<uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rows.data() + size_t(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      if (bits == 8) pixels.push_back(row[x]);
      if (bits == 4) pixels.push_back(uint8_t((row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F));
      if (bits == 1) pixels.push_back(uint8_t((row[x / 8] >> (7 - x % 8)) & 1));
    }
  }
  return pixels;
}

// ---------------------------------------------------------------------------------------------
// A second encoder written the plain way (a map for the string table, a bit list cut into
// 255-byte sub-blocks at the end) that follows the same emission rules: widths grow when the
// code 2^width is assigned, and after code 4094 the current pixel goes out alone followed by a
// clear code.

std::vector<uint8_t> ReferenceEncode(const std::vector<uint8_t>& pixels, int bits) {
  const int initial = bits == 1 ? 3 : bits + 1;
  const int clear = 1 << (initial - 1);
  const int end = clear + 1;
  std::vector<bool> stream;
  int width = initial;
  auto put = [&](int code) {
    for (int i = 0; i < width; ++i) stream.push_back((code >> i) & 1);
  };
  std::map<std::pair<int, int>, int> table;
  int last = end;
  int pending = -1;
  put(clear);
  for (uint8_t p : pixels) {
    if (pending < 0) {
      pending = p;
      continue;
    }
    auto it = table.find({pending, p});
    if (it != table.end()) {
      pending = it->second;
      continue;
    }
    put(pending);
    const int code = ++last;
    table[{pending, p}] = code;
    pending = p;
    if (code >= (1 << width)) {
      ++width;
    } else if (code >= 4094) {
      put(pending);
      put(clear);
      table.clear();
      last = end;
      width = initial;
      pending = -1;
    }
  }
  if (pending >= 0) put(pending);
  put(end);

  std::vector<uint8_t> packed((stream.size() + 7) / 8, 0);
  for (size_t i = 0; i < stream.size(); ++i) {
    if (stream[i]) packed[i / 8] = uint8_t(packed[i / 8] | (1 << (i % 8)));
  }
  std::vector<uint8_t> out{uint8_t(initial - 1)};
  for (size_t i = 0; i < packed.size(); i += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - i);
    out.push_back(uint8_t(n));
    out.insert(out.end(), packed.begin() + i, packed.begin() + i + n);
  }
  out.push_back(0);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Exact bytes of tiny pictures, worked out by hand from the encoding rules.

struct PinnedCase {
  const char* name;
  int bits;
  int width;
  std::vector<uint8_t> pixels;  // one row
  std::vector<uint8_t> expected;
};

TEST(LzwEncoderBytes, TinyPicturesGiveHandComputedBytes) {
  const PinnedCase cases[] = {
      // codes 4 0 5, 3 bits each
      {"1-bit single pixel", 1, 1, {0}, {0x02, 0x02, 0x44, 0x01, 0x00}},
      // "00" becomes code 6, "000" code 7: codes 4 0 6 0 5
      {"1-bit run of four", 1, 4, {0, 0, 0, 0}, {0x02, 0x02, 0x84, 0x51, 0x00}},
      // codes 4 0 1 6 (3 bits), then assigning code 8 widens: 8 1 5 (4 bits)
      {"1-bit alternating, width grows", 1, 8, {0, 1, 0, 1, 0, 1, 0, 1},
       {0x02, 0x03, 0x44, 0x8C, 0x51, 0x00}},
      // codes 256 0 257, 9 bits each
      {"8-bit single pixel", 8, 1, {0}, {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}},
      // codes 256 7 7 257
      {"8-bit pair", 8, 2, {7, 7}, {0x08, 0x05, 0x00, 0x0F, 0x1C, 0x08, 0x08, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture p = Pack(c.bits, c.width, 1, c.pixels);
    // The image data is appended at the stream's position.
    TMemoryStream out(std::vector<uint8_t>{'x', 'y'});
    out.SetPosition(2);
    CompressPixels(out, p.image, false, nullptr);
    std::vector<uint8_t> expected{'x', 'y'};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_THAT(out.Bytes(), ElementsAreArray(expected));
  }
}

// ---------------------------------------------------------------------------------------------
// Round trips of varied pictures, each checked three ways: the code size byte and the leading
// clear code, the pixels decoded back, and byte equality with the plain reference encoder.

enum class Content { Random, Smooth, Flat };

std::vector<uint8_t> MakePixels(Content content, int bits, int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  const uint32_t mask = (1u << bits) - 1;
  std::vector<uint8_t> px(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t v = 0;
      switch (content) {
        case Content::Random:
          v = rng() & mask;
          break;
        case Content::Smooth:  // a gradient with a little noise, like a photograph
          v = ((x + 2 * y) / 3 + (rng() % 3)) & mask;
          break;
        case Content::Flat:
          v = 1 & mask;
          break;
      }
      px[size_t(y) * width + x] = uint8_t(v);
    }
  }
  return px;
}

struct RoundTripCase {
  const char* name;
  int bits;
  int width;
  int height;
  bool interlaced;
  Content content;
};

TEST(LzwEncoderRoundTrip, DecodesToThePixelsAndMatchesTheReferenceEncoder) {
  const RoundTripCase cases[] = {
      {"1-bit width 1", 1, 1, 7, false, Content::Random},
      {"1-bit width 9 reads two bytes a row", 1, 9, 5, false, Content::Random},
      {"1-bit width 33", 1, 33, 17, true, Content::Random},
      {"1-bit large enough for table resets", 1, 256, 256, false, Content::Random},
      {"4-bit width 1", 4, 1, 3, false, Content::Random},
      {"4-bit odd width takes the high nibble last", 4, 7, 6, false, Content::Random},
      {"4-bit width 13 interlaced", 4, 13, 10, true, Content::Random},
      {"4-bit with table resets", 4, 200, 200, false, Content::Random},
      {"8-bit width 1", 8, 1, 5, false, Content::Random},
      {"8-bit width 3", 8, 3, 4, false, Content::Random},
      {"8-bit width 5 interlaced", 8, 5, 9, true, Content::Random},
      {"8-bit with many table resets", 8, 301, 199, false, Content::Random},
      {"8-bit smooth", 8, 250, 130, false, Content::Smooth},
      {"8-bit smooth interlaced", 8, 97, 61, true, Content::Smooth},
      {"8-bit flat: long strings", 8, 517, 300, false, Content::Flat},
      {"1-bit flat", 1, 100, 100, false, Content::Flat},
  };
  uint32_t seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> pixels = MakePixels(c.content, c.bits, c.width, c.height, seed++);
    const Picture p = Pack(c.bits, c.width, c.height, pixels);
    const std::vector<uint8_t> data = Encode(p, c.interlaced);

    const std::vector<uint8_t> ordered = StreamOrder(pixels, c.width, c.height, c.interlaced);
    const int code_size = c.bits == 1 ? 2 : c.bits;
    const DecodedStream d = DecodeForTest(data);
    EXPECT_EQ(d.min_code_size, code_size);
    ASSERT_FALSE(d.codes.empty());
    EXPECT_EQ(d.codes.front(), std::make_pair(uint32_t(1) << code_size, code_size + 1))
        << "the stream starts with the clear code";
    EXPECT_TRUE(d.pixels == ordered) << "decoded pixels differ";
    EXPECT_TRUE(data == ReferenceEncode(ordered, c.bits)) << "bytes differ from the reference";
    EXPECT_TRUE(DecodeWithDecodeLzw(data, c.bits, c.width, c.height, c.interlaced) == pixels)
        << "DecodeLzw gives other pixels";
  }
}

TEST(LzwEncoderRoundTrip, StringsWhoseProbesRunAcrossTheEndOfTheHashIndex) {
  // The encoder finds strings through a 17777-slot index probed linearly from a slot picked by
  // the string's hash, slot 17776 being followed by slot 0; the two-pixel string a b has the
  // hash ((a + 1) K + b + 1) K mod 2^32 (K = 0x9E3779B1) and starts at slot hash x 17777 / 2^32.
  // The pairs that start at the last slots fill them and spill over to slots 0, 1, ...;
  // repeating them makes later probes find them across the end.
  constexpr uint32_t kMultiplier = 0x9E3779B1u;
  std::vector<uint8_t> pairs;
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t b = 0; b < 256; ++b) {
      const uint32_t hash = ((a + 1) * kMultiplier + b + 1) * kMultiplier;
      if ((uint64_t(hash) * 17777 >> 32) >= 17773) pairs.insert(pairs.end(), {uint8_t(a), uint8_t(b)});
    }
  }
  ASSERT_GE(pairs.size(), 20u);
  std::vector<uint8_t> pixels;
  for (int pass = 0; pass < 4; ++pass) pixels.insert(pixels.end(), pairs.begin(), pairs.end());
  const int width = int(pairs.size());
  const std::vector<uint8_t> data = Encode(Pack(8, width, 4, pixels));
  EXPECT_TRUE(DecodeForTest(data).pixels == pixels);
  EXPECT_TRUE(data == ReferenceEncode(pixels, 8));
}

// ---------------------------------------------------------------------------------------------
// Table reset. An 8-bit sequence in which no two neighbouring pairs repeat makes every pixel
// after the first a new string, so data code k (from 1) assigns code 257 + k, and code 4094 is
// assigned by the 3837th data code, at pixel 3837 (from 0). Successive laps of 256 steps use
// the odd strides 1, 3, 5, ...: within a lap the pairs share one difference and have distinct
// first pixels.

std::vector<uint8_t> NoRepeatedPairs(size_t count) {
  std::vector<uint8_t> px(count);
  uint32_t v = 0;
  for (size_t n = 0; n < count; ++n) {
    px[n] = uint8_t(v);
    v += 2 * uint32_t(n / 256) + 1;
  }
  return px;
}

// Width of data code k (from 1) when code k assigns 257 + k: codes widen after 512, 1024 and
// 2048 are assigned.
int WidthOfDataCode(size_t k) {
  if (k <= 255) return 9;
  if (k <= 767) return 10;
  if (k <= 1791) return 11;
  return 12;
}

TEST(LzwEncoderTableReset, AfterCode4094ThePixelAndAClearCodeFollowAt12Bits) {
  struct Case {
    const char* name;
    size_t count;
    int width;  // picture width; rows of a width that is not a multiple of 4 carry padding
  };
  const Case cases[] = {
      {"reset at the very last pixel", 3838, 1919},
      {"one pixel after the reset", 3839, 11},
      {"encoding goes on after the reset", 3838 + 600, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> pixels = NoRepeatedPairs(c.count);
    const int height = int(c.count / c.width);
    ASSERT_EQ(size_t(c.width) * height, c.count);
    const std::vector<uint8_t> data = Encode(Pack(8, c.width, height, pixels));
    const DecodedStream d = DecodeForTest(data);
    EXPECT_TRUE(d.pixels == pixels);
    EXPECT_TRUE(data == ReferenceEncode(pixels, 8));
    EXPECT_TRUE(DecodeWithDecodeLzw(data, 8, c.width, height, false) == pixels);
    ASSERT_GE(d.codes.size(), 3841u);

    // Before the reset: clear code, then every pixel on its own.
    EXPECT_EQ(d.codes[0], std::make_pair(256u, 9));
    for (size_t k = 1; k <= 3837; ++k) {
      ASSERT_EQ(d.codes[k], std::make_pair(uint32_t(pixels[k - 1]), WidthOfDataCode(k)))
          << "data code " << k;
    }
    // The pixel that made code 4094 goes out alone, then the clear code, both 12 bits wide.
    EXPECT_EQ(d.codes[3838], std::make_pair(uint32_t(pixels[3837]), 12));
    EXPECT_EQ(d.codes[3839], std::make_pair(256u, 12));
    if (c.count == 3838) {
      EXPECT_EQ(d.codes.size(), 3841u);
      EXPECT_EQ(d.codes[3840], std::make_pair(257u, 9)) << "end code right after the clear";
    } else {
      // A fresh start: the next pixel begins a new string at 9 bits.
      EXPECT_EQ(d.codes[3840], std::make_pair(uint32_t(pixels[3838]), 9));
      if (c.count == 3839) {
        EXPECT_EQ(d.codes[3841], std::make_pair(257u, 9));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Sub-block boundaries. A picture of one colour makes its k-th new string at pixel k(k+1)/2,
// so the number of data codes follows from the pixel count. With code size 2 the first 251
// data codes take 1785 bits and later ones 9 bits, the clear code 3: a stream of K data codes
// plus the pending and end codes has 1788 + 9 (K - 251) + 18 bits. With code size 4 the first
// 239 data codes take 1739 bits (clear code 5) and later ones 9 bits.

TEST(LzwEncoderSubBlocks, FullBlocksCarry255BytesAndTheLastBlockIsNeverEmpty) {
  struct Case {
    const char* name;
    int bits;
    int width;
    int height;
    std::vector<size_t> blocks;
    std::vector<uint8_t> tail;  // last bytes of the image data
  };
  const Case cases[] = {
      // K = 277: 2040 bits exactly, the end code (5 = 000000101) fills bits 2031..2039.
      {"end code completes the block", 1, 200, 193, {255}, {0x02, 0x00}},
      // K = 278: 2040 bits before the end code, which goes alone into a 2-byte block.
      {"end code alone in the last block", 1, 200, 195, {255, 2}, {0x05, 0x00, 0x00}},
      // K = 279: the last data code ends the block; pending and end code take 18 bits.
      {"last data code ends the block", 1, 391, 100, {255, 3}, {}},
      // K = 270 with code size 4: 2041 bits; the end code (17 = 000010001) leaves 0x11 in the
      // full block and its top bit in a block of one byte.
      {"one bit past the block", 4, 190, 193, {255, 1}, {0x11, 0x01, 0x00, 0x00}},
      // K = 7: codes of 3 and 4 bits, 36 in all; one partial block.
      {"single short block", 1, 30, 1, {5}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> pixels(size_t(c.width) * c.height, 0);
    const std::vector<uint8_t> data = Encode(Pack(c.bits, c.width, c.height, pixels, 0xFF));
    const DecodedStream d = DecodeForTest(data);
    EXPECT_THAT(d.block_sizes, ElementsAreArray(c.blocks));
    EXPECT_TRUE(d.pixels == pixels);
    EXPECT_TRUE(DecodeWithDecodeLzw(data, c.bits, c.width, c.height, false) == pixels);
    EXPECT_TRUE(data == ReferenceEncode(pixels, c.bits));
    ASSERT_GE(data.size(), c.tail.size());
    EXPECT_TRUE(std::equal(c.tail.begin(), c.tail.end(), data.end() - c.tail.size()));
  }
}

TEST(LzwEncoderSubBlocks, CodeStraddlingTheBoundaryCarriesIntoTheNextBlock) {
  // 225 pixels that are all new pairs: 227 codes of 9 bits = 2043 bits; the end code (257)
  // starts at bit 2034, so its top three bits (100) make the one-byte last block 0x04.
  std::vector<uint8_t> pixels(225);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i);
  const std::vector<uint8_t> data = Encode(Pack(8, 15, 15, pixels));
  const DecodedStream d = DecodeForTest(data);
  EXPECT_THAT(d.block_sizes, ElementsAre(255u, 1u));
  EXPECT_TRUE(d.pixels == pixels);
  ASSERT_EQ(data.size(), 260u);
  EXPECT_THAT(std::vector<uint8_t>(data.end() - 3, data.end()), ElementsAre(0x01, 0x04, 0x00));
}

// ---------------------------------------------------------------------------------------------
// Interlaced row order, written out by hand.

TEST(LzwEncoderRowOrder, InterlacedPicturesEmitEveryRowOnceInPassOrder) {
  const std::pair<int, std::vector<int>> cases[] = {
      {1, {0}},
      {2, {0, 1}},
      {3, {0, 2, 1}},
      {4, {0, 2, 1, 3}},
      {5, {0, 4, 2, 1, 3}},
      {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
      {17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
  };
  const int width = 3;
  for (const auto& [height, order] : cases) {
    SCOPED_TRACE(height);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) pixels.push_back(uint8_t(10 * y + x));
    }
    const DecodedStream d = DecodeForTest(Encode(Pack(8, width, height, pixels), true));
    std::vector<int> rows;
    for (size_t i = 0; i < d.pixels.size(); i += width) rows.push_back(d.pixels[i] / 10);
    EXPECT_THAT(rows, ElementsAreArray(order));
    for (size_t i = 0; i < d.pixels.size(); ++i) EXPECT_EQ(d.pixels[i] % 10, int(i % width));
  }
}

// ---------------------------------------------------------------------------------------------
// Progress.

struct Report {
  TProgressStage stage;
  int percent;
  std::string message;
  bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << "{" << int(r.stage) << ", " << r.percent << ", \"" << r.message << "\"}";
}

class RecordingSink : public ProgressSink {
 public:
  explicit RecordingSink(bool wants = true) : wants_(wants) {}
  void ReportProgress(TProgressStage stage, uint8_t percent, const std::string& message) override {
    reports.push_back({stage, percent, message});
    if (stage == TProgressStage::psRunning && ++running_ == abort_at_running) throw EAbort();
    if (stage == TProgressStage::psEnding && fail_on_ending)
      throw EInvalidGraphicOperation("report failed");
  }
  bool WantsProgress() const override { return wants_; }

  std::vector<Report> reports;
  int abort_at_running = 0;
  bool fail_on_ending = false;

 private:
  bool wants_;
  int running_ = 0;
};

constexpr TProgressStage kStart = TProgressStage::psStarting;
constexpr TProgressStage kRun = TProgressStage::psRunning;
constexpr TProgressStage kEnd = TProgressStage::psEnding;

TEST(LzwEncoderProgress, ReportsEveryRowBetweenStartAndEnd) {
  struct Case {
    const char* name;
    int height;
    bool interlaced;
    std::vector<int> running;
  };
  const Case cases[] = {
      {"top to bottom", 3, false, {33, 66, 100}},
      // rows 0 4 2 1 3: the share is that of the row coming up next
      {"interlaced", 5, true, {80, 40, 20, 60, 100}},
      // after the last row the order steps past the height; that is still 100 %
      {"interlaced, stepping past the end", 2, true, {50, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    Encode(Pack(4, 3, c.height, std::vector<uint8_t>(size_t(3) * c.height, 2)), c.interlaced,
           &sink);
    std::vector<Report> expected{{kStart, 0, ""}};
    for (int p : c.running) expected.push_back({kRun, p, ""});
    expected.push_back({kEnd, 100, ""});
    EXPECT_THAT(sink.reports, ElementsAreArray(expected));
  }
}

TEST(LzwEncoderProgress, SkipsRowReportsWhenNobodyListensAndGivesTheSameBytes) {
  const Picture p = Pack(8, 20, 30, MakePixels(Content::Random, 8, 20, 30, 99));
  RecordingSink quiet(false);
  const std::vector<uint8_t> with_sink = Encode(p, false, &quiet);
  EXPECT_THAT(quiet.reports, ElementsAre(Report{kStart, 0, ""}, Report{kEnd, 100, ""}));
  EXPECT_TRUE(with_sink == Encode(p, false, nullptr));
}

TEST(LzwEncoderProgress, AbortFromTheSinkPassesThroughAfterTheEndingReport) {
  const Picture p = Pack(8, 4, 6, MakePixels(Content::Random, 8, 4, 6, 7));
  {
    RecordingSink sink;
    sink.abort_at_running = 2;
    TMemoryStream out;
    EXPECT_THROW(CompressPixels(out, p.image, false, &sink), EAbort);
    EXPECT_THAT(sink.reports,
                ElementsAre(Report{kStart, 0, ""}, Report{kRun, 16, ""}, Report{kRun, 33, ""},
                            Report{kEnd, 0, "Operation aborted"}));
  }
  {
    // A sink that also fails on the ending report does not replace the abort.
    RecordingSink sink;
    sink.abort_at_running = 1;
    sink.fail_on_ending = true;
    TMemoryStream out;
    EXPECT_THROW(CompressPixels(out, p.image, true, &sink), EAbort);
    EXPECT_EQ(sink.reports.back(), (Report{kEnd, 0, "Operation aborted"}));
  }
}

// ---------------------------------------------------------------------------------------------
// Images the encoder cannot take are refused before anything is written.

TEST(LzwEncoderErrors, UnreadableImagesRaiseTheEncodingError) {
  struct Case {
    const char* name;
    int bits;
    int width;
    int height;
    int64_t stride_change;  // added to the stride the geometry gives
    bool no_pixels;
  };
  const Case cases[] = {
      {"bit count 0", 0, 4, 4, 0, false},     {"bit count 2", 2, 4, 4, 0, false},
      {"bit count 24", 24, 4, 4, 0, false},   {"bit count 32", 32, 4, 4, 0, false},
      {"width 0", 8, 0, 4, 0, false},         {"negative width", 8, -3, 4, 0, false},
      {"height 0", 8, 4, 0, 0, false},        {"negative height", 8, 4, -4, 0, false},
      {"stride shorter than a row", 8, 5, 4, -4, false}, {"no pixels", 8, 4, 4, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexedImage image;
    image.bits = c.bits;
    image.width = c.width;
    image.height = c.height;
    image.stride = size_t(int64_t(DibStride(uint64_t(std::max(c.width, 0)), std::max(c.bits, 1))) + c.stride_change);
    if (!c.no_pixels) image.rows = PageBlock::Cleared(64);
    TMemoryStream out(std::vector<uint8_t>{1, 2, 3});
    RecordingSink sink;
    EXPECT_THAT([&] { CompressPixels(out, image, false, &sink); },
                ThrowsMessage<EInvalidGraphicOperation>(StrEq("GIF image encoding error")));
    EXPECT_THAT(out.Bytes(), ElementsAre(1, 2, 3));
    EXPECT_TRUE(sink.reports.empty());
  }
}

}  // namespace
}  // namespace fw
