// The editor's rules that need no window: error box text, file names for
// saving, memo lines, comment text decoding, picture box size, dialog filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_guard.h"
#include "app/editor.h"
#include "app/error_text.h"
#include "app/qt_ui_services.h"
#include "app/text_codec.h"
#include "platform/errors.h"
#include "support/fake_ui_services.h"

namespace fw {
namespace {

// Only the last character decides. A letter or digit sorts after '.' (0x2E), so a full stop is
// added. '!' (0x21), a blank (0x20) and '.' itself do not, so the text stays as it is, and an
// empty message stays empty.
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

// RunCommand stops the exception from leaving the command and passes its text on to the error box.
// EAbort is the silent way to end a command, so four runs leave just two entries.
TEST(CommandGuard, ShowsUncaughtErrorsOnceAndAbortNever) {
  testing::FakeUiServices ui;
  RunCommand(ui, [] { throw EReadError(); });
  RunCommand(ui, [] { throw EAbort(); });
  RunCommand(ui, [] { throw EConvertError::InvalidInteger("x1"); });
  RunCommand(ui, [] {});
  EXPECT_EQ(ui.errors, (std::vector<std::string>{"Stream read error.", "'x1' is not a valid integer value."}));
  EXPECT_TRUE(ui.messages.empty());
}

// The comparison ignores case and includes the dot, so "/d/gif" still gets an ending. A different
// ending is kept and extended rather than replaced, as in "/d/a.gif.bak.gif".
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

// Both '/' and '\' count as delimiters, and the last one stays in the result, so a file name can
// be appended directly. Without a delimiter the folder is empty.
TEST(FolderOf, KeepsThePathUpToTheLastDelimiter) {
  EXPECT_EQ(FolderOf("/home/u/pics/a.gif"), "/home/u/pics/");
  EXPECT_EQ(FolderOf("C:\\pics\\a.gif"), "C:\\pics\\");
  EXPECT_EQ(FolderOf("a.gif"), "");
}

// "\r\n" counts as one break, a lone '\r' or '\n' as one each. In "a\r\r\nb" the first '\r' ends
// "a", and the "\r\n" then ends an empty line. Text after the last break makes a line only if
// there is some, so "\n" gives one empty line and "" none.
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

// Every line, the last included, is ended with "\r\n". That is why the split must not report an
// extra empty line at the end.
TEST(MemoLines, TextOfLinesRoundTripsThroughTheSplit) {
  const std::vector<std::string> lines = {"first", "", "третья"};
  EXPECT_EQ(MemoTextOf(lines), "first\r\n\r\nтретья\r\n");
  EXPECT_EQ(SplitMemoLines(MemoTextOf(lines)), lines);
  EXPECT_EQ(MemoTextOf({}), "");
}

TEST(CommentText, ValidUtf8IsKeptAndOtherBytesAreReadAsWindows1251) {
  // "Привет" in Windows-1251.
  EXPECT_EQ(CommentBytesToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
  EXPECT_EQ(CommentBytesToUtf8("Привет"), "Привет");
  EXPECT_EQ(CommentBytesToUtf8("plain ascii"), "plain ascii");
  // Ё, ё, №, the euro sign, a non-breaking space and the unassigned 0x98.
  EXPECT_EQ(Cp1251ToUtf8("\xA8\xB8\xB9\x88\xA0\x98"), "Ёё№€\u00A0\uFFFD");
  // The first and last letters of the capital and small ranges, which catch an offset that is
  // wrong at either end.
  EXPECT_EQ(Cp1251ToUtf8("\xC0\xDF\xE0\xFF"), "АЯая");
}

// Overlong forms fail although their bits decode: C0 AF would give 0x2F, which fits in one byte.
// F4 90 80 80 would give 0x110000, one past the last code point.
TEST(CommentText, Utf8ValidationRejectsMalformedSequences) {
  struct Case {
    const char* bytes;
    bool valid;
  } const kCases[] = {
      {"", true},
      {"abc", true},
      {"\xD0\x9F", true},           // П
      {"\xE2\x82\xAC", true},       // €
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xD0", false},              // cut short
      {"\x9F", false},              // continuation byte first
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x28\xA1", false},      // bad continuation
  };
  for (const Case& c : kCases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

// 334 is one above the minimum width and 255 exactly the minimum height, so that size passes
// unchanged.
TEST(PictureBox, IsThePictureSizeButAtLeastTheScrollBoxClientArea) {
  EXPECT_EQ(FitPictureBoxSize(100, 50), (PictureBoxSize{333, 255}));
  EXPECT_EQ(FitPictureBoxSize(400, 300), (PictureBoxSize{400, 300}));
  EXPECT_EQ(FitPictureBoxSize(334, 255), (PictureBoxSize{334, 255}));
  EXPECT_EQ(FitPictureBoxSize(0, 0), (PictureBoxSize{333, 255}));
}

// The first argument is a zero-based index, so 1 of 5 is shown as 2/5.
TEST(FrameNumber, CountsFromOne) {
  EXPECT_EQ(FrameNumberText(1, 5), "Кадр 2/5");
  EXPECT_EQ(FrameNumberText(0, 1), "Кадр 1/1");
}

// Labels and patterns alternate between the '|' signs, so six parts make three filters. The list
// in the label is rebuilt with blanks between patterns, which is the form Qt expects;
// "Icons(*.ico)" gains its blank that way.
TEST(QtNameFilters, TurnDialogFiltersIntoQtFilters) {
  const QStringList filters = QtNameFilters(
      "All (*.gif;*.jpg;*.jpeg;*.bmp;*.ico)|*.gif;*.jpg;*.jpeg;*.bmp;*.ico|GIF Image (*.gif)|*.gif|Icons(*.ico)|*.ico");
  ASSERT_EQ(filters.size(), 3);
  EXPECT_EQ(filters[0].toStdString(), "All (*.gif *.jpg *.jpeg *.bmp *.ico)");
  EXPECT_EQ(filters[1].toStdString(), "GIF Image (*.gif)");
  EXPECT_EQ(filters[2].toStdString(), "Icons (*.ico)");
}

}  // namespace
}  // namespace fw
