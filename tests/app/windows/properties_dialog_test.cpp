// The GIF properties dialog: what the Properties command shows for a new and
// for an opened document, OK with its check of the repeat count, the
// transparency switch, Cancel, the change notifications, Help and the look.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>

#include <sys/time.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/widgets/color_combo_box.h"
#include "app/windows/help_window.h"
#include "app/windows/properties_dialog.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;

// What the document holds of the settings the dialog edits.
struct DocumentSettings {
  // A copy of the lines taken when Held() runs, so a later edit of the document's own list doesn't
  // alter a snapshot.
  std::vector<std::string> comment;
  bool repeating;
  uint16_t repeat_times;
  TColor back_color;
  // The stored switch, not the effective state: it can be on while the dialog shows a clear box,
  // because no frame has a key colour.
  bool transparent_flag;
  // Compares field by field, so one EXPECT_EQ on two snapshots covers all the settings, and a
  // field added here takes part without further code.
  bool operator==(const DocumentSettings&) const = default;
};

// The fixture has the same name as the class under test. Inside fw::testing the plain name means
// the fixture, so the dialog has to be written fw::PropertiesDialog.
class PropertiesDialog : public WindowTest {
 protected:
  fw::PropertiesDialog& Dialog() { return windows_->Properties(); }
  // Calls the handler directly, as Ok() does. That the buttons reach these handlers is checked on
  // its own in ButtonsAreWiredToTheirHandlers.
  void Properties() { Form().onPropertiesClicked(); }
  void Ok() { Dialog().onOkClicked(); }

  DocumentSettings Held() {
    // The values fill the fields by position, so their order must follow the declaration of
    // DocumentSettings.
    return {Doc().CommentLines(), Doc().Repeating(), Doc().RepeatTimes(), Doc().BackColor(),
            Doc().TransparentFlag()};
  }
  // Counts the document's change notifications from now on.
  int& CountChanges() {
    // Returns a reference to the member that the handler increments, so callers must bind it as
    // int&; a plain int would stay at 0. Call it after the setup steps, or their notifications are
    // counted too.
    changes_ = 0;
    Doc().OnChange = [this](TPersistent*) { ++changes_; };
    return changes_;
  }
  void OpenFile(const fs::path& path) {
    // The answer has to be in place before the handler runs, since the handler is what asks for a
    // file name.
    ui_.AnswerOpen(path.string());
    Form().onOpenClicked();
    // A failed ASSERT leaves this helper, not the test that called it, so the test goes on with
    // whatever document is loaded.
    ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  }
  // The user's values in every editable control.
  void TypeEverything() {
    Dialog().commentEdit->setPlainText("first\nsecond");
    // The boxes are flipped rather than set, so each ends up different from what the dialog
    // showed. What OK should store therefore depends on the state before: a ticked transparency
    // box becomes false. The key colour combo is left alone because OK does not write it.
    Dialog().repeatingCheck->setChecked(!Dialog().repeatingCheck->isChecked());
    Dialog().repeatCountEdit->setText("7");
    Dialog().backgroundColorCombo->SetColorValue(clRed);
    Dialog().transparentCheck->setChecked(!Dialog().transparentCheck->isChecked());
  }

  // Lives in the fixture because the OnChange handler and the reference from CountChanges() both
  // outlast that call.
  int changes_ = 0;
};

// Converts to UTF-8, so the Russian captions compare directly with the string literals in this
// file.
std::string S(const QString& text) { return text.toStdString(); }

// ---- What the Properties command shows --------------------------------------------

TEST_F(PropertiesDialog, NewTwoFrameDocument) {
  AddTaggedFrames({10, 20});
  Properties();
  fw::PropertiesDialog& d = Dialog();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(S(d.fileNameEdit->text()), "");
  // A document in no file has no size and no date (not "-1 b", not 1899).
  EXPECT_EQ(S(d.fileSizeLabel->text()), "");
  EXPECT_EQ(S(d.fileDateLabel->text()), "");
  EXPECT_EQ(S(d.versionLabel->text()), "GIF 89a");
  EXPECT_EQ(S(d.frameCountLabel->text()), "2");
  EXPECT_EQ(S(d.colorCountLabel->text()), "0");
  EXPECT_EQ(S(d.widthLabel->text()), std::to_string(Doc().LogicalWidth()));
  EXPECT_EQ(S(d.heightLabel->text()), std::to_string(Doc().LogicalHeight()));
  EXPECT_FALSE(d.repeatingCheck->isChecked());
  EXPECT_EQ(S(d.repeatCountEdit->text()), "1");
  EXPECT_FALSE(d.transparentCheck->isChecked()) << "the switch is on, but no frame has a key colour";
  EXPECT_TRUE(Doc().TransparentFlag());
  EXPECT_EQ(d.backgroundColorCombo->ColorValue(), clNone);
  // With clNone no entry is selected, rather than the first one in the list.
  EXPECT_EQ(d.backgroundColorCombo->currentIndex(), -1);
  EXPECT_EQ(d.keyColorCombo->ColorValue(), clNone);
  EXPECT_EQ(S(d.commentEdit->toPlainText()), "");
  EXPECT_EQ(S(d.stateLabel->text()), "Нормальный");
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(PropertiesDialog, PicturesSizeTheLogicalScreen) {
  AddTaggedFrames({10, 20});
  // The two sizes cross on purpose: the width 40 comes from the first picture and the height 50
  // from the second. Taking either picture alone would give 40 x 30 or 25 x 50 and fail.
  GivePicture(0, 40, 30);
  GivePicture(1, 25, 50);
  Doc().FitLogicalScreen();
  Properties();
  EXPECT_EQ(S(Dialog().widthLabel->text()), "40");
  EXPECT_EQ(S(Dialog().heightLabel->text()), "50");
}

TEST_F(PropertiesDialog, OpenedFileWithItsFactsAndSettings) {
  const fs::path path = TempDir() / "three.gif";
  // A looping block (repeat 5) and a comment before the trailer.
  std::vector<uint8_t> bytes = TinyGif({10, 20, 30}, {0, 1, 0});
  // After the 11-byte name comes a sub-block of 3 bytes: 1, then the count with its low byte
  // first, so 5, 0 reads as 5. The last 0 ends the block.
  const std::vector<uint8_t> loop = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E',
                                     '2',  '.',  '0', 3,   1,   5,   0,   0};
  // Offset 19 is the end of the 6-byte signature, the 7-byte screen descriptor and a table of two
  // 3-byte colours, so the block lands ahead of the first frame.
  bytes.insert(bytes.begin() + 19, loop.begin(), loop.end());
  const std::vector<uint8_t> comment = {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0};
  // The position is taken from the end, so the earlier insertion doesn't shift it: the comment
  // goes just ahead of the one-byte trailer.
  bytes.insert(bytes.end() - 1, comment.begin(), comment.end());
  WriteFile(path, bytes);
  // A known last-write time, in local time.
  std::tm when{};
  // tm counts years from 1900 and months from 0, so month 2 here is the 3 in the DateTime expected
  // below.
  when.tm_year = 2021 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 7;
  when.tm_hour = 14;
  when.tm_min = 5;
  when.tm_sec = 9;
  // Lets mktime decide whether daylight saving applies, so that 14:05:09 stays the local time in
  // whatever zone the test runs.
  when.tm_isdst = -1;
  const time_t stamp = std::mktime(&when);
  const struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);

  OpenFile(path);
  Properties();
  fw::PropertiesDialog& d = Dialog();
  EXPECT_EQ(S(d.fileNameEdit->text()), path.string());
  EXPECT_EQ(S(d.fileSizeLabel->text()), std::to_string(bytes.size()) + " b");
  // The dialog's text depends on the machine's locale, so the expectation is built with the same
  // function. The literal texts are checked in GifVersionAndFileStampTexts.
  EXPECT_EQ(d.fileDateLabel->text(), FileStampText(DateTime{2021, 3, 7, 14, 5, 9}, QLocale::system()));
  EXPECT_EQ(S(d.versionLabel->text()), "GIF 89a");
  EXPECT_EQ(S(d.frameCountLabel->text()), "3");
  EXPECT_EQ(S(d.colorCountLabel->text()), "2");
  EXPECT_EQ(S(d.widthLabel->text()), "1");
  EXPECT_EQ(S(d.heightLabel->text()), "1");
  EXPECT_TRUE(d.repeatingCheck->isChecked());
  EXPECT_EQ(S(d.repeatCountEdit->text()), "5");
  // The loaded comment is shown with a line end after its last line too.
  EXPECT_EQ(S(d.commentEdit->toPlainText()), "hello\n");
  EXPECT_EQ(S(d.stateLabel->text()), "Нормальный");

  // A screen reader finds each value with its caption, and the value alone.
  struct Shown {
    QWidget* control;
    // For a label the name is the caption followed by the value; for the file name edit it is the
    // caption alone. The state has no caption, so its name and value are the same.
    std::string name;
    std::string value;
  } const kShown[] = {
      {d.fileNameEdit, "Файл:", path.string()},
      {d.fileSizeLabel, "Размер: " + std::to_string(bytes.size()) + " b", std::to_string(bytes.size()) + " b"},
      {d.fileDateLabel, "Дата создания: " + S(d.fileDateLabel->text()), S(d.fileDateLabel->text())},
      {d.versionLabel, "Версия: GIF 89a", "GIF 89a"},
      {d.frameCountLabel, "Количество кадров: 3", "3"},
      {d.colorCountLabel, "Количество цветов: 2", "2"},
      {d.widthLabel, "Ширина: 1", "1"},
      {d.heightLabel, "Высота: 1", "1"},
      {d.stateLabel, "Нормальный", "Нормальный"},
  };
  for (const Shown& shown : kShown) {
    SCOPED_TRACE(shown.name);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(shown.control);
    // Must be an ASSERT, as the next checks dereference the pointer.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(S(a->text(QAccessible::Name)), shown.name);
    EXPECT_EQ(S(a->text(QAccessible::Value)), shown.value);
  }
  // The date row above was built from the label's own text, so an empty label would have matched
  // itself there.
  EXPECT_FALSE(d.fileDateLabel->text().isEmpty());

  // The facts are taken when the command runs, not kept up to date.
  Form().onAddClicked();
  // The added frame makes four, yet the open dialog still says 3 until the command runs again.
  EXPECT_EQ(S(d.frameCountLabel->text()), "3");
  Properties();
  EXPECT_EQ(S(d.frameCountLabel->text()), "4");
}

TEST_F(PropertiesDialog, DamagedFile) {
  // The frame says 4 x 1; its code stream stops after one pixel, without
  // its end code.
  std::vector<uint8_t> bytes = TinyGif({10}, {1});
  bytes[6] = 4;           // logical screen width
  // 19 bytes up to the colour table's end, 8 for the graphic control block, then 5 into the image
  // descriptor, where the width's low byte lies.
  bytes[19 + 8 + 5] = 4;  // image width
  const size_t data = 19 + 8 + 10;
  // Proves the offset before bytes are cut: 19 + 8 + 10 = 37 has to be the byte right after the
  // image descriptor.
  ASSERT_EQ(bytes[data], 2) << "minimum code size";
  bytes.erase(bytes.begin() + data + 1, bytes.end() - 1);
  // One data byte holding 3-bit codes, lowest bits first: 4 is the clear code for a minimum code
  // size of 2, and 1 is a pixel of colour 1. That makes 0x0C. The end code would be 5. The closing
  // 0 ends the sub-blocks, so the file's structure stays intact and just the pixels run short.
  bytes.insert(bytes.begin() + data + 1, {1, uint8_t(0x04 | (1 << 3)), 0});
  const fs::path path = TempDir() / "damaged.gif";
  WriteFile(path, bytes);
  OpenFile(path);
  ASSERT_TRUE(Doc().Damaged()) << "the fixture must read as damaged";
  Properties();
  EXPECT_EQ(S(Dialog().stateLabel->text()), "Испорчен");
  // And a sound document afterwards shows "Нормальный" again.
  Form().onNewClicked();
  Form().onAddClicked();
  Properties();
  EXPECT_EQ(S(Dialog().stateLabel->text()), "Нормальный");
}

TEST_F(PropertiesDialog, GifVersionAndFileStampTexts) {
  EXPECT_EQ(S(GifVersionText(0)), "Неизвестный формат");
  EXPECT_EQ(S(GifVersionText(1)), "GIF 87");
  EXPECT_EQ(S(GifVersionText(2)), "GIF 89a");

  const QLocale russian(QLocale::Russian, QLocale::Russia);
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  // The time is left off at exactly midnight: 00:00:00 gives the date alone, while one second
  // later gives both parts. An empty DateTime comes out as 30.12.1899, which is why a document in
  // no file needs a blank label instead.
  struct Case {
    DateTime stamp;
    const QLocale* locale;
    const char* text;
  } const kCases[] = {
      {DateTime{}, &russian, "30.12.1899"},
      {DateTime{2021, 3, 7, 14, 5, 9}, &russian, "07.03.2021 14:05:09"},
      {DateTime{2021, 3, 7, 0, 0, 0}, &russian, "07.03.2021"},
      {DateTime{2021, 3, 7, 0, 0, 1}, &russian, "07.03.2021 00:00:01"},
      {DateTime{2021, 3, 7, 0, 0, 0}, &us, "3/7/21"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(S(FileStampText(c.stamp, *c.locale)), c.text);
  }
  // The blank before "PM" differs between versions of the locale data.
  const std::string us_afternoon = S(FileStampText(DateTime{2021, 3, 7, 14, 5, 9}, us));
  // rfind with position 0 tests whether the text starts with this. The start and the end are
  // checked apart so that the blank between them may be any character.
  EXPECT_EQ(us_afternoon.rfind("3/7/21 2:05:09", 0), 0u) << us_afternoon;
  EXPECT_EQ(us_afternoon.substr(us_afternoon.size() - 2), "PM") << "no time zone after the time";
}

// ---- OK -------------------------------------------------------------------------------

TEST_F(PropertiesDialog, OkWritesTheFiveSettingsAndHides) {
  AddTaggedFrames({10, 20});
  // With a key colour on one frame and the switch on, the box starts ticked, so TypeEverything()
  // clears it and false is what OK must store.
  Doc().FrameAt(1)->SetKeyColor(clWhite);
  Properties();
  EXPECT_TRUE(Dialog().transparentCheck->isChecked());
  TypeEverything();
  Ok();
  EXPECT_FALSE(Dialog().isVisible());
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(Held(), (DocumentSettings{{"first", "second"}, true, 7, clRed, false}));
  EXPECT_EQ(Doc().FrameAt(1)->KeyColor(), clWhite) << "the transparent colour is shown only";
}

TEST_F(PropertiesDialog, RepeatCountsAreCheckedBeforeAnythingIsWritten) {
  AddTaggedFrames({10, 20});
  struct Case {
    const char* typed;
    // Whole numbers above 30000 are stored as 30000, even one too long for 64 bits. 65537 guards
    // the order of steps: cut to 16 bits before the limit is applied, it would become 1. Blanks
    // around the number are accepted, blanks inside it are not, and "-0" counts as 0.
    int stored;  // -1: refused
  } const kCases[] = {
      {"0", 0},        {"5", 5},           {" 12 ", 12},       {"+3", 3},           {"-0", 0},
      {"30000", 30000}, {"30001", 30000}, {"40000", 30000},  {"70000", 30000},     {"65537", 30000},
      {"99999999999999999999", 30000},     {"-1", -1},         {"-70000", -1},      {"abc", -1},
      {"", -1},        {"12a", -1},        {"1 2", -1},        {"$10", -1},         {"0x10", -1},
      {"1.5", -1},     {"+", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    // Each row starts from the same settings, because the row before it has written its own. The 9
    // is not among the stored results, so a count that was not written shows up.
    Doc().CommentLines() = {"before"};
    Doc().SetRepeating(false);
    Doc().SetRepeatTimes(9);
    Doc().SetBackColor(clNone);
    Doc().SetTransparent(true);
    const DocumentSettings before = Held();
    ui_.messages.clear();
    Properties();
    TypeEverything();
    // Has to follow TypeEverything(), which puts 7 in this field.
    Dialog().repeatCountEdit->setText(QString::fromUtf8(c.typed));
    Ok();
    if (c.stored < 0) {
      EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Введённые вами значения некорректны"}));
      EXPECT_TRUE(Dialog().isVisible()) << "stays open for correction";
      // The comment, both boxes and the background were edited as well, so a setting written ahead
      // of the count check would show here.
      EXPECT_EQ(Held(), before) << "nothing written";
      // Corrected, OK goes through.
      Dialog().repeatCountEdit->setText("4");
      Ok();
      EXPECT_FALSE(Dialog().isVisible());
      EXPECT_EQ(Doc().RepeatTimes(), 4);
    } else {
      EXPECT_TRUE(ui_.messages.empty());
      EXPECT_FALSE(Dialog().isVisible());
      EXPECT_EQ(Doc().RepeatTimes(), c.stored);
    }
    EXPECT_TRUE(ui_.errors.empty());
  }
}

TEST_F(PropertiesDialog, TransparencyBoxClearedWithoutKeyColoursTurnsTheSwitchOff) {
  AddTaggedFrames({10, 20});
  ASSERT_TRUE(Doc().TransparentFlag());
  Properties();
  EXPECT_FALSE(Dialog().transparentCheck->isChecked());
  // OK stores what the box shows, even though nobody touched it: the box was clear for want of a
  // key colour, so the switch goes from on to off.
  Ok();
  EXPECT_FALSE(Doc().TransparentFlag());
  // A key colour given later does not make the document transparent...
  Doc().FrameAt(0)->SetKeyColor(clBlack);
  EXPECT_FALSE(Doc().GetTransparent());
  Properties();
  EXPECT_FALSE(Dialog().transparentCheck->isChecked());
  // The combo shows the active frame's key colour even while the box is clear.
  EXPECT_EQ(Dialog().keyColorCombo->ColorValue(), Doc().ActiveKeyColor());
  // ...until the box is ticked in the dialog again.
  Dialog().transparentCheck->setChecked(true);
  Ok();
  EXPECT_TRUE(Doc().GetTransparent());
}

TEST_F(PropertiesDialog, OnlyTheTransparentColourChangedWritesNothing) {
  AddTaggedFrames({10, 20});
  // The active frame is used because its key colour is the one the combo shows. It also ticks the
  // box, which then agrees with the switch, so OK has no difference to write.
  Doc().FrameAt(Doc().ActiveIndex())->SetKeyColor(clBlue);
  Properties();
  const DocumentSettings before = Held();
  int& changes = CountChanges();
  Dialog().keyColorCombo->SetColorValue(clYellow);
  Ok();
  EXPECT_EQ(Held(), before);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(Doc().ActiveKeyColor(), clBlue);
  EXPECT_FALSE(Dialog().isVisible());
}

TEST_F(PropertiesDialog, OkRaisesOneChangeNotificationPerChangedSetting) {
  AddTaggedFrames({10, 20});
  // Keeps the box in step with the switch. Without a key colour the box would be clear while the
  // switch is on, and OK would raise a notification even in the "nothing changed" row.
  Doc().FrameAt(0)->SetKeyColor(clWhite);
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas capture nothing and get the dialog as
    // their argument.
    void (*edit)(fw::PropertiesDialog&);
    // A changed comment raises no notification, so it adds nothing here. Counts are compared as
    // numbers: "+0001" equals the held 1 and gives 0.
    int changes;
  } const kCases[] = {
      {"nothing changed", [](fw::PropertiesDialog&) {}, 0},
      {"comment only", [](fw::PropertiesDialog& d) { d.commentEdit->setPlainText("new comment"); }, 0},
      {"repeating", [](fw::PropertiesDialog& d) { d.repeatingCheck->setChecked(!d.repeatingCheck->isChecked()); }, 1},
      {"repeat count", [](fw::PropertiesDialog& d) { d.repeatCountEdit->setText("123"); }, 1},
      {"same repeat count written differently",
       [](fw::PropertiesDialog& d) { d.repeatCountEdit->setText("+0001"); }, 0},
      {"background colour", [](fw::PropertiesDialog& d) { d.backgroundColorCombo->SetColorValue(clGreen); }, 1},
      {"transparent switch",
       [](fw::PropertiesDialog& d) { d.transparentCheck->setChecked(!d.transparentCheck->isChecked()); }, 1},
      {"all four",
       [](fw::PropertiesDialog& d) {
         d.repeatingCheck->setChecked(!d.repeatingCheck->isChecked());
         d.repeatCountEdit->setText("77");
         d.backgroundColorCombo->SetColorValue(clNavy);
         d.transparentCheck->setChecked(!d.transparentCheck->isChecked());
       },
       4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Count and colour go back to fixed values for each row. The two switches carry over from row
    // to row, which does no harm because the edits flip whatever the dialog shows.
    Doc().SetRepeatTimes(1);
    Doc().SetBackColor(clNone);
    Properties();
    // Starts after the resets and the command, so that just the notifications raised by OK are
    // counted.
    int& changes = CountChanges();
    c.edit(Dialog());
    Ok();
    EXPECT_EQ(changes, c.changes);
    EXPECT_FALSE(Dialog().isVisible());
  }
}

// ---- Cancel and Help ---------------------------------------------------------------

TEST_F(PropertiesDialog, CancelWritesNothing) {
  AddTaggedFrames({10, 20});
  Doc().CommentLines() = {"kept"};
  Properties();
  const DocumentSettings before = Held();
  int& changes = CountChanges();
  TypeEverything();
  Dialog().onCancelClicked();
  EXPECT_FALSE(Dialog().isVisible());
  EXPECT_EQ(Held(), before);
  EXPECT_EQ(changes, 0);
  // A bad count is never looked at by Cancel.
  Properties();
  Dialog().repeatCountEdit->setText("abc");
  Dialog().onCancelClicked();
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(PropertiesDialog, HelpShowsPageFiveWhateverPageWasLeft) {
  AddTaggedFrames({10, 20});
  Properties();
  for (int left : {0, 4, 5, 8}) {
    SCOPED_TRACE(left);
    windows_->Help().ShowPage(left);
    // Hidden first, so that being visible afterwards proves the button brought the window up.
    windows_->Help().hide();
    Dialog().helpButton->click();
    EXPECT_TRUE(windows_->Help().isVisible());
    EXPECT_EQ(windows_->Help().Page(), 5);
    EXPECT_TRUE(Dialog().isVisible()) << "the dialog stays open";
  }
}

TEST_F(PropertiesDialog, ButtonsAreWiredToTheirHandlers) {
  AddTaggedFrames({10, 20});
  Form().propertiesButton->click();
  EXPECT_TRUE(Dialog().isVisible());
  Dialog().repeatCountEdit->setText("3");
  Dialog().okButton->click();
  EXPECT_FALSE(Dialog().isVisible());
  EXPECT_EQ(Doc().RepeatTimes(), 3);
  Form().propertiesButton->click();
  Dialog().repeatCountEdit->setText("8");
  Dialog().cancelButton->click();
  EXPECT_FALSE(Dialog().isVisible());
  // Still the 3 stored by OK; the 8 typed before Cancel is dropped.
  EXPECT_EQ(Doc().RepeatTimes(), 3);
  // Modeless: the main window goes on working while the dialog is open.
  Form().propertiesButton->click();
  Form().onAddClicked();
  EXPECT_EQ(Doc().FrameCount(), 3);
  EXPECT_TRUE(Dialog().isVisible());
}

// ---- Look -------------------------------------------------------------------------------

TEST_F(PropertiesDialog, IsAFixedToolWindowWithItsGroupsAndNothingCutOff) {
  AddTaggedFrames({10, 20});
  Properties();
  fw::PropertiesDialog& d = Dialog();
  EXPECT_EQ(S(d.windowTitle()), "Свойства GIF");
  EXPECT_TRUE(d.windowFlags() & Qt::Tool);
  EXPECT_EQ(d.size(), QSize(521, 347));
  // Equal limits are what keep the user from resizing the window.
  EXPECT_EQ(d.minimumSize(), d.maximumSize());

  std::vector<std::string> titles;
  // Direct children alone, so a group nested in another would not be listed. The titles are
  // compared in the order in which the dialog holds its children.
  for (QGroupBox* g : d.findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
    titles.push_back(S(g->title()));
    EXPECT_TRUE(d.rect().contains(g->geometry())) << S(g->title());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Файл:", "GIF", "Размеры", "Цвет", "Комментарии", ""}));
  // File and GIF on the left, the others on the right, the buttons below.
  EXPECT_LT(d.fileNameEdit->mapTo(&d, QPoint()).x(), 260);
  // 260 is about half of the width 521. mapTo turns each position into dialog coordinates, so
  // controls in different groups can be compared.
  EXPECT_LT(d.repeatCountEdit->mapTo(&d, QPoint()).x(), 260);
  EXPECT_GT(d.commentEdit->mapTo(&d, QPoint()).x(), 260);
  EXPECT_GT(d.backgroundColorCombo->mapTo(&d, QPoint()).x(), 260);
  EXPECT_LT(d.helpButton->mapTo(&d, QPoint()).x(), d.cancelButton->mapTo(&d, QPoint()).x());
  EXPECT_LT(d.cancelButton->mapTo(&d, QPoint()).x(), d.okButton->mapTo(&d, QPoint()).x());
  EXPECT_EQ(S(d.okButton->text()), "OK");
  EXPECT_EQ(S(d.cancelButton->text()), "Отмена");
  EXPECT_EQ(S(d.helpButton->text()), "Помощь");
  EXPECT_EQ(S(d.widthLabel->toolTip()), "Ширина картинки (в пикселях)");
  EXPECT_EQ(S(d.heightLabel->toolTip()), "Высота картинки (в пикселях)");
  EXPECT_TRUE(d.fileNameEdit->isReadOnly());
  EXPECT_FALSE(d.repeatCountEdit->isReadOnly());

  // Every caption fits its label, every control its group.
  for (QLabel* label : d.findChildren<QLabel*>()) {
    // The size and date labels are blank for a document in no file, so there is no text to
    // measure.
    if (label->text().isEmpty()) continue;
    // One pixel of slack is allowed between the wanted and the actual width.
    EXPECT_LE(label->sizeHint().width(), label->width() + 1) << S(label->text());
    EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry())) << S(label->text());
  }
  // The wanted width covers the tick box as well as its caption.
  for (QCheckBox* box : d.findChildren<QCheckBox*>()) EXPECT_LE(box->sizeHint().width(), box->width());
  // Screen readers find the values by their labels.
  EXPECT_EQ(S(d.repeatCountEdit->accessibleName()), "Количество повторов:");
  EXPECT_EQ(S(d.backgroundColorCombo->accessibleName()), "Цвет фона:");
}

}  // namespace
}  // namespace fw::testing
