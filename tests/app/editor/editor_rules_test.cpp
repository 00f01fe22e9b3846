// The editor's rules that need no window: error box text, file names for
// saving, memo lines, comment text decoding, picture box size, frame number
// and progress texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/editor/command_guard.h"
#include "app/editor/editor.h"
#include "app/editor/error_text.h"
#include "app/editor/picture_io.h"
#include "app/editor/text_codec.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "support/fake_ui_services.h"

namespace fw {
namespace {

// The rule looks at the last byte alone and compares it with '.', 0x2E. A digit or letter sorts
// after it and gets a full stop; ')' 0x29, '!' 0x21 and a space 0x20 sort before it, and '.'
// itself is equal, so those messages stay as they are. The last byte of a Cyrillic letter in UTF-8
// is 0x80 or more, which counts as after '.' only when compared unsigned.
TEST(ErrorBoxText, AddsFullStopOnlyAfterCharactersThatSortAfterDot) {
  struct Case {
    const char* message;
    const char* shown;
  } const kCases[] = {
      {"Stream read error", "Stream read error."},
      {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
      {"Unrecognized extension block: 2c", "Unrecognized extension block: 2c."},
      {"Cannot open file /tmp/a.gif", "Cannot open file /tmp/a.gif."},
      {"List index out of bounds (3)", "List index out of bounds (3)"},  // ')' sorts before '.'
      {"Done.", "Done."},
      {"Stop!", "Stop!"},
      {"trailing blank ", "trailing blank "},
      {"Не создано", "Не создано."},  // any non-ASCII character sorts after '.'
      {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

// Each command throws something different into the same fake, so the lists checked at the end show
// both what was reported and that one failed command does not keep the next from running.
TEST(CommandGuard, ShowsUncaughtErrorsOnceAndAbortNever) {
  testing::FakeUiServices ui;
  RunCommand(ui, [] { throw EReadError(); });
  RunCommand(ui, [] { throw EAbort(); });
  RunCommand(ui, [] { throw EConvertError::InvalidInteger("x1"); });
  RunCommand(ui, [] {});
  // Comparing the whole list proves that the abort and the command that succeeds add no entry, not
  // even an empty one. The texts carry the full stop of the error box.
  EXPECT_EQ(ui.errors, (std::vector<std::string>{"Stream read error.", "'x1' is not a valid integer value."}));
  EXPECT_TRUE(ui.messages.empty());
}

// The core's refusals by size, as the core itself raises them.
std::string RefusalOf(uint64_t width, uint64_t height, uint64_t budget = kMaxDecodedBytes) {
  // The budget reaches the check without being passed to it, so this object has to stay alive
  // until the check has run.
  PictureBudget limit(budget);
  try {
    CheckPictureSize(width, height, 8);
  } catch (const EInvalidGraphic& e) {
    return e.Message();
  }
  // A size that is accepted gives an empty message. It cannot match the Russian text its row
  // expects, so a limit that stopped refusing fails the test.
  return "";
}

// The sizes sit on chosen sides of two limits. 1000001 x 179 is 179000179 pixels, just over
// 178956970, while 4096 x 4096 is 16777216 pixels and passes that limit, so only the budget of
// 1000 refuses it. The budget text names 1 GiB even under this small budget.
TEST(EditorErrorText, SaysTheSizeRefusalsInRussianAndEveryOtherMessageAsItIs) {
  struct Case {
    std::string message;
    std::string shown;
  } const kCases[] = {
      {RefusalOf(16384, 16384), "Рисунок слишком велик: 16384 x 16384 точек (не более 178956970 точек)"},
      {RefusalOf(1000001, 179), "Рисунок слишком велик: 1000001 x 179 точек (не более 178956970 точек)"},
      {RefusalOf(4096, 4096, 1000),
       "Рисунок слишком велик: 4096 x 4096 точек не уместятся в 1 ГиБ, отведённый рисункам документа"},
      {"PNG image is too large (1000001 x 1)", "Рисунок PNG слишком велик: 1000001 x 1 точек"},
      // Messages that only start like a refusal stay as they are.
      {"Picture too large: 5 x 5 pixels (at most 178956970 pixels), and more",
       "Picture too large: 5 x 5 pixels (at most 178956970 pixels), and more"},
      {"Picture too large: 5 x 5 pixels", "Picture too large: 5 x 5 pixels"},
      {"Picture too large for a GIF image: 70000x1 pixels (at most 65535x65535)",
       "Picture too large for a GIF image: 70000x1 pixels (at most 65535x65535)"},
      {"Frame 1 (65535 x 65535) is too large", "Frame 1 (65535 x 65535) is too large"},
      {"Cannot open file /tmp/a.gif: Permission denied", "Cannot open file /tmp/a.gif: Permission denied"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(EditorErrorText(c.message), c.shown) << c.message;
    // A message counts as a size refusal exactly when it was translated, so the rows need no
    // separate flag.
    EXPECT_EQ(IsPictureSizeRefusal(c.message), c.shown != c.message) << c.message;
  }
}

TEST(CommandGuard, ShowsTheSizeRefusalsInRussian) {
  testing::FakeUiServices ui;
  RunCommand(ui, [] { CheckPictureSize(16384, 16384, 8); });
  // 100 x 100 at 8 bits takes 10000 bytes, ten times the budget set here, though its pixel count
  // is far below the general limit.
  RunCommand(ui, [] {
    PictureBudget budget(1000);
    CheckPictureSize(100, 100, 8);
  });
  // The first text ends in ')' and gets no full stop; the second ends in a letter and gets one, so
  // the stop is judged on the translated text.
  EXPECT_EQ(ui.errors,
            (std::vector<std::string>{
                "Рисунок слишком велик: 16384 x 16384 точек (не более 178956970 точек)",
                "Рисунок слишком велик: 100 x 100 точек не уместятся в 1 ГиБ, отведённый рисункам документа."}));
  // The message a list of refused files gives for each is the same text.
  EXPECT_EQ(ErrorMessageOf(std::make_exception_ptr(EInvalidGraphic(RefusalOf(20000, 20000)))),
            "Рисунок слишком велик: 20000 x 20000 точек (не более 178956970 точек)");
}

TEST(LongComment, IsPastTheMemosLinesOrBytes) {
  // With count 3 and a break of "\n" this builds "x\nx\nx\n", or "x\nx\nx" without the last break.
  // Both are three lines, so a break at the very end must not count as the start of another.
  const auto lines = [](size_t count, const std::string& brk, bool last_break) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "x" + ((i + 1 < count || last_break) ? brk : std::string());
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    bool long_comment;
  } const kCases[] = {
      {"empty", "", false},
      {"10000 lines", lines(kMaxMemoLines, "\r\n", true), false},
      {"10000 lines, no last break", lines(kMaxMemoLines, "\r\n", false), false},
      {"10001 lines", lines(kMaxMemoLines + 1, "\r\n", true), true},
      {"10001 lines, no last break", lines(kMaxMemoLines + 1, "\n", false), true},
      {"10001 lines of lone CRs", lines(kMaxMemoLines + 1, "\r", true), true},
      {"10001 empty lines", std::string(kMaxMemoLines + 1, '\n'), true},
      {"1 MiB in one line", std::string(kMaxMemoBytes, 'a'), false},
      {"a byte more", std::string(kMaxMemoBytes + 1, 'a'), true},
  };
  // Both limits are inclusive. The line rows stay far below the byte limit (10000 lines of "x\r\n"
  // are 30000 bytes), so there the line count alone decides.
  for (const Case& c : kCases) EXPECT_EQ(IsLongComment(c.text), c.long_comment) << c.name;
}

// The suffix is compared without regard to case and with its dot, so a file called just "gif"
// still gets one, and a name that has it keeps its own spelling.
TEST(GifFileName, AppendsGifOnlyWhenTheNameDoesNotEndInIt) {
  struct Case {
    const char* chosen;
    const char* saved;
  } const kCases[] = {
      {"/d/anim", "/d/anim.gif"},       {"/d/anim.gif", "/d/anim.gif"}, {"/d/ANIM.GIF", "/d/ANIM.GIF"},
      {"/d/anim.Gif", "/d/anim.Gif"},   {"/d/anim.gi", "/d/anim.gi.gif"}, {"/d/gif", "/d/gif.gif"},
      {"/d/a.gif.bak", "/d/a.gif.bak.gif"}, {"gif", "gif.gif"},
  };
  for (const Case& c : kCases) EXPECT_EQ(GifFileName(c.chosen), c.saved) << c.chosen;
}

// Both slashes count as delimiters whatever the platform. The delimiter is kept, so a file name
// can be appended directly, and a bare name gives an empty folder.
TEST(FolderOf, KeepsThePathUpToTheLastDelimiter) {
  EXPECT_EQ(FolderOf("/home/u/pics/a.gif"), "/home/u/pics/");
  EXPECT_EQ(FolderOf("C:\\pics\\a.gif"), "C:\\pics\\");
  EXPECT_EQ(FolderOf("a.gif"), "");
}

// "\r\n" is taken as one break before a lone "\r" is considered: in "a\r\r\nb" the first "\r" ends
// "a" and the pair ends an empty line. A break ends a line rather than starting one, so "\n" is
// one empty line while "" is none.
TEST(MemoLines, SplitAtEveryKindOfLineBreakWithoutATrailingEmptyLine) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } const kCases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\rtwo\n", {"one", "two"}},
      {"one\n\ntwo", {"one", "", "two"}},
      {"one\n\n", {"one", ""}},
      {"\n", {""}},
      {"a\r\r\nb", {"a", "", "b"}},
  };
  for (const Case& c : kCases) EXPECT_EQ(SplitMemoLines(c.text), c.lines) << c.text;
}

// Every line gets its break, the last included, and the split drops nothing but that ending, so
// empty lines survive the round trip.
TEST(MemoLines, TextOfLinesRoundTripsThroughTheSplit) {
  const std::vector<std::string> lines = {"first", "", "третья"};
  EXPECT_EQ(MemoTextOf(lines), "first\r\n\r\nтретья\r\n");
  EXPECT_EQ(SplitMemoLines(MemoTextOf(lines)), lines);
  EXPECT_EQ(MemoTextOf({}), "");
}

// The bytes are tried as UTF-8 first. 0xCF opens a two-byte sequence, but 0xF0 cannot continue it,
// so the text falls back to Windows-1251.
TEST(CommentText, ValidUtf8IsKeptAndOtherBytesAreReadAsWindows1251) {
  // "Привет" in Windows-1251.
  EXPECT_EQ(CommentBytesToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
  EXPECT_EQ(CommentBytesToUtf8("Привет"), "Привет");
  EXPECT_EQ(CommentBytesToUtf8("plain ascii"), "plain ascii");
  // Ё, ё, №, the euro sign, a non-breaking space and the unassigned 0x98.
  EXPECT_EQ(Cp1251ToUtf8("\xA8\xB8\xB9\x88\xA0\x98"), "Ёё№€\u00A0\uFFFD");
  // The first and last letters of the upper-case and lower-case ranges, 0xC0 to 0xDF and 0xE0 to
  // 0xFF.
  EXPECT_EQ(Cp1251ToUtf8("\xC0\xDF\xE0\xFF"), "АЯая");
}

// Width and height are raised to 333 and 255 independently. 334 x 255 lies one past the minimum in
// width and exactly on it in height, and an empty picture still fills the area.
TEST(PictureBox, IsThePictureSizeButAtLeastTheScrollBoxClientArea) {
  EXPECT_EQ(FitPictureBoxSize(100, 50), (PictureBoxSize{333, 255}));
  EXPECT_EQ(FitPictureBoxSize(400, 300), (PictureBoxSize{400, 300}));
  EXPECT_EQ(FitPictureBoxSize(334, 255), (PictureBoxSize{334, 255}));
  EXPECT_EQ(FitPictureBoxSize(0, 0), (PictureBoxSize{333, 255}));
}

// The index counts from 0 and is shown plus one; the frame count is shown unchanged.
TEST(FrameNumber, CountsFromOne) {
  EXPECT_EQ(FrameNumberText(1, 5), "Кадр 2/5");
  EXPECT_EQ(FrameNumberText(0, 1), "Кадр 1/1");
}

TEST(ProgressText, AppendsTheShareInPercent) {
  EXPECT_EQ(ProgressText("Сохранение...", 45), "Сохранение... 45%");
  EXPECT_EQ(ProgressText("Загрузка...", 100), "Загрузка... 100%");
  // A share above 100 is shown as 100.
  EXPECT_EQ(ProgressText("Загрузка...", 140), "Загрузка... 100%");
}

// Each kind accepts one suffix, in either case. For JPEG that is ".jpg" alone, so "pic.jpeg"
// becomes "pic.jpeg.jpg" although ".jpeg" files can be loaded.
TEST(PictureSaveName, AppendsTheKindsSuffixUnlessTheNameEndsInIt) {
  struct Case {
    PictureFileKind kind;
    const char* chosen;
    const char* saved;
  } const kCases[] = {
      {PictureFileKind::Gif, "/d/pic", "/d/pic.gif"},        {PictureFileKind::Gif, "/d/pic.Gif", "/d/pic.Gif"},
      {PictureFileKind::Gif, "/d/pic.jpg", "/d/pic.jpg.gif"}, {PictureFileKind::Jpeg, "/d/pic", "/d/pic.jpg"},
      {PictureFileKind::Jpeg, "/d/PIC.JPG", "/d/PIC.JPG"},   {PictureFileKind::Jpeg, "/d/pic.jpeg", "/d/pic.jpeg.jpg"},
      {PictureFileKind::Bmp, "/d/pic", "/d/pic.bmp"},        {PictureFileKind::Bmp, "/d/pic.bmp", "/d/pic.bmp"},
      {PictureFileKind::Bmp, "bmp", "bmp.bmp"},              {PictureFileKind::Bmp, "/d/x.bm", "/d/x.bm.bmp"},
  };
  for (const Case& c : kCases) EXPECT_EQ(PictureSaveName(c.chosen, c.kind), c.saved) << c.chosen;
  // Filter entries are numbered from 1, so the order of the dialog's filter list has to match this
  // mapping.
  EXPECT_EQ(PictureKindOfFilterEntry(1), PictureFileKind::Gif);
  EXPECT_EQ(PictureKindOfFilterEntry(2), PictureFileKind::Jpeg);
  EXPECT_EQ(PictureKindOfFilterEntry(3), PictureFileKind::Bmp);
  EXPECT_EQ(PictureKindOfFilterEntry(4), PictureFileKind::Png);
  EXPECT_EQ(PictureSaveName("/d/pic", PictureFileKind::Png), "/d/pic.png");
  EXPECT_EQ(PictureSaveName("/d/pic.Png", PictureFileKind::Png), "/d/pic.Png");
  for (const char* ext : {".bmp", ".jpg", ".jpeg", ".gif", ".ico", ".png"}) EXPECT_TRUE(IsLoadablePictureExtension(ext)) << ext;
  // The comparison is exact: ".PNG" is refused, so a caller has to lower the case of an extension
  // before asking.
  for (const char* ext : {".jpe", ".tif", "", ".PNG"}) EXPECT_FALSE(IsLoadablePictureExtension(ext)) << ext;
}

}  // namespace
}  // namespace fw
