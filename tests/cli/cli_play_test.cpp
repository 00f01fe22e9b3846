// framewell-cli play, run as a user runs it: the step lines, the pictures
// written for every step, and the exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bitmap.h"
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

const fs::path kCli = fs::path(FRAMEWELL_BINARY_DIR) / "src" / "framewell-cli";

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

class CliPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kCli)) << kCli << " is not built";
    dir_ = fs::path(::testing::TempDir()) /
           ("cli_play_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  CliResult Cli(const std::vector<std::string>& args) {
    std::string command = "'" + kCli.string() + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    const fs::path err = dir_ / "stderr.txt";
    command += " 2>'" + err.string() + "'";
    CliResult run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
  }

  // The step picture as ASCII (R, G, B, W of the four-colour table).
  std::vector<std::string> Step(const fs::path& out, int step) {
    char name[32];
    std::snprintf(name, sizeof name, "step-%03d.bmp", step);
    TBitmap b;
    b.LoadFromFile((out / name).string());
    EXPECT_EQ(b.BitsPerPixel(), 24) << name;
    return test::RowsOf(b);
  }

  fs::path dir_;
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
  const CliResult run = Cli({"play", Write("a.gif", ThreeSteps(false)).string(), out.string()});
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
  const CliResult run =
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
  const CliResult pass = Cli({"play", (dir_ / "a.gif").string(), (dir_ / "pass").string()});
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
  const CliResult run = Cli({"play", Write("k.gif", gif).string(), out.string()});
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
  const CliResult run = Cli({"play", Write("one.gif", gif).string(), out.string(), "--steps", "4"});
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
    const CliResult run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace fw
