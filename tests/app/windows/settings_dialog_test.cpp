// The settings dialog and its file "frwl.ini": reading at start-up with its
// defaults, OK writing all four keys (and keeping what else the file holds),
// the refusal of a bad delay, write errors, Cancel, the folder chooser and
// Help, and the one file the dialog reads and saves wherever it lives.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/editor/settings_file.h"
#include "app/windows/help_window.h"
#include "app/windows/settings_dialog.h"
#include "platform/errors.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;

// Copies the characters unchanged into bytes, so the "\r\n" or "\n" a test spells out is what the
// dialog later finds in the file.
void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Returns the file byte for byte, which lets the tests compare the whole saved file, line ends and
// key order included, with one string.
std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The fixture has the same name as the dialog class it tests, so inside these tests the dialog's
// type has to be written fw::SettingsDialog.
class SettingsDialog : public WindowTest {
 protected:
  // Asks the dialog for its current path instead of storing one, so it stays right after a test
  // calls SetFileName.
  std::string IniPath() { return Settings().FileName(); }
  // The main window's first show reads the settings file.
  void StartUp() { Form().onFirstShown(); }
  // Calls the handler directly, so it works whether or not the dialog is shown. Tests that check
  // that OK closes the dialog must show it first.
  void Ok() { Settings().onOkClicked(); }
};

// ---- Reading ----------------------------------------------------------------------

TEST_F(SettingsDialog, StartUpWithoutAFileShowsTheDefaults) {
  StartUp();
  EXPECT_EQ(Settings().folderEdit->text(), "");
  EXPECT_FALSE(Settings().offerPictureCheck->isChecked());
  EXPECT_EQ(Settings().delayEdit->text(), "50");
  EXPECT_EQ(Settings().methodCombo->currentText(), "Метод 1");
  EXPECT_FALSE(fs::exists(IniPath()));  // reading creates nothing
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(SettingsDialog, StartUpFillsTheDialogAndTheNextFrameUsesIt) {
  // The file has "\r\n" line ends and a hexadecimal flag: Add=0x1 ticks the check box. Posl counts
  // from 0, so 3 selects the fourth item, "Метод 4".
  WriteText(IniPath(), "[Windows]\r\nWork Dir=/srv/pics\r\nAdd=0x1\r\n[Frame properties]\r\nDelay=250\r\nPosl=3\r\n");
  StartUp();
  EXPECT_EQ(Settings().folderEdit->text(), "/srv/pics");
  EXPECT_TRUE(Settings().offerPictureCheck->isChecked());
  EXPECT_EQ(Settings().delayEdit->text(), "250");
  EXPECT_EQ(Settings().methodCombo->currentText(), "Метод 4");

  // Must be queued before the Add: with the box ticked, Add asks for a picture at once. The frame
  // is added although that request is cancelled, and it takes 250 and 3 from the dialog.
  ui_.CancelNextDialog();  // the offer to load a picture
  Form().onAddClicked();
  EXPECT_EQ(ui_.open_requests.size(), 1u);
  EXPECT_EQ(Doc().FrameAt(0)->Delay(), 250);
  EXPECT_EQ(Doc().FrameAt(0)->Disposal(), 3);
}

// A delay in the file that no frame can hold is replaced by 50 as it is
// read: no Add reports it, and new frames get 50.
TEST_F(SettingsDialog, DelayThatIsNoNumberIsReadAsFiftyAndAddGoesOn) {
  // Three ways to be unusable: no number, a number above 65535, and a key with nothing after the
  // equals sign.
  for (const char* delay : {"abc", "70000", ""}) {
    SCOPED_TRACE(delay);
    WriteText(IniPath(), std::string("[Frame properties]\nDelay=") + delay + "\n");
    Settings().ReadSettings();
    EXPECT_EQ(Settings().delayEdit->text(), "50");
    Form().onAddClicked();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
    // Frames pile up over the passes, so the one just added is the last: index 0, then 1, then 2.
    EXPECT_EQ(Doc().FrameAt(Doc().FrameCount() - 1)->Delay(), 50);
  }
}

// ---- OK ---------------------------------------------------------------------------

TEST_F(SettingsDialog, OkWithTheInitialValuesWritesAllFourKeys) {
  StartUp();
  // Shown first, so that the final visibility check proves OK closed the dialog and not that it
  // was never open.
  Settings().show();
  Ok();
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_TRUE(ui_.messages.empty());
  // The whole file is compared: an empty folder still gets its "Work Dir=" line, the clear check
  // box is written as 0 and "Метод 1" as index 0.
  EXPECT_EQ(ReadText(IniPath()), "[Windows]\nWork Dir=\nAdd=0\n[Frame properties]\nDelay=50\nPosl=0\n");
  EXPECT_FALSE(Settings().isVisible());
}

TEST_F(SettingsDialog, OkKeepsUnknownKeysSectionsAndCommentsOfTheFile) {
  // Work Dir and Posl are present, Add and Delay are missing, so one save has to both replace
  // values and insert keys.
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
  StartUp();
  Settings().folderEdit->setText(QStringLiteral("/new"));
  Settings().offerPictureCheck->setChecked(true);
  Settings().delayEdit->setText(QStringLiteral("30"));
  Settings().methodCombo->setCurrentIndex(2);
  Ok();
  EXPECT_TRUE(ui_.errors.empty());
  // Known keys are replaced where they stand, so Posl stays first in its section. Missing keys go
  // after the last key of their section: Add follows Left=10 but comes before the blank line, and
  // Delay follows Posl.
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
  // The new set of windows has a new settings dialog, which must be pointed at the temporary file
  // before StartUp reads it.
  Settings().SetFileName((TempDir() / "frwl.ini").string());
  StartUp();
  EXPECT_EQ(Settings().Values(), (SettingsValues{"/new", true, "30", 2}));
}

TEST_F(SettingsDialog, OkRefusesADelayThatNoFrameCanHold) {
  StartUp();
  Settings().show();
  // Covers words, nothing at all, the values next to the range 0 to 65535 on the outside, digits
  // followed by letters, and a number too big for 32 bits.
  for (const char* delay : {"abc", "", "-1", "65536", "12ms", "99999999999"}) {
    SCOPED_TRACE(delay);
    // Cleared on each pass, so the comparison below shows that this OK gave exactly one message.
    ui_.messages.clear();
    Settings().delayEdit->setText(QString::fromUtf8(delay));
    Ok();
    EXPECT_EQ(ui_.messages,
              (std::vector<std::string>{"Задержка по умолчанию должна быть целым числом от 0 до 65535."}));
    EXPECT_TRUE(ui_.errors.empty());
    // The check comes before any writing: after every refused value there is still no file.
    EXPECT_FALSE(fs::exists(IniPath()));
    EXPECT_TRUE(Settings().isVisible());
  }
  // Both ends of the range are accepted. The dialog is shown again on each pass because the OK
  // before it closed it.
  for (const char* delay : {"0", "65535"}) {
    SCOPED_TRACE(delay);
    ui_.messages.clear();
    Settings().show();
    Settings().delayEdit->setText(QString::fromUtf8(delay));
    Ok();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_FALSE(Settings().isVisible());
    EXPECT_EQ(ReadSettingsFile(IniPath(), {}).default_delay, delay);
  }
}

TEST_F(SettingsDialog, UnwritableFileIsReportedAndTheDialogStaysOpen) {
  // The settings file's folder is a regular file.
  const fs::path blocker = TempDir() / "not_a_folder";
  // A path that runs through a regular file cannot be opened by any user, whereas a read-only
  // folder would not stop a test run as root.
  WriteText(blocker.string(), "x");
  const std::string path = (blocker / "frwl.ini").string();
  Settings().SetFileName(path);
  StartUp();  // reading such a file is no error
  EXPECT_TRUE(ui_.errors.empty());
  Settings().show();
  Ok();
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"Unable to write to " + path + "."}));
  EXPECT_TRUE(Settings().isVisible());
  // The failed save neither replaced the blocking file with a folder nor changed its content.
  EXPECT_EQ(ReadText(blocker.string()), "x");
}

// ---- Cancel, folder, Help ---------------------------------------------------------

TEST_F(SettingsDialog, CancelKeepsTheChangesForThisRunOnly) {
  WriteText(IniPath(), "[Frame properties]\nDelay=40\nPosl=1\n");
  StartUp();
  Settings().show();
  Settings().delayEdit->setText(QStringLiteral("75"));
  // Cancel hides the dialog but leaves 75 in the edit. The next Add takes its delay from there,
  // while the file still says 40.
  Settings().onCancelClicked();
  EXPECT_FALSE(Settings().isVisible());
  EXPECT_EQ(ReadText(IniPath()), "[Frame properties]\nDelay=40\nPosl=1\n");

  Form().onAddClicked();
  EXPECT_EQ(Doc().FrameAt(0)->Delay(), 75);

  // After a restart the saved value is back.
  windows_ = std::make_unique<FramewellWindows>(ui_);
  Settings().SetFileName((TempDir() / "frwl.ini").string());
  StartUp();
  EXPECT_EQ(Settings().delayEdit->text(), "40");
}

TEST_F(SettingsDialog, FolderChooserStartsAtTheEditsFolderAndFillsItWhenConfirmed) {
  Settings().folderEdit->setText(QStringLiteral("/srv/start"));
  ui_.folder_answers.push_back(std::string("/srv/chosen"));
  Settings().onChooseFolderClicked();
  ASSERT_EQ(ui_.folder_requests.size(), 1u);
  EXPECT_EQ(ui_.folder_requests[0].caption, "Выберите директорию");
  EXPECT_EQ(ui_.folder_requests[0].instruction, "Выберите рабочую директорию");
  EXPECT_EQ(ui_.folder_requests[0].initial_folder, "/srv/start");
  EXPECT_EQ(Settings().folderEdit->text(), "/srv/chosen");

  // An empty answer stands for a chooser closed without a choice. The edit must then keep its
  // text, and this second request starts at the folder chosen by the first.
  ui_.folder_answers.push_back(std::nullopt);
  Settings().onChooseFolderClicked();
  EXPECT_EQ(ui_.folder_requests[1].initial_folder, "/srv/chosen");
  EXPECT_EQ(Settings().folderEdit->text(), "/srv/chosen");
}

TEST_F(SettingsDialog, HelpOpensTheHelpWindowAtTheSettingsPage) {
  Settings().show();
  Settings().onHelpClicked();
  EXPECT_TRUE(windows_->Help().isVisible());
  EXPECT_EQ(windows_->Help().Page(), 7);
  EXPECT_TRUE(Settings().isVisible());
}

TEST_F(SettingsDialog, ButtonsOfTheDialogAreWiredToTheirHandlers) {
  Settings().show();
  Settings().okButton->click();  // OK
  EXPECT_TRUE(fs::exists(IniPath()));
  EXPECT_FALSE(Settings().isVisible());
  Settings().show();
  Settings().cancelButton->click();  // Cancel
  EXPECT_FALSE(Settings().isVisible());
  // click() needs an enabled button, not a visible one, so Help and the folder button respond here
  // although Cancel has just hidden the dialog.
  Settings().helpButton->click();  // Help
  EXPECT_EQ(windows_->Help().Page(), 7);
  ui_.folder_answers.push_back(std::string("/via/click"));
  Settings().chooseFolderButton->click();
  EXPECT_EQ(Settings().folderEdit->text(), "/via/click");
  // The main window's Settings button shows the dialog.
  Form().settingsButton->click();
  EXPECT_TRUE(Settings().isVisible());
}

// ---- Layout -----------------------------------------------------------------------

TEST_F(SettingsDialog, IsAFixedToolWindowWithItsGroupsAndTexts) {
  fw::SettingsDialog& dialog = Settings();
  EXPECT_EQ(dialog.windowTitle(), "Настройки");
  EXPECT_TRUE(dialog.windowFlags() & Qt::Tool);
  EXPECT_EQ(dialog.size(), QSize(308, 273));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

  // Groups top to bottom: two with captions, one without, the saving group,
  // the buttons' group.
  QList<QGroupBox*> groups = dialog.findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
  // findChildren does not order by position, so the groups are sorted by their top edge before
  // they are addressed by index.
  std::sort(groups.begin(), groups.end(), [](QGroupBox* a, QGroupBox* b) { return a->y() < b->y(); });
  ASSERT_EQ(groups.size(), 5);
  EXPECT_EQ(groups[0]->title(), "Рабочая директория");
  EXPECT_EQ(groups[1]->title(), "Значения по умолчанию");
  EXPECT_EQ(groups[2]->title(), "");
  EXPECT_EQ(groups[3]->title(), "Сохранение GIF");
  EXPECT_EQ(groups[4]->title(), "");
  for (QGroupBox* g : groups) {
    EXPECT_TRUE(QRect(0, 0, 308, 273).contains(g->geometry())) << g->title().toStdString();
  }
  // The list in a range-for needs elements of one type, hence the casts of the different controls
  // to QWidget*.
  for (QWidget* w : {static_cast<QWidget*>(dialog.reductionCombo), static_cast<QWidget*>(dialog.ditherCheck),
                     static_cast<QWidget*>(dialog.optimizeCheck)}) {
    EXPECT_EQ(w->parent(), groups[3]);
  }
  EXPECT_EQ(dialog.reductionCombo->count(), 7);
  EXPECT_EQ(dialog.folderEdit->parent(), groups[0]);
  EXPECT_EQ(dialog.chooseFolderButton->parent(), groups[0]);
  EXPECT_EQ(dialog.chooseFolderButton->toolTip(), "Выбрать");
  EXPECT_EQ(dialog.delayEdit->parent(), groups[1]);
  EXPECT_EQ(dialog.methodCombo->parent(), groups[1]);
  EXPECT_EQ(dialog.offerPictureCheck->parent(), groups[2]);
  for (QWidget* b : {static_cast<QWidget*>(dialog.helpButton), static_cast<QWidget*>(dialog.cancelButton),
                     static_cast<QWidget*>(dialog.okButton)}) {
    EXPECT_EQ(b->parent(), groups[4]);
  }
  EXPECT_EQ(dialog.helpButton->text(), "Помощь");
  EXPECT_EQ(dialog.cancelButton->text(), "Отмена");
  EXPECT_EQ(dialog.okButton->text(), "OK");
  EXPECT_LT(dialog.helpButton->x(), dialog.cancelButton->x());
  EXPECT_LT(dialog.cancelButton->x(), dialog.okButton->x());

  QStringList items;
  for (int i = 0; i < dialog.methodCombo->count(); ++i) items << dialog.methodCombo->itemText(i);
  EXPECT_EQ(items, (QStringList{"Метод 1", "Метод 2", "Метод 3", "Метод 4"}));
  EXPECT_FALSE(dialog.methodCombo->isEditable());

  // Labels, and the accessible names that screen readers find them by.
  QStringList labels;
  for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("Задержка:"));
  EXPECT_TRUE(labels.contains("Метод"));
  EXPECT_TRUE(labels.contains("При добавлении нового кадра автоматически, \nпредлагать  загрузить картинку."));
  EXPECT_EQ(dialog.folderEdit->accessibleName(), "Рабочая директория");
  EXPECT_EQ(dialog.delayEdit->accessibleName(), "Задержка:");
  EXPECT_EQ(dialog.methodCombo->accessibleName(), "Метод");
  EXPECT_EQ(dialog.offerPictureCheck->accessibleName(),
            "При добавлении нового кадра автоматически, \nпредлагать  загрузить картинку.");
  EXPECT_EQ(dialog.chooseFolderButton->accessibleName(), "Выбрать");
  // Every label shows its lines whole.
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    const QFontMetrics metrics(label->font());
    // Measured line by line, because horizontalAdvance takes no account of line breaks and would
    // add the two lines of the long text together.
    for (const QString& line : label->text().split(QLatin1Char('\n'))) {
      EXPECT_LE(metrics.horizontalAdvance(line), label->width()) << line.toStdString();
    }
  }

  // Shown centred on the screen.
  dialog.show();
  if (QScreen* screen = dialog.screen()) {
    const QPoint centre = screen->availableGeometry().center();
    // Within the rounding of the two centres.
    EXPECT_LE((dialog.frameGeometry().center() - centre).manhattanLength(), 3);
  }
}

// The test program's folder holds no settings file, as an installed
// program's bin folder: the settings go to the user's configuration folder.
TEST(SettingsFileName, IsTheUsersFileWithoutOneBesideTheProgram) {
  const std::string beside = QCoreApplication::applicationDirPath().toStdString() + "/frwl.ini";
  // A settings file in this folder would change which path the rule gives, so the test stops here
  // instead of comparing the wrong one.
  ASSERT_FALSE(fs::exists(beside));
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(home != nullptr && *home != '\0');
  // getenv returns null for an unset variable, so an unset XDG_CONFIG_HOME is passed on as an
  // empty string.
  EXPECT_EQ(DefaultSettingsFileName(), UserSettingsFilePath(xdg ? xdg : "", home));
  EXPECT_NE(DefaultSettingsFileName(), beside);
}

// ---- Where the file lives --------------------------------------------------------

class SettingsPlaceOfTheDialog : public WindowTest {
 protected:
  // The dialog pointed at the file the rule gives for an executable folder
  // with or without a settings file, then started as at every start.
  std::string Start(bool beside) {
    exe_ = TempDir() / "bin";
    config_ = TempDir() / "config";
    fs::create_directories(exe_);
    // The last member answers whether a settings file exists. It ignores the path it is asked
    // about and returns the flag, so no real file has to be placed in the folder.
    const std::string path =
        SettingsFilePath(SettingsPlace{exe_.string(), config_.string(), "/nonexistent-home",
                                       [beside](const std::string&) { return beside; }});
    Settings().SetFileName(path);
    // The first show reads the settings, so the file name has to be set before it.
    Form().show();
    return path;
  }
  // Both are empty until Start has run, and only exe_ is created on disk.
  fs::path exe_, config_;
};

TEST_F(SettingsPlaceOfTheDialog, InstalledProgramReadsAndSavesInTheUsersFolder) {
  const fs::path expected = TempDir() / "config" / "framewell" / "frwl.ini";
  fs::create_directories(expected.parent_path());
  // The temporary stream closes at the end of the statement, so the text is on disk before Start
  // reads it. The folder is made first because a stream creates none.
  std::ofstream(expected) << "[Frame properties]\nDelay=250\n";
  EXPECT_EQ(Start(false), expected.string());
  EXPECT_EQ(Settings().delayEdit->text(), "250");

  Settings().show();
  Settings().delayEdit->setText(QStringLiteral("300"));
  Settings().onOkClicked();
  EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  EXPECT_EQ(ReadSettingsFile(expected.string(), {}).default_delay, "300");
  EXPECT_FALSE(fs::exists(exe_ / "frwl.ini"));
}

TEST_F(SettingsPlaceOfTheDialog, MissingUserFolderIsCreatedOnOk) {
  // Neither config nor the framewell folder in it exists yet: reading falls back to 50, and OK has
  // to create both folders before it can write.
  const std::string path = Start(false);
  EXPECT_EQ(Settings().delayEdit->text(), "50");
  Settings().show();
  Settings().onOkClicked();
  EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(Settings().isVisible());
}

TEST_F(SettingsPlaceOfTheDialog, PortableCopyKeepsTheFileBesideTheProgram) {
  const std::string path = Start(true);
  EXPECT_EQ(path, (exe_ / "frwl.ini").string());
  Settings().show();
  Settings().delayEdit->setText(QStringLiteral("120"));
  Settings().onOkClicked();
  EXPECT_EQ(ReadSettingsFile(path, {}).default_delay, "120");
  // Start does not create this folder, so its absence shows that the save wrote nothing to the
  // user's side.
  EXPECT_FALSE(fs::exists(config_));
}

}  // namespace
}  // namespace fw::testing
