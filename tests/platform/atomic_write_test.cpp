// Writing a whole file in one step under any name the file system accepts:
// the temporary file's name does not grow with the target's, and a write
// that fails half-way leaves nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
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
                  ThrowsMessage<EFCreateError>(StrEq("Cannot create file " + path)));
    }
    EXPECT_EQ(ReadText(path), "old contents");
    EXPECT_THAT(ListDir(dir.Root()), ElementsAre(name)) << "no temporary file left behind";
  }
}

}  // namespace
}  // namespace fw
