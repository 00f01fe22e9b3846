// framewell-cli info, frames and check, run as a user runs them: output,
// files written and exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framewell_version.h"
#include "gif/frame_indices.h"
#include "platform/bitmap.h"
#include "support/cli_runner.h"
#include "support/gif_builder.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ColorTableDesc;
using test::GifBuilder;
using test::kFourColors;
using test::ImageDesc;
using test::Rgb;
using test::ScreenDesc;
using ::testing::HasSubstr;

// Adds nothing to the base fixture, which supplies Cli, Write and dir_; the separate class only
// gives these tests a suite name of their own.
class CliRead : public test::CliTest {};

// The background is an index into the four-colour table, not a colour: TwoFrames passes 1, the
// green entry, and info prints it as "#00ff00".
ScreenDesc Screen(uint16_t w, uint16_t h, uint8_t background = 0) {
  return test::ScreenOf(w, h, ColorTableDesc{kFourColors}, background);
}

ImageDesc Picture(uint16_t w, uint16_t h, Bytes pixels) {
  return test::ImageOf(w, h, std::move(pixels));
}

// Six palette indices, row by row, for a 3 x 2 frame. They use all four table entries, and the
// tests compare both checksums and loaded bitmaps against them.
const Bytes kPixels0 = {0, 1, 2, 3, 0, 1};

// Two frames: a 3 x 2 one with a control block and an odd comment, a 1 x 1
// interlaced one with a local table; a document comment at the end.
Bytes TwoFrames() {
  ImageDesc second = Picture(1, 1, {1});
  // Left 2, top 1 is the last pixel of the 3 x 2 screen, so this frame lies inside it while both
  // offsets differ from zero and from each other.
  second.left = 2;
  second.top = 1;
  second.interlace = true;
  // Two entries are enough for a one-bit bitmap. The components of entry 1 all differ, so a swap
  // of red and blue shows up when the written bitmap is loaded back.
  second.local_table = ColorTableDesc{{{16, 32, 48}, {1, 2, 3}}};
  // Block order decides ownership: a comment before an image goes to that frame, one after the
  // last image to the document. The control block (delay 10, disposal 2, key index 3) gives frame
  // 0 its 100 ms and white key; frame 1 has none and reports 0, 0 and null. In the first comment
  // the spaces after \x01 and \xe9 end those escapes, which would otherwise take in following hex
  // digits.
  return GifBuilder()
      .Header()
      .Screen(Screen(3, 2, 1))
      .Loop(5)
      .Comment("say \"hi\"\t\x01 caf\xe9 caf\xc3\xa9")
      .GraphicControl(10, 2, 3)
      .Image(Picture(3, 2, kPixels0))
      .Comment("f1")
      .Image(second)
      .Comment("end")
      .Trailer()
      .Build();
}

// The checksum runs over one byte per pixel, the palette index, so colours do not affect it.
// Leading zeros are kept: the text has eight lower-case digits however small the value.
std::string Crc(const Bytes& indices) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", unsigned(Crc32(indices)));
  return text;
}

TEST_F(CliRead, InfoPrintsTheDocumentAsJson) {
  const test::CliRun run = Cli({"info", Write("two.gif", TwoFrames()).string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "{\n"
            "  \"version\": \"GIF89a\",\n"
            "  \"width\": 3,\n"
            "  \"height\": 2,\n"
            "  \"background\": \"#00ff00\",\n"
            "  \"repeating\": true,\n"
            "  \"repeat_times\": 5,\n"
            "  \"damaged\": false,\n"
            "  \"global_colors\": 4,\n"
            "  \"comment\": [\"end\"],\n"
            "  \"frames\": [\n"
            "    {\"left\": 0, \"top\": 0, \"width\": 3, \"height\": 2, \"delay_ms\": 100, \"disposal\": 2, "
            "\"key_color\": \"#ffffff\", \"interlace\": false, \"local_table\": false, \"colors\": 4, "
            "\"damaged\": false, \"comment\": [\"say \\\"hi\\\"\\t\\u0001 caf\\u00e9 caf\xc3\xa9\"]},\n"
            "    {\"left\": 2, \"top\": 1, \"width\": 1, \"height\": 1, \"delay_ms\": 0, \"disposal\": 0, "
            "\"key_color\": null, \"interlace\": true, \"local_table\": true, \"colors\": 2, "
            "\"damaged\": false, \"comment\": [\"f1\"]}\n"
            "  ]\n"
            "}\n");
}

// A file of zero bytes still counts as a document for info: what is unknown becomes null, and the
// status is 0.
TEST_F(CliRead, InfoOfADocumentWithoutFramesOrVersion) {
  const test::CliRun run = Cli({"info", Write("empty.gif", {}).string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("\"version\": null,"));
  EXPECT_THAT(run.out, HasSubstr("\"background\": null,"));
  EXPECT_THAT(run.out, HasSubstr("\"frames\": []\n}\n"));
}

// A 4 x 2 frame whose code stream ends after 3 pixels without an end code.
Bytes DamagedSecondFrame() {
  test::LzwOptions no_end;
  no_end.emit_end = false;
  ImageDesc cut = Picture(4, 2, {});
  // The raw stream holds three pixels of index 2 at code size 2. Decoding fills the other five of
  // the eight with 0, hence the expected 2, 2, 2, 0, 0, 0, 0, 0 in the check test.
  cut.raw_image_data = test::ImageData(2, test::LzwEncode(Bytes(3, 2), 2, no_end));
  return GifBuilder().Header().Screen(Screen(4, 2)).Image(Picture(4, 2, Bytes(8, 1))).Image(cut).Trailer().Build();
}

TEST_F(CliRead, CheckPrintsOneLinePerFrameAndTheExitStatus) {
  // Files are kept as bytes here and written one at a time in the loop. In the stray byte case the
  // position is the size up to the end of the first image plus 8, the length of a graphic control
  // block: introducer, label, length, four data bytes and terminator.
  struct Case {
    const char* name;
    Bytes file;
    std::string out;
    int status;
  } cases[] = {
      {"clean", TwoFrames(), "0 3x2 ok " + Crc(kPixels0) + "\n1 1x1 ok " + Crc({1}) + "\n", 0},
      {"damaged", DamagedSecondFrame(),
       "0 4x2 ok " + Crc(Bytes(8, 1)) + "\n1 4x2 damaged " + Crc({2, 2, 2, 0, 0, 0, 0, 0}) + "\n", 1},
      {"frame without colours",
       [] {
         // The screen has no global table, so only the frame with a local table has colours. That
         // one comes first: reading needs a decodable frame 0, and a later bad frame gets an error
         // line of its own.
         ScreenDesc bare;
         bare.width = 2;
         bare.height = 1;
         ImageDesc own = Picture(2, 1, {1, 0});
         own.local_table = ColorTableDesc{kFourColors};
         ImageDesc none = Picture(2, 1, {1, 0});
         none.min_code_size = 2;
         return GifBuilder().Header().Screen(bare).Image(own).Image(none).Trailer().Build();
       }(),
       "0 2x1 ok " + Crc({1, 0}) + "\n1 2x1 error Wrong number of colors; must be a power of 2\n", 1},
      {"no frames", GifBuilder().Header().Screen(Screen(1, 1)).Trailer().Build(), "", 1},
      // A 0 after a graphic control block starts no block: reading stops
      // there, and the frame after it is lost.
      {"stray byte",
       GifBuilder().Header().Screen(Screen(3, 2)).Image(Picture(3, 2, kPixels0)).GraphicControl(10).Raw({0})
           .Image(Picture(3, 2, kPixels0)).Trailer().Build(),
       "0 3x2 ok " + Crc(kPixels0) + "\nstopped at byte " +
           std::to_string(GifBuilder().Header().Screen(Screen(3, 2)).Image(Picture(3, 2, kPixels0)).Size() + 8) +
           ": no block starts there; the rest of the file is not read\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::CliRun run = Cli({"check", Write("f.gif", c.file).string()});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status) << run.err;
  }
  // The checksum is the standard CRC-32.
  const std::string check = "123456789";
  // The expected lines above come from Crc itself, so this known value ties the helper to
  // something outside the test.
  EXPECT_EQ(Crc(Bytes(check.begin(), check.end())), "cbf43926");
}

// A first frame without any colour table (it cannot be decoded), a second one with its own,
// then the given bytes.
Bytes NoColoursFirst(const Bytes& tail) {
  // The reverse order of the similar case in the check test: here the frame without colours is
  // frame 0, so the whole check fails with a message and no frame lines. The tail decides whether
  // reading ends normally (3B, the trailer) or fails (21 77, an unknown extension).
  ScreenDesc bare;
  bare.width = 2;
  bare.height = 1;
  ImageDesc none = Picture(2, 1, {1, 0});
  none.min_code_size = 2;
  ImageDesc own = Picture(2, 1, {1, 0});
  own.local_table = ColorTableDesc{kFourColors};
  return GifBuilder().Header().Screen(bare).Image(none).Image(own).Raw(tail).Build();
}

TEST_F(CliRead, AFileThatCannotBeReadGivesItsMessageAndStatus1) {
  const std::string missing = (dir_ / "missing.gif").string();
  // The files are written while this table is built, before the first command runs, so each needs
  // a different name.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"check, no file", {"check", missing}, "Cannot open file " + missing + ": No such file or directory\n"},
      {"info, no file", {"info", missing}, "Cannot open file " + missing + ": No such file or directory\n"},
      {"frames, no file", {"frames", missing, (dir_ / "out").string()}, "Cannot open file " + missing + ": No such file or directory\n"},
      {"not a GIF", {"check", Write("x.gif", {'P', 'N', 'G', 0, 0, 0, 0}).string()}, "Unknown GIF version\n"},
      {"unknown block", {"info", Write("y.gif", GifBuilder().Header().Screen(Screen(1, 1)).Raw({0x21, 0x77}).Build()).string()},
       "Unrecognized extension block: 77\n"},
      // check decodes each frame as soon as it is read, but prints nothing of them when the
      // reading fails later; a frame 0 that cannot be decoded fails the check, after a failure
      // of the reading.
      {"check, unknown block after frames",
       {"check", Write("z.gif", GifBuilder().Header().Screen(Screen(3, 2)).Image(Picture(3, 2, kPixels0))
                                    .Image(Picture(3, 2, kPixels0)).Raw({0x21, 0x77}).Build()).string()},
       "Unrecognized extension block: 77\n"},
      {"check, frame 0 without colours", {"check", Write("c.gif", NoColoursFirst({0x3B})).string()},
       "Wrong number of colors; must be a power of 2\n"},
      {"check, frame 0 without colours and an unknown block after",
       {"check", Write("d.gif", NoColoursFirst({0x21, 0x77})).string()}, "Unrecognized extension block: 77\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    // For z.gif this matters most: two good frames precede the unknown block, and neither may
    // leave an "ok" line.
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(CliRead, BadUsageShowsTheUsageAndStatus2) {
  // The file exists and is valid, so status 2 can only come from the number of arguments.
  const std::string file = Write("two.gif", TwoFrames()).string();
  struct Case {
    std::vector<std::string> args;
    const char* usage;
  } cases[] = {{{"check"}, "usage: framewell-cli check FILE"},
               {{"check", file, file}, "usage: framewell-cli check FILE"},
               {{"info"}, "usage: framewell-cli info FILE"},
               {{"frames", file}, "usage: framewell-cli frames FILE DIR"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usage);
    const test::CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr(c.usage));
    EXPECT_EQ(run.out, "");
  }
}

// --version prints the one version of the project and ends well; --help
// names it among the options. Neither is a usage error any more.
TEST_F(CliRead, VersionAndHelpAreAnswersNotErrors) {
  const test::CliRun version = Cli({"--version"});
  EXPECT_EQ(version.status, 0);
  // FRAMEWELL_VERSION must be a string literal, since it is joined to its neighbours at compile
  // time.
  EXPECT_EQ(version.out, "framewell-cli " FRAMEWELL_VERSION "\n");
  EXPECT_EQ(version.err, "");
  const test::CliRun help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("\noptions:\n"));
  EXPECT_THAT(help.out, HasSubstr("  --version "));
  // One letter more than the real option is an error: a matching prefix is not enough.
  EXPECT_EQ(Cli({"--versions"}).status, 2);
}

TEST_F(CliRead, FramesWritesBitmapsThatLoadBack) {
  // Neither directory exists yet, so the command has to create the parent as well.
  const fs::path out = dir_ / "nested" / "frames";
  const test::CliRun run = Cli({"frames", Write("two.gif", TwoFrames()).string(), out.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, (out / "frame-000.bmp").string() + "\n" + (out / "frame-001.bmp").string() + "\n");

  // Palette entries are in blue, green, red order: {3, 2, 1, 0} is the local table's {1, 2, 3}.
  // Four colours need the 4-bit format, two fit in 1 bit.
  struct Expected {
    const char* name;
    int32_t width;
    TPixelFormat format;
    Bytes indices;
    TRGBQuad entry1;
  } expected[] = {{"frame-000.bmp", 3, TPixelFormat::pf4bit, kPixels0, {0, 255, 0, 0}},
                  {"frame-001.bmp", 1, TPixelFormat::pf1bit, {1}, {3, 2, 1, 0}}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    TBitmap b;
    b.LoadFromFile((out / e.name).string());
    EXPECT_EQ(b.Width(), e.width);
    EXPECT_EQ(b.PixelFormat(), e.format);
    // This covers the height too, which the table leaves out: six indices at width 3 make two
    // rows.
    EXPECT_EQ(BitmapIndices(b), e.indices);
    // Stops the test here if the palette is too short, because the next line reads entry 1.
    ASSERT_GE(b.GetPalette().size(), 2u);
    EXPECT_EQ(b.GetPalette()[1], e.entry1);
  }
  EXPECT_FALSE(fs::exists(out / "frame-002.bmp"));
}

TEST_F(CliRead, FramesReportsAFrameThatCannotBeDecoded) {
  ScreenDesc bare;
  bare.width = 2;
  bare.height = 1;
  ImageDesc own = Picture(2, 1, {1, 0});
  own.local_table = ColorTableDesc{kFourColors};
  ImageDesc none = Picture(2, 1, {1, 0});
  none.min_code_size = 2;
  const fs::path out = dir_ / "out";
  // The frame that fails sits between two good ones, to show that the command goes on after it.
  const test::CliRun run = Cli({"frames", Write("f.gif", GifBuilder().Header().Screen(bare).Image(own).Image(none).Image(own).Trailer().Build()).string(),
                       out.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, (out / "frame-001.bmp").string() + ": Wrong number of colors; must be a power of 2\n");
  EXPECT_TRUE(fs::exists(out / "frame-000.bmp"));
  EXPECT_FALSE(fs::exists(out / "frame-001.bmp"));
  // The third frame keeps its own number, so a failed frame leaves a gap in the names and does not
  // shift later ones.
  EXPECT_TRUE(fs::exists(out / "frame-002.bmp"));
}

}  // namespace
}  // namespace fw
