// framewell-cli play, run as a user runs it: the step lines, the pictures
// written for every step, and the exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "support/cli_runner.h"
#include "support/gif_builder.h"
#include "support/playback_fixtures.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ColorTableDesc;
using test::GifBuilder;
using test::ImageDesc;
using test::kFourColors;
using ::testing::HasSubstr;

class CliPlay : public test::CliTest {
 protected:
  // The step picture as ASCII (R, G, B, W of the four-colour table).
  std::vector<std::string> Step(const fs::path& out, int step) {
    char name[32];
    std::snprintf(name, sizeof name, "step-%03d.bmp", step);
    TBitmap b;
    b.LoadFromFile((out / name).string());
    EXPECT_EQ(b.BitsPerPixel(), 24) << name;
    return test::RowsOf(b);
  }
};

ImageDesc Pixel(uint16_t left, uint8_t index) {
  ImageDesc d = test::ImageOf(1, 1, {index});
  d.left = left;
  return d;
}

// A 3 x 1 screen with blue as background colour: red everywhere (frame 0,
// 100 ms), a green pixel at x = 1 disposed to background and with white as
// its key colour (20 ms), a white pixel at x = 2 (0 ms).
Bytes ThreeSteps(bool loop) {
  GifBuilder b;
  b.Header().Screen(test::ScreenOf(3, 1, ColorTableDesc{kFourColors}, /*background=*/2));
  if (loop) b.Loop(0);
  return b.GraphicControl(10, 1)
      .Image(test::ImageOf(3, 1, {0, 0, 0}))
      .GraphicControl(2, 2, 3)
      .Image(Pixel(1, 1))
      .GraphicControl(0)
      .Image(Pixel(2, 3))
      .Trailer()
      .Build();
}

TEST_F(CliPlay, ANonLoopingFilePlaysOnceAndEndsOnFrameZero) {
  const fs::path out = dir_ / "out";
  const test::CliRun run = Cli({"play", Write("a.gif", ThreeSteps(false)).string(), out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "0 0 100 none\n"
            "1 1 50 none\n"
            "2 2 50 none\n"
            "3 0 100 none\n");
  EXPECT_THAT(Step(out, 0), ::testing::ElementsAre("RRR"));
  EXPECT_THAT(Step(out, 1), ::testing::ElementsAre("RGR"));
  // The document is transparent (frame 1 has a key colour): what frame 1
  // leaves is its background colour.
  EXPECT_THAT(Step(out, 2), ::testing::ElementsAre("RBW"));
  EXPECT_THAT(Step(out, 3), ::testing::ElementsAre("RRR"));
  EXPECT_FALSE(fs::exists(out / "step-004.bmp"));
}

TEST_F(CliPlay, ALoopingFileStepsAsOftenAsAsked) {
  const fs::path out = dir_ / "out";
  const test::CliRun run =
      Cli({"play", Write("a.gif", ThreeSteps(true)).string(), out.string(), "--steps", "5"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "0 0 100 none\n"
            "1 1 50 none\n"
            "2 2 50 none\n"
            "3 0 100 none\n"
            "4 1 50 none\n"
            "5 2 50 none\n");
  EXPECT_THAT(Step(out, 5), ::testing::ElementsAre("RBW"));
  // Without --steps: one pass.
  const test::CliRun pass = Cli({"play", (dir_ / "a.gif").string(), (dir_ / "pass").string()});
  ASSERT_EQ(pass.status, 0) << pass.err;
  EXPECT_EQ(pass.out, "0 0 100 none\n1 1 50 none\n2 2 50 none\n3 0 100 none\n");
}

TEST_F(CliPlay, TheActiveFramesKeyColourIsTheKeyOfEveryStep) {
  // Frame 0 keys white: the screen's background becomes white, the key.
  const Bytes gif = GifBuilder()
                        .Header()
                        .Screen(test::ScreenOf(2, 1, ColorTableDesc{kFourColors}, 2))
                        .GraphicControl(5, 1, 3)
                        .Image(test::ImageOf(2, 1, {0, 3}))
                        .GraphicControl(5, 0)
                        .Image(Pixel(1, 1))
                        .Trailer()
                        .Build();
  const fs::path out = dir_ / "out";
  const test::CliRun run = Cli({"play", Write("k.gif", gif).string(), out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "0 0 50 #ffffff\n1 1 50 #ffffff\n2 0 50 #ffffff\n");
  EXPECT_THAT(Step(out, 0), ::testing::ElementsAre("RW"));
  EXPECT_THAT(Step(out, 1), ::testing::ElementsAre("RG"));
}

TEST_F(CliPlay, OneFrameNeverSteps) {
  const Bytes gif = GifBuilder()
                        .Header()
                        .Screen(test::ScreenOf(1, 1, ColorTableDesc{kFourColors}))
                        .Image(test::ImageOf(1, 1, {1}))
                        .Trailer()
                        .Build();
  const fs::path out = dir_ / "out";
  const test::CliRun run = Cli({"play", Write("one.gif", gif).string(), out.string(), "--steps", "4"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "0 0 0 none\n");
  EXPECT_THAT(Step(out, 0), ::testing::ElementsAre("G"));
  EXPECT_FALSE(fs::exists(out / "step-001.bmp"));
}

TEST_F(CliPlay, BadArgumentsAndFilesFail) {
  const std::string file = Write("a.gif", ThreeSteps(false)).string();
  const std::string out = (dir_ / "out").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"play", file}, 2, "expects a FILE and a DIR"},
      {{"play", file, out, "--steps"}, 2, "--steps expects a value"},
      {{"play", file, out, "--steps", "x"}, 2, "'x' is not a valid integer value"},
      {{"play", file, out, "--steps", "-1"}, 2, "--steps expects"},
      {{"play", file, out, "--fast"}, 2, "unknown option --fast"},
      {{"play", (dir_ / "missing.gif").string(), out}, 1, "Cannot open file"},
  };
  for (const Case& c : cases) {
    const test::CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace fw
