// TMemoryStream: a growable byte buffer with a position.
//
// A stream either owns its bytes or reads bytes it shares with other streams
// (see Slice). Shared bytes never change: the first write to a stream that
// shares copies its bytes into a buffer of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/page_memory.h"

namespace fw {

class TMemoryStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
  // A stream over a file's snapshot, sharing its bytes.
  explicit TMemoryStream(const FileSnapshot& file)
      : shared_(file.owner), view_(file.data), view_size_(file.size) {}
  // A stream over a block's bytes, sharing them: made in place by their
  // producer, they are never copied unless the stream is written to.
  explicit TMemoryStream(std::shared_ptr<const PageBlock> block)
      : view_(block->Data()), view_size_(block->Size()) {
    shared_ = std::move(block);
  }

  size_t Size() const { return shared_ ? view_size_ : data_.size(); }
  size_t Position() const { return pos_; }
  // Positions past the end are allowed (as with a file); reads there get 0 bytes.
  void SetPosition(size_t pos) { pos_ = pos; }
  void Rewind() { pos_ = 0; }
  size_t Remaining() const { return pos_ < Size() ? Size() - pos_ : 0; }
  bool AtEnd() const { return pos_ >= Size(); }

  // A stream over count bytes of this one from `from` (position 0), sharing
  // them instead of copying: from then on this stream's bytes are shared too.
  // Raises EReadError when the range is not inside the stream.
  TMemoryStream Slice(size_t from, size_t count);
  // A stream of its own over this one's bytes, at position 0: reading it
  // moves no position of this stream, so readers on several threads can each
  // take one. It shares bytes this stream shares and borrows bytes it owns,
  // so it must not outlive them or see them written.
  TMemoryStream ReadingView() const;
  // True while the bytes are shared with other streams (not yet copied by a write).
  bool SharesBytes() const { return shared_ != nullptr; }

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

  void Clear();
  void SetSize(size_t size);  // keeps the position, even when it ends up past the end
  void Reserve(size_t n);

  // The bytes, for reading.
  const uint8_t* Memory() const { return shared_ ? view_ : data_.data(); }
  // The bytes as a buffer of this stream's own, for writing (copies shared bytes first).
  uint8_t* MutableMemory() { return Bytes().data(); }
  std::vector<uint8_t>& Bytes() {
    Own();
    return data_;
  }
  // A copy of the bytes.
  std::vector<uint8_t> CopyBytes() const { return std::vector<uint8_t>(Memory(), Memory() + Size()); }

  // Whole-file helpers: LoadFromFile shares the bytes of the file's snapshot
  // (ReadFileSnapshot) and raises its EFOpenError ("Cannot open file %s: %s");
  // SaveToFile writes through WriteFileAtomic (see files.h).
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;

 private:
  // Gives the stream a buffer of its own before a write.
  void Own() {
    if (shared_) CopyShared();
  }
  void CopyShared();

  std::vector<uint8_t> data_;  // own bytes, unless shared_ is set
  // Shared bytes: view_size_ bytes from view_, inside what shared_ keeps
  // alive (a vector that was this or another stream's, or a file snapshot).
  std::shared_ptr<const void> shared_;
  const uint8_t* view_ = nullptr;
  size_t view_size_ = 0;
  size_t pos_ = 0;
};

}  // namespace fw
