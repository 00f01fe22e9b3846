// framewell-cli resave, build and reduce, run as a user runs them: exit
// statuses, messages on stderr, and the files they write read back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "gif/write_test_util.h"
#include "platform/bitmap.h"
#include "platform/dib.h"
#include "platform/files.h"
#include "platform/platform_test_util.h"
#include "support/cli_runner.h"
#include "support/png_builder.h"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using CliResult = test::CliRun;

// Runs the command-line program on corpus GIFs or on small pictures made in a temporary directory,
// and judges it by exit status, stderr and the files it leaves. A test writes its inputs through
// Path, hands the arguments to Invoke, then loads the output with the library's own classes to
// compare frames, palettes and timing. Where an output is read back, the status is asserted first,
// because a failed run leaves nothing worth loading. Tests that need a corpus file, or Pillow as a
// second decoder, skip when it is absent.
class Cli : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Path(name); }

  CliResult Invoke(const std::vector<std::string>& args) const { return test::RunCli(args, dir_.Root()); }

  // Googletest constructs a new fixture for each TEST_F, so a test must write its own inputs and
  // cannot count on files from another.
  test::TempDir dir_;
};

std::string Corpus(const std::string& name) { return std::string(FRAMEWELL_CORPUS_DIR) + "/" + name; }

TEST_F(Cli, ResaveKeepsTheFramesEncodedData) {
  const std::string in = Corpus("peterdn/animated_transparent_frame_restoreprev_loop.gif");
  if (!FileExists(in)) GTEST_SKIP() << "corpus file missing: " << in;
  const CliResult run = Invoke({"resave", in, Path("out.gif")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  TGIFImage original, resaved;
  original.LoadFromFile(in);
  resaved.LoadFromFile(Path("out.gif"));
  // Must be an ASSERT: the loop below indexes both images by the original's frame count.
  ASSERT_EQ(resaved.FrameCount(), original.FrameCount());
  EXPECT_EQ(resaved.Repeating(), original.Repeating());
  EXPECT_EQ(resaved.RepeatTimes(), original.RepeatTimes());
  for (int32_t i = 0; i < original.FrameCount(); ++i) {
    SCOPED_TRACE(i);
    TGIFFrame& a = *original.FrameAt(i);
    TGIFFrame& b = *resaved.FrameAt(i);
    // Comparing the compressed codes rather than pixels also catches a frame that was decoded and
    // encoded again to the same picture.
    EXPECT_EQ(test::CodeStreamOf(b), test::CodeStreamOf(a));
    EXPECT_EQ(b.Encoding()->Colors, a.Encoding()->Colors);
    EXPECT_EQ(b.Delay(), a.Delay());
    EXPECT_EQ(b.Disposal(), a.Disposal());
    EXPECT_EQ(b.KeyColor(), a.KeyColor());
  }
}

TEST_F(Cli, BuildMakesOneFramePerPicture) {
  test::SolidBitmap(4, 3, clRed)->SaveToFile(Path("a.bmp"));
  // A single row of two pixels with indices 1, 0. The frame check below expects these same
  // indices, so build may not reorder this palette.
  test::IndexedBitmap(TPixelFormat::pf4bit, {test::Quad(0, 0, 0), test::Quad(9, 9, 9)}, {{1, 0}})
      ->SaveToFile(Path("b.bmp"));
  TGIFImage source;
  auto green = test::SolidBitmap(2, 5, clLime);
  source.AppendFrame(green.get());
  source.SaveToFile(Path("c.gif"));

  struct Case {
    std::vector<std::string> options;
    uint16_t delay;
    uint8_t disposal;
    bool repeating;
    uint16_t repeat_times;
  };
  // The first case pins the defaults. In the last one "$A" is hexadecimal and must give a delay of
  // 10, and an image that does not loop reports a repeat count of 1.
  const Case cases[] = {
      {{}, 50, 0, true, 0},
      {{"--delay", "120", "--method", "2", "--loop", "3"}, 120, 2, true, 3},
      {{"--no-loop", "--delay", "$A", "--method", "3"}, 10, 3, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> args = {"build", Path("out.gif")};
    // Options go between the output name and the pictures, and the order of the pictures sets the
    // frame order that the checks below rely on.
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {Path("a.bmp"), Path("b.bmp"), Path("c.gif")});
    const CliResult run = Invoke(args);
    ASSERT_EQ(run.status, 0) << run.err;
    TGIFImage doc;
    doc.LoadFromFile(Path("out.gif"));
    ASSERT_EQ(doc.FrameCount(), 3);
    EXPECT_EQ(doc.Repeating(), c.repeating);
    EXPECT_EQ(doc.RepeatTimes(), c.repeat_times);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(doc.FrameAt(i)->Delay(), c.delay) << i;
      EXPECT_EQ(doc.FrameAt(i)->Disposal(), c.disposal) << i;
    }
    EXPECT_EQ(doc.FrameAt(0)->FrameBitmap()->PixelColor(3, 2), clRed);
    EXPECT_THAT(test::IndicesOf(*doc.FrameAt(1)), ElementsAre(1, 0));
    EXPECT_EQ(doc.FrameAt(2)->FrameWidth(), 2);
    EXPECT_EQ(doc.FrameAt(2)->FrameBitmap()->PixelColor(1, 4), clLime);
    // The first frame draws on the global palette, while the second, with different colours, has
    // to carry a table of its own.
    EXPECT_FALSE(doc.FrameAt(0)->OwnColorTable());
    EXPECT_TRUE(doc.FrameAt(1)->OwnColorTable());
  }
}

// A Python interpreter that has Pillow, or empty.
std::string PythonWithPillow() {
  // Tries the interpreter on the PATH first, then the fixed location. Only the exit status of the
  // import matters, so its output is discarded.
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    const std::string probe = std::string(python) + " -c 'import PIL' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return {};
}

// The output of tests/scripts/pillow_gif_frames.py for a GIF file.
std::string AskPillow(const std::string& python, const std::string& gif) {
  const std::string script = std::string(FRAMEWELL_SOURCE_DIR) + "/tests/scripts/pillow_gif_frames.py";
  // The quotes keep paths with spaces in one piece for the shell. Merging stderr into the pipe
  // lets a Python error show up in the messages of the assertions that print this output.
  FILE* pipe = ::popen((python + " '" + script + "' '" + gif + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  // Longer output arrives in several pieces; each is appended with the count fread returned, since
  // the buffer is not null-terminated.
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

TEST_F(Cli, BuildKeepsTheClearBackgroundOfAPngSprite) {
  // A 4 x 3 sprite: a red and blue shape on a clear background; alpha 127
  // still counts as clear, 128 as opaque.
  const uint16_t a[3][4] = {{0, 255, 255, 0}, {127, 128, 255, 0}, {0, 0, 255, 0}};
  test::PngDesc png;
  png.width = 4;
  png.height = 3;
  png.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  // Samples go in as red, green, blue, alpha. Even columns are red and odd ones blue even where
  // the pixel is clear, so only alpha can tell the background apart.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      png.samples.insert(png.samples.end(), {uint16_t(x % 2 ? 0 : 255), 0, uint16_t(x % 2 ? 255 : 0), a[y][x]});
  WriteFileAtomic(Path("sprite.png"), test::BuildPng(png));
  test::SolidBitmap(4, 3, clLime)->SaveToFile(Path("back.bmp"));

  const CliResult run = Invoke({"build", Path("out.gif"), Path("sprite.png"), Path("back.bmp")});
  ASSERT_EQ(run.status, 0) << run.err;
  TGIFImage doc;
  doc.LoadFromFile(Path("out.gif"));
  ASSERT_EQ(doc.FrameCount(), 2);
  // The program picks the key colour, so the test reads it back and requires only that there is
  // one. The opaque second picture must have none.
  const TColor key = doc.FrameAt(0)->KeyColor();
  EXPECT_NE(key, clNone);
  EXPECT_EQ(doc.FrameAt(1)->KeyColor(), clNone);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const TColor c = doc.FrameAt(0)->FrameBitmap()->PixelColor(x, y);
      // The two sides of the limit sit next to each other in row 1: alpha 127 at x = 0 must give
      // the key colour, alpha 128 at x = 1 must stay blue.
      if (a[y][x] < 128) {
        EXPECT_EQ(c, key) << x << "," << y;
      } else {
        EXPECT_EQ(c, x % 2 ? clBlue : clRed) << x << "," << y;
      }
    }
  }

  // An independent decoder sees the same clear pixels.
  const std::string python = PythonWithPillow();
  // Placed after the library checks so that they still run on a machine without Pillow.
  if (python.empty()) GTEST_SKIP() << "python3 with PIL (Pillow) not available";
  const std::string output = AskPillow(python, Path("out.gif"));
  const size_t line = output.find("frame 0 ");
  ASSERT_NE(line, std::string::npos) << output;
  const size_t hex = output.find(" rgba ", line);
  ASSERT_NE(hex, std::string::npos) << output;
  // Skips the 6 characters of " rgba " and takes 12 pixels of 8 hex digits, 96 in all. Pixel 5, at
  // x = 1, y = 1, starts at digit 40 and has its alpha at 46 and 47.
  const std::string rgba = output.substr(hex + 6, 4 * 3 * 8);
  for (int i = 0; i < 12; ++i) {
    const int y = i / 4, x = i % 4;
    EXPECT_EQ(rgba.substr(size_t(i) * 8 + 6, 2), a[y][x] < 128 ? "00" : "ff") << x << "," << y;
    // The colour digits are compared for opaque pixels only, as a clear pixel's colour is never
    // seen.
    if (a[y][x] >= 128) {
      EXPECT_EQ(rgba.substr(size_t(i) * 8, 6), x % 2 ? "0000ff" : "ff0000") << x << "," << y;
    }
  }
}

TEST_F(Cli, ReduceWritesAn8BitBmp) {
  test::ColorBitmap({{clRed, clLime, clBlue}, {clWhite, clRed, clRed}})->SaveToFile(Path("in.bmp"));
  for (const char* method : {"histogram", "mediancut", "fixed784", "fixed666", "cycle", "grey", "quality"}) {
    SCOPED_TRACE(method);
    const CliResult run = Invoke({"reduce", Path("in.bmp"), Path("out.bmp"), "--method", method});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = test::ReadText(Path("out.bmp"));
    // A BMP starts with a 14-byte file header and a 40-byte info header. The size is checked first
    // because the next line reads the bit count at offset 28 straight from the buffer.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(bytes.data()) + 28), 8);
    TBitmap out;
    out.LoadFromFile(Path("out.bmp"));
    EXPECT_EQ(out.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(out.Width(), 3);
  }
  // Without --method: the histogram, exact for so few colours.
  ASSERT_EQ(Invoke({"reduce", Path("in.bmp"), Path("h.bmp")}).status, 0);
  TBitmap out;
  out.LoadFromFile(Path("h.bmp"));
  EXPECT_EQ(out.PixelColor(0, 0), clRed);
  EXPECT_EQ(out.PixelColor(0, 1), clWhite);
  EXPECT_EQ(out.PixelIndex(1, 1), 0);  // red is the most frequent colour
}

// optimize and resave --optimize write the same smaller file with the
// frames' delays and the loop count of the input; build with the quality
// method and --optimize makes a file of one frame per picture.
TEST_F(Cli, OptimizeAndTheBuildOptions) {
  const std::string in = Corpus("pillow/chi.gif");
  if (!FileExists(in)) GTEST_SKIP() << "corpus file missing: " << in;
  ASSERT_EQ(Invoke({"optimize", in, Path("opt.gif")}).status, 0);
  ASSERT_EQ(Invoke({"resave", in, Path("re.gif"), "--optimize"}).status, 0);
  ASSERT_EQ(Invoke({"resave", in, Path("plain.gif")}).status, 0);
  EXPECT_EQ(test::ReadText(Path("opt.gif")), test::ReadText(Path("re.gif")));
  // The plain resave is the yardstick, not the input, so the gain measured comes from optimizing
  // alone.
  EXPECT_LT(test::ReadText(Path("opt.gif")).size(), test::ReadText(Path("plain.gif")).size() / 2);
  TGIFImage original, optimized;
  original.LoadFromFile(in);
  optimized.LoadFromFile(Path("opt.gif"));
  ASSERT_EQ(optimized.FrameCount(), original.FrameCount());
  EXPECT_EQ(optimized.RepeatTimes(), original.RepeatTimes());
  for (int32_t i = 0; i < original.FrameCount(); ++i) EXPECT_EQ(optimized.FrameAt(i)->Delay(), original.FrameAt(i)->Delay());

  // The pictures differ in two pixels only. Red, blue and white are shared, and each of the two
  // varying pixels adds three colours: 3 + 3 + 3 = 9, which needs a table of 16, the next power of
  // two.
  for (int i = 0; i < 3; ++i) {
    test::ColorBitmap({{clRed, RGB(uint8_t(10 * i), 200, 30), clBlue}, {clWhite, clRed, RGB(90, 90, uint8_t(i))}})
        ->SaveToFile(Path("p" + std::to_string(i) + ".bmp"));
  }
  const CliResult run = Invoke({"build", Path("q.gif"), "--reduce", "quality", "--dither", "--optimize", "--delay", "70",
                                Path("p0.bmp"), Path("p1.bmp"), Path("p2.bmp")});
  ASSERT_EQ(run.status, 0) << run.err;
  TGIFImage built;
  built.LoadFromFile(Path("q.gif"));
  ASSERT_EQ(built.FrameCount(), 3);
  EXPECT_EQ(built.FrameAt(2)->Delay(), 70);
  // Nine colours in all: the one palette keeps them exactly, in 16 entries.
  EXPECT_EQ(built.GlobalPaletteSize(), 16);
  EXPECT_EQ(built.FrameAt(0)->FrameBitmap()->PixelColor(1, 0), RGB(0, 200, 30));
}

TEST_F(Cli, ExitStatuses) {
  test::SolidBitmap(2, 2, clRed)->SaveToFile(Path("a.bmp"));
  // One pixel wider than the 65535 that a 16-bit GIF dimension can hold.
  test::SolidBitmap(65536, 1, clRed)->SaveToFile(Path("wide.bmp"));
  test::WriteText(Path("bad.gif"), "GIF90a");
  // The full 8-byte PNG signature is there, so the file is recognised as PNG and fails only on
  // what follows.
  test::WriteText(Path("bad.png"), "\x89PNG\r\n\x1A\n and then nothing");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 2 stands for a wrong command line, 1 for a command that was understood but failed on a
  // file. Numeric cases lie just past the limit, such as 4 for 0..3 and 30001 for 0..30000. The
  // last case shows that a bad option is reported ahead of a bad input file.
  const std::vector<Case> cases = {
      {{"resave", Path("a.bmp")}, 2, "usage: framewell-cli resave IN OUT"},
      {{"resave", Path("none.gif"), Path("o.gif")}, 1, "Cannot open file " + Path("none.gif")},
      {{"resave", Path("bad.gif"), Path("o.gif")}, 1, "Unknown GIF version"},
      {{"build", Path("o.gif")}, 2, "expects at least one PICTURE"},
      {{"build", Path("o.gif"), "--method", "4", Path("a.bmp")}, 2, "--method expects 0..3"},
      {{"build", Path("o.gif"), "--delay", "ten", Path("a.bmp")}, 2, "'ten' is not a valid integer value"},
      {{"build", Path("o.gif"), "--loop", "30001", Path("a.bmp")}, 2, "--loop expects 0..30000"},
      {{"build", Path("o.gif"), "--delay"}, 2, "--delay expects a value"},
      {{"build", Path("o.gif"), "--fast", Path("a.bmp")}, 2, "unknown option --fast"},
      // build names the picture that failed.
      {{"build", Path("o.gif"), Path("a.tif")}, 1, Path("a.tif") + ": Unknown picture file extension (.tif)"},
      {{"build", Path("o.gif"), Path("a.bmp"), Path("bad.png")}, 1, Path("bad.png") + ": PNG image is not valid"},
      {{"build", Path("o.gif"), Path("a.bmp"), Path("wide.bmp")}, 1,
       Path("wide.bmp") + ": Picture too large for a GIF image: 65536x1 pixels (at most 65535x65535)"},
      {{"build", Path("missing/o.gif"), Path("a.bmp")}, 1,
       "Cannot create file " + Path("missing/o.gif") + ": No such file or directory"},
      {{"reduce", Path("a.bmp")}, 2, "expects IN.bmp and OUT.bmp"},
      {{"reduce", Path("a.bmp"), Path("o.bmp"), "--method", "octree"}, 2, "unknown method octree"},
      {{"reduce", Path("bad.gif"), Path("o.bmp")}, 1, "Bitmap image is not valid"},
      {{"build", Path("o.gif"), "--reduce", "octree", Path("a.bmp")}, 2, "unknown method octree"},
      {{"build", Path("o.gif"), "--reduce"}, 2, "--reduce expects a value"},
      {{"build", Path("o.gif"), "--reduce", "quality", "--optimize", Path("a.bmp"), Path("wide.bmp")}, 1,
       Path("wide.bmp") + ": Picture too large for a GIF image: 65536x1 pixels (at most 65535x65535)"},
      {{"optimize", Path("a.bmp")}, 2, "usage: framewell-cli optimize IN OUT"},
      {{"optimize", Path("bad.gif"), Path("o.gif")}, 1, "Unknown GIF version"},
      {{"resave", Path("bad.gif"), Path("o.gif"), "--fast"}, 2, "unknown option --fast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CliResult run = Invoke(c.args);
    EXPECT_EQ(run.status, c.status);
    // A substring match leaves the program free to put other text around the message.
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
  // Nothing is left behind by the failed runs.
  EXPECT_FALSE(FileExists(Path("o.gif")));
  // The cases share these two output names, so one check after the loop covers them all, including
  // builds whose first picture was good.
  EXPECT_FALSE(FileExists(Path("o.bmp")));
}

}  // namespace
}  // namespace fw
