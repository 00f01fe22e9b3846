// framewell-cli against small hostile files and broken output: exit statuses
// for files without any image, output that cannot be written, and the peak
// memory of a child process on files that declare huge frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/gif_builder.h"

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

}  // namespace
}  // namespace fw
