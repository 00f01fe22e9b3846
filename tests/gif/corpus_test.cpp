// The reader and the frame decoder against other projects' GIF files: every
// file opens without a crash, and what an independent decoder reports
// (reference/refdecode-output.jsonl: metadata and a CRC-32 of each frame's
// indices) agrees with ours, except where our rules differ on purpose.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gif/frame_indices.h"
#include "gif/gif_image.h"
#include "platform/errors.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = FRAMEWELL_CORPUS_DIR;

// A macro, not a function, because GTEST_SKIP returns from the function it stands in, and that
// must be the test body.
#define SKIP_WITHOUT_CORPUS()                                                      \
  if (!fs::is_directory(kCorpus)) {                                               \
    GTEST_SKIP() << "GIF corpus not found at " << kCorpus << "; tests skipped"; \
  }

// ---- A small JSON reader, enough for the reference file ---------------------------

struct Json {
  // Tells which of the fields below holds the value; the others keep their defaults.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;         // array elements, or object values
  std::vector<std::string> keys;  // object keys, beside their values

  bool IsNull() const { return kind == kNull; }
  int64_t Int() const { return int64_t(number); }
  // A missing key gives a shared null value, which reads as 0, false, empty text and no items. So
  // lookups can be chained without checks, but a misspelt key goes unnoticed. Of duplicate keys
  // the first wins.
  const Json& operator[](const std::string& key) const {
    static const Json kMissing;
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return items[i];
    return kMissing;
  }
};

// A recursive descent reader: Value calls itself for nested arrays and objects, and all methods
// advance the one position i_.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}

  // Reads one value and leaves i_ just behind it; what follows is left to the caller.
  Json Value() {
    Skip();
    if (i_ >= s_.size()) throw std::runtime_error("JSON ends early");
    const char c = s_[i_];
    Json v;
    if (c == '{') {
      v.kind = Json::kObject;
      ++i_;
      // Handled before the loop, which demands a key first.
      if (Peek() == '}') return ++i_, v;
      for (;;) {
        Skip();
        // The key goes in before its value, and each round adds one of each, so keys[i] belongs to
        // items[i].
        v.keys.push_back(String());
        Expect(':');
        v.items.push_back(Value());
        if (Peek() == ',') {
          ++i_;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.kind = Json::kArray;
      ++i_;
      if (Peek() == ']') return ++i_, v;
      for (;;) {
        v.items.push_back(Value());
        if (Peek() == ',') {
          ++i_;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Json::kString;
      v.text = String();
      return v;
    }
    // v is still null by default, so moving on is enough.
    if (s_.compare(i_, 4, "null") == 0) return i_ += 4, v;
    if (s_.compare(i_, 4, "true") == 0) {
      v.kind = Json::kBool;
      v.boolean = true;
      return i_ += 4, v;
    }
    if (s_.compare(i_, 5, "false") == 0) {
      v.kind = Json::kBool;
      return i_ += 5, v;
    }
    v.kind = Json::kNumber;
    char* end = nullptr;
    // Whatever is left must be a number. strtod leaves end at the start if it reads nothing, and
    // that is the error test below.
    v.number = std::strtod(s_.c_str() + i_, &end);
    if (end == s_.c_str() + i_) throw std::runtime_error("bad JSON value");
    i_ = size_t(end - s_.c_str());
    return v;
  }

 private:
  void Skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  // At the end of the text this gives '\0', which is none of the characters asked for, so Expect
  // throws there.
  char Peek() {
    Skip();
    return i_ < s_.size() ? s_[i_] : '\0';
  }
  void Expect(char c) {
    if (Peek() != c) throw std::runtime_error(std::string("JSON: expected ") + c);
    ++i_;
  }
  // The reference holds ASCII strings; \uXXXX escapes below 0x80 suffice.
  std::string String() {
    Expect('"');
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c == '\\') {
        const char e = s_[i_++];
        switch (e) {
          case 'n': c = '\n'; break;
          case 't': c = '\t'; break;
          case 'r': c = '\r'; break;
          case 'u': c = char(std::strtol(s_.substr(i_, 4).c_str(), nullptr, 16)); i_ += 4; break;
          default: c = e; break;
        }
      }
      out += c;
    }
    Expect('"');
    return out;
  }

  // A reference: the text must outlive the reader.
  const std::string& s_;
  size_t i_ = 0;
};

// Each non-empty line is a JSON value of its own. A file that cannot be opened gives an empty
// list, which the caller has to check for.
std::vector<Json> ReferenceRecords() {
  std::ifstream in(kCorpus / "reference" / "refdecode-output.jsonl");
  std::vector<Json> records;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) records.push_back(JsonReader(line).Value());
  }
  return records;
}

// Eight lower-case digits with leading zeros, the form of the reference's checksums: 255 gives
// 000000ff.
std::string Hex8(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", unsigned(v));
  return text;
}

// ---- Where our rules differ from the reference decoder's -----------------------------

// Files whose frame count differs by rule, with the reason.
struct FrameCountRule {
  const char* file;
  int frames;
  const char* reason;
  int64_t stopped_at;  // the stray byte where reading stopped
};
// For files not listed here, the frame count must equal the reference's and reading must not have
// stopped early.
const FrameCountRule kFrameCountRules[] = {
    {"pillow/test_extents_transparency.gif", 1,
     "a second \"GIF89a\" header spliced in after frame 0: an unexpected byte after an image ends "
     "reading, and the document is marked damaged",
     207},
};

const char* const kWrongColorCount = "Wrong number of colors; must be a power of 2";

// A frame the reference decodes leniently: a minimum code size outside 2..9,
// or the bytes of a sub-block cut off by the end of the file. Ours is damaged.
bool Lenient(const Json& frame) {
  // A record without this field reads as 0 and so counts as lenient.
  const int64_t size = frame["lzw_min_code_size"].Int();
  return size < 2 || size > 9 || frame["subblocks_truncated"].boolean;
}

// Compares the metadata first and then decodes. The checks of Damaged come after FrameBitmap
// because damage in the image data is found by decoding.
void CheckFrame(TGIFFrame& frame, const Json& ref, const Json& record, const std::string& where) {
  SCOPED_TRACE(where);
  const TGIFItem& item = *frame.Encoding();
  // A 0 in the descriptor stands for the logical screen's size.
  int64_t width = ref["width"].Int(), height = ref["height"].Int();
  if (width == 0) width = record["logical_width"].Int();
  if (height == 0) height = record["logical_height"].Int();
  EXPECT_EQ(item.ImageSize.width, width);
  EXPECT_EQ(item.ImageSize.height, height);
  EXPECT_EQ(frame.Offset().x, ref["left"].Int());
  EXPECT_EQ(frame.Offset().y, ref["top"].Int());
  EXPECT_EQ(frame.Interlace(), ref["interlaced"].boolean);
  // The file counts in hundredths of a second. 6553 gives 65530 ms and is compared; 6554 gives
  // 65540, beyond 16 bits, and is not.
  const int64_t delay_ms = ref["delay_cs"].Int() * 10;
  if (delay_ms <= 65535) {
    EXPECT_EQ(frame.Delay(), delay_ms);
  }
  EXPECT_EQ(frame.Disposal(), ref["disposal"].Int());

  const int64_t local = ref["local_palette_size"].Int();
  EXPECT_EQ(frame.OwnColorTable(), local > 0);
  EXPECT_EQ(item.Colors.Count, local > 0 ? local : record["global_palette_size"].Int());
  const Json& key = ref["transparent_index"];
  // A transparent index beyond the colour table names no colour, so no key colour is expected.
  if (key.IsNull() || key.Int() >= item.Colors.Count) {
    EXPECT_EQ(frame.KeyColor(), clNone);
  } else {
    EXPECT_EQ(frame.KeyColor(), EntryToColor(item.Colors.Entries[size_t(key.Int())]));
  }

  if (ref["no_palette"].boolean) {
    EXPECT_THAT([&] { frame.FrameBitmap(); },
                ::testing::ThrowsMessage<EInvalidGraphicOperation>(::testing::StrEq(kWrongColorCount)));
    return;
  }
  TBitmap& bitmap = *frame.FrameBitmap();
  if (Lenient(ref)) {
    EXPECT_TRUE(frame.Damaged()) << "the reference is lenient here; our frame is damaged";
    return;
  }
  const Json& lzw = ref["lzw"];
  // Data that runs out before the end code while rows remain.
  const bool ran_out = lzw["status"].text == "truncated" && !lzw["eoi"].boolean;
  // An equality, so damage reported for a whole frame fails as well as damage missed.
  EXPECT_EQ(frame.Damaged(), ran_out);
  // The reference decodes a 0 x 0 frame as no pixels; ours has the screen's size.
  if (!ref["zero_size"].boolean) {
    EXPECT_EQ(Hex8(Crc32(BitmapIndices(bitmap))), ref["index_crc32"].text);
  }
}

TEST(Corpus, FramesAgreeWithTheReferenceDecoder) {
  SKIP_WITHOUT_CORPUS();
  const std::vector<Json> records = ReferenceRecords();
  // Without this, a missing reference file would let the test pass with nothing compared.
  ASSERT_GT(records.size(), 90u);
  int frames_compared = 0;
  for (const Json& record : records) {
    const std::string file = record["file"].text;
    SCOPED_TRACE(file);
    // Pointers into records, which stays unchanged while they are used.
    std::vector<const Json*> expected;
    for (const Json& f : record["frames"].items) expected.push_back(&f);

    TGIFImage doc;
    try {
      doc.LoadFromFile((kCorpus / file).string());
      // Reached only if reading succeeded, so here frame 0 must have had a colour table.
      EXPECT_FALSE(!expected.empty() && expected[0]->operator[]("no_palette").boolean);
    } catch (const Exception& e) {
      // Frame 0 without any colour table cannot be decoded; reading fails and
      // drops it, the other frames stay.
      ASSERT_TRUE(!expected.empty() && expected[0]->operator[]("no_palette").boolean) << e.Message();
      EXPECT_EQ(e.Message(), kWrongColorCount);
      // The document dropped its frame 0, so the reference's frames move down by one to keep the
      // indices in step.
      expected.erase(expected.begin());
    }

    size_t count = expected.size();
    // The value ReadStoppedAt gives when reading did not stop at a stray byte.
    int64_t stopped_at = -1;
    for (const FrameCountRule& rule : kFrameCountRules)
      if (file == rule.file) {
        count = size_t(rule.frames);
        stopped_at = rule.stopped_at;
      }
    ASSERT_EQ(size_t(doc.FrameCount()), count);
    // Every other file is read to its trailer or its end.
    EXPECT_EQ(doc.ReadStoppedAt(), stopped_at);

    EXPECT_EQ(doc.GifVersion(), record["version"].text == "GIF87a" ? kGif87a : kGif89a);
    EXPECT_EQ(doc.GlobalPaletteSize(), record["global_palette_size"].Int());
    if (doc.FrameCount() > 0) {
      EXPECT_EQ(doc.LogicalWidth(), record["logical_width"].Int());
      EXPECT_EQ(doc.LogicalHeight(), record["logical_height"].Int());
    }
    const Json& loop = record["loop_count"];
    EXPECT_EQ(doc.Repeating(), !loop.IsNull());
    // No loop entry means one run; larger counts are capped, so 65535 becomes 30000.
    EXPECT_EQ(doc.RepeatTimes(), loop.IsNull() ? 1 : std::min<int64_t>(loop.Int(), 30000));

    for (size_t i = 0; i < count; ++i) {
      CheckFrame(*doc.FrameAt(int32_t(i)), *expected[i], record, "frame " + std::to_string(i));
      doc.FrameAt(int32_t(i))->NewBitmap();  // one decoded frame at a time
      ++frames_compared;
    }
  }
  // Guards against records whose frame lists come out empty.
  EXPECT_GT(frames_compared, 600);
}

// A file that cannot be opened gives no bytes, so the caller checks for an empty result.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Corpus, FramesEqualWuffsIndexBuffers) {
  SKIP_WITHOUT_CORPUS();
  const fs::path wuffs = kCorpus / "wuffs";
  struct Case {
    std::string gif;
    int frame;
    std::string indexes;
  };
  std::vector<Case> cases = {{"bricks-dither.gif", 0, "bricks-dither.indexes"},
                             {"bricks-gray.gif", 0, "bricks-gray.indexes"},
                             {"bricks-nodither.gif", 0, "bricks-nodither.indexes"}};
  // Adds frames 0 to 14 of one animation, with names from muybridge-frame-000 to
  // muybridge-frame-014.
  for (int i = 0; i < 15; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "muybridge-frame-%03d.indexes", i);
    cases.push_back({"muybridge.gif", i, name});
  }
  // Each case reads its GIF anew, so a frame is decoded without the frames of earlier cases having
  // been decoded in the same document.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indexes);
    TGIFImage doc;
    doc.LoadFromFile((wuffs / c.gif).string());
    ASSERT_LT(c.frame, doc.FrameCount());
    TGIFFrame& frame = *doc.FrameAt(c.frame);
    const std::vector<uint8_t> expected = ReadBytes(wuffs / c.indexes);
    ASSERT_FALSE(expected.empty());
    // Compared as a truth value, so a mismatch does not print the two byte lists.
    EXPECT_TRUE(BitmapIndices(*frame.FrameBitmap()) == expected);
    EXPECT_FALSE(frame.Damaged());
  }
}

TEST(Corpus, EveryFileOpensAndDecodesWithoutACrash) {
  SKIP_WITHOUT_CORPUS();
  int files = 0;
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(kCorpus))
    if (e.is_regular_file() && e.path().extension() == ".gif") paths.push_back(e.path());
  // Directory order is unspecified; sorting makes runs comparable.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.string());
    ++files;
    TGIFImage doc;
    try {
      doc.LoadFromFile(path.string());
    } catch (const Exception&) {
      // A failed read must leave no active frame. Frames read before the failure may remain and
      // are decoded below.
      EXPECT_EQ(doc.ActiveIndex(), -1);
    }
    for (int32_t i = 0; i < doc.FrameCount(); ++i) {
      TGIFFrame& frame = *doc.FrameAt(i);
      try {
        TBitmap& b = *frame.FrameBitmap();
        if (!b.Empty()) {
          EXPECT_EQ(b.Width(), frame.Encoding()->ImageSize.width);
        }
      } catch (const Exception& e) {
        // The one message accepted here; a frame that fails for another reason fails the test.
        EXPECT_EQ(e.Message(), kWrongColorCount);
      }
      // Gives up the decoded picture to limit memory; the active frame keeps its own for the Draw
      // below.
      if (i != doc.ActiveIndex()) frame.NewBitmap();
    }
    if (doc.ActiveIndex() >= 0) {
      TBitmap canvas;
      canvas.SetSize(8, 8);
      doc.Draw(canvas.Canvas(), Rect(0, 0, 8, 8));
    }
  }
  EXPECT_GT(files, 90);
}

}  // namespace
}  // namespace fw
