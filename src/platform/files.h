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

}  // namespace fw
