// Reading a file frame by frame through one buffer (ReadGifFileFrames) against
// reading its snapshot whole (ReadGifFile) and then decoding each frame: the
// same frames, pictures, damage, failures and stopping place for every file,
// cut and corrupted ones included, whatever the buffer's starting size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gif/frame_indices.h"
#include "gif/gif_image.h"
#include "gif/gif_reader.h"
#include "platform/errors.h"
#include "support/gif_builder.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// What a reader that decodes every frame once sees of a file.
struct Outcome {
  std::vector<std::string> frames;  // "WxH ok|damaged CRC" or "WxH error MESSAGE"
  std::string failure;              // the reader's error, if any
  int32_t frame_count = 0;
  int64_t stopped_at = -1;

  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "frames " << o.frame_count << ", stopped at " << o.stopped_at << ", failure '" << o.failure << "':";
  for (const std::string& f : o.frames) *os << "\n  " << f;
}

std::string Describe(TGIFFrame& frame, IndexedImage& pixels) {
  const GifSize size = frame.Encoding()->ImageSize;
  std::string line = std::to_string(size.width) + "x" + std::to_string(size.height) + " ";
  try {
    frame.DecodePixels(pixels);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", unsigned(IndicesCrc32(pixels)));
    return line + (frame.Damaged() ? "damaged " : "ok ") + crc;
  } catch (const Exception& e) {
    return line + "error " + e.Message();
  }
}

Outcome WholeFile(const std::string& path) {
  TGIFImage doc;
  Outcome o;
  try {
    ReadGifFile(doc, path, false);
  } catch (const Exception& e) {
    o.failure = e.Message();
  }
  IndexedImage pixels;
  for (int32_t i = 0; i < doc.FrameCount(); ++i) o.frames.push_back(Describe(*doc.FrameAt(i), pixels));
  o.frame_count = doc.FrameCount();
  o.stopped_at = doc.ReadStoppedAt();
  return o;
}

Outcome FrameByFrame(const std::string& path, size_t buffer_bytes) {
  TGIFImage doc;
  Outcome o;
  IndexedImage pixels;
  try {
    ReadGifFileFrames(doc, 
        path,
        [&](TGIFFrame& frame) {
          // Each frame arrives once it is the document's last.
          EXPECT_EQ(doc.IndexOfFrame(&frame), int32_t(o.frames.size()));
          EXPECT_EQ(doc.FrameCount(), int32_t(o.frames.size()) + 1);
          o.frames.push_back(Describe(frame, pixels));
        },
        buffer_bytes);
  } catch (const Exception& e) {
    o.failure = e.Message();
  }
  o.frame_count = doc.FrameCount();
  o.stopped_at = doc.ReadStoppedAt();
  return o;
}

class FrameByFrameReading : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("framewell-frames-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const Bytes& bytes) {
    const std::string path = (dir_ / "input.gif").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // Buffers from a single byte (every read refills it, every frame's image data grows it) to
  // the default.
  void ExpectSameAsWholeFile(const Bytes& bytes, const std::string& label) {
    const std::string path = Write(bytes);
    const Outcome whole = WholeFile(path);
    for (size_t buffer : {size_t(1), size_t(13), size_t(300), kFrameReadBufferBytes}) {
      SCOPED_TRACE(label + ", buffer " + std::to_string(buffer));
      EXPECT_EQ(FrameByFrame(path, buffer), whole);
    }
  }

  fs::path dir_;
};

// An animation of frames of every kind, as a base for cuts and corruption: several sub-blocks
// per frame, a local colour table, an interlaced frame, comments and control blocks between.
Bytes Animation() {
  std::mt19937 rng(5);
  test::GifBuilder b;
  b.Header().Screen(test::ScreenOf(40, 30, test::ColorTableDesc{test::kFourColors}));
  for (int i = 0; i < 5; ++i) {
    Bytes px(size_t(40 * 30));
    for (auto& p : px) p = uint8_t(rng() % 4);
    test::ImageDesc image = test::ImageOf(40, 30, px);
    image.interlace = i == 2;
    if (i == 3) image.local_table = test::ColorTableDesc{test::kFourColors};
    image.block_size = i == 4 ? 40 : 255;
    b.GraphicControl(uint16_t(10 * i)).Comment("frame " + std::to_string(i)).Image(image);
  }
  return b.Trailer().Build();
}

TEST_F(FrameByFrameReading, GivesWhatTheWholeFileGivesOnCutAndCorruptFiles) {
  const Bytes gif = Animation();
  ExpectSameAsWholeFile(gif, "whole");
  // Cut everywhere in the first frames, then at every 7th byte.
  for (size_t n = 0; n < gif.size(); n += n < 400 ? 1 : 7) {
    ExpectSameAsWholeFile(Bytes(gif.begin(), gif.begin() + std::ptrdiff_t(n)), "cut at " + std::to_string(n));
  }
  std::mt19937 rng(11);
  for (int i = 0; i < 150; ++i) {
    Bytes bad = gif;
    for (int k = 1 + int(rng() % 3); k > 0; --k) bad[rng() % bad.size()] = uint8_t(rng());
    if (i % 3 == 0) bad.resize(rng() % bad.size());
    ExpectSameAsWholeFile(bad, "corrupt " + std::to_string(i));
  }
  // A 0 where a block must start, with frames after it; bytes that start no block after a frame.
  Bytes stray = gif;
  stray.insert(stray.begin() + std::ptrdiff_t(gif.size() / 2), {0x2C, 0x00});
  ExpectSameAsWholeFile(stray, "stray bytes");
}

TEST_F(FrameByFrameReading, GivesWhatTheWholeFileGivesOnTheCorpus) {
  const fs::path corpus = FRAMEWELL_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "GIF corpus not found at " << corpus;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 3 || bytes.size() > (4u << 20) || std::string(bytes.begin(), bytes.begin() + 3) != "GIF") continue;
    ++files;
    ExpectSameAsWholeFile(bytes, entry.path().string());
    // Cut in the middle of the file and one byte short of its end.
    ExpectSameAsWholeFile(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)),
                          entry.path().string() + " cut in half");
    ExpectSameAsWholeFile(Bytes(bytes.begin(), bytes.end() - 1), entry.path().string() + " one byte short");
  }
  EXPECT_GT(files, 20);
}

TEST_F(FrameByFrameReading, OpeningFailsAsTheWholeFileDoes) {
  const std::string missing = (dir_ / "missing.gif").string();
  for (const std::string& path : {missing, dir_.string()}) {
    TGIFImage doc;
    EXPECT_THROW(ReadGifFileFrames(doc, path, [](TGIFFrame&) { ADD_FAILURE() << "no frame expected"; }), EFOpenError);
  }
}

// A code stream the callback keeps shares the buffer: later frames must not be read over it.
TEST_F(FrameByFrameReading, CodeStreamsKeptByTheCallerKeepTheirBytes) {
  const std::string path = Write(Animation());
  TGIFImage whole;
  ReadGifFile(whole, path, false);
  for (size_t buffer : {size_t(1), size_t(300), kFrameReadBufferBytes}) {
    SCOPED_TRACE(buffer);
    std::vector<TMemoryStream> kept;
    TGIFImage doc;
    ReadGifFileFrames(doc, path, [&](TGIFFrame& frame) { kept.push_back(*frame.Encoding()->CodeStream); }, buffer);
    ASSERT_EQ(int32_t(kept.size()), whole.FrameCount());
    for (int32_t i = 0; i < whole.FrameCount(); ++i) {
      EXPECT_EQ(kept[size_t(i)].CopyBytes(), whole.FrameAt(i)->Encoding()->CodeStream->CopyBytes()) << "frame " << i;
      // The document's frames no longer hold their code streams.
      EXPECT_EQ(doc.FrameAt(i)->Encoding()->CodeStream, nullptr);
    }
  }
}

}  // namespace
}  // namespace fw
