#include "platform/stream.h"

#include <cstring>
#include <functional>

#include "platform/errors.h"
#include "platform/files.h"

namespace fw {

TMemoryStream TMemoryStream::Slice(size_t from, size_t count) {
  if (from > Size() || count > Size() - from) throw EReadError();
  if (!shared_) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(data_));
    data_ = std::vector<uint8_t>();
    view_ = bytes->data();
    view_size_ = bytes->size();
    shared_ = std::move(bytes);
  }
  TMemoryStream slice;
  slice.shared_ = shared_;
  slice.view_ = view_ + from;
  slice.view_size_ = count;
  return slice;
}

TMemoryStream TMemoryStream::ReadingView() const {
  TMemoryStream view;
  if (Size() == 0) return view;
  // Owned bytes are borrowed: a pointer to them with no owner of its own.
  view.shared_ = shared_ ? shared_ : std::shared_ptr<const void>(std::shared_ptr<const void>(), Memory());
  view.view_ = Memory();
  view.view_size_ = Size();
  return view;
}

void TMemoryStream::CopyShared() {
  data_.assign(view_, view_ + view_size_);
  shared_.reset();
  view_ = nullptr;
  view_size_ = 0;
}

void TMemoryStream::Clear() {
  shared_.reset();
  view_ = nullptr;
  view_size_ = 0;
  data_.clear();
  pos_ = 0;
}

void TMemoryStream::Reserve(size_t n) {
  Own();
  data_.reserve(n);
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  size_t n = count < Remaining() ? count : Remaining();
  if (n > 0) {
    std::memcpy(buffer, Memory() + pos_, n);
    pos_ += n;
  }
  return n;
}

void TMemoryStream::ReadBuffer(void* buffer, size_t count) {
  if (count > Remaining()) throw EReadError();
  if (count > 0) {
    std::memcpy(buffer, Memory() + pos_, count);
    pos_ += count;
  }
}

uint8_t TMemoryStream::ReadByte() {
  if (pos_ >= Size()) throw EReadError();
  return Memory()[pos_++];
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
  // The bytes written may be shared ones of this very stream: they stay alive
  // while the stream takes a buffer of its own.
  const std::shared_ptr<const void> keep = shared_;
  Own();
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
  if (!shared_ && pos_ == data_.size()) {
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
    std::vector<uint8_t> copy(Memory() + pos_, Memory() + pos_ + count);
    pos_ += count;
    Write(copy.data(), count);
    return;
  }
  // Write keeps shared source bytes alive only when they are this stream's;
  // the source holds its own.
  Write(source.Memory() + source.pos_, count);
  source.pos_ += count;
}

void TMemoryStream::SetSize(size_t size) {
  if (shared_ && size <= view_size_) {
    view_size_ = size;  // a shorter view of the same bytes
    return;
  }
  Own();
  data_.resize(size);
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  TMemoryStream file(ReadFileSnapshot(path));
  *this = std::move(file);
}

void TMemoryStream::SaveToFile(const std::string& path) const { WriteFileAtomic(path, Memory(), Size()); }

}  // namespace fw
