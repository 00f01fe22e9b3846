#include "platform/stream.h"

#include <cstring>
#include <functional>

#include "platform/errors.h"
#include "platform/files.h"

namespace fw {

size_t TMemoryStream::Read(void* buffer, size_t count) {
  size_t n = count < Remaining() ? count : Remaining();
  if (n > 0) {
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
  }
  return n;
}

void TMemoryStream::ReadBuffer(void* buffer, size_t count) {
  if (count > Remaining()) throw EReadError();
  if (count > 0) {
    std::memcpy(buffer, data_.data() + pos_, count);
    pos_ += count;
  }
}

uint8_t TMemoryStream::ReadByte() {
  if (pos_ >= data_.size()) throw EReadError();
  return data_[pos_++];
}

uint16_t TMemoryStream::ReadUInt16LE() {
  uint8_t b[2];
  ReadBuffer(b, 2);
  return uint16_t(b[0] | (b[1] << 8));
}

uint32_t TMemoryStream::ReadUInt32LE() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  const uint8_t* src = static_cast<const uint8_t*>(buffer);
  if (pos_ + count > data_.size()) {
    // Growing moves the buffer: bytes taken from the stream itself are saved first.
    const bool inside = !data_.empty() && std::less_equal<const uint8_t*>()(data_.data(), src) &&
                        std::less<const uint8_t*>()(src, data_.data() + data_.size());
    if (inside) {
      std::vector<uint8_t> copy(src, src + count);
      data_.resize(pos_ + count);
      std::memcpy(data_.data() + pos_, copy.data(), count);
      pos_ += count;
      return;
    }
    data_.resize(pos_ + count);
  }
  std::memmove(data_.data() + pos_, src, count);
  pos_ += count;
}

void TMemoryStream::WriteByte(uint8_t b) {
  if (pos_ == data_.size()) {
    data_.push_back(b);
    ++pos_;
  } else {
    Write(&b, 1);
  }
}

void TMemoryStream::WriteUInt16LE(uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  Write(b, 2);
}

void TMemoryStream::WriteUInt32LE(uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  Write(b, 4);
}

void TMemoryStream::CopyFrom(TMemoryStream& source, size_t count) {
  if (count > source.Remaining()) throw EReadError();
  if (&source == this) {
    // One position for both sides: the bytes are read, then written after them.
    std::vector<uint8_t> copy(data_.begin() + std::ptrdiff_t(pos_),
                              data_.begin() + std::ptrdiff_t(pos_ + count));
    pos_ += count;
    Write(copy.data(), count);
    return;
  }
  Write(source.data_.data() + source.pos_, count);
  source.pos_ += count;
}

void TMemoryStream::SetSize(size_t size) { data_.resize(size); }

void TMemoryStream::LoadFromFile(const std::string& path) {
  data_ = ReadWholeFile(path);
  pos_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const { WriteFileAtomic(path, data_); }

}  // namespace fw
