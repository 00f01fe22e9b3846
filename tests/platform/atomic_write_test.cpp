// Writing a whole file in one step under any name the file system accepts:
// the temporary file's name does not grow with the target's, and a write
// that fails half-way leaves nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/page_memory.h"
#include "platform_test_util.h"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using test::ListDir;
using test::ReadText;
using test::TempDir;
using test::WriteText;

// Names at the usual limit of 255 bytes of a file name.
std::vector<std::string> LongNames() {
  std::string cyrillic;
  for (int i = 0; i < 125; ++i) cyrillic += "ж";  // 2 bytes each
  return {std::string(251, 'a') + ".gif", cyrillic + ".gif", std::string(255, 'b')};
}

TEST(AtomicWrite, SavesAndReplacesFilesWithNamesOfTheLongestLength) {
  for (const std::string& name : LongNames()) {
    SCOPED_TRACE(name.size());
    TempDir dir;
    const std::string path = dir.Path(name);
    WriteFileAtomic(path, std::vector<uint8_t>{'f', 'i', 'r', 's', 't'});
    EXPECT_EQ(ReadText(path), "first");
    WriteFileAtomic(path, std::vector<uint8_t>{'n', 'e', 'w'});
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_THAT(ListDir(dir.Root()), ElementsAre(name));
  }
}

// Limits the size of files this process may write, so that writing stops
// part-way with an error (the signal that would end the process is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST(AtomicWrite, AWriteThatFailsPartWayKeepsTheOldFileAndLeavesNothingBehind) {
  for (const std::string& name : LongNames()) {
    SCOPED_TRACE(name.size());
    TempDir dir;
    const std::string path = dir.Path(name);
    WriteText(path, "old contents");
    {
      FileSizeLimit limit(16);
      EXPECT_THAT([&] { WriteFileAtomic(path, std::vector<uint8_t>(4096, 7)); },
                  ThrowsMessage<EFCreateError>(StrEq("Cannot create file " + path + ": File too large")));
    }
    EXPECT_EQ(ReadText(path), "old contents");
    EXPECT_THAT(ListDir(dir.Root()), ElementsAre(name)) << "no temporary file left behind";
  }
}

// What a save does to each kind of file it replaces: its mode, owner and
// group stay; a read-only file is refused and stays as it was; every name of
// a hard-linked file sees the new content; a symbolic link stays a link.
TEST(AtomicWrite, EachKindOfTargetIsReplacedAsItAsks) {
  const bool root = ::geteuid() == 0;
  struct Kind {
    const char* name;
    // Makes the target (old contents "old") and gives the path saved to.
    std::function<std::string(const TempDir&)> make;
    std::string refusal;  // the reason given, or empty when the save is made
    std::function<void(const TempDir&)> check;
  };
  const auto mode_of = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return st;
  };
  const std::vector<Kind> kinds = {
      {"no file yet", [](const TempDir& d) { return d.Path("a.gif"); }, "",
       [&](const TempDir& d) {
         const mode_t mask = ::umask(0);
         ::umask(mask);
         EXPECT_EQ(mode_of(d.Path("a.gif")).st_mode & 07777, 0666u & ~mask);
       }},
      {"mode 0604",
       [](const TempDir& d) {
         WriteText(d.Path("a.gif"), "old");
         ::chmod(d.Path("a.gif").c_str(), 0604);
         return d.Path("a.gif");
       },
       "", [&](const TempDir& d) { EXPECT_EQ(mode_of(d.Path("a.gif")).st_mode & 07777, 0604u); }},
      {"mode 0444",
       [](const TempDir& d) {
         WriteText(d.Path("a.gif"), "old");
         ::chmod(d.Path("a.gif").c_str(), 0444);
         return d.Path("a.gif");
       },
       "Permission denied",
       [&](const TempDir& d) {
         EXPECT_EQ(ReadText(d.Path("a.gif")), "old");
         EXPECT_EQ(mode_of(d.Path("a.gif")).st_mode & 07777, 0444u);
       }},
      {"another owner and group",
       [&](const TempDir& d) {
         WriteText(d.Path("a.gif"), "old");
         ::chmod(d.Path("a.gif").c_str(), 0640);
         // Only the superuser can give a file away; others see their own.
         if (root) {
           EXPECT_EQ(::chown(d.Path("a.gif").c_str(), 12345, 23456), 0);
         }
         return d.Path("a.gif");
       },
       "",
       [&](const TempDir& d) {
         const struct stat st = mode_of(d.Path("a.gif"));
         EXPECT_EQ(st.st_uid, root ? 12345u : ::geteuid());
         EXPECT_EQ(st.st_gid, root ? 23456u : ::getegid());
         EXPECT_EQ(st.st_mode & 07777, 0640u);
       }},
      {"a hard link",
       [](const TempDir& d) {
         WriteText(d.Path("a.gif"), "old");
         EXPECT_EQ(::link(d.Path("a.gif").c_str(), d.Path("b.gif").c_str()), 0);
         return d.Path("a.gif");
       },
       "",
       [&](const TempDir& d) {
         EXPECT_EQ(ReadText(d.Path("b.gif")), "new content") << "the other name sees the new content";
         EXPECT_EQ(mode_of(d.Path("a.gif")).st_ino, mode_of(d.Path("b.gif")).st_ino);
       }},
      {"a symbolic link",
       [](const TempDir& d) {
         WriteText(d.Path("real.gif"), "old");
         EXPECT_EQ(::symlink("real.gif", d.Path("a.gif").c_str()), 0);
         return d.Path("a.gif");
       },
       "",
       [&](const TempDir& d) {
         EXPECT_TRUE(S_ISLNK(mode_of(d.Path("a.gif")).st_mode));
         EXPECT_EQ(ReadText(d.Path("real.gif")), "new content");
       }},
  };
  const std::string content = "new content";
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::string path = kind.make(dir);
    const std::vector<std::string> before_names = ListDir(dir.Root());
    // The question a caller can ask before the save gives the same answer.
    EXPECT_EQ(IsReadOnlyFile(path), !kind.refusal.empty());
    const std::vector<uint8_t> bytes(content.begin(), content.end());
    if (kind.refusal.empty()) {
      WriteFileAtomic(path, bytes);
      EXPECT_EQ(ReadText(path), content);
    } else {
      EXPECT_THAT([&] { WriteFileAtomic(path, bytes); },
                  ThrowsMessage<EFCreateError>(StrEq("Cannot create file " + path + ": " + kind.refusal)));
    }
    kind.check(dir);
    std::vector<std::string> after_names = ListDir(dir.Root());
    std::vector<std::string> expected = before_names;
    if (expected.empty()) expected = {"a.gif"};
    EXPECT_EQ(after_names, expected) << "no temporary file left behind";
  }
}

// True when the process holds a file of the folder open (a file being
// written has no name yet, or a temporary one; either shows in /proc).
bool HoldsAFileIn(pid_t pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(fds.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (const dirent* e = ::readdir(d)) {
    char target[4096];
    const std::string link = fds + "/" + e->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, size_t(n)).rfind(folder + "/", 0) == 0) found = true;
  }
  ::closedir(d);
  return found;
}

TEST(AtomicWrite, ASaveKilledHalfWayLeavesTheOldFileAndNothingElse) {
  for (const int signal : {SIGKILL, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const std::string path = dir.Path("doc.gif");
    WriteText(path, "old contents");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A large file: writing it takes long enough to be caught at it. Its
      // bytes come from fresh pages, so nothing is spent making them.
      const PageBlock bytes(size_t(128) << 20);
      try {
        WriteFileAtomic(path, bytes.Data(), bytes.Size());
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    const std::string folder = dir.Root().string();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!HoldsAFileIn(child, folder) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before it could be interrupted";
    EXPECT_EQ(ReadText(path), "old contents");
    EXPECT_THAT(ListDir(dir.Root()), ElementsAre("doc.gif")) << "no temporary file left behind";
  }
}

// A file written from pieces (a header made apart from rows held elsewhere)
// is the pieces one after the other, as a new file and as a file rewritten
// in place for its other names (cut to the new length).
TEST(AtomicWrite, PiecesAreWrittenOneAfterTheOther) {
  const std::string header = "head:", empty, rows = "rows of pixels";
  const FilePiece pieces[] = {{header.data(), header.size()}, {empty.data(), 0}, {rows.data(), rows.size()}};
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a hard link" : "a new file");
    TempDir dir;
    const std::string path = dir.Path("a.bmp");
    if (linked) {
      WriteText(path, "old contents, longer than the new ones by far");
      ASSERT_EQ(::link(path.c_str(), dir.Path("b.bmp").c_str()), 0);
    }
    WriteFileAtomic(path, pieces);
    EXPECT_EQ(ReadText(path), "head:rows of pixels");
    if (linked) {
      EXPECT_EQ(ReadText(dir.Path("b.bmp")), "head:rows of pixels");
    }
  }
}

}  // namespace
}  // namespace fw
