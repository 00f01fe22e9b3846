#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/stream.h"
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

TEST(MemoryStream, ReadingPastTheEndRaisesAndKeepsThePosition) {
  TMemoryStream s(std::vector<uint8_t>{1, 2, 3});
  s.SetPosition(1);
  uint8_t buf[4] = {};
  EXPECT_THAT([&] { s.ReadBuffer(buf, 3); }, ThrowsMessage<EReadError>(StrEq("Stream read error")));
  EXPECT_EQ(s.Position(), 1u);
  EXPECT_THAT([&] { s.ReadUInt32LE(); }, ThrowsMessage<EStreamError>(StrEq("Stream read error")));
  EXPECT_EQ(s.ReadUInt16LE(), 0x0302);
  EXPECT_THAT([&] { s.ReadByte(); }, ThrowsMessage<EReadError>(StrEq("Stream read error")));
  s.SetPosition(10);  // past the end, as a file allows
  EXPECT_EQ(s.Read(buf, 4), 0u);
  EXPECT_THAT([&] { s.ReadBuffer(buf, 1); }, ThrowsMessage<EReadError>(StrEq("Stream read error")));
}

TEST(MemoryStream, PartialReadReturnsWhatIsThere) {
  TMemoryStream s(std::vector<uint8_t>{7, 8, 9});
  s.SetPosition(1);
  uint8_t buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 2u);
  EXPECT_EQ(buf[0], 8);
  EXPECT_EQ(buf[1], 9);
  EXPECT_TRUE(s.AtEnd());
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
  TMemoryStream s;
  s.SetPosition(3);
  s.WriteUInt16LE(0xBBAA);
  EXPECT_THAT(s.Bytes(), ElementsAre(0, 0, 0, 0xAA, 0xBB));
  s.SetPosition(4);
  s.WriteByte(0xCC);
  s.WriteByte(0xDD);
  EXPECT_THAT(s.Bytes(), ElementsAre(0, 0, 0, 0xAA, 0xCC, 0xDD));
}

TEST(MemoryStream, CopyFromNeedsTheWholeCount) {
  TMemoryStream src(std::vector<uint8_t>{1, 2, 3, 4});
  TMemoryStream dst;
  src.SetPosition(1);
  EXPECT_THAT([&] { dst.CopyFrom(src, 4); }, ThrowsMessage<EReadError>(StrEq("Stream read error")));
  EXPECT_EQ(dst.Size(), 0u);
  dst.CopyFrom(src, 3);
  EXPECT_THAT(dst.Bytes(), ElementsAre(2, 3, 4));
  EXPECT_EQ(src.Position(), 4u);
}

// Copying a stream into itself reads the bytes first and writes them after
// them, while the buffer grows under the copy.
TEST(MemoryStream, CopyFromItselfAndWritingItsOwnBytes) {
  TMemoryStream s(std::vector<uint8_t>(1000, 0));
  for (int i = 0; i < 1000; ++i) s.Bytes()[i] = uint8_t(i);
  s.SetPosition(500);
  s.CopyFrom(s, 500);
  ASSERT_EQ(s.Size(), 1500u);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(s.Bytes()[1000 + i], uint8_t(500 + i));
  s.SetPosition(s.Size());
  s.Write(s.Memory(), 1500);
  ASSERT_EQ(s.Size(), 3000u);
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(s.Bytes()[1500 + i], s.Bytes()[i]);
}

// Slices read the bytes of the stream they come from without copying them;
// whichever stream is written to first takes a copy of its own, and the
// others keep seeing the bytes as they were.
TEST(MemoryStreamSlices, ShareUntilWrittenThenCopy) {
  TMemoryStream whole(std::vector<uint8_t>{10, 11, 12, 13, 14, 15});
  TMemoryStream a = whole.Slice(1, 3);
  TMemoryStream b = whole.Slice(3, 3);
  EXPECT_TRUE(whole.SharesBytes());
  EXPECT_TRUE(a.SharesBytes());
  EXPECT_EQ(a.Memory(), whole.Memory() + 1);  // the same bytes, not a copy
  EXPECT_EQ(a.Size(), 3u);
  EXPECT_EQ(a.Position(), 0u);
  EXPECT_EQ(a.ReadByte(), 11);
  uint8_t rest[4] = {};
  EXPECT_EQ(a.Read(rest, 4), 2u);
  EXPECT_THAT(std::vector<uint8_t>(rest, rest + 2), ElementsAre(12, 13));

  // Writing to a slice copies it first.
  a.SetPosition(0);
  a.WriteByte(99);
  EXPECT_FALSE(a.SharesBytes());
  EXPECT_THAT(a.Bytes(), ElementsAre(99, 12, 13));
  EXPECT_THAT(whole.CopyBytes(), ElementsAre(10, 11, 12, 13, 14, 15));
  EXPECT_THAT(b.CopyBytes(), ElementsAre(13, 14, 15));

  // Writing to the original leaves the slices alone, also after it is cleared.
  whole.SetPosition(3);
  whole.WriteByte(77);
  EXPECT_THAT(whole.CopyBytes(), ElementsAre(10, 11, 12, 77, 14, 15));
  EXPECT_THAT(b.CopyBytes(), ElementsAre(13, 14, 15));
  whole.Clear();
  EXPECT_EQ(whole.Size(), 0u);
  EXPECT_THAT(b.CopyBytes(), ElementsAre(13, 14, 15));

  // A slice of a slice, and a slice outlives every stream it came from.
  TMemoryStream inner;
  {
    TMemoryStream outer(std::vector<uint8_t>{1, 2, 3, 4, 5});
    TMemoryStream middle = outer.Slice(1, 4);
    inner = middle.Slice(1, 2);
  }
  EXPECT_THAT(inner.CopyBytes(), ElementsAre(3, 4));
}

TEST(MemoryStreamSlices, RangesOutsideTheStreamRaise) {
  TMemoryStream s(std::vector<uint8_t>{1, 2, 3});
  for (auto [from, count] : {std::pair<size_t, size_t>{4, 0}, {0, 4}, {2, 2}, {1, SIZE_MAX}}) {
    EXPECT_THAT([&] { s.Slice(from, count); }, ThrowsMessage<EReadError>(StrEq("Stream read error")))
        << from << "+" << count;
  }
  EXPECT_EQ(s.Slice(3, 0).Size(), 0u);
  EXPECT_THAT(s.Slice(0, 3).CopyBytes(), ElementsAre(1, 2, 3));
}

// A stream that shares its bytes may write them into itself: they stay alive
// while it takes its own copy, also when nothing else holds them any more.
TEST(MemoryStreamSlices, WritingItsOwnSharedBytesAndResizing) {
  TMemoryStream s;
  {
    TMemoryStream source(std::vector<uint8_t>{1, 2, 3, 4});
    s = source.Slice(0, 4);
  }
  s.SetPosition(4);
  s.Write(s.Memory(), 4);
  EXPECT_THAT(s.Bytes(), ElementsAre(1, 2, 3, 4, 1, 2, 3, 4));

  TMemoryStream t(std::vector<uint8_t>{5, 6, 7, 8});
  TMemoryStream view = t.Slice(0, 4);
  view.SetSize(2);
  EXPECT_TRUE(view.SharesBytes());
  EXPECT_THAT(view.CopyBytes(), ElementsAre(5, 6));
  view.SetSize(3);  // growing needs a buffer of its own; the new byte is 0
  EXPECT_FALSE(view.SharesBytes());
  EXPECT_THAT(view.Bytes(), ElementsAre(5, 6, 0));
  EXPECT_THAT(t.CopyBytes(), ElementsAre(5, 6, 7, 8));

  TMemoryStream u(std::vector<uint8_t>{9, 9});
  TMemoryStream w = u.Slice(0, 2);
  w.MutableMemory()[0] = 1;
  EXPECT_THAT(w.CopyBytes(), ElementsAre(1, 9));
  EXPECT_THAT(u.CopyBytes(), ElementsAre(9, 9));
}

// The message of the open error that reading `path` raises ("" when it is
// read). Run as root, it is read in a child process that has given up root's
// rights (to the user "nobody"), since permissions do not stop root.
std::string OpenRefusalOf(const std::string& path) {
  const auto refusal = [&path]() -> std::string {
    try {
      ReadWholeFile(path);
    } catch (const EFOpenError& e) {
      return e.Message();
    }
    return "";
  };
  if (::geteuid() != 0) return refusal();
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    std::string message = "cannot drop root";
    if (::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
        ::setresuid(65534, 65534, 65534) == 0) {
      message = refusal();
    }
    (void)!::write(pipe_ends[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string message;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) message.append(buffer, size_t(n));
  ::close(pipe_ends[0]);
  ::waitpid(child, nullptr, 0);
  return message;
}

TEST(Files, AFileThatCannotBeReadIsRefusedWithTheSystemsReason) {
  TempDir dir;
  // The folder open to every user, so that only the file's own mode stops
  // the read of "locked.gif".
  ::chmod(dir.Root().c_str(), 0755);
  WriteText(dir.Path("locked.gif"), "GIF89a");
  ::chmod(dir.Path("locked.gif").c_str(), 0200);
  WriteText(dir.Path("plain.gif"), "GIF89a");
  struct Case {
    std::string path;
    const char* reason;
  } const kCases[] = {
      {dir.Path("missing.gif"), "No such file or directory"},
      {dir.Path("gone/a.gif"), "No such file or directory"},
      {dir.Root().string(), "Is a directory"},
      {dir.Path("plain.gif/a.gif"), "Not a directory"},
      {dir.Path("locked.gif"), "Permission denied"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const std::string expected = "Cannot open file " + c.path + ": " + c.reason;
    EXPECT_EQ(OpenRefusalOf(c.path), expected);
    // Root reads the locked file itself: only the check above, without
    // root's rights, meets the refusal.
    if (::geteuid() == 0 && c.path == dir.Path("locked.gif")) continue;
    EXPECT_THAT([&] { ReadWholeFile(c.path); }, ThrowsMessage<EFOpenError>(StrEq(expected)));
    EXPECT_THAT([&] { FileReader reader(c.path); }, ThrowsMessage<EFOpenError>(StrEq(expected)));
  }
}

// Writes bytes over a file in place (same inode), as another program
// rewriting or truncating it would.
void Overwrite(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(fd);
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 131 + seed + (i >> 12));
  return bytes;
}

TEST(FileSnapshots, KeepTheBytesTheFileHadWhenItWasRead) {
  // A small file comes from the heap, one of 1 MiB or more from a mapping.
  for (size_t size : {size_t(5), size_t(3) << 20 | 7}) {
    SCOPED_TRACE(size);
    TempDir dir;
    const std::string path = dir.Path("picture.gif");
    const std::vector<uint8_t> original = Pattern(size, 1);
    Overwrite(path, original);
    const FileSnapshot snapshot = ReadFileSnapshot(path);
    TMemoryStream stream;
    stream.LoadFromFile(path);
    TMemoryStream slice = stream.Slice(1, size - 2);

    Overwrite(path, {});
    ASSERT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), snapshot.data, snapshot.data + snapshot.size));
    EXPECT_TRUE(stream.CopyBytes() == original);

    Overwrite(path, Pattern(size, 2));
    std::filesystem::remove(path);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), snapshot.data, snapshot.data + snapshot.size));
    EXPECT_TRUE(stream.CopyBytes() == original);
    EXPECT_TRUE(slice.CopyBytes() == std::vector<uint8_t>(original.begin() + 1, original.end() - 1));
    // A write goes to a copy of the stream's own, as for any shared bytes.
    stream.SetPosition(size);
    stream.WriteByte(0xEE);
    EXPECT_EQ(stream.Size(), size + 1);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), snapshot.data, snapshot.data + snapshot.size));
  }
}

TEST(FileSnapshots, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.Path("pipe.gif");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading would wait for a writer that never comes, and
  // /dev/zero never ends.
  std::vector<std::pair<std::string, std::string>> paths = {{fifo, "Not a regular file"},
                                                             {dir.Root().string(), "Is a directory"}};
  if (std::filesystem::exists("/dev/zero")) paths.push_back({"/dev/zero", "Not a regular file"});
  for (const auto& [path, reason] : paths) {
    SCOPED_TRACE(path);
    const std::string expected = "Cannot open file " + path + ": " + reason;
    EXPECT_THAT([&] { ReadFileSnapshot(path); }, ThrowsMessage<EFOpenError>(StrEq(expected)));
    TMemoryStream stream(std::vector<uint8_t>{1, 2});
    EXPECT_THAT([&] { stream.LoadFromFile(path); }, ThrowsMessage<EFOpenError>(StrEq(expected)));
    EXPECT_EQ(stream.Size(), 2u);
  }
}

TEST(FileSnapshots, TheHeaderIsCheckedBeforeTheRestIsRead) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t seen;  // bytes the check is given
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"shorter than the header", {'G', 'I'}, 2},
      {"longer", Pattern(100, 3), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path(c.name);
    Overwrite(path, c.bytes);
    std::vector<uint8_t> seen;
    const FileSnapshot file = ReadFileSnapshot(path, 6, [&](const uint8_t* bytes, size_t size) {
      seen.assign(bytes, bytes + size);
    });
    EXPECT_TRUE(seen == std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + c.seen));
    EXPECT_EQ(file.size, c.bytes.size());
  }

  // A refusal passes on, before the 2 GB of a sparse file are read (the
  // reader's own test looks at how much was read).
  const std::string sparse = dir.Path("sparse.gif");
  WriteText(sparse, "PNG");
  ASSERT_EQ(::truncate(sparse.c_str(), off_t(2) << 30), 0);
  EXPECT_THAT([&] {
    ReadFileSnapshot(sparse, 6, [](const uint8_t* bytes, size_t size) {
      if (size == 6 && bytes[0] == 'P') throw EReadError();
    });
  }, ThrowsMessage<EReadError>(StrEq("Stream read error")));
}

TEST(Files, WriteFileAtomicReplacesTheFileAndKeepsItsMode) {
  TempDir dir;
  const std::string path = dir.Path("a.gif");
  WriteText(path, "old contents");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  WriteFileAtomic(path, std::vector<uint8_t>{'n', 'e', 'w'});
  EXPECT_EQ(ReadText(path), "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_THAT(ListDir(dir.Root()), ElementsAre("a.gif"));
}

TEST(Files, WriteFileAtomicOntoAFolderLeavesItAlone) {
  TempDir dir;
  const std::string target = dir.Path("doc.gif");
  std::filesystem::create_directory(target);
  WriteText(dir.Path("doc.gif/inside.txt"), "kept");
  EXPECT_THAT([&] { WriteFileAtomic(target, std::vector<uint8_t>{1, 2, 3}); },
              ThrowsMessage<EFCreateError>(StrEq("Cannot create file " + target + ": Is a directory")));
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_EQ(ReadText(dir.Path("doc.gif/inside.txt")), "kept");
  EXPECT_THAT(ListDir(dir.Root()), ElementsAre("doc.gif")) << "no temporary file left behind";
}

TEST(Files, WriteFileAtomicBelowARegularFileFails) {
  TempDir dir;
  WriteText(dir.Path("plain"), "file, not folder");
  const std::string target = dir.Path("plain/doc.gif");
  EXPECT_THAT([&] { WriteFileAtomic(target, std::vector<uint8_t>{1}); },
              ThrowsMessage<EFCreateError>(StrEq("Cannot create file " + target + ": Not a directory")));
  EXPECT_EQ(ReadText(dir.Path("plain")), "file, not folder");
  EXPECT_THAT(ListDir(dir.Root()), ElementsAre("plain"));
}

TEST(Files, WriteFileAtomicInAReadOnlyFolderKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  TempDir dir;
  const std::string sub = dir.Path("ro");
  std::filesystem::create_directory(sub);
  const std::string path = sub + "/doc.gif";
  WriteText(path, "old contents");
  ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
  EXPECT_THAT([&] { WriteFileAtomic(path, std::vector<uint8_t>{1}); },
              ThrowsMessage<EFCreateError>(StrEq("Cannot create file " + path + ": Permission denied")));
  ::chmod(sub.c_str(), 0755);
  EXPECT_EQ(ReadText(path), "old contents");
}

TEST(Files, WriteFileAtomicWritesThroughASymbolicLink) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path("real"));
  const std::string target = dir.Path("real/frwl.ini");
  WriteText(target, "old");
  const std::string link = dir.Path("frwl.ini");
  std::filesystem::create_symlink(target, link);
  WriteFileAtomic(link, std::vector<uint8_t>{'n', 'e', 'w'});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadText(target), "new");
  EXPECT_THAT(ListDir(dir.Path("real")), ElementsAre("frwl.ini"));
}

TEST(Files, StreamSaveAndLoadThroughFiles) {
  TempDir dir;
  const std::string path = dir.Path("data.bin");
  TMemoryStream out(std::vector<uint8_t>{0, 255, 10, 13});
  out.SaveToFile(path);
  TMemoryStream in;
  in.LoadFromFile(path);
  EXPECT_EQ(in.Bytes(), out.Bytes());
  EXPECT_EQ(in.Position(), 0u);
  EXPECT_TRUE(FileExists(path));
  EXPECT_FALSE(FileExists(dir.Root().string()));
}

TEST(Files, FileSizeOfAndFileStampOfMissingEntriesAndFolders) {
  TempDir dir;
  for (const std::string& path : {dir.Path("missing.gif"), dir.Root().string(), std::string()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FileSizeOf(path), -1);
    EXPECT_EQ(FileStampOf(path), (DateTime{1899, 12, 30, 0, 0, 0}));
  }
}

TEST(Files, FileSizeOfAndFileStampOfAFile) {
  TempDir dir;
  const std::string path = dir.Path("a.gif");
  WriteText(path, "");
  EXPECT_EQ(FileSizeOf(path), 0);
  WriteText(path, std::string(70000, 'x'));
  EXPECT_EQ(FileSizeOf(path), 70000);

  // The last-write time, as the local calendar shows it.
  std::tm when{};
  when.tm_year = 2021 - 1900;
  when.tm_mon = 2;  // March
  when.tm_mday = 7;
  when.tm_hour = 14;
  when.tm_min = 5;
  when.tm_sec = 9;
  when.tm_isdst = -1;
  const time_t stamp = std::mktime(&when);
  const struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
  EXPECT_EQ(FileStampOf(path), (DateTime{2021, 3, 7, 14, 5, 9}));

  // A link gives the facts of the file it points to.
  const std::string link = dir.Path("link.gif");
  std::filesystem::create_symlink(path, link);
  EXPECT_EQ(FileSizeOf(link), 70000);
  EXPECT_EQ(FileStampOf(link), (DateTime{2021, 3, 7, 14, 5, 9}));
}

}  // namespace
}  // namespace fw
