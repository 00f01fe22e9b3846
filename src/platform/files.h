// Opening and creating files: the one place that touches the file system
// for documents and pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

// Reads a whole file; raises EFOpenError ("Cannot open file %s") when it
// cannot be opened or read.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Writes a whole file in one step: the bytes go to a temporary file in the
// same folder, which is renamed over the target only when it is complete.
// Any failure removes the temporary file, leaves whatever stood at the path
// untouched and raises EFCreateError ("Cannot create file %s").
void WriteFileAtomic(const std::string& path, const void* data, size_t size);
inline void WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteFileAtomic(path, bytes.data(), bytes.size());
}

bool FileExists(const std::string& path);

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
