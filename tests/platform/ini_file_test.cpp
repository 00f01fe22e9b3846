/*
 * Checks TIniFile against real files in temporary folders, comparing both the values read back and
 * the exact text left on disk. The text is compared straight after a write, while the object is
 * still alive, so a write has to reach the file before it returns; there is no separate flush.
 * Reads fall back to the caller's default when a value is absent or cannot be parsed, whereas a
 * write that cannot be done raises EIniFileException. The last test covers the parsed copy the
 * object keeps between reads and when it must be dropped.
 */
#include "platform/ini_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/errors.h"
#include "platform_test_util.h"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using test::ReadText;
using test::TempDir;
using test::WriteText;

TEST(IniFile, MissingFileReadsAsEmpty) {
  TempDir dir;
  // Constructing the object on a path that does not exist must not fail; the reads below then
  // return their own defaults.
  TIniFile ini(dir.Path("frwl.ini"));
  EXPECT_EQ(ini.ReadString("Windows", "Work Dir", "none"), "none");
  EXPECT_EQ(ini.ReadInteger("Frame properties", "Posl", -1), -1);
  EXPECT_TRUE(ini.ReadBool("Windows", "Add", true));
  EXPECT_FALSE(ini.SectionExists("Windows"));
  EXPECT_FALSE(ini.ValueExists("Windows", "Add"));
  EXPECT_TRUE(ini.ReadSection("Windows").empty());
  // A folder in place of the file reads as empty too.
  TIniFile folder(dir.Root().string());
  EXPECT_EQ(folder.ReadString("Windows", "Add", "d"), "d");
}

TEST(IniFile, WritingTheSettingsMakesTheFamiliarFile) {
  TempDir dir;
  const std::string path = dir.Path("frwl.ini");
  TIniFile ini(path);
  // The file does not exist yet, so the first write creates it. An empty value still gets its
  // "Work Dir=" line.
  ini.WriteString("Windows", "Work Dir", "");
  ini.WriteBool("Windows", "Add", false);
  ini.WriteString("Frame properties", "Delay", "50");
  ini.WriteInteger("Frame properties", "Posl", 0);
  EXPECT_EQ(ReadText(path), "[Windows]\nWork Dir=\nAdd=0\n[Frame properties]\nDelay=50\nPosl=0\n");
  // The same writes again change nothing.
  ini.WriteString("Windows", "Work Dir", "");
  // Writes must find the existing keys; appending blindly would show up as duplicate lines in the
  // comparison below.
  ini.WriteBool("Windows", "Add", false);
  ini.WriteString("Frame properties", "Delay", "50");
  ini.WriteInteger("Frame properties", "Posl", 0);
  EXPECT_EQ(ReadText(path), "[Windows]\nWork Dir=\nAdd=0\n[Frame properties]\nDelay=50\nPosl=0\n");
  EXPECT_EQ(ini.ReadString("Windows", "Work Dir", "x"), "") << "present but empty is not missing";
}

TEST(IniFile, WritesKeepEverythingElseByteForByte) {
  TempDir dir;
  const std::string path = dir.Path("frwl.ini");
  // Mixes what a rewrite could easily damage: CRLF line ends, trailing blanks, comments, a key
  // before any section, a line without '=' and an unterminated last line.
  const std::string before =
      "; written by hand\r\n"
      "Orphan=before any section\r\n"
      "[Windows]\r\n"
      "Work Dir=/home/user/gifs   \r\n"
      "Left=10\r\n"
      "not a key line\r\n"
      "\r\n"
      "[Other]  \r\n"
      "Add=unrelated\r\n"
      "  ; indented comment\r\n"
      "[Frame properties]\r\n"
      "Delay=70";  // no line end at the very end
  WriteText(path, before);
  TIniFile ini(path);
  // The section is matched regardless of case, and the new key keeps the caller's spelling. It
  // goes after the section's last non-blank line, ahead of the empty one, and the Add under
  // [Other] is not mistaken for it.
  ini.WriteString("windows", "ADD", "1");               // new key in an existing section
  // The blanks after the old value go away with it; the key keeps its place and spelling.
  ini.WriteString("Windows", "Work Dir", "/tmp/x");     // replaced in place
  // The last line must first be given a line end, or the new key would run on into "Delay=70".
  // Added lines use the CRLF found in the file.
  ini.WriteString("Frame properties", "Posl", "2");     // after a last line without line end
  ini.WriteString("New section", "Key", "v");           // a new section at the end
  EXPECT_EQ(ReadText(path),
            "; written by hand\r\n"
            "Orphan=before any section\r\n"
            "[Windows]\r\n"
            "Work Dir=/tmp/x\r\n"
            "Left=10\r\n"
            "not a key line\r\n"
            "ADD=1\r\n"
            "\r\n"
            "[Other]  \r\n"
            "Add=unrelated\r\n"
            "  ; indented comment\r\n"
            "[Frame properties]\r\n"
            "Delay=70\r\n"
            "Posl=2\r\n"
            "[New section]\r\n"
            "Key=v\r\n");
  EXPECT_EQ(ini.ReadString("Other", "Add", ""), "unrelated");
  // A key above the first header belongs to no named section.
  EXPECT_EQ(ini.ReadString("Windows", "Orphan", "none"), "none");
}

TEST(IniFile, NamesIgnoreCaseAndBlanksAreTrimmed) {
  TempDir dir;
  const std::string path = dir.Path("frwl.ini");
  WriteText(path,
            "[ Frame Properties ]\n"
            "  delay  =  70 ms  \n"
            "\tPOSL\t=\t3\n"
            "[windows]\n"
            "Work Dir=C:\\GIF=files\n"
            "Empty=\n");
  TIniFile ini(path);
  // Only the outer blanks are dropped; the one inside "70 ms" stays.
  EXPECT_EQ(ini.ReadString("Frame properties", "Delay", ""), "70 ms");
  EXPECT_EQ(ini.ReadInteger("FRAME PROPERTIES", "posl", -1), 3);
  EXPECT_EQ(ini.ReadString("Windows", "work dir", ""), "C:\\GIF=files") << "the first '=' splits";
  EXPECT_TRUE(ini.ValueExists("WINDOWS", "empty"));
  EXPECT_TRUE(ini.SectionExists("Frame properties"));
  // Key names come back in file order and in the file's own spelling, not the caller's.
  EXPECT_THAT(ini.ReadSection("frame properties"), ElementsAre("delay", "POSL"));
}

TEST(IniFile, LongValuesAreReadAsAtMost2047Characters) {
  TempDir dir;
  const std::string path = dir.Path("frwl.ini");
  TIniFile ini(path);
  const std::string longer(3000, 'a');
  ini.WriteString("Windows", "Work Dir", longer);
  EXPECT_NE(ReadText(path).find(longer), std::string::npos) << "written whole";
  // The limit applies to reading alone: the file holds 3000 characters and the read returns the
  // first 2047.
  EXPECT_EQ(ini.ReadString("Windows", "Work Dir", ""), std::string(2047, 'a'));
  ini.WriteString("Windows", "Work Dir", std::string(2047, 'b'));
  // A value exactly at the limit comes back whole.
  EXPECT_EQ(ini.ReadString("Windows", "Work Dir", ""), std::string(2047, 'b'));
}

TEST(IniFile, ReadIntegerAndReadBool) {
  struct Case {
    const char* value;
    // No value in the table really means -7, so getting -7 shows that the text was refused.
    int32_t expected;  // with default -7
  };
  // Hexadecimal may start with 0x, 0X, x or $, but needs at least one digit and takes no sign
  // after the prefix. Trailing text refuses the whole value, as in "7 x". 2147483648 is one above
  // the largest int32_t and gives the default instead of wrapping.
  const Case cases[] = {
      {"3", 3},     {"0x1F", 31}, {"0X10", 16}, {"0x", -7},  {"0x1", 1},   {"abc", -7},
      {"$1F", 31},  {"x1F", 31},  {"-5", -5},   {"7 x", -7}, {"", -7},     {"0xg", -7},
      {"0x-1", -7}, {"yes", -7},  {"2147483648", -7},
  };
  TempDir dir;
  const std::string path = dir.Path("frwl.ini");
  TIniFile ini(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("value '") + c.value + "'");
    ini.WriteString("Windows", "Add", c.value);
    EXPECT_EQ(ini.ReadInteger("Windows", "Add", -7), c.expected);
    // ReadBool follows the integer reading: "-5" is true because it is not zero, while "yes" does
    // not parse and yields the default, false.
    EXPECT_EQ(ini.ReadBool("Windows", "Add", false), c.expected != -7 && c.expected != 0);
  }
  ini.WriteString("Windows", "Add", "0");
  // With true as the default, false can only come from the stored 0.
  EXPECT_FALSE(ini.ReadBool("Windows", "Add", true));
}

TEST(IniFile, ValuesStayOnOneLine) {
  TempDir dir;
  const std::string path = dir.Path("frwl.ini");
  TIniFile ini(path);
  // The value is cut at its first line break; written whole, the remainder would be read back as a
  // section and key of its own.
  ini.WriteString("Windows", "Work Dir", "first\n[Injected]\nKey=1");
  EXPECT_EQ(ReadText(path), "[Windows]\nWork Dir=first\n");
  EXPECT_FALSE(ini.SectionExists("Injected"));
}

TEST(IniFile, EraseSectionAndDeleteKey) {
  TempDir dir;
  const std::string path = dir.Path("frwl.ini");
  // The same section appears twice, in different case, to show that deletions reach both parts.
  WriteText(path, "[A]\nx=1\ny=2\n[B]\nz=3\n[a]\nx=4\n");
  TIniFile ini(path);
  // Removes x=1 and x=4 alike. The second header stays although no key is left under it.
  ini.DeleteKey("A", "X");
  EXPECT_EQ(ReadText(path), "[A]\ny=2\n[B]\nz=3\n[a]\n");
  ini.EraseSection("a");
  EXPECT_EQ(ReadText(path), "[B]\nz=3\n");
  // Deleting a name that is not there raises nothing and leaves the text as it was.
  ini.DeleteKey("B", "missing");
  ini.EraseSection("missing");
  EXPECT_EQ(ReadText(path), "[B]\nz=3\n");
}

TEST(IniFile, UnwritableFileRaisesAndKeepsWhatWasThere) {
  TempDir dir;
  WriteText(dir.Path("plain"), "a file");
  // The path leads through a plain file, so neither the folder nor the ini file can be created
  // there.
  const std::string below_file = dir.Path("plain/frwl.ini");
  TIniFile ini(below_file);
  EXPECT_THAT([&] { ini.WriteString("Windows", "Add", "1"); },
              ThrowsMessage<EIniFileException>(StrEq("Unable to write to " + below_file)));

  const std::string folder = dir.Path("frwl.ini");
  std::filesystem::create_directory(folder);
  // Gives the folder contents, so that replacing or clearing it would be noticed.
  WriteText(folder + "/kept", "kept");
  TIniFile on_folder(folder);
  EXPECT_THAT([&] { on_folder.WriteInteger("Frame properties", "Posl", 1); },
              ThrowsMessage<EIniFileException>(StrEq("Unable to write to " + folder)));
  EXPECT_EQ(ReadText(folder + "/kept"), "kept");
  // The listing also shows that the failed writes left no temporary file behind.
  EXPECT_THAT(test::ListDir(dir.Root()), ElementsAre("frwl.ini", "plain"));
}

// The file is parsed once and kept while it stays as it is; a change made
// by anyone else (rewritten in place, replaced, removed, made again) is seen
// by the next read, and the object's own writes are seen at once.
TEST(IniFile, ReadsFollowTheFileAsItChanges) {
  TempDir dir;
  const std::string path = dir.Path("frwl.ini");
  WriteText(path, "[Windows]\nAdd=1\nDelay=50\n");
  TIniFile ini(path);
  // The first read parses the file, so the steps below start with a kept copy that could be out of
  // date.
  EXPECT_EQ(ini.ReadInteger("windows", "DELAY", 0), 50);
  // The same size, written over in place.
  {
    // Mode "r+" overwrites without truncating or replacing the file, and 50 becomes 70, so the
    // size stays the same and cannot reveal the change.
    std::FILE* f = std::fopen(path.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    std::fputs("[Windows]\nAdd=1\nDelay=70\n", f);
    std::fclose(f);
  }
  // Leaves the access time alone and sets the modification time to now, giving the rewrite a fresh
  // time stamp to be noticed by.
  struct timespec later[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  ::utimensat(AT_FDCWD, path.c_str(), later, 0);
  EXPECT_EQ(ini.ReadInteger("Windows", "Delay", 0), 70);
  // Replaced by another file.
  WriteText(dir.Path("other.ini"), "[Other]\nKey=v\n");
  // The rename puts a different file at the same path; the old sections must vanish, not merge
  // with the new ones.
  std::filesystem::rename(dir.Path("other.ini"), path);
  EXPECT_FALSE(ini.SectionExists("Windows"));
  EXPECT_EQ(ini.ReadString("Other", "Key", ""), "v");
  // Removed, then written by the object itself.
  std::filesystem::remove(path);
  // The kept copy still had this key, so a missing file has to discard it.
  EXPECT_FALSE(ini.ValueExists("Other", "Key"));
  // Creates the file anew. The final comparison shows that [Other] from the removed file was not
  // written back.
  ini.WriteInteger("Windows", "Delay", 90);
  EXPECT_EQ(ini.ReadInteger("Windows", "Delay", 0), 90);
  ini.DeleteKey("Windows", "Delay");
  EXPECT_FALSE(ini.ValueExists("Windows", "Delay"));
  // Deleting the last key leaves the section header in place.
  EXPECT_TRUE(ini.SectionExists("Windows"));
  EXPECT_EQ(ReadText(path), "[Windows]\n");
}

}  // namespace
}  // namespace fw
