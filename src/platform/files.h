// Opening and creating files: the one place that touches the file system
// for documents and pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fw {

// A file's bytes as they were when it was read: a private, read-only copy
// that nothing done to the file afterwards (truncating, rewriting, removing
// it) can reach. `owner` keeps the bytes alive; copies share them.
struct FileSnapshot {
  std::shared_ptr<const void> owner;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Looks at the first bytes of a file (fewer when the file is shorter, none
// for an empty file) and raises to refuse it.
using HeaderCheck = std::function<void(const uint8_t* bytes, size_t size)>;

// Reads a whole file into a snapshot: one copy made by the system from its
// file cache straight into fresh memory of the snapshot's own (see
// page_memory.h), no copy in the program and no buffer cleared first.
// - Only a regular file is read: a folder, a FIFO, a device or a socket is
//   refused before it is opened for reading, and the open itself never waits
//   (for a FIFO's writer, say).
// - With a check, the first header_size bytes are read and checked before
//   anything else is read or allocated, so a large file of another kind is
//   refused at once.
// - A file that shrinks while it is read gives the bytes that could be read.
// Raises EFOpenError ("Cannot open file %s: %s", with the system's reason:
// "No such file or directory", "Permission denied", "Is a directory",
// "Input/output error"; "Not a regular file" for a FIFO, a device or a
// socket) when the file cannot be opened or read, EOutOfMemory when it does
// not fit in memory, and whatever the check raises.
FileSnapshot ReadFileSnapshot(const std::string& path, size_t header_size = 0, const HeaderCheck& check = nullptr);

// A regular file opened for reading in pieces, for a reader that goes
// through it once and keeps none of it. Opening refuses what ReadFileSnapshot
// refuses (anything but a regular file, raising EFOpenError "Cannot open file
// %s: %s" with the reason), and the same way: checked before it is opened, the open never waits.
class FileReader {
 public:
  explicit FileReader(const std::string& path);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // The size when it was opened.
  uint64_t Size() const { return size_; }
  // Reads up to count bytes at offset; fewer only where the file ends. Raises
  // EFOpenError when the system refuses the read.
  size_t ReadAt(uint8_t* to, size_t count, uint64_t offset);

 private:
  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// ReadFileSnapshot's bytes in a vector of their own.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Writes a whole file in one step: the bytes go to a new file in the same
// folder, which is renamed over the target only when it is complete. The new
// file has no name until then where the file system allows it (O_TMPFILE),
// so a process killed while saving leaves nothing behind. The file replaced
// gives the new one its mode, and its owner and group as far as the process
// may set them. A symbolic link is written through. A target that is not
// writable (no write permission, or none at all in its mode) is refused; a
// target with other hard links is rewritten in place, so that every name
// sees the new content. Any failure removes the new file, leaves whatever
// stood at the path untouched (but for a failure half-way through an
// in-place rewrite, which the message names) and raises EFCreateError
// ("Cannot create file %s: %s") with the system's reason.
void WriteFileAtomic(const std::string& path, const void* data, size_t size);
inline void WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteFileAtomic(path, bytes.data(), bytes.size());
}

// The same for a file made of pieces written one after the other (a header
// built apart from pixel rows held elsewhere), so that a large file need not
// first be copied into one buffer.
struct FilePiece {
  const void* data = nullptr;
  size_t size = 0;
};
void WriteFileAtomic(const std::string& path, std::span<const FilePiece> pieces);

bool FileExists(const std::string& path);

// True when a file stands at the path (through a symbolic link) that
// WriteFileAtomic refuses to replace because it is read-only: no write
// permission for this process, or no write permission bit at all. For a
// question before a save.
bool IsReadOnlyFile(const std::string& path);

// A calendar date and time of day, in local time. The zero value is the
// start of the day count, 30 December 1899, 00:00.
struct DateTime {
  int year = 1899;
  int month = 12;  // 1..12
  int day = 30;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const DateTime&) const = default;
};

// The size of the file in bytes; -1 when there is no such entry or it is a
// folder.
int64_t FileSizeOf(const std::string& path);

// The file's last-write time in local time; the zero DateTime when there is
// no such file (or it is a folder).
DateTime FileStampOf(const std::string& path);

}  // namespace fw
