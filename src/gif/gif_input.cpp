#include "gif/gif_input.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"
#include "platform/page_memory.h"

namespace fw {

// The buffer's memory: fresh pages that are written before they are read
// (see page_memory.h).
struct GifInput::Buffer {
  explicit Buffer(size_t bytes) : block(std::max<size_t>(bytes, 1)) {}
  uint8_t* Data() { return block.Data(); }
  size_t Capacity() const { return block.Size(); }
  PageBlock block;
};

GifInput::GifInput(TMemoryStream& bytes)
    : memory_(&bytes), held_(bytes.Memory()), held_to_(bytes.Size()), size_(bytes.Size()) {}

GifInput::GifInput(FileReader& file, size_t buffer_bytes)
    : file_(&file), buffer_bytes_(std::max<size_t>(buffer_bytes, 1)) {
  if (file.Size() > uint64_t(SIZE_MAX / 2)) throw EOutOfMemory();
  size_ = size_t(file.Size());
}

void GifInput::Hold(size_t from, size_t& to) {
  to = std::min(to, size_);
  if (from >= held_from_ && to <= held_to_) return;  // always so in memory
  if (from < held_from_ || from > to) throw EReadError();  // only forwards

  // The bytes from `from` that are held already move to the front of the
  // buffer; the rest is read after them, as much as the buffer takes.
  const size_t kept = held_to_ > from ? held_to_ - from : 0;
  const uint8_t* kept_bytes = kept > 0 ? held_ + (from - held_from_) : nullptr;
  const size_t needed = to - from;
  if (buffer_ && buffer_.use_count() == 1 && buffer_->Capacity() >= needed) {
    if (kept > 0) std::memmove(buffer_->Data(), kept_bytes, kept);
  } else {
    // The first read, image data that does not fit, or a code stream still
    // shares the buffer (its bytes stay as they are). A larger buffer is 16
    // times the size, so that the image data of a large picture is copied
    // once or twice on its way, but no more than the rest of the input: one
    // frame takes at most what the file holds.
    size_t capacity = buffer_ ? buffer_->Capacity() : 0;
    if (capacity < needed) capacity = std::max(buffer_bytes_, 16 * capacity);
    auto fresh = std::make_shared<Buffer>(std::max(needed, std::min(capacity, size_ - from)));
    if (kept > 0) std::memcpy(fresh->Data(), kept_bytes, kept);
    buffer_ = std::move(fresh);
  }

  const size_t read_from = from + kept;
  const size_t count = std::min(buffer_->Capacity() - kept, size_ - read_from);
  const size_t got = file_->ReadAt(buffer_->Data() + kept, count, read_from);
  // A file that shrank since it was opened ends where its bytes end.
  if (got < count) size_ = read_from + got;
  held_ = buffer_->Data();
  held_from_ = from;
  held_to_ = read_from + got;
  to = std::min(to, held_to_);
}

size_t GifInput::Read(void* buffer, size_t count) {
  count = std::min(count, Remaining());
  if (count == 0) return 0;
  size_t to = pos_ + count;
  Hold(pos_, to);
  count = to - pos_;
  std::memcpy(buffer, held_ + (pos_ - held_from_), count);
  pos_ = to;
  return count;
}

void GifInput::ReadBuffer(void* buffer, size_t count) {
  if (count > Remaining()) throw EReadError();
  if (count == 0) return;
  size_t to = pos_ + count;
  Hold(pos_, to);
  if (to - pos_ < count) throw EReadError();
  std::memcpy(buffer, held_ + (pos_ - held_from_), count);
  pos_ = to;
}

uint8_t GifInput::ReadByte() {
  if (pos_ >= held_from_ && pos_ < held_to_ && pos_ < size_) return held_[pos_++ - held_from_];
  uint8_t b = 0;
  ReadBuffer(&b, 1);
  return b;
}

const uint8_t* GifInput::Bytes(size_t from, size_t& to) {
  Hold(from, to);
  to = held_to_;
  return held_ + (from - held_from_);
}

TMemoryStream GifInput::Share(size_t from, size_t count) {
  if (memory_ != nullptr) return memory_->Slice(from, count);
  size_t to = from + count;
  Hold(from, to);
  if (to - from < count) throw EReadError();
  FileSnapshot bytes;
  bytes.owner = buffer_;
  bytes.data = held_ + (from - held_from_);
  bytes.size = count;
  return TMemoryStream(bytes);
}

}  // namespace fw
