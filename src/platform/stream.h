// TMemoryStream: a growable byte buffer with a position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fw {

class TMemoryStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

  size_t Size() const { return data_.size(); }
  size_t Position() const { return pos_; }
  // Positions past the end are allowed (as with a file); reads there get 0 bytes.
  void SetPosition(size_t pos) { pos_ = pos; }
  void Rewind() { pos_ = 0; }
  size_t Remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
  bool AtEnd() const { return pos_ >= data_.size(); }

  // Reads up to count bytes; returns how many were read.
  size_t Read(void* buffer, size_t count);
  // Reads exactly count bytes or raises EReadError ("Stream read error");
  // on failure the position is left where it was.
  void ReadBuffer(void* buffer, size_t count);
  uint8_t ReadByte();       // ReadBuffer of one byte
  uint16_t ReadUInt16LE();  // ReadBuffer of two bytes
  uint32_t ReadUInt32LE();  // ReadBuffer of four bytes

  // Writes at the position, growing the stream as needed.
  void Write(const void* buffer, size_t count);
  void WriteBuffer(const void* buffer, size_t count) { Write(buffer, count); }
  void WriteByte(uint8_t b);
  void WriteUInt16LE(uint16_t v);
  void WriteUInt32LE(uint32_t v);

  // Copies count bytes from source's position (raising EReadError when it holds fewer).
  void CopyFrom(TMemoryStream& source, size_t count);

  void Clear() { data_.clear(); pos_ = 0; }
  void SetSize(size_t size);  // keeps the position, even when it ends up past the end
  void Reserve(size_t n) { data_.reserve(n); }

  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  std::vector<uint8_t>& Bytes() { return data_; }
  const std::vector<uint8_t>& Bytes() const { return data_; }

  // Whole-file helpers: LoadFromFile raises EFOpenError ("Cannot open file %s");
  // SaveToFile writes through WriteFileAtomic (see files.h).
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;

 private:
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

}  // namespace fw
