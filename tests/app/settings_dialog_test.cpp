// The settings file "frwl.ini" and the settings dialog: reading at start-up
// with its defaults, OK writing all four keys (and keeping what else the file
// holds), the refusal of a bad delay, write errors, Cancel, the folder
// chooser and Help.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/secondary_forms.h"
#include "app/settings_file.h"
#include "platform/errors.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;

// Goes through bytes, so line ends reach the file exactly as the test spells them, "\r\n"
// included.
void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The bytes come back unchanged, so comparisons with the file's text also cover its line ends and
// blank lines.
std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

class SettingsDialog : public WindowTest {
 protected:
  // Asked from the dialog each time, so it follows SetFileName and the windows being built anew.
  std::string IniPath() { return Settings().FileName(); }
  // The main window's first show reads the settings file.
  void StartUp() { Form().FormShow(); }
  // Calls the handler of OK directly, so the dialog need not be visible; the wiring of the button
  // itself has its own test below.
  void Ok() { Settings().SpeedButton2Click(); }
};

// ---- Reading ----------------------------------------------------------------------

using SettingsFile = WindowTest;

// The two text values and the two others fall back differently. A missing or empty Delay gives
// "50" and a missing Work Dir gives "", whatever was set before; a missing or unreadable Add or
// Posl keeps the value from before. Numbers may be hexadecimal with 0x or 0X, any non-zero number
// tested turns Add on, and a Posl outside the four methods, such as 7, becomes 0.
TEST_F(SettingsFile, ReadsValuesWithTheirDefaultsAndIntegerRule) {
  const std::string path = (TempDir() / "values.ini").string();

  const SettingsValues at_start{"", false, "50", 0};
  // Differs from the defaults in all four values, so a case shows whether a value was kept or
  // reset.
  const SettingsValues changed_before{"/old", true, "70", 2};
  struct Case {
    const char* name;
    const char* file;  // null: no file
    // The state that Add and Posl fall back to.
    SettingsValues before;
    SettingsValues read;
  } const kCases[] = {
      {"no file", nullptr, at_start, {"", false, "50", 0}},
      {"all four", "[Windows]\nWork Dir=/srv/pics\nAdd=1\n[Frame properties]\nDelay=120\nPosl=2\n", at_start,
       {"/srv/pics", true, "120", 2}},
      {"Posl 3", "[Frame properties]\nPosl=3\n", at_start, {"", false, "50", 3}},
      {"Posl 7", "[Frame properties]\nPosl=7\n", changed_before, {"", true, "50", 0}},
      {"Posl x keeps the index before", "[Frame properties]\nPosl=x\n", changed_before, {"", true, "50", 2}},
      {"Posl x at start", "[Frame properties]\nPosl=x\n", at_start, {"", false, "50", 0}},
      {"Posl hexadecimal", "[Frame properties]\nPosl=0X3\n", at_start, {"", false, "50", 3}},
      {"Add 0x1", "[Windows]\nAdd=0x1\n", at_start, {"", true, "50", 0}},
      {"Add 2", "[Windows]\nAdd=2\n", at_start, {"", true, "50", 0}},
      {"Add 0", "[Windows]\nAdd=0\n", changed_before, {"", false, "50", 2}},
      {"Add yes", "[Windows]\nAdd=yes\n", at_start, {"", false, "50", 0}},
      {"Add yes keeps the state before", "[Windows]\nAdd=yes\n", changed_before, {"", true, "50", 2}},
      {"Add bare 0x", "[Windows]\nAdd=0x\n", changed_before, {"", true, "50", 2}},
      {"empty Delay", "[Frame properties]\nDelay=\n", changed_before, {"", true, "50", 2}},
      {"Delay abc", "[Frame properties]\nDelay=abc\n", at_start, {"", false, "abc", 0}},
      {"keys in the wrong section", "[Windows]\nDelay=99\nPosl=3\n[Frame properties]\nWork Dir=/x\n", at_start,
       {"", false, "50", 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so the file of the case before has to go; otherwise a case without
    // a file would read it.
    fs::remove(path);
    if (c.file) WriteText(path, c.file);
    EXPECT_EQ(ReadSettingsFile(path, c.before), c.read);
  }
}

TEST_F(SettingsDialog, StartUpWithoutAFileShowsTheDefaults) {
  StartUp();
  EXPECT_EQ(Settings().Edit1->text(), "");
  EXPECT_FALSE(Settings().CheckBox1->isChecked());
  EXPECT_EQ(Settings().Edit2->text(), "50");
  // Posl counts from 0 while the captions count from 1, so the default 0 shows as the first
  // method.
  EXPECT_EQ(Settings().ComboBox1->currentText(), "Метод 1");
  EXPECT_FALSE(fs::exists(IniPath()));  // reading creates nothing
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(SettingsDialog, StartUpFillsTheDialogAndTheNextFrameUsesIt) {
  // With "\r\n" line ends the carriage return must not stay in the values, or the delay would read
  // "250\r".
  WriteText(IniPath(), "[Windows]\r\nWork Dir=/srv/pics\r\nAdd=0x1\r\n[Frame properties]\r\nDelay=250\r\nPosl=3\r\n");
  StartUp();
  EXPECT_EQ(Settings().Edit1->text(), "/srv/pics");
  EXPECT_TRUE(Settings().CheckBox1->isChecked());
  EXPECT_EQ(Settings().Edit2->text(), "250");
  EXPECT_EQ(Settings().ComboBox1->currentText(), "Метод 4");

  // Queued before the click, because Add is on and the new frame brings up the file dialog at
  // once.
  ui_.CancelNextDialog();  // the offer to load a picture
  Form().SpeedButton14Click();
  EXPECT_EQ(ui_.open_requests.size(), 1u);
  // The delay is kept as text in the dialog and becomes a number only when a frame is added.
  EXPECT_EQ(Doc().FrameAt(0)->Delay(), 250);
  EXPECT_EQ(Doc().FrameAt(0)->Disposal(), 3);
}

TEST_F(SettingsDialog, DelayThatIsNoNumberIsReadAsItStandsAndReportedOnAdd) {
  WriteText(IniPath(), "[Frame properties]\nDelay=abc\n");
  StartUp();
  EXPECT_EQ(Settings().Edit2->text(), "abc");
  // Reading does not judge the delay; the complaint comes only when a frame needs the number.
  EXPECT_TRUE(ui_.errors.empty());
  Form().SpeedButton14Click();
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"'abc' is not a valid integer value."}));
}

// ---- OK ---------------------------------------------------------------------------

TEST_F(SettingsDialog, OkWithTheInitialValuesWritesAllFourKeys) {
  StartUp();
  Settings().show();
  Ok();
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_TRUE(ui_.messages.empty());
  // The empty folder is written as a key too, and the order of sections and keys is fixed when the
  // file is new.
  EXPECT_EQ(ReadText(IniPath()), "[Windows]\nWork Dir=\nAdd=0\n[Frame properties]\nDelay=50\nPosl=0\n");
  EXPECT_FALSE(Settings().isVisible());
}

TEST_F(SettingsDialog, OkKeepsUnknownKeysSectionsAndCommentsOfTheFile) {
  WriteText(IniPath(),
            "; written by hand\n"
            "[Windows]\n"
            "Work Dir=/old\n"
            "Left=10\n"
            "\n"
            "[Other]\n"
            "Key=value\n"
            "\n"
            "[Frame properties]\n"
            "Posl=1\n");
  // Has to come before the edits below, since it fills the same controls from the file.
  StartUp();
  Settings().Edit1->setText(QStringLiteral("/new"));
  Settings().CheckBox1->setChecked(true);
  Settings().Edit2->setText(QStringLiteral("30"));
  Settings().ComboBox1->setCurrentIndex(2);
  Ok();
  EXPECT_TRUE(ui_.errors.empty());
  // Keys already present are changed where they stand. A missing key goes to the end of its own
  // section: Add lands after Left but before the blank line, and Delay after Posl.
  EXPECT_EQ(ReadText(IniPath()),
            "; written by hand\n"
            "[Windows]\n"
            "Work Dir=/new\n"
            "Left=10\n"
            "Add=1\n"
            "\n"
            "[Other]\n"
            "Key=value\n"
            "\n"
            "[Frame properties]\n"
            "Posl=2\n"
            "Delay=30\n");

  // A fresh start reads back what OK wrote.
  windows_ = std::make_unique<FramewellWindows>(ui_);
  // The new windows do not know the test's file, so the name has to be set before StartUp reads
  // it.
  Settings().SetFileName((TempDir() / "frwl.ini").string());
  StartUp();
  // The new dialog began with its defaults, so these four values can only have come from the file.
  EXPECT_EQ(Settings().Values(), (SettingsValues{"/new", true, "30", 2}));
}

TEST_F(SettingsDialog, OkRefusesADelayThatNoFrameCanHold) {
  StartUp();
  Settings().show();
  // Text, nothing at all, one below and one above the range, digits followed by letters, and a
  // number too large for 32 bits.
  for (const char* delay : {"abc", "", "-1", "65536", "12ms", "99999999999"}) {
    SCOPED_TRACE(delay);
    // Each round expects exactly one message, so those of the round before must be gone.
    ui_.messages.clear();
    Settings().Edit2->setText(QString::fromUtf8(delay));
    Ok();
    EXPECT_EQ(ui_.messages,
              (std::vector<std::string>{"Задержка по умолчанию должна быть целым числом от 0 до 65535."}));
    EXPECT_TRUE(ui_.errors.empty());
    // The check comes before any writing: a refused delay does not even leave a file with the
    // other three keys.
    EXPECT_FALSE(fs::exists(IniPath()));
    EXPECT_TRUE(Settings().isVisible());
  }
  // Both ends of the range belong to it.
  for (const char* delay : {"0", "65535"}) {
    SCOPED_TRACE(delay);
    ui_.messages.clear();
    // An accepted OK hides the dialog, so it is shown again for the second value.
    Settings().show();
    Settings().Edit2->setText(QString::fromUtf8(delay));
    Ok();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_FALSE(Settings().isVisible());
    // The delay comes back as the text that was typed, so it is compared as text.
    EXPECT_EQ(ReadSettingsFile(IniPath(), {}).default_delay, delay);
  }
}

TEST_F(SettingsDialog, UnwritableFileIsReportedAndTheDialogStaysOpen) {
  // The settings file's folder is a regular file.
  const fs::path blocker = TempDir() / "not_a_folder";
  // A file in the folder's place stops the write for every user, whereas missing permissions would
  // not stop the super-user.
  WriteText(blocker.string(), "x");
  const std::string path = (blocker / "frwl.ini").string();
  // Set before StartUp, so that reading meets the impossible path as well as writing.
  Settings().SetFileName(path);
  StartUp();  // reading such a file is no error
  EXPECT_TRUE(ui_.errors.empty());
  Settings().show();
  Ok();
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"Unable to write to " + path + "."}));
  EXPECT_TRUE(Settings().isVisible());
  // The failed save must not replace or change the file that stands in the way.
  EXPECT_EQ(ReadText(blocker.string()), "x");
}

// ---- Cancel, folder, Help ---------------------------------------------------------

TEST_F(SettingsDialog, CancelKeepsTheChangesForThisRunOnly) {
  WriteText(IniPath(), "[Frame properties]\nDelay=40\nPosl=1\n");
  StartUp();
  Settings().show();
  Settings().Edit2->setText(QStringLiteral("75"));
  // Cancel only hides the dialog. The edits stay in its controls, and new frames take their values
  // from there.
  Settings().SpeedButton3Click();
  EXPECT_FALSE(Settings().isVisible());
  EXPECT_EQ(ReadText(IniPath()), "[Frame properties]\nDelay=40\nPosl=1\n");

  Form().SpeedButton14Click();
  // 75 from the dialog, not the 40 that is still in the file.
  EXPECT_EQ(Doc().FrameAt(0)->Delay(), 75);

  // After a restart the saved value is back.
  windows_ = std::make_unique<FramewellWindows>(ui_);
  // Points the new windows at the same file; without it they would not find the saved 40.
  Settings().SetFileName((TempDir() / "frwl.ini").string());
  StartUp();
  EXPECT_EQ(Settings().Edit2->text(), "40");
}

TEST_F(SettingsDialog, FolderChooserStartsAtTheEditsFolderAndFillsItWhenConfirmed) {
  Settings().Edit1->setText(QStringLiteral("/srv/start"));
  // The fake chooser hands out queued answers, so each one has to be queued before the click that
  // uses it.
  ui_.folder_answers.push_back(std::string("/srv/chosen"));
  Settings().SpeedButton1Click();
  // Stops the test here if no request was made, since the next lines read the first one.
  ASSERT_EQ(ui_.folder_requests.size(), 1u);
  EXPECT_EQ(ui_.folder_requests[0].caption, "Выберите дирикторию");
  EXPECT_EQ(ui_.folder_requests[0].instruction, "Выберите рабочую дирикторию");
  EXPECT_EQ(ui_.folder_requests[0].initial_folder, "/srv/start");
  EXPECT_EQ(Settings().Edit1->text(), "/srv/chosen");

  // No value stands for a chooser that was cancelled: the edit must keep its text.
  ui_.folder_answers.push_back(std::nullopt);
  Settings().SpeedButton1Click();
  // The second request starts from the folder chosen the first time, so the start folder is read
  // from the edit at each click.
  EXPECT_EQ(ui_.folder_requests[1].initial_folder, "/srv/chosen");
  EXPECT_EQ(Settings().Edit1->text(), "/srv/chosen");
}

TEST_F(SettingsDialog, HelpOpensTheHelpWindowAtTheSettingsPage) {
  Settings().show();
  Settings().SpeedButton4Click();
  EXPECT_TRUE(windows_->Form6().isVisible());
  EXPECT_EQ(windows_->Form6().Page(), 7);
  // Help opens beside the dialog and does not close it.
  EXPECT_TRUE(Settings().isVisible());
}

TEST_F(SettingsDialog, ButtonsOfTheDialogAreWiredToTheirHandlers) {
  Settings().show();
  // click() goes through the button's signal, unlike the direct handler calls in the other tests,
  // so a lost connection shows here.
  Settings().SpeedButton2->click();  // OK
  EXPECT_TRUE(fs::exists(IniPath()));
  EXPECT_FALSE(Settings().isVisible());
  Settings().show();
  Settings().SpeedButton3->click();  // Cancel
  EXPECT_FALSE(Settings().isVisible());
  // The dialog is hidden by now; click() needs the button enabled, not visible.
  Settings().SpeedButton4->click();  // Help
  EXPECT_EQ(windows_->Form6().Page(), 7);
  ui_.folder_answers.push_back(std::string("/via/click"));
  Settings().SpeedButton1->click();
  EXPECT_EQ(Settings().Edit1->text(), "/via/click");
  // The main window's Settings button shows the dialog.
  Form().SpeedButton5->click();
  // Cancel had hidden the dialog, so only the main window's button can have brought it back.
  EXPECT_TRUE(Settings().isVisible());
}

// ---- Layout -----------------------------------------------------------------------

TEST_F(SettingsDialog, IsAFixedToolWindowWithItsGroupsAndTexts) {
  TForm5& dialog = Settings();
  EXPECT_EQ(dialog.windowTitle(), "Настройки");
  EXPECT_TRUE(dialog.windowFlags() & Qt::Tool);
  EXPECT_EQ(dialog.size(), QSize(308, 199));
  // Equal limits are what keep the user from resizing the window.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

  // Groups top to bottom: two with captions, two without.
  QList<QGroupBox*> groups = dialog.findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
  // findChildren gives no order by position, so the groups are sorted by their top edge before the
  // indices below mean anything.
  std::sort(groups.begin(), groups.end(), [](QGroupBox* a, QGroupBox* b) { return a->y() < b->y(); });
  // Stops the test before groups[3] if a group is missing.
  ASSERT_EQ(groups.size(), 4);
  EXPECT_EQ(groups[0]->title(), "Рабочая дириктория");
  EXPECT_EQ(groups[1]->title(), "Значения по умолчанию");
  EXPECT_EQ(groups[2]->title(), "");
  EXPECT_EQ(groups[3]->title(), "");
  for (QGroupBox* g : groups) {
    // The size is fixed, so a group reaching past the edge would be cut off with no way to uncover
    // it.
    EXPECT_TRUE(QRect(0, 0, 308, 199).contains(g->geometry())) << g->title().toStdString();
  }
  EXPECT_EQ(dialog.Edit1->parent(), groups[0]);
  EXPECT_EQ(dialog.SpeedButton1->parent(), groups[0]);
  EXPECT_EQ(dialog.SpeedButton1->toolTip(), "Выбрать");
  EXPECT_EQ(dialog.Edit2->parent(), groups[1]);
  EXPECT_EQ(dialog.ComboBox1->parent(), groups[1]);
  EXPECT_EQ(dialog.CheckBox1->parent(), groups[2]);
  // The casts give the list one element type, which the loop needs to work out its type.
  for (QWidget* b : {static_cast<QWidget*>(dialog.SpeedButton4), static_cast<QWidget*>(dialog.SpeedButton3),
                     static_cast<QWidget*>(dialog.SpeedButton2)}) {
    EXPECT_EQ(b->parent(), groups[3]);
  }
  EXPECT_EQ(dialog.SpeedButton4->text(), "Помощь");
  EXPECT_EQ(dialog.SpeedButton3->text(), "Отмена");
  EXPECT_EQ(dialog.SpeedButton2->text(), "OK");
  // From left to right: Help, Cancel, OK.
  EXPECT_LT(dialog.SpeedButton4->x(), dialog.SpeedButton3->x());
  EXPECT_LT(dialog.SpeedButton3->x(), dialog.SpeedButton2->x());

  QStringList items;
  for (int i = 0; i < dialog.ComboBox1->count(); ++i) items << dialog.ComboBox1->itemText(i);
  // The position in this list is the number saved as Posl and given to a frame as its disposal, so
  // reordering the items would change the meaning of saved files.
  EXPECT_EQ(items, (QStringList{"Метод 1", "Метод 2", "Метод 3", "Метод 4"}));
  EXPECT_FALSE(dialog.ComboBox1->isEditable());

  // Labels, and the accessible names that screen readers find them by.
  QStringList labels;
  for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
  // Checked by content only, as the order in which the labels are found does not matter.
  EXPECT_TRUE(labels.contains("Задержка:"));
  EXPECT_TRUE(labels.contains("Метод"));
  EXPECT_TRUE(labels.contains("При добавлении нового кадра автоматически, \nпредлагать  загрузить картинку."));
  EXPECT_EQ(dialog.Edit1->accessibleName(), "Рабочая дириктория");
  EXPECT_EQ(dialog.Edit2->accessibleName(), "Задержка:");
  EXPECT_EQ(dialog.ComboBox1->accessibleName(), "Метод");
  EXPECT_EQ(dialog.CheckBox1->accessibleName(),
            "При добавлении нового кадра автоматически, \nпредлагать  загрузить картинку.");
  EXPECT_EQ(dialog.SpeedButton1->accessibleName(), "Выбрать");
  // Every label shows its lines whole.
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    const QFontMetrics metrics(label->font());
    // A label may hold several lines, and its width has to fit the longest; measuring the whole
    // text as one line would ask for too much.
    for (const QString& line : label->text().split(QLatin1Char('\n'))) {
      EXPECT_LE(metrics.horizontalAdvance(line), label->width()) << line.toStdString();
    }
  }

  // Shown centred on the screen.
  dialog.show();
  // A widget may have no screen, and then there is no centre to compare with.
  if (QScreen* screen = dialog.screen()) {
    const QPoint centre = screen->availableGeometry().center();
    // Within the rounding of the two centres.
    EXPECT_LE((dialog.frameGeometry().center() - centre).manhattanLength(), 3);
  }
}

TEST(SettingsFileName, IsFrwlIniBesideTheExecutable) {
  // applicationDirPath() ends without a slash, so one is added here. It also needs the application
  // object to exist already.
  EXPECT_EQ(DefaultSettingsFileName(), QCoreApplication::applicationDirPath().toStdString() + "/frwl.ini");
}

}  // namespace
}  // namespace fw::testing
