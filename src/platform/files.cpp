#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {

// Why a path that is there is not read: the system's own word for a folder,
// the program's for the other kinds that are refused (FIFOs, devices,
// sockets).
[[noreturn]] void RefuseKind(const std::string& path, mode_t mode) {
  if (S_ISDIR(mode)) throw EFOpenError(path, EISDIR);
  throw EFOpenError(path, "Not a regular file");
}

}  // namespace

FileReader::FileReader(const std::string& path) : path_(path) {
  // Looked at before opening: opening a device may have effects of its own,
  // and opening a FIFO for reading waits for a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw EFOpenError(path, errno);
  if (!S_ISREG(st.st_mode)) RefuseKind(path, st.st_mode);
  // O_NONBLOCK, should the path have become a FIFO since: the open returns
  // at once, and the check below refuses it. Regular files ignore the flag.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) throw EFOpenError(path, errno);
  if (::fstat(fd_, &st) != 0) {
    const int error = errno;
    ::close(fd_);
    throw EFOpenError(path, error);
  }
  if (!S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd_);
    RefuseKind(path, st.st_mode);
  }
  size_ = uint64_t(st.st_size);
}

FileReader::~FileReader() { ::close(fd_); }

size_t FileReader::ReadAt(uint8_t* to, size_t count, uint64_t offset) {
  const ssize_t n = fw::ReadAt(fd_, to, count, off_t(offset));
  if (n < 0) throw EFOpenError(path_, errno);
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

namespace {

// Writes all of the pieces to fd in order; the error number of the
// failure, or 0.
int WriteAll(int fd, std::span<const FilePiece> pieces) {
  for (const FilePiece& piece : pieces) {
    const uint8_t* p = static_cast<const uint8_t*>(piece.data);
    size_t left = piece.size;
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      p += n;
      left -= size_t(n);
    }
  }
  return 0;
}

// The folder of a path, with its final "/" ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A file with other hard links is rewritten where it is: replacing it by a
// new file would leave the other names on the old content. The new bytes go
// over the old ones, then the file is cut to their length; only a failure
// half-way (a full disk when the file grows) can leave it part old, part
// new, and the message then says so.
void RewriteInPlace(const std::string& path, const std::string& target, std::span<const FilePiece> pieces) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw EFCreateError(path, errno);
  size_t size = 0;
  for (const FilePiece& piece : pieces) size += piece.size;
  int error = WriteAll(fd, pieces);
  if (error == 0 && ::ftruncate(fd, off_t(size)) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    throw EFCreateError(path, std::string(std::strerror(error)) +
                                  "; the file has other names (hard links) and was written in place: it may be incomplete");
  }
}

// True while a file opened with O_TMPFILE can be given a name through
// /proc/self/fd (linkat with AT_EMPTY_PATH needs a privilege; this does not).
bool CanNameUnnamedFiles() { return ::access("/proc/self/fd", X_OK) == 0; }

}  // namespace

void WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  const FilePiece whole{data, size};
  WriteFileAtomic(path, std::span<const FilePiece>(&whole, 1));
}

void WriteFileAtomic(const std::string& path, std::span<const FilePiece> pieces) {
  const std::string target = ResolveTarget(path);
  // What stands at the path decides how it is replaced: its mode, owner and
  // group go to the new file; a read-only file is not replaced at all (the
  // folder's permission to rename over it is no permission to change it);
  // a file with other names is rewritten in place.
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) throw EFCreateError(path, EISDIR);
    if (!S_ISREG(st.st_mode)) throw EFCreateError(path, "Not a regular file");
    // access() lets the superuser write anything; a file without any write
    // permission bit is read-only for every user all the same.
    if ((st.st_mode & 0222) == 0) throw EFCreateError(path, EACCES);
    if (::access(target.c_str(), W_OK) != 0) throw EFCreateError(path, errno);
    if (st.st_nlink > 1) {
      RewriteInPlace(path, target, pieces);
      return;
    }
  }
  mode_t mode = 0666;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }

  // The new file sits in the target's folder so that the final rename stays
  // on one file system and replaces the target in one step. Where the file
  // system allows it, it has no name at all until it is complete (O_TMPFILE):
  // a process killed while writing leaves nothing behind. Elsewhere it has a
  // short name of its own, not the target's name with a suffix, so that a
  // target name of up to the file system's limit (255 bytes) leaves room.
  const std::string folder = FolderOf(target);
  std::string tmp;
  int fd = -1;
  if (CanNameUnnamedFiles()) {
    fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  }
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    tmp = folder + ".framewell-XXXXXX";
    fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) throw EFCreateError(path, errno);
  }
  auto fail = [&](int error) {
    ::close(fd);
    if (!tmp.empty()) ::unlink(tmp.c_str());
    throw EFCreateError(path, error);
  };
  if (::fchmod(fd, mode) != 0) fail(errno);
  // The owner and group of the file replaced, as far as this process may
  // give them: a user can give a file only a group it belongs to, and only
  // the superuser can give it another owner.
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, uid_t(-1), st.st_gid);
    // fchown clears the set-user and set-group bits: the mode is set again.
    (void)::fchmod(fd, mode);
  }
  if (const int error = WriteAll(fd, pieces); error != 0) fail(error);
  if (::fsync(fd) != 0) fail(errno);
  if (unnamed) {
    // Named only now, under a name of its own, and at once renamed over the
    // target: linkat cannot replace a file.
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100 && tmp.empty(); ++attempt) {
      char name[48];
      std::snprintf(name, sizeof name, ".framewell-%d-%u", int(::getpid()), serial.fetch_add(1));
      const std::string candidate = folder + name;
      if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        tmp = candidate;
      } else if (errno != EEXIST) {
        fail(errno);
      }
    }
    if (tmp.empty()) fail(EEXIST);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(tmp.c_str());
    throw EFCreateError(path, error);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(tmp.c_str());
    throw EFCreateError(path, error);
  }
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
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
