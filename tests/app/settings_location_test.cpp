// Where the settings file lives: beside the executable when that folder can
// be written, else in the user's configuration folder; the dialog reads and
// saves the one file chosen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/settings_file.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;

TEST(SettingsLocation, ExecutableFolderWhenWritableElseTheUsersConfigFolder) {
  struct Case {
    const char* name;
    bool writable;
    const char* xdg;
    const char* home;
    const char* path;
  } const kCases[] = {
      {"portable", true, "/cfg", "/home/u", "/opt/fw/frwl.ini"},
      {"installed, XDG_CONFIG_HOME set", false, "/cfg", "/home/u", "/cfg/framewell/frwl.ini"},
      {"installed, trailing slash", false, "/cfg/", "/home/u", "/cfg/framewell/frwl.ini"},
      {"installed, XDG_CONFIG_HOME unset", false, "", "/home/u", "/home/u/.config/framewell/frwl.ini"},
      {"installed, XDG_CONFIG_HOME relative", false, "cfg", "/home/u", "/home/u/.config/framewell/frwl.ini"},
      {"installed, no home at all", false, "", "", "/opt/fw/frwl.ini"},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> asked;
    const SettingsPlace place{"/opt/fw", c.xdg, c.home, [&](const std::string& folder) {
                                asked.push_back(folder);
                                return c.writable;
                              }};
    EXPECT_EQ(SettingsFilePath(place), c.path) << c.name;
    EXPECT_EQ(asked, (std::vector<std::string>{"/opt/fw"})) << c.name;
  }
}

TEST(SettingsLocation, WritableFolderIsDecidedByTheSystemsAccessCheck) {
  const fs::path dir = fs::temp_directory_path() / ("framewell_location_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  EXPECT_TRUE(IsWritableFolder(dir.string()));
  EXPECT_FALSE(IsWritableFolder((dir / "missing").string()));
  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(IsWritableFolder((dir / "file").string()));
  EXPECT_FALSE(IsWritableFolder(""));
  fs::create_directories(dir / "locked");
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {
    EXPECT_FALSE(IsWritableFolder((dir / "locked").string()));
  } else {
    // The super-user may write into any folder of a writable file system, so
    // the access check rightly says yes; the rule above is checked through
    // its own predicate instead.
    EXPECT_TRUE(IsWritableFolder((dir / "locked").string()));
  }
  fs::permissions(dir / "locked", fs::perms::owner_all);
  fs::remove_all(dir);
}

class SettingsPlaceOfTheDialog : public WindowTest {
 protected:
  // The dialog pointed at the file the rule gives for an executable folder
  // that is or is not writable, then started as at every start.
  std::string Start(bool writable) {
    exe_ = TempDir() / "bin";
    config_ = TempDir() / "config";
    fs::create_directories(exe_);
    const std::string path =
        SettingsFilePath(SettingsPlace{exe_.string(), config_.string(), "/nonexistent-home",
                                       [writable](const std::string&) { return writable; }});
    Settings().SetFileName(path);
    Form().show();
    return path;
  }
  fs::path exe_, config_;
};

TEST_F(SettingsPlaceOfTheDialog, ReadOnlyProgramFolderReadsAndSavesInTheUsersFolder) {
  const fs::path expected = TempDir() / "config" / "framewell" / "frwl.ini";
  fs::create_directories(expected.parent_path());
  std::ofstream(expected) << "[Frame properties]\nDelay=250\n";
  EXPECT_EQ(Start(false), expected.string());
  EXPECT_EQ(Settings().Edit2->text(), "250");

  Settings().show();
  Settings().Edit2->setText(QStringLiteral("300"));
  Settings().SpeedButton2Click();
  EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  EXPECT_EQ(ReadSettingsFile(expected.string(), {}).default_delay, "300");
  EXPECT_FALSE(fs::exists(exe_ / "frwl.ini"));
}

TEST_F(SettingsPlaceOfTheDialog, MissingUserFolderIsCreatedOnOk) {
  const std::string path = Start(false);
  EXPECT_EQ(Settings().Edit2->text(), "50");
  Settings().show();
  Settings().SpeedButton2Click();
  EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(Settings().isVisible());
}

TEST_F(SettingsPlaceOfTheDialog, WritableProgramFolderKeepsTheFileBesideTheProgram) {
  const std::string path = Start(true);
  EXPECT_EQ(path, (exe_ / "frwl.ini").string());
  Settings().show();
  Settings().Edit2->setText(QStringLiteral("120"));
  Settings().SpeedButton2Click();
  EXPECT_EQ(ReadSettingsFile(path, {}).default_delay, "120");
  EXPECT_FALSE(fs::exists(config_));
}

}  // namespace
}  // namespace fw::testing
