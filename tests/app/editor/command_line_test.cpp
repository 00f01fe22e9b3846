// Files handed to the editor from outside, before anything is read: the
// command line parsed, and dropped or named files sorted into the one GIF to
// open, the pictures to add and the files to refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/editor/command_line.h"
#include "app/editor/file_drop.h"

namespace fw {
namespace {

TEST(EditorCommandLine, ParsesTheFormsItKnows) {
  using A = EditorCommandLine::Action;
  struct Case {
    std::vector<std::string> args;
    EditorCommandLine line;
  } const kCases[] = {
      {{}, {A::Run, {}, {}}},
      {{"anim.gif"}, {A::Run, {"anim.gif"}, {}}},
      {{"b.png", "a.bmp", "c.jpg"}, {A::Run, {"b.png", "a.bmp", "c.jpg"}, {}}},
      {{"--help"}, {A::Help, {}, {}}},
      {{"a.gif", "-h"}, {A::Help, {}, {}}},
      {{"--version"}, {A::Version, {}, {}}},
      {{"--version", "--help"}, {A::Help, {}, {}}},
      {{"-x", "--help"}, {A::Help, {}, {}}},
      {{"--bogus", "a.gif"}, {A::Error, {}, "неизвестный параметр --bogus"}},
      {{""}, {A::Error, {}, "пустое имя файла"}},
      {{"--", "--help", "-x.bmp"}, {A::Run, {"--help", "-x.bmp"}, {}}},
      {{"-"}, {A::Run, {"-"}, {}}},
  };
  for (const Case& c : kCases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(ParseEditorCommandLine(c.args), c.line) << shown;
    EXPECT_EQ(AsksForHelpOrVersion(c.args), c.line.action == A::Help || c.line.action == A::Version) << shown;
  }
}

// The toolkit's own options are left out before the line is judged, so a
// start without a display still tells a wrong option from a toolkit one.
TEST(EditorCommandLine, LeavesOutTheToolkitsOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> kept;
  } const kCases[] = {
      {{"-platform", "offscreen", "a.gif"}, {"a.gif"}},
      {{"--style", "fusion", "-reverse", "a.bmp", "b.bmp"}, {"a.bmp", "b.bmp"}},
      {{"-style=fusion", "--bogus"}, {"--bogus"}},
      {{"-reverse=1", "x.gif"}, {"-reverse=1", "x.gif"}},  // a flag takes no value
      {{"a.gif", "-qwindowgeometry", "100x100+0+0"}, {"a.gif"}},
      {{"--", "-style", "fusion"}, {"--", "-style", "fusion"}},  // files after "--"
      {{"-platform"}, {}},                                      // its value missing
      {{"-stylesheet.gif", "-"}, {"-stylesheet.gif", "-"}},
  };
  for (const Case& c : kCases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(WithoutToolkitOptions(c.args), c.kept) << shown;
  }
}

TEST(FileDropPlan, SortsTheFilesByWhatTheyAre) {
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    FileDropPlan plan;
  } const kCases[] = {
      {"one GIF is opened", {"/a/anim.GIF"}, {"/a/anim.GIF", {}, {}}},
      {"pictures in order", {"/p/b.BMP", "/p/a.jpg", "/p/c.jpeg", "/p/d.ico", "/p/e.png"},
       {"", {"/p/b.BMP", "/p/a.jpg", "/p/c.jpeg", "/p/d.ico", "/p/e.png"}, {}}},
      {"GIFs among several are pictures", {"/a/one.gif", "/a/two.gif"}, {"", {"/a/one.gif", "/a/two.gif"}, {}}},
      {"the rest is refused", {"/t/notes.txt", "/t/x.bmp", "/t/noext", "/t/photo.jpe"},
       {"", {"/t/x.bmp"}, {"/t/notes.txt", "/t/noext", "/t/photo.jpe"}}},
      {"one unknown file", {"/t/movie.mp4"}, {"", {}, {"/t/movie.mp4"}}},
      {"a dot in a folder name is no extension", {"/t/pics.bmp/readme"}, {"", {}, {"/t/pics.bmp/readme"}}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(PlanFileDrop(c.paths), c.plan) << c.name;
  }
}

}  // namespace
}  // namespace fw
