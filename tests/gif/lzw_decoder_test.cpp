#include "gif/lzw_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "support/gif_builder.h"

namespace fw {
namespace {

using test::Bytes;
using test::Code;
using test::ImageData;
using test::LzwEncode;
using test::LzwEncodeCodes;
using test::LzwOptions;
using test::PackCodes;
using test::StreamOf;
using test::SubBlocks;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

size_t Stride(int width, int depth) { return ((size_t(width) * depth + 31) / 32) * 4; }

// Packs top-down indices into bottom-up DIB rows, the layout the decoder writes.
Bytes PackRows(const Bytes& indices, int width, int height, int depth) {
  size_t stride = Stride(width, depth);
  Bytes out(stride * height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = out.data() + (height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      uint8_t v = indices[size_t(y) * width + x];
      if (depth == 8) row[x] = v;
      if (depth == 4) row[x / 2] |= uint8_t(x % 2 ? v : v << 4);
      if (depth == 1) row[x / 8] |= uint8_t(v << (7 - x % 8));
    }
  }
  return out;
}

// Unpacks bottom-up DIB rows into top-down indices.
Bytes UnpackRows(const Bytes& buffer, int width, int height, int depth) {
  size_t stride = Stride(width, depth);
  Bytes out;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = buffer.data() + (height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      if (depth == 8) out.push_back(row[x]);
      if (depth == 4) out.push_back(uint8_t(x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4));
      if (depth == 1) out.push_back(uint8_t((row[x / 8] >> (7 - x % 8)) & 1));
    }
  }
  return out;
}

// Indices written as text, one character per pixel: '0'-'9', then 'a'-'z' for 10-35.
Bytes Px(const std::string& text) {
  Bytes out;
  for (char c : text) {
    if (c == ' ') continue;
    out.push_back(uint8_t(c <= '9' ? c - '0' : c - 'a' + 10));
  }
  return out;
}

struct Report {
  TProgressStage stage;
  int percent;
  std::string message;
  bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* os) {
  *os << "{" << int(r.stage) << ", " << r.percent << ", \"" << r.message << "\"}";
}

class RecordingSink : public ProgressSink {
 public:
  explicit RecordingSink(bool wants = true) : wants_(wants) {}
  void ReportProgress(TProgressStage stage, uint8_t percent, const std::string& message) override {
    reports.push_back({stage, percent, message});
  }
  bool WantsProgress() const override { return wants_; }
  std::vector<Report> reports;

 private:
  bool wants_;
};

Report Starting() { return {TProgressStage::psStarting, 0, ""}; }
Report Running(int percent) { return {TProgressStage::psRunning, percent, ""}; }
Report Ending(int percent, const std::string& message = "") { return {TProgressStage::psEnding, percent, message}; }

struct Decoded {
  Bytes buffer;
  bool damaged = false;
  size_t position = 0;
};

// Decodes into a buffer of exactly stride * height bytes, over a stream without spare capacity,
// so that a sanitizer build sees any access outside either.
Decoded Decode(const Bytes& code_stream, int width, int height, int depth, int color_depth,
               bool interlace = false, ProgressSink* sink = nullptr) {
  TMemoryStream stream = StreamOf(code_stream);
  Decoded d;
  // Not cleared: the decoder must write every byte, padding and pixels never reached included.
  d.buffer.assign(Stride(width, depth) * height, 0xA5);
  d.damaged = true;  // the decoder must reset it
  DecodeLzw(stream, width, height, depth, interlace, sink, d.damaged, d.buffer.data(), uint8_t(color_depth));
  d.position = stream.Position();
  return d;
}

int DepthFor(int color_depth) { return color_depth == 1 ? 1 : color_depth <= 4 ? 4 : 8; }

// --- Exact code sequences -----------------------------------------------------------------

struct CodeCase {
  const char* name;
  uint8_t code_size;
  int color_depth;
  int width;
  int height;
  std::vector<Code> codes;
  Bytes expected;  // all rows, top to bottom
  bool damaged;
  Bytes expected_in_8_bit_rows = {};  // when 8-bit rows hold what narrower rows cannot
};

// With code size 2: clear 4, end 5, first free entry 6; codes start 3 bits wide.
const CodeCase kCodeCases[] = {
    {"WidthGrowsWhenNextFreeReachesPowerOfTwo", 2, 2, 6, 1,
     // 2 defines entry 7, next free 8 = 2^3: the code after it is 4 bits wide.
     {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {6, 4}, {5, 4}}, Px("012301"), false},
    {"ClearCodeResetsWidthAndTable", 2, 2, 6, 1,
     // After the clear (still 4 bits wide) codes are 3 bits wide again and 6 is being defined.
     {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {4, 4}, {3, 3}, {6, 3}, {5, 3}}, Px("012333"), false},
    {"CodeBeingDefinedIsPreviousStringPlusItsFirstIndex", 2, 2, 6, 1,
     // 7 is the entry being defined after 1: "1" + "1"; then 6 = "2 1".
     {{4, 3}, {2, 3}, {1, 3}, {7, 3}, {6, 4}, {5, 4}}, Px("211121"), false},
    {"CodeBeyondNextFreeDecodesLikeTheOneBeingDefined", 2, 2, 3, 1,
     {{4, 3}, {2, 3}, {7, 3}, {5, 3}}, Px("222"), false},
    {"FirstCodeWithoutClearIsASingleIndex", 2, 2, 4, 1,
     // No entry is built from the missing previous code: 6 is then "1 2", not "0 1".
     {{1, 3}, {2, 3}, {6, 3}, {5, 4}}, Px("1212"), false},
    {"EndCodeEndsTheImageAndLeavesTheRestZero", 2, 2, 4, 1,
     {{4, 3}, {1, 3}, {5, 3}, {2, 3}, {2, 3}}, Px("1000"), false},
    {"StreamWithoutEndCodeThatFillsTheLastRowEndsCleanly", 2, 2, 3, 1,
     {{4, 3}, {1, 3}, {2, 3}, {3, 3}}, Px("123"), false},
    {"IndicesBeyondTheLastRowAreIgnored", 2, 2, 2, 2,
     {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {5, 4}}, Px("1231"), false},
    {"StringRunningPastTheLastRowIsCut", 2, 2, 3, 1,
     {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 4}}, Px("121"), false},
    {"DataEndingBeforeTheLastRowLeavesZerosAndDamage", 2, 2, 4, 2,
     {{4, 3}, {1, 3}, {2, 3}}, Px("1200 0000"), true},
    {"CodeAfterClearIsOneIndexWhateverItsValue", 2, 2, 3, 1,
     // Clear followed by clear: the second is stored as index 4 & 3 = 0.
     {{4, 3}, {4, 3}, {1, 3}, {2, 3}, {5, 3}}, Px("012"), false},
    {"LoopInTheTableStopsDecodingAsDamage", 2, 2, 8, 1,
     // 7 (beyond the table) makes entry 6 = "1 1"; then 6 makes entry 7 = prefix 7 + "1",
     // an entry whose prefix is itself; reading 7 then loops.
     {{4, 3}, {1, 3}, {7, 3}, {6, 3}, {7, 4}, {2, 4}, {5, 4}}, Px("11111000"), true},
    {"EntryReusedAfterClearKeepsNothingOfItsOldString", 2, 2, 80, 1,
     // Ten single indices define entries 6..14 as pairs; after the clear a run of ones defines
     // 6..13 anew, 13 being nine ones; 13 is read once more, then the end code. The pixels
     // after the last string were never reached and must stay 0.
     {{4, 3}, {1, 3}, {2, 3}, {1, 3}, {2, 4}, {1, 4}, {2, 4}, {1, 4}, {2, 4}, {1, 4}, {2, 4},
      {4, 4}, {1, 3}, {6, 3}, {7, 3}, {8, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 4}, {13, 4}, {13, 4}, {5, 4}},
     Px("1212121212" + std::string(54, '1') + std::string(16, '0')), false},
    // Codes below the clear code are single pixel values whatever the colour table's depth,
    // each taking exactly one pixel; a value the rows cannot hold becomes 0.
    {"CodesBelowTheClearCodeAreSingleValuesAboveTheTablesDepth", 8, 2, 3, 1,
     {{256, 9}, {3, 9}, {7, 9}, {257, 9}}, Px("370"), false},
    {"ValueBeyondAOneBitRowTakesOnePixelAsIndex0", 8, 1, 5, 1,
     {{256, 9}, {0, 9}, {1, 9}, {5, 9}, {1, 9}, {0, 9}, {257, 9}}, Px("01010"), false, Px("01510")},
    {"ValueBeyondAFourBitRowBecomes0", 8, 3, 3, 1,
     {{256, 9}, {2, 9}, {200, 9}, {7, 9}, {257, 9}}, Px("207"), false, {2, 200, 7}},
    {"ValueBeyondAnEightBitRowBecomes0", 9, 8, 3, 1,
     {{512, 10}, {2, 10}, {300, 10}, {7, 10}, {513, 10}}, Px("207"), false},
    {"EntriesAboveTheClearCodeAreStringsWhateverTheTablesDepth", 2, 8, 4, 1,
     // Code size 2 with a 256-colour table: 6 is the string "1 2", not index 6.
     {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 3}}, Px("1212"), false},
    {"CodeSize9IsAccepted", 9, 8, 4, 1,
     {{512, 10}, {1, 10}, {200, 10}, {255, 10}, {0, 10}, {513, 10}}, {1, 200, 255, 0}, false},
    {"CodeSize10IsClampedAndStopsAtTheFirstNonClearCode", 10, 8, 4, 1,
     // Read as code size 9: clear 512 at 10 bits; the code after the clear is still stored.
     {{512, 10}, {7, 10}, {9, 10}, {513, 10}}, Px("7000"), true},
    {"CodeSize10WithoutClearStoresNothing", 10, 8, 4, 1, {{7, 10}, {9, 10}, {513, 10}}, Px("0000"), true},
    {"CodeSize1IsClampedTo2", 1, 2, 3, 1, {{4, 3}, {3, 3}, {1, 3}, {5, 3}}, Px("300"), true},
    {"CodeSize0IsClampedTo2", 0, 2, 3, 1, {{4, 3}, {3, 3}, {1, 3}, {5, 3}}, Px("300"), true},
    {"CodeSize255IsClampedTo9", 255, 8, 2, 1, {{512, 10}, {9, 10}, {513, 10}}, Px("90"), true},
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class LzwCodeSequence : public ::testing::TestWithParam<CodeCase> {};

TEST_P(LzwCodeSequence, DecodesExactly) {
  const CodeCase& c = GetParam();
  for (int depth : {DepthFor(c.color_depth), 8}) {
    SCOPED_TRACE(depth);
    const Bytes& expected = depth == 8 && !c.expected_in_8_bit_rows.empty() ? c.expected_in_8_bit_rows : c.expected;
    Decoded d = Decode(ImageData(c.code_size, PackCodes(c.codes)), c.width, c.height, depth, c.color_depth);
    EXPECT_EQ(UnpackRows(d.buffer, c.width, c.height, depth), expected);
    EXPECT_EQ(d.buffer, PackRows(expected, c.width, c.height, depth));  // padding stays 0
    EXPECT_EQ(d.damaged, c.damaged);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LzwCodeSequence, ::testing::ValuesIn(kCodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Output layout ---------------------------------------------------------------------------

TEST(LzwDecoderLayout, PacksOneAndFourBitRowsLeftmostPixelHighest) {
  struct {
    int depth;
    int color_depth;
    int width;
    const char* rows;
    Bytes expected;  // bottom-up: row 1, then row 0
  } cases[] = {
      {1, 1, 10, "1000000011 0100000001", {0x40, 0x40, 0, 0, 0x80, 0xC0, 0, 0}},
      {4, 4, 5, "12345 fedcb", {0xFE, 0xDC, 0xB0, 0, 0x12, 0x34, 0x50, 0}},
      {8, 8, 3, "123 456", {4, 5, 6, 0, 1, 2, 3, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    int code_size = std::max(2, c.color_depth);
    Decoded d = Decode(ImageData(uint8_t(code_size), LzwEncode(Px(c.rows), code_size)), c.width, 2, c.depth,
                       c.color_depth);
    EXPECT_EQ(d.buffer, c.expected);
    EXPECT_FALSE(d.damaged);
  }
}

TEST(LzwDecoderLayout, InterlacedRowsAreWrittenInPassOrder) {
  const std::vector<std::vector<int>> kOrders = {
      {0},
      {0, 1},
      {0, 2, 1},
      {0, 2, 1, 3},
      {0, 4, 2, 1, 3},
      {0, 4, 2, 1, 3, 5},
      {0, 4, 2, 6, 1, 3, 5},
      {0, 4, 2, 6, 1, 3, 5, 7},
      {0, 8, 4, 2, 6, 1, 3, 5, 7},
  };
  const int width = 3;
  for (int depth : {4, 8}) {
    for (int height = 1; height <= 9; ++height) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << " height " << height);
      // The k-th row in the stream holds the value k in every pixel.
      Bytes stream_rows;
      for (int k = 0; k < height; ++k) stream_rows.insert(stream_rows.end(), width, uint8_t(k));
      Decoded d = Decode(ImageData(4, LzwEncode(stream_rows, 4)), width, height, depth, 4, true);
      Bytes image = UnpackRows(d.buffer, width, height, depth);
      std::vector<int> written(height);
      for (int y = 0; y < height; ++y) {
        for (int x = 1; x < width; ++x) ASSERT_EQ(image[y * width + x], image[y * width]);
        written[image[y * width]] = y;
      }
      EXPECT_EQ(written, kOrders[height - 1]);
      EXPECT_FALSE(d.damaged);
    }
  }
}

TEST(LzwDecoderLayout, EmptyPictureWritesNothing) {
  Bytes stream = ImageData(2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}}));
  for (auto [width, height] : {std::pair{0, 5}, {5, 0}, {0, 0}, {-3, 2}}) {
    TMemoryStream s = StreamOf(stream);
    bool damaged = true;
    DecodeLzw(s, width, height, 8, false, nullptr, damaged, nullptr, 2);
    EXPECT_FALSE(damaged);
  }
}

// --- Round trips against the test encoder ---------------------------------------------------

enum class Content { Noise, Runs, Gradient };

Bytes MakePicture(std::mt19937& rng, int width, int height, int color_depth, Content content) {
  Bytes px(size_t(width) * height);
  int colors = 1 << color_depth;
  std::uniform_int_distribution<int> any(0, colors - 1);
  std::uniform_int_distribution<int> run(1, 40);
  switch (content) {
    case Content::Noise:
      for (auto& p : px) p = uint8_t(any(rng));
      break;
    case Content::Runs:
      for (size_t i = 0; i < px.size();) {
        uint8_t v = uint8_t(any(rng) % std::min(colors, 4));
        for (int n = run(rng); n > 0 && i < px.size(); --n) px[i++] = v;
      }
      break;
    case Content::Gradient:
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          px[size_t(y) * width + x] = uint8_t(((x / 3 + y / 2) + (any(rng) % 2)) % colors);
      break;
  }
  return px;
}

TEST(LzwDecoderRoundTrip, RandomPicturesDecodeToWhatWasEncoded) {
  std::mt19937 rng(1234);
  const int kWidths[] = {1, 3, 7, 9, 13, 33, 100};
  for (int color_depth = 1; color_depth <= 8; ++color_depth) {
    int depth = DepthFor(color_depth);
    for (int width : kWidths) {
      for (Content content : {Content::Noise, Content::Runs, Content::Gradient}) {
        for (bool interlace : {false, true}) {
          int height = 1 + int(rng() % 23);
          int code_size = std::max(2, color_depth);
          if (rng() % 4 == 0) code_size = std::min(9, code_size + 1 + int(rng() % 2));
          LzwOptions options;
          options.emit_clear_first = rng() % 3 != 0;
          options.emit_end = rng() % 3 != 0;
          size_t block_size = std::vector<size_t>{1, 7, 254, 255}[rng() % 4];
          SCOPED_TRACE(testing::Message() << "color depth " << color_depth << " width " << width << " height "
                                          << height << " content " << int(content) << " interlace " << interlace
                                          << " code size " << code_size << " block " << block_size);
          Bytes px = MakePicture(rng, width, height, color_depth, content);
          Bytes in_stream = interlace ? test::InterlaceRows(px, width, height) : px;
          Bytes stream = ImageData(uint8_t(code_size), LzwEncode(in_stream, code_size, options), block_size);
          Decoded d = Decode(stream, width, height, depth, color_depth, interlace);
          ASSERT_EQ(d.buffer, PackRows(px, width, height, depth));
          EXPECT_FALSE(d.damaged);
          EXPECT_LE(d.position, stream.size());
        }
      }
    }
  }
}

TEST(LzwDecoderRoundTrip, FullTableKeepsTwelveBitCodesUntilTheNextClear) {
  std::mt19937 rng(99);
  const int width = 61, height = 150;  // noise fills the 4096 entries about halfway through
  Bytes px = MakePicture(rng, width, height, 8, Content::Noise);
  for (int clear_after : {-1, 0, 1, 300}) {
    SCOPED_TRACE(clear_after);
    LzwOptions options;
    options.clear_when_full_after = clear_after;
    std::vector<Code> codes = LzwEncodeCodes(px, 8, options);
    // The fixture must really run on a full table: count the codes read while it is full.
    int clears = 0, on_full_table = 0, next_free = 258;
    bool after_clear = true;
    for (const Code& c : codes) {
      on_full_table += next_free == 4096;
      if (c.value == 256) {
        ++clears;
        next_free = 258;
        after_clear = true;
        continue;
      }
      if (!after_clear && next_free < 4096) ++next_free;
      after_clear = false;
    }
    ASSERT_GE(on_full_table, clear_after < 0 ? 250 : clear_after + 1);
    EXPECT_EQ(clears > 1, clear_after >= 0);
    Decoded d = Decode(ImageData(8, PackCodes(codes)), width, height, 8, 8);
    EXPECT_EQ(d.buffer, PackRows(px, width, height, 8));
    EXPECT_FALSE(d.damaged);
  }
}

TEST(LzwDecoderRoundTrip, LongStringsAcrossRowsAndChunks) {
  // One colour: strings grow by one index per code, to hundreds of indices, crossing rows.
  for (auto [width, height] : {std::pair{5, 300}, {64, 64}, {1000, 3}}) {
    for (bool interlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << width << "x" << height << " interlace " << interlace);
      Bytes px(size_t(width) * height, 3);
      for (size_t i = 0; i < px.size(); i += 97) px[i] = 1;  // a few breaks
      Bytes in_stream = interlace ? test::InterlaceRows(px, width, height) : px;
      Decoded d = Decode(ImageData(8, LzwEncode(in_stream, 8)), width, height, 8, 8, interlace);
      EXPECT_EQ(d.buffer, PackRows(px, width, height, 8));
      EXPECT_FALSE(d.damaged);
    }
  }
}

// --- Broken streams ---------------------------------------------------------------------------

TEST(LzwDecoderBroken, CutStreamKeepsTheDecodedPrefixAndZeros) {
  std::mt19937 rng(7);
  struct {
    int color_depth;
    int width;
    int height;
    Content content;
    bool interlace;
  } cases[] = {{8, 20, 10, Content::Noise, false}, {8, 23, 9, Content::Runs, false},
               {1, 19, 6, Content::Gradient, false}, {3, 11, 7, Content::Noise, false},
               {8, 17, 11, Content::Runs, true}};
  for (const auto& c : cases) {
    int depth = DepthFor(c.color_depth);
    int code_size = std::max(2, c.color_depth);
    Bytes px = MakePicture(rng, c.width, c.height, c.color_depth, c.content);
    px.back() = 1;  // so that a complete picture cannot be mistaken for one cut before its end
    Bytes in_stream = c.interlace ? test::InterlaceRows(px, c.width, c.height) : px;
    Bytes packed = LzwEncode(in_stream, code_size);
    size_t previous_written = 0;
    for (size_t cut = 0; cut <= packed.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << "color depth " << c.color_depth << " cut " << cut);
      Bytes stream = ImageData(uint8_t(code_size), Bytes(packed.begin(), packed.begin() + cut), 16);
      Decoded d = Decode(stream, c.width, c.height, depth, c.color_depth, c.interlace);
      // In stream order, the indices equal the picture's up to some pixel and are 0 after it.
      Bytes got = UnpackRows(d.buffer, c.width, c.height, depth);
      if (c.interlace) got = test::InterlaceRows(got, c.width, c.height);
      size_t written = got.size();
      while (written > 0 && got[written - 1] == 0) --written;
      ASSERT_TRUE(std::equal(got.begin(), got.begin() + written, in_stream.begin()));
      EXPECT_GE(written, previous_written);  // more data never decodes less
      previous_written = written;
      // Damaged exactly when rows were left; a cut of the end code alone is harmless.
      EXPECT_EQ(d.damaged, written < got.size());
      if (d.damaged) {
        EXPECT_EQ(d.position, stream.size());
      }
    }
    EXPECT_EQ(previous_written, px.size());
  }
}

// --- The most pixels a stream can give -----------------------------------------------------

// The packed codes (code size 2) of index 1 in the longest strings the table can give: after the
// clear code and a lone index, each code is the entry being defined (strings of 2, 3, ...
// indices) until the table holds `entries` (4096: full); then `after_full` codes of the last of
// them. With `stale` set, a clear code follows and every code after it is the largest its width
// allows: a code past the new table, which walks an entry of the table before the clear, as long
// as that table had made it.
Bytes LongestStrings(int entries, int after_full, int stale) {
  std::vector<Code> codes = {{4, 3}, {1, 3}};
  int width = 3, next_free = 6;
  auto grow = [&] {
    if (next_free < 4096 && ++next_free >= (1 << width) && width < 12) ++width;
  };
  while (next_free < entries) {
    codes.push_back({next_free, width});
    grow();
  }
  for (int i = 0; i < after_full; ++i) {
    codes.push_back({entries - 1, width});
    grow();
  }
  if (stale > 0) {
    codes.push_back({4, width});
    width = 3;
    next_free = 6;
    codes.push_back({1, 3});
    for (int i = 0; i < stale; ++i) {
      codes.push_back({(1 << width) - 1, width});
      grow();
    }
  }
  codes.push_back({5, width});
  return PackCodes(codes);
}

// Index 1 everywhere the data reaches, index 0 past it: the pixels the data gave. They come in
// order, rows top down, so the count is where the first 0 stands (a row at a time: a byte at a
// time would take most of the test's time).
size_t PixelsGiven(const Bytes& stream, int width, int height) {
  const Decoded d = Decode(stream, width, height, 8, 2);
  const size_t stride = Stride(width, 8);
  size_t given = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = d.buffer.data() + size_t(height - 1 - y) * stride;
    const void* zero = std::memchr(row, 0, size_t(width));
    if (zero == nullptr) {
      given += size_t(width);
      continue;
    }
    given += size_t(static_cast<const uint8_t*>(zero) - row);
    // Nothing given after the first pixel not reached.
    const bool rest_zero = std::all_of(static_cast<const uint8_t*>(zero), row + width, [](uint8_t v) { return v == 0; });
    EXPECT_TRUE(rest_zero);
    break;
  }
  return given;
}

TEST(LzwPixelBound, NoCutOfTheDensestStreamsGivesMorePixelsThanTheBound) {
  // Tables of 1,500 entries, a million pixels and more: 2048 x 800 pixels hold all they give.
  constexpr int kWidth = 2048, kHeight = 800;
  const struct {
    const char* name;
    Bytes packed;
  } kCases[] = {
      {"growing table, then its last entry", LongestStrings(1500, 60, 0)},
      {"stale entries after a clear", LongestStrings(1500, 0, 300)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = ImageData(2, c.packed);
    const size_t whole = PixelsGiven(stream, kWidth, kHeight);
    EXPECT_LE(whole, MaxLzwPixels(stream.data(), stream.size()));
    EXPECT_GT(whole, 1000000u) << "the stream is not dense";
    EXPECT_LT(whole, size_t(kWidth) * kHeight) << "the picture does not hold all the stream gives";
    for (size_t cut = 0; cut < c.packed.size(); cut = cut < 64 ? cut + 1 : cut * 2) {
      SCOPED_TRACE(cut);
      const Bytes part = ImageData(2, Bytes(c.packed.begin(), c.packed.begin() + ptrdiff_t(cut)));
      const uint64_t bound = MaxLzwPixels(part.data(), part.size());
      // A part gives no more than the whole stream: a bound past that holds.
      if (bound >= whole) continue;
      // Rows enough for more than the bound, so that passing it would show.
      const int height = int(bound / kWidth + 2);
      EXPECT_LE(PixelsGiven(part, kWidth, height), bound);
    }
  }
}

TEST(LzwPixelBound, FollowsTheDataNotTheDeclaredSize) {
  // A picture of real data (random indices, the encoder's codes) and one of a single index: the
  // bound holds for both and is no larger than a few times the densest data's pixels.
  std::mt19937 rng(5);
  const Bytes noise = [&] {
    Bytes px(200 * 150);
    for (uint8_t& p : px) p = uint8_t(rng() % 4);
    return px;
  }();
  const Bytes flat(300 * 200, 3);
  for (const Bytes* px : {&noise, &flat}) {
    const Bytes stream = ImageData(2, LzwEncode(*px, 2));
    EXPECT_GE(MaxLzwPixels(stream.data(), stream.size()), px->size());
  }
  const Bytes dense = ImageData(2, LongestStrings(4096, 300, 0));
  const size_t given = PixelsGiven(dense, 4096, 2400);
  EXPECT_LT(MaxLzwPixels(dense.data(), dense.size()), 8 * given);
  // A stream without codes gives nothing; a wider code size allows fewer codes a byte.
  const Bytes one_byte = {2};
  EXPECT_EQ(MaxLzwPixels(one_byte.data(), one_byte.size()), 0u);
  const Bytes nine(100, 0);
  Bytes eight = nine;
  eight[0] = 8;
  Bytes two = nine;
  two[0] = 2;
  EXPECT_LT(MaxLzwPixels(eight.data(), eight.size()), MaxLzwPixels(two.data(), two.size()));
}

TEST(LzwDecoderBroken, ShortSubBlockOrMissingCodeSizeRaisesStreamReadError) {
  const Bytes kStreams[] = {
      {},                         // no code size byte
      {2, 5, 0x8C},               // sub-block of 5 holding 1 byte
      {2, 1, 0x8C, 0, 200},       // a second block after a terminator, cut short
      {8, 2, 0x00, 0x02, 4, 1},   // the second sub-block is cut
  };
  for (const Bytes& s : kStreams) {
    SCOPED_TRACE(s.size());
    EXPECT_THAT([&] { Decode(s, 8, 8, 8, 8); }, ThrowsMessage<EReadError>(StrEq("Stream read error")));
  }
}

TEST(LzwDecoderBroken, OutputDepthOtherThan148IsRefused) {
  TMemoryStream s = StreamOf(ImageData(2, PackCodes({{4, 3}, {1, 3}, {5, 3}})));
  uint8_t buffer[8] = {};
  bool damaged = true;
  EXPECT_THAT([&] { DecodeLzw(s, 2, 1, 2, false, nullptr, damaged, buffer, 2); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Wrong number of colors; must be a power of 2")));
  EXPECT_FALSE(damaged);
  EXPECT_EQ(s.Position(), 0u);
}

// --- Progress ---------------------------------------------------------------------------------

TEST(LzwDecoderProgress, ReportsStagesAroundEveryCode) {
  // C 1 2 E in 3-bit codes: 12 bits, 2 data bytes; stream of 5 bytes, 4 consumed by the first code.
  const Bytes kEnded = {2, 2, 0x8C, 0x0A, 0};
  ASSERT_EQ(kEnded, ImageData(2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}})));
  // C 1 2 3 3 without end code: the last code is 4 bits wide; then the terminator is read.
  const Bytes kUnended = ImageData(2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 4}}));
  struct {
    const char* name;
    Bytes stream;
    int width;
    bool wants;
    std::vector<Report> expected;
  } cases[] = {
      {"ended", kEnded, 2, true, {Starting(), Running(80), Running(80), Ending(100)}},
      {"unended", kUnended, 4, true,
       {Starting(), Running(80), Running(80), Running(80), Running(100), Ending(100)}},
      {"nobody listens", kEnded, 2, false, {Starting(), Ending(100)}},
      {"error", {2, 5, 0x8C}, 2, true, {Starting(), Ending(0, "Stream read error")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink(c.wants);
    try {
      Decode(c.stream, c.width, 1, 8, 2, false, &sink);
    } catch (const EReadError&) {
    }
    EXPECT_EQ(sink.reports, c.expected);
  }
}

// --- Differential check against a plain decoder ---------------------------------------------

// A direct, unoptimised transcription of the decoding rules: a 260-byte bit buffer refilled one
// sub-block at a time, a table walk through a stack, one index at a time into top-down rows.
struct Reference {
  Bytes indices;  // top-down, one per pixel
  bool damaged = false;
  std::optional<std::string> error;
  size_t position = 0;
  std::vector<Report> reports;
};

Reference ReferenceDecode(const Bytes& bytes, int width, int height, bool interlace, int color_depth) {
  Reference r;
  if (width <= 0) height = 0;
  width = std::max(width, 0);
  height = std::max(height, 0);
  r.indices.assign(size_t(width) * height, 0);
  TMemoryStream s = StreamOf(bytes);
  r.reports.push_back(Starting());
  try {
    int size = s.ReadByte();
    if (size < 2 || size > 9) {
      r.damaged = true;
      size = std::clamp(size, 2, 9);
    }
    const int clear = 1 << size, end = clear + 1;
    const int mask = (1 << color_depth) - 1;
    // Codes below the clear code are pixel values; one the rows cannot hold is 0.
    const int row_limit = 1 << DepthFor(color_depth);
    auto value = [&](int v) { return v < row_limit ? v : 0; };
    auto lone = [&](int v) { return value(v < clear ? v : v & mask); };
    std::vector<int> prefix(4096), suffix(4096), stack;
    int next_free = clear + 2, code_width = size + 1, capacity = 1 << code_width;
    bool full = false;
    int previous = 0, first = 0, x = 0, y = 0, pass = 0;

    uint8_t buf[260] = {};
    int bit = 0, avail = 0;
    auto next_code = [&]() -> int {
      while (bit + code_width > avail && !s.AtEnd()) {
        int k = bit / 8;
        std::memmove(buf, buf + k, 3);
        avail -= k * 8;
        bit %= 8;
        int n = s.ReadByte();
        if (n > 0) {
          s.ReadBuffer(buf + avail / 8, n);
          avail += 8 * n;
        }
      }
      if (bit + code_width > avail) return -1;
      int k = bit / 8;
      int v = buf[k] + 256 * buf[k + 1] + (code_width > 8 ? 65536 * buf[k + 2] : 0);
      bit += code_width;
      return (v >> ((bit - code_width) % 8)) & (capacity - 1);
    };
    auto put = [&](int index) {
      if (y >= height) return;
      r.indices[size_t(y) * width + x] = uint8_t(index);
      if (++x < width) return;
      x = 0;
      if (!interlace) {
        ++y;
        return;
      }
      y += pass <= 1 ? 8 : pass == 2 ? 4 : 2;
      if (y < height) return;
      if (pass == 0) {
        pass = 1;
        if (height > 4) {
          y = 4;
          return;
        }
      }
      if (pass == 1) {
        pass = 2;
        if (height > 2) {
          y = 2;
          return;
        }
      }
      if (pass == 2) {
        pass = 3;
        y = 1;
      }
    };

    bool started = false;
    int code = next_code();
    for (;;) {
      if (code < 0) {
        if (y < height) r.damaged = true;
        break;
      }
      if (code == end || y >= height) break;
      if (code == clear) {
        code_width = size + 1;
        capacity = 1 << code_width;
        next_free = clear + 2;
        code = next_code();
        if (code < 0) {
          r.damaged = true;
          break;
        }
        previous = code;
        first = lone(code);
        put(first);
        full = false;
        started = true;
      } else if (!started) {
        if (r.damaged) break;
        previous = code;
        first = lone(code);
        put(first);
        started = true;
      } else {
        int current = code;
        stack.clear();
        if (code >= next_free) {
          stack.push_back(first);
          code = previous;
        }
        while (code >= clear) {
          if (stack.size() > 4096) {
            r.damaged = true;
            break;
          }
          stack.push_back(suffix[code]);
          code = prefix[code];
        }
        if (r.damaged) break;
        first = value(code);
        stack.push_back(first);
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) put(*it);
        if (!full) {
          prefix[next_free] = previous;
          suffix[next_free] = first;
          if (++next_free >= capacity) {
            if (code_width < 12) {
              ++code_width;
              capacity *= 2;
            } else {
              full = true;
            }
          }
        }
        previous = current;
      }
      code = next_code();
      r.reports.push_back(Running(int(s.Position() * 100 / s.Size())));
    }
  } catch (const Exception& e) {
    r.error = e.Message();
    r.position = s.Position();
    r.reports.push_back(Ending(0, e.Message()));
    return r;
  }
  r.position = s.Position();
  r.reports.push_back(Ending(100));
  return r;
}

// Code streams of every kind: sound ones, flipped bits, cuts, random bytes, broken framing,
// wrong code sizes; pictures with long runs so that strings get long.
Bytes RandomCodeStream(std::mt19937& rng, int width, int height, int color_depth, bool interlace) {
  auto chance = [&](int percent) { return int(rng() % 100) < percent; };
  int code_size = std::max(2, color_depth);
  if (chance(15)) code_size = std::min(9, code_size + 1);
  Bytes packed;
  if (chance(20)) {
    packed.resize(rng() % 60);
    for (auto& b : packed) b = uint8_t(rng());
  } else {
    Content content = std::vector<Content>{Content::Noise, Content::Runs, Content::Gradient}[rng() % 3];
    Bytes px = MakePicture(rng, width, height + int(rng() % 3), color_depth, content);
    if (interlace) px = test::InterlaceRows(px, width, int(px.size() / std::max(width, 1)));
    LzwOptions options;
    options.emit_clear_first = !chance(20);
    options.emit_end = !chance(20);
    options.clear_when_full_after = int(rng() % 3) - 1;
    packed = LzwEncode(px, code_size, options);
    if (chance(50) && !packed.empty()) {
      for (int flips = 1 + int(rng() % 4); flips > 0; --flips) packed[rng() % packed.size()] ^= uint8_t(1 << (rng() % 8));
    }
    if (chance(30)) packed.resize(rng() % (packed.size() + 1));
  }
  uint8_t size_byte = uint8_t(code_size);
  if (chance(8)) size_byte = uint8_t(std::vector<int>{0, 1, 10, 12, 255}[rng() % 5]);
  Bytes stream = ImageData(size_byte, packed, 1 + rng() % 255);
  if (chance(10) && stream.size() > 2) {
    stream.pop_back();                   // no terminator,
    if (chance(50)) stream.back() = 0;   // or a cut block
    if (chance(50)) stream.resize(1 + rng() % (stream.size() - 1));
  }
  if (chance(5)) stream.insert(stream.begin() + 1 + rng() % stream.size(), 0);  // stray terminator
  return stream;
}

TEST(LzwDecoderDifferential, MatchesPlainDecoderOnSoundAndBrokenStreams) {
  std::mt19937 rng(2024);
  int errors = 0, damaged = 0;
  for (int i = 0; i < 6000; ++i) {
    int color_depth = 1 + int(rng() % 8);
    int depth = DepthFor(color_depth);
    int width = rng() % 50 == 0 ? 0 : 1 + int(rng() % (rng() % 4 == 0 ? 300 : 40));
    int height = rng() % 50 == 0 ? 0 : 1 + int(rng() % 12);
    bool interlace = rng() % 3 == 0;
    Bytes stream = RandomCodeStream(rng, width, height, color_depth, interlace);
    SCOPED_TRACE(testing::Message() << "case " << i << " color depth " << color_depth << " " << width << "x"
                                    << height << " interlace " << interlace);
    Reference ref = ReferenceDecode(stream, width, height, interlace, color_depth);

    TMemoryStream s = StreamOf(stream);
    Bytes buffer(Stride(width, depth) * height, 0);
    bool got_damaged = false;
    RecordingSink sink;
    std::optional<std::string> error;
    try {
      DecodeLzw(s, width, height, depth, interlace, &sink, got_damaged, buffer.data(), uint8_t(color_depth));
    } catch (const Exception& e) {
      error = e.Message();
    }
    ASSERT_EQ(error, ref.error);
    ASSERT_EQ(buffer, PackRows(ref.indices, width, height, depth));
    ASSERT_EQ(got_damaged, ref.damaged);
    ASSERT_EQ(s.Position(), ref.position);
    ASSERT_EQ(sink.reports, ref.reports);
    errors += error.has_value();
    damaged += ref.damaged;
  }
  // The generator must reach the error and damage paths, not only sound streams.
  EXPECT_GT(errors, 100);
  EXPECT_GT(damaged, 500);
}

// --- Tables kept from one call to the next --------------------------------------------------

// The decoder keeps its tables for the next call on the thread without clearing them. A frame
// decoded after another must come out as if decoded alone, also when it is corrupt and reaches
// entries it never defined but the frame before did (their strings must read as the zero entry
// they were before: index 0 after the string of code 0).
TEST(LzwDecoderReusedTables, CorruptFrameAfterAFullTableDecodesAsAlone) {
  std::mt19937 rng(77);
  // Frames that define every entry, with 9-bit codes (code size 8) and with 3-bit codes
  // (code size 2), so that the tables hold strings at every code the corrupt frames use.
  Bytes wide_px = MakePicture(rng, 120, 90, 8, Content::Noise);
  Bytes narrow_px = MakePicture(rng, 160, 90, 2, Content::Noise);
  LzwOptions no_clear;
  no_clear.clear_when_full_after = -1;
  struct Before {
    Bytes stream;
    int width;
  };
  const Before before[] = {{ImageData(8, LzwEncode(wide_px, 8)), 120}, {ImageData(2, LzwEncode(narrow_px, 2, no_clear)), 160}};
  struct Corrupt {
    const char* name;
    uint8_t code_size;
    std::vector<Code> codes;
  } const corrupt[] = {
      // 400 is past the next free entry twice over: the second time it is the previous code, and
      // its string is walked.
      {"code past the table, then again", 8, {{256, 9}, {65, 9}, {400, 9}, {400, 9}, {300, 9}, {7, 9}, {257, 9}}},
      // The code after a clear is stored as one index; as the previous code its string is walked.
      {"large code after a clear", 8, {{256, 9}, {9, 9}, {256, 9}, {450, 9}, {259, 9}, {3, 9}, {257, 9}}},
      // Clear and end codes as the previous code; codes of a smaller table size.
      {"clear code as a lone code", 2, {{4, 3}, {4, 3}, {7, 3}, {6, 3}, {5, 3}}},
      {"small table past its end", 2, {{4, 3}, {1, 3}, {7, 3}, {7, 4}, {12, 4}, {3, 4}, {5, 4}}},
      // No clear code at all: the table starts from what this call set up.
      {"no clear code", 8, {{66, 9}, {300, 9}, {258, 9}, {301, 9}, {257, 9}}},
  };
  for (const Corrupt& c : corrupt) {
    const Bytes stream = ImageData(c.code_size, PackCodes(c.codes));
    for (int depth : {8, 4}) {
      const int color_depth = depth == 8 ? 8 : 2;
      SCOPED_TRACE(testing::Message() << c.name << ", depth " << depth);
      Decoded alone;
      // A thread of its own starts without kept tables.
      std::thread([&] { alone = Decode(stream, 12, 2, depth, color_depth); }).join();
      for (const Before& first : before) {
        Decode(first.stream, first.width, 90, 8, 8);
        Decoded after = Decode(stream, 12, 2, depth, color_depth);
        EXPECT_EQ(after.buffer, alone.buffer);
        EXPECT_EQ(after.damaged, alone.damaged);
        EXPECT_EQ(after.position, alone.position);
      }
    }
  }
}

// --- Streams written by other encoders -----------------------------------------------------

Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LzwDecoderCorpus, BareStreamsOfAnotherEncoderDecodeToTheirIndices) {
  const std::filesystem::path dir = std::filesystem::path(FRAMEWELL_CORPUS_DIR) / "wuffs";
  if (!std::filesystem::exists(dir / "pi.txt.giflzw")) GTEST_SKIP() << "corpus not found at " << dir;
  struct {
    const char* lzw;
    const char* expected;
    int width;
    int height;
  } cases[] = {
      {"pi.txt.giflzw", "pi.txt", 100003, 1},  // no leading clear code
      {"bricks-dither.indexes.giflzw", "bricks-dither.indexes", 160, 120},
      {"bricks-gray.indexes.giflzw", "bricks-gray.indexes", 160, 120},
      {"bricks-nodither.indexes.giflzw", "bricks-nodither.indexes", 160, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lzw);
    Bytes lzw = ReadFileBytes(dir / c.lzw);
    Bytes expected = ReadFileBytes(dir / c.expected);
    ASSERT_EQ(expected.size(), size_t(c.width) * c.height);
    // These files hold the code size byte and the bare codes, without sub-blocks.
    Decoded d = Decode(ImageData(lzw[0], Bytes(lzw.begin() + 1, lzw.end())), c.width, c.height, 8, 8);
    EXPECT_EQ(d.buffer, PackRows(expected, c.width, c.height, 8));
    EXPECT_FALSE(d.damaged);
  }
}

}  // namespace
}  // namespace fw
