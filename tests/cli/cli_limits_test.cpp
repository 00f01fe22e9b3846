// framewell-cli against small hostile files and broken output: exit statuses
// for files without any image, output that cannot be written, and the peak
// memory of a child process on files that declare huge frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/gif_builder.h"
#include "support/png_builder.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ColorTableDesc;
using test::GifBuilder;
using test::ImageDesc;
using test::kFourColors;
using ::testing::HasSubstr;


// Where the child's standard output goes.
class CliLimits : public test::CliTest {};
using Out = test::CliOut;

// A frame of any size whose code stream is a few bytes: one pixel, then the
// end code.
ImageDesc Huge(uint16_t width, uint16_t height) {
  return test::RawImageOf(width, height, test::ImageData(2, test::LzwEncode({1}, 2)));
}

Bytes HugeFrames(int count, uint16_t width, uint16_t height) {
  GifBuilder gif;
  gif.Header().Screen(test::ScreenOf(16, 16, ColorTableDesc{kFourColors})).Loop(0);
  for (int i = 0; i < count; ++i) gif.GraphicControl(4).Image(Huge(width, height));
  return gif.Trailer().Build();
}

Bytes SmallGif() {
  return GifBuilder()
      .Header()
      .Screen(test::ScreenOf(2, 2, ColorTableDesc{kFourColors}))
      .Image(test::ImageOf(2, 2, {0, 1, 2, 3}))
      .Trailer()
      .Build();
}

TEST_F(CliLimits, AFileWithoutAnyImageFailsCheckAndFramesButInfoDescribesIt) {
  const Bytes screen_only = GifBuilder().Header().Screen(test::ScreenOf(4, 4, ColorTableDesc{kFourColors})).Build();
  const struct {
    const char* name;
    Bytes bytes;
  } kCases[] = {
      {"empty", {}},
      {"bare header", {'G', 'I', 'F', '8', '9', 'a'}},
      {"cut inside the global colour table", Bytes(screen_only.begin(), screen_only.end() - 5)},
      {"screen and trailer", GifBuilder().Header().Screen(test::ScreenOf(4, 4)).Trailer().Build()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("none.gif", c.bytes).string();
    const test::CliRun check = Cli({"check", path});
    EXPECT_EQ(check.status, 1);
    EXPECT_THAT(check.err, HasSubstr(path + ": the file holds no image"));
    const test::CliRun frames = Cli({"frames", path, (dir_ / "out").string()});
    EXPECT_EQ(frames.status, 1);
    EXPECT_THAT(frames.err, HasSubstr("holds no image"));
    const test::CliRun info = Cli({"info", path});
    EXPECT_EQ(info.status, 0);
    EXPECT_THAT(info.out, HasSubstr("\"frames\": []"));
  }
  // A file with an image still passes.
  EXPECT_EQ(Cli({"check", Write("one.gif", SmallGif()).string()}).status, 0);
}

TEST_F(CliLimits, OutputThatCannotBeWrittenIsAFailure) {
  const std::string gif = Write("small.gif", SmallGif()).string();
  const std::vector<std::vector<std::string>> kCommands = {
      {"info", gif}, {"check", gif}, {"frames", gif, (dir_ / "frames").string()}, {"help"}};
  for (const auto& command : kCommands) {
    for (const Out out : {Out::kDevFull, Out::kClosed}) {
      SCOPED_TRACE(command[0] + (out == Out::kDevFull ? " > /dev/full" : " >&-"));
      // Each writes its text and exits 0 when it can.
      EXPECT_EQ(Cli(command).status, 0);
      const test::CliRun run = Cli(command, out);
      EXPECT_EQ(run.status, 1);
      EXPECT_THAT(run.err, HasSubstr("cannot write the standard output"));
    }
  }
}

TEST_F(CliLimits, ACommandThatWritesNoOutputSucceedsWithStdoutClosedAndItsFileIsWhole) {
  // With descriptor 1 closed, the file a command creates must not take its
  // number and receive text meant for the terminal.
  const fs::path in = Write("in.gif", SmallGif());
  const fs::path out = dir_ / "out.gif";
  const test::CliRun run = Cli({"resave", in.string(), out.string()}, Out::kClosed);
  EXPECT_EQ(run.status, 0) << run.err;
  const test::CliRun again = Cli({"resave", in.string(), (dir_ / "again.gif").string()});
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(test::ReadFileText(out), test::ReadFileText(dir_ / "again.gif"));
}

TEST_F(CliLimits, ResaveOfHugeFramesTakesTheFileAndOneDecodedFrame) {
  // 300 frames of 4096 x 4096 in about 7 KB; holding them decoded would take
  // 2.4 GB. Reading decodes the first (8 MiB at 4 bits a pixel); nothing else
  // is decoded to write them.
  const Bytes bytes = HugeFrames(300, 4096, 4096);
  ASSERT_LT(bytes.size(), 8000u);
  const fs::path in = Write("huge.gif", bytes);
  const fs::path out = dir_ / "out.gif";
  const test::CliRun run = Cli({"resave", in.string(), out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.peak_kib, 96 * 1024);
  // Written back as read: the same frames with the same sizes.
  const test::CliRun check = Cli({"info", out.string()});
  EXPECT_THAT(check.out, HasSubstr("\"width\": 4096, \"height\": 4096"));
  EXPECT_EQ(fs::file_size(out), bytes.size());
}

TEST_F(CliLimits, AFirstFrameBeyondThePictureLimitIsRefusedWithoutTakingItsSize) {
  // A few dozen bytes declaring 65535 x 65535 (2 GiB at 4 bits a pixel).
  // Reading decodes the first frame, so every command refuses the file, names
  // the frame and its size, and writes nothing.
  const fs::path in = Write("vast.gif", HugeFrames(2, 65535, 65535));
  const fs::path out = dir_ / "out.gif";
  for (const auto& command : std::vector<std::vector<std::string>>{
           {"check", in.string()}, {"resave", in.string(), out.string()}}) {
    SCOPED_TRACE(command[0]);
    const test::CliRun run = Cli(command);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("Frame 0 (65535 x 65535) is too large"));
    EXPECT_LT(run.peak_kib, 64 * 1024);
  }
  EXPECT_FALSE(fs::exists(out));
}

// ---- crafted files under an address-space limit ----------------------------------

void PutLe16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void PutLe32(Bytes& b, size_t at, uint32_t v) {
  PutLe16(b, at, v & 0xFFFF);
  PutLe16(b, at + 2, v >> 16);
}
void PutBe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// An RGBA PNG of one pixel whose header then declares width x height.
Bytes PngDeclaring(uint32_t width, uint32_t height) {
  test::PngDesc desc;
  desc.width = desc.height = 1;
  desc.color_type = 6;  // RGBA
  desc.samples = {1, 2, 3, 255};
  Bytes png = test::BuildPng(desc);
  PutBe32(png, 16, width);
  PutBe32(png, 20, height);
  test::FixChunkCrc(png, 8);
  return png;
}

// An 8-bit run-length BMP of width x height whose data is the end-of-bitmap
// code: 1,080 bytes for any size.
Bytes RleBmpDeclaring(uint32_t width, uint32_t height) {
  const uint32_t offset = 14 + 40 + 1024;
  Bytes bmp(offset + 2, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutLe32(bmp, 2, uint32_t(bmp.size()));
  PutLe32(bmp, 10, offset);
  PutLe32(bmp, 14, 40);
  PutLe32(bmp, 18, width);
  PutLe32(bmp, 22, height);
  PutLe16(bmp, 26, 1);
  PutLe16(bmp, 28, 8);
  PutLe32(bmp, 30, 1);  // RLE8
  PutLe32(bmp, 34, 2);
  PutLe32(bmp, 46, 256);
  bmp[offset + 1] = 1;  // 0 1: end of bitmap
  return bmp;
}

// The headers of a progressive JPEG of width x height (a quantisation table,
// the frame, a Huffman table, one scan) and no image data to speak of.
Bytes JpegDeclaring(uint16_t width, uint16_t height) {
  Bytes j = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
  j.insert(j.end(), 64, 1);
  const Bytes sof = {0xFF, 0xC2, 0, 17, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width),
                     3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0};
  j.insert(j.end(), sof.begin(), sof.end());
  const Bytes dht = {0xFF, 0xC4, 0, 20, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  j.insert(j.end(), dht.begin(), dht.end());
  const Bytes sos = {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0, 3, 0, 0, 0, 0};
  j.insert(j.end(), sos.begin(), sos.end());
  j.insert(j.end(), 16, 0);
  j.push_back(0xFF);
  j.push_back(0xD9);
  return j;
}

// A GIF whose screen and frames have the sizes given; every frame holds
// one pixel of data.
Bytes GifOf(uint16_t screen_width, uint16_t screen_height, const std::vector<std::pair<uint16_t, uint16_t>>& frames) {
  GifBuilder gif;
  gif.Header().Screen(test::ScreenOf(screen_width, screen_height, ColorTableDesc{kFourColors})).Loop(0);
  for (const auto& [w, h] : frames) gif.GraphicControl(4).Image(Huge(w, h));
  return gif.Trailer().Build();
}

// 1.1 GiB: what any command may take on any of these files.
constexpr uint64_t kAddressSpace = uint64_t(1126) << 20;

TEST_F(CliLimits, CraftedFilesAreRefusedByNameWithinTheMemoryLimit) {
  const std::string png = Write("tiny.png", PngDeclaring(16384, 16384)).string();
  const std::string wide = Write("wide.png", PngDeclaring(1000001, 1)).string();
  const std::string bmp = Write("tiny.bmp", RleBmpDeclaring(16384, 16384)).string();
  const std::string jpeg = Write("tiny.jpg", JpegDeclaring(16384, 16384)).string();
  const std::string screen = Write("screen.gif", GifOf(16384, 16384, {{1, 1}, {1, 1}})).string();
  const std::string frame = Write("frame.gif", GifOf(16, 16, {{16384, 16384}})).string();
  const std::string empty = Write("empty.gif", GifOf(0, 0, {{0, 0}})).string();
  // Each frame within the pixel limit, 2.2 billion pixels in all.
  std::vector<std::pair<uint16_t, uint16_t>> many(13, {13000, 13000});
  many.insert(many.begin(), {1, 1});
  const std::string areas = Write("areas.gif", GifOf(16, 16, many)).string();
  // Under 2^31 pixels in all, but with one pixel of data a frame: three
  // frames of 9000 x 9000 lack 243 million pixels, past the area of one
  // frame at the pixel limit; one frame whose data ends early is checked.
  const std::string lacking = Write("lacking.gif", GifOf(16, 16, {{1, 1}, {9000, 9000}, {9000, 9000}, {9000, 9000}})).string();
  const std::string cut_short = Write("cut.gif", GifOf(16, 16, {{1, 1}, {2000, 2000}})).string();
  // A screen just under the pixel limit whose frames are a pixel each: play
  // would write four pictures of 537 MB.
  const std::string wide_screen = Write("wide-screen.gif", GifOf(13377, 13377, {{1, 1}, {1, 1}, {1, 1}})).string();
  const std::string lack = "more than their data can fill: too many to decode (at most 178956970)";
  const std::string out = (dir_ / "out").string();
  const std::string gif_out = (dir_ / "out.gif").string();
  const std::string too_large = "Picture too large: 16384 x 16384 pixels (at most 178956970 pixels)";
  const std::vector<std::string> sixteen_bmps = [&] {
    std::vector<std::string> args = {"build", gif_out};
    args.insert(args.end(), 16, bmp);
    return args;
  }();
  // Each within the pixel limit, 179 MB a picture: five fit in the budget of
  // 1 GiB, and decoding them took a minute before the sixth was refused.
  // Their headers tell at once that they do not fit. A missing file before
  // them is still named first.
  const std::string bmp_under = Write("under.bmp", RleBmpDeclaring(13377, 13377)).string();
  const auto build_of = [&](std::vector<std::string> pictures) {
    pictures.insert(pictures.begin(), {"build", gif_out});
    return pictures;
  };
  const std::vector<std::string> sixteen_under = build_of(std::vector<std::string>(16, bmp_under));
  const std::string missing = (dir_ / "missing.bmp").string();
  const std::vector<std::string> missing_first = [&] {
    std::vector<std::string> pictures(16, bmp_under);
    pictures.insert(pictures.begin(), missing);
    return build_of(pictures);
  }();

  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;  // a line of the standard error
  } kCases[] = {
      {"PNG 16384 x 16384", {"build", gif_out, png}, 1, png + ": PNG image is too large (16384 x 16384)"},
      {"PNG 1,000,001 wide", {"build", gif_out, wide}, 1, wide + ": PNG image is too large (1000001 x 1)"},
      {"BMP 16384 x 16384", {"build", gif_out, bmp}, 1, bmp + ": " + too_large},
      {"BMP reduced", {"reduce", bmp, (dir_ / "out.bmp").string()}, 1, too_large},
      {"16 BMPs", sixteen_bmps, 1, bmp + ": " + too_large},
      {"16 BMPs under the pixel limit", sixteen_under, 1,
       bmp_under + ": Picture too large: 13377 x 13377 pixels would take the document's pictures past 1 GiB"},
      {"a missing picture before them", missing_first, 1,
       "Cannot open file " + missing + ": No such file or directory"},
      {"JPEG 16384 x 16384", {"build", gif_out, jpeg}, 1, jpeg + ": " + too_large},
      {"GIF frame 16384 x 16384", {"check", frame}, 1, "Frame 0 (16384 x 16384) is too large"},
      {"GIF frame as a picture", {"build", gif_out, frame}, 1, frame + ": Frame 0 (16384 x 16384) is too large"},
      {"screen 16384 x 16384 played", {"play", screen, out}, 1, too_large},
      {"screen 16384 x 16384 checked", {"check", screen}, 0, ""},
      {"screen 0 x 0 played", {"play", empty, out}, 1, empty + ": the logical screen has no pixels"},
      {"screen 0 x 0 checked", {"check", empty}, 1, ""},
      {"screen 0 x 0, frames", {"frames", empty, out}, 1, out + "/frame-000.bmp: frame 0 has no pixels; not written"},
      {"sum of areas, frames", {"frames", areas, out}, 1,
       "The frames declare 2197000001 pixels in all: too many to decode (at most 2147483648)"},
      {"sum of areas, play", {"play", areas, out}, 1,
       "The frames declare 2197000001 pixels in all: too many to decode (at most 2147483648)"},
      {"sum of areas, check", {"check", areas}, 1,
       "The frames declare 2197000001 pixels in all: too many to decode (at most 2147483648)"},
      {"frames without data, check", {"check", lacking}, 1, lack},
      {"frames without data, frames", {"frames", lacking, out}, 1, lack},
      {"frames without data, play", {"play", lacking, out}, 1, lack},
      {"one frame cut short, check", {"check", cut_short}, 0, ""},
      {"screen without data, play", {"play", wide_screen, out}, 1,
       "that no frame's data can fill: too many to write (at most 178956970)"},
      {"screen without data, check", {"check", wide_screen}, 0, ""},
  };
  // A sanitized build of the tool cannot start under such a limit (its
  // shadow memory alone takes terabytes of address space).
  if (test::RunCli({"help"}, dir_, Out::kKeep, kAddressSpace).status != 0) {
    GTEST_SKIP() << "the tool does not start under an address-space limit (a sanitized build)";
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const test::CliRun run = test::RunCli(c.args, dir_, Out::kKeep, kAddressSpace);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (!c.message.empty()) {
      EXPECT_THAT(run.err, HasSubstr(c.message + "\n"));
    }
    // Nothing but the refusal: no partial output file, no picture of no bytes.
    EXPECT_FALSE(fs::exists(gif_out));
    if (c.status != 0) {
      EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out)) << "files written before the refusal";
    }
  }
  const test::CliRun check = Cli({"check", empty});
  EXPECT_EQ(check.out, "0 0x0 error frame 0 has no pixels\n");
  // The frame whose data ends early is decoded, not refused.
  EXPECT_THAT(Cli({"check", cut_short}).out, HasSubstr("1 2000x2000 ok "));
}

TEST_F(CliLimits, DoubleDashEndsTheOptions) {
  // Names that start with "-" read as options unless they follow "--".
  const fs::path in = Write("-in.gif", SmallGif());
  fs::current_path(dir_);
  EXPECT_EQ(Cli({"check", "-in.gif"}).status, 0) << "commands without options take any name";
  const struct {
    std::vector<std::string> args;
    const char* made;  // what the command writes
  } kCases[] = {
      {{"resave", "--", "-in.gif", "-out.gif"}, "-out.gif"},
      {{"build", "--delay", "20", "--", "-built.gif", "-in.gif"}, "-built.gif"},
      {{"frames", "--", "-in.gif", "-frames"}, "-frames/frame-000.bmp"},
      {{"play", "--steps", "1", "--", "-in.gif", "-play"}, "-play/step-000.bmp"},
      {{"info", "--", "-in.gif"}, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    const test::CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    if (c.made != nullptr) {
      EXPECT_TRUE(fs::exists(dir_ / c.made));
    }
  }
  // Without "--", such a name is an unknown option.
  const test::CliRun run = Cli({"build", "-built2.gif", "-in.gif"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("unknown option -built2.gif"));
}

}  // namespace
}  // namespace fw
