// The settings file "frwl.ini": reading it with its defaults and the integer
// rule, and where it lives (beside the executable when one is already there,
// else in the user's configuration folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/settings_file.h"
#include "gif/gif_save.h"
#include "support/editor_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
 protected:
  fs::path TempDir() { return temp_.Path(); }
  static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  TempFolder temp_;
};

TEST_F(SettingsFile, ReadsValuesWithTheirDefaultsAndIntegerRule) {
  const std::string path = (TempDir() / "values.ini").string();

  const SettingsValues at_start{"", false, "50", 0};
  ASSERT_EQ(at_start, DefaultSettingsValues());
  const SettingsValues changed_before{"/old", true, "70", 2};
  struct Case {
    const char* name;
    const char* file;  // null: no file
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
      // A delay no frame can hold is replaced at reading, whatever was before.
      {"Delay abc", "[Frame properties]\nDelay=abc\n", changed_before, {"", true, "50", 2}},
      {"Delay 70000", "[Frame properties]\nDelay=70000\n", at_start, {"", false, "50", 0}},
      {"Delay -1", "[Frame properties]\nDelay=-1\n", at_start, {"", false, "50", 0}},
      {"Delay 12.5", "[Frame properties]\nDelay=12.5\n", at_start, {"", false, "50", 0}},
      {"Delay 0", "[Frame properties]\nDelay=0\n", changed_before, {"", true, "0", 2}},
      {"Delay 65535", "[Frame properties]\nDelay=65535\n", at_start, {"", false, "65535", 0}},
      {"keys in the wrong section", "[Windows]\nDelay=99\nPosl=3\n[Frame properties]\nWork Dir=/x\n", at_start,
       {"", false, "50", 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(path);
    if (c.file) WriteText(path, c.file);
    EXPECT_EQ(ReadSettingsFile(path, c.before), c.read);
  }
}

// The saving keys: read with the design's save for anything missing or
// unknown, written only when they ask for more than the design's save or
// were in the file already, and turned into the writer's options.
TEST_F(SettingsFile, SavingKeysReadWriteAndBecomeTheWritersOptions) {
  const std::string path = (TempDir() / "saving.ini").string();
  const SettingsValues at_start = DefaultSettingsValues();
  struct Case {
    const char* name;
    const char* file;
    const char* reduction;
    bool dither, optimize;
  } const kCases[] = {
      {"no keys", "[Windows]\nAdd=1\n", "histogram", false, false},
      {"all three", "[GIF saving]\nReduction=quality\nDither=1\nOptimize=1\n", "quality", true, true},
      {"unknown method", "[GIF saving]\nReduction=best\nOptimize=2\n", "histogram", false, true},
      {"not integers", "[GIF saving]\nReduction=grey\nDither=yes\nOptimize=\n", "grey", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteText(path, c.file);
    const SettingsValues read = ReadSettingsFile(path, at_start);
    EXPECT_EQ(read.reduction, c.reduction);
    EXPECT_EQ(read.dither, c.dither);
    EXPECT_EQ(read.optimize, c.optimize);
  }

  // The design's values add nothing to a fresh file; others are written and
  // read back, and going back to the design's values overwrites them.
  fs::remove(path);
  WriteSettingsFile(path, at_start);
  std::ifstream fresh(path);
  const std::string fresh_text((std::istreambuf_iterator<char>(fresh)), std::istreambuf_iterator<char>());
  EXPECT_EQ(fresh_text.find("GIF saving"), std::string::npos) << fresh_text;
  SettingsValues chosen = at_start;
  chosen.reduction = "mediancut";
  chosen.optimize = true;
  WriteSettingsFile(path, chosen);
  EXPECT_EQ(ReadSettingsFile(path, at_start), chosen);
  WriteSettingsFile(path, at_start);
  EXPECT_EQ(ReadSettingsFile(path, at_start), at_start);

  const GifSaveOptions plain = SaveOptionsOf(at_start);
  EXPECT_TRUE(plain.Plain());
  chosen.reduction = "quality";
  chosen.dither = true;
  const GifSaveOptions options = SaveOptionsOf(chosen);
  EXPECT_EQ(options.reduction, ReductionMethod::ReduceQuality);
  EXPECT_TRUE(options.dither);
  EXPECT_TRUE(options.optimize);
  chosen.reduction = "cycle";
  EXPECT_EQ(SaveOptionsOf(chosen).reduction, ReductionMethod::ReduceChannelCycle);
}

// The main window's size and place: written beside the other settings
// (which stay), read back, and nothing read from a file without a usable size.
TEST_F(SettingsFile, WindowPlaceIsKeptBesideTheOtherSettings) {
  const std::string path = (TempDir() / "sub" / "place.ini").string();
  const SettingsValues values{"/pics", true, "80", 3};
  WriteSettingsFile(path, values);
  const WindowPlace place{-20, 35, 900, 700, true};
  WriteWindowPlace(path, place);
  EXPECT_EQ(ReadWindowPlace(path), place);
  EXPECT_EQ(ReadSettingsFile(path, DefaultSettingsValues()), values);

  struct Case {
    const char* name;
    const char* file;
    std::optional<WindowPlace> read;
  } const kCases[] = {
      {"no keys", "[Windows]\nAdd=1\n", std::nullopt},
      {"no height", "[Windows]\nWidth=500\n", std::nullopt},
      {"width no number", "[Windows]\nWidth=wide\nHeight=500\n", std::nullopt},
      {"zero height", "[Windows]\nWidth=500\nHeight=0\n", std::nullopt},
      {"size only", "[Windows]\nWidth=500\nHeight=480\n", WindowPlace{0, 0, 500, 480, false}},
      {"bad left", "[Windows]\nLeft=x\nTop=9\nWidth=500\nHeight=480\nMaximized=0\n",
       WindowPlace{0, 9, 500, 480, false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteText(path, c.file);
    EXPECT_EQ(ReadWindowPlace(path), c.read);
  }
}

TEST(SettingsLocation, ExistingFileBesideTheProgramElseTheUsersConfigFolder) {
  struct Case {
    const char* name;
    bool beside;  // a frwl.ini beside the program
    const char* xdg;
    const char* home;
    const char* path;
  } const kCases[] = {
      {"portable copy", true, "/cfg", "/home/u", "/opt/fw/frwl.ini"},
      {"portable copy, no home", true, "", "", "/opt/fw/frwl.ini"},
      {"installed, XDG_CONFIG_HOME set", false, "/cfg", "/home/u", "/cfg/framewell/frwl.ini"},
      {"installed, trailing slash", false, "/cfg/", "/home/u", "/cfg/framewell/frwl.ini"},
      {"installed, XDG_CONFIG_HOME unset", false, "", "/home/u", "/home/u/.config/framewell/frwl.ini"},
      {"installed, XDG_CONFIG_HOME relative", false, "cfg", "/home/u", "/home/u/.config/framewell/frwl.ini"},
      {"installed, XDG_CONFIG_HOME without home", false, "/cfg", "", "/cfg/framewell/frwl.ini"},
      {"installed, no home at all", false, "", "", "/opt/fw/frwl.ini"},
      {"installed, relative XDG and no home", false, "cfg", "", "/opt/fw/frwl.ini"},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> asked;
    const SettingsPlace place{"/opt/fw", c.xdg, c.home, [&](const std::string& path) {
                                asked.push_back(path);
                                return c.beside;
                              }};
    EXPECT_EQ(SettingsFilePath(place), c.path) << c.name;
    EXPECT_EQ(asked, (std::vector<std::string>{"/opt/fw/frwl.ini"})) << c.name;
  }
}

// The same rule on real folders: a writable program folder (a per-user
// install in ~/.local/bin, or root's /usr/local/bin) without a settings file
// gets none; a file put there makes the copy portable; a folder of that name
// is no settings file.
TEST_F(SettingsFile, PlaceIsDecidedByTheFileBesideTheProgram) {
  const fs::path bin = TempDir() / "bin";
  const fs::path home = TempDir() / "home";
  fs::create_directories(bin);
  const SettingsPlace place{bin.string(), "", home.string(), nullptr};
  const std::string user_file = (home / ".config" / "framewell" / "frwl.ini").string();

  EXPECT_EQ(SettingsFilePath(place), user_file);
  WriteSettingsFile(SettingsFilePath(place), DefaultSettingsValues());
  EXPECT_TRUE(fs::is_regular_file(user_file));
  EXPECT_FALSE(fs::exists(bin / "frwl.ini"));

  fs::create_directories(bin / "frwl.ini");
  EXPECT_FALSE(IsSettingsFile((bin / "frwl.ini").string()));
  EXPECT_EQ(SettingsFilePath(place), user_file);
  fs::remove(bin / "frwl.ini");

  WriteText((bin / "frwl.ini").string(), "[Frame properties]\nDelay=75\n");
  EXPECT_TRUE(IsSettingsFile((bin / "frwl.ini").string()));
  EXPECT_EQ(SettingsFilePath(place), (bin / "frwl.ini").string());
  EXPECT_FALSE(IsSettingsFile(""));
}

}  // namespace
}  // namespace fw::testing
