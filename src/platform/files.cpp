#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/errors.h"
#include "platform/page_memory.h"

namespace fw {

namespace {

// Reads up to count bytes at offset; fewer only at the end of the file.
// Returns the number read, or -1 on an error.
ssize_t ReadAt(int fd, uint8_t* to, size_t count, off_t offset) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, to + done, count - done, offset + off_t(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  return ssize_t(done);
}

}  // namespace

FileReader::FileReader(const std::string& path) : path_(path) {
  // Looked at before opening: opening a device may have effects of its own,
  // and opening a FIFO for reading waits for a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw EFOpenError(path);
  // O_NONBLOCK, should the path have become a FIFO since: the open returns
  // at once, and the check below refuses it. Regular files ignore the flag.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) throw EFOpenError(path);
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd_);
    throw EFOpenError(path);
  }
  size_ = uint64_t(st.st_size);
}

FileReader::~FileReader() { ::close(fd_); }

size_t FileReader::ReadAt(uint8_t* to, size_t count, uint64_t offset) {
  const ssize_t n = fw::ReadAt(fd_, to, count, off_t(offset));
  if (n < 0) throw EFOpenError(path_);
  return size_t(n);
}

FileSnapshot ReadFileSnapshot(const std::string& path, size_t header_size, const HeaderCheck& check) {
  FileReader file(path);
  if (file.Size() > uint64_t(SIZE_MAX / 2)) throw EOutOfMemory();
  const size_t size = size_t(file.Size());

  if (check) {
    std::vector<uint8_t> header(std::min(header_size, size));
    const size_t n = file.ReadAt(header.data(), header.size(), 0);
    check(header.data(), n);
  }

  auto block = std::make_shared<PageBlock>(size);
  const size_t n = file.ReadAt(block->Data(), size, 0);
  block->MakeReadOnly();
  FileSnapshot snapshot;
  snapshot.data = block->Data();
  snapshot.size = n;
  snapshot.owner = std::move(block);
  return snapshot;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  const FileSnapshot file = ReadFileSnapshot(path);
  return std::vector<uint8_t>(file.data, file.data + file.size);
}

namespace {

// A symbolic link is written through: the file it points to is replaced, and
// the link stays a link. A dangling link is replaced like a file.
std::string ResolveTarget(const std::string& path) {
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string target(real);
  std::free(real);
  return target;
}

}  // namespace

void WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  const std::string target = ResolveTarget(path);
  // The temporary file sits in the target's folder so that the final rename
  // stays on one file system and replaces the target in one step. Its name
  // is short and its own, not the target's name with a suffix: a target name
  // of up to the file system's limit (255 bytes) must still leave room.
  const size_t slash = target.rfind('/');
  std::string tmpl = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                     ".framewell-XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw EFCreateError(path);
  const std::string tmp = tmpl;
  auto fail = [&]() {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw EFCreateError(path);
  };
  // mkstemp creates the file as 0600; give it the usual mode, or keep the
  // mode of the file being replaced.
  mode_t mode = 0666;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) fail();
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd, mode);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail();
    }
    p += n;
    left -= size_t(n);
  }
  if (::fsync(fd) != 0) fail();
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    throw EFCreateError(path);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw EFCreateError(path);
  }
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FileSizeOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

DateTime FileStampOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return DateTime{};
  std::tm local {};
  const time_t seconds = st.st_mtime;
  if (::localtime_r(&seconds, &local) == nullptr) return DateTime{};
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace fw
