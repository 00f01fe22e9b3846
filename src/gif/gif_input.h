// Where the GIF reader takes its bytes from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/files.h"
#include "platform/stream.h"

namespace fw {

// The input of the GIF reader, read front to back: either a stream in memory,
// whose bytes stay where they are and which the frames' code streams share,
// or a file read piece by piece into one buffer as the reader goes.
//
// From a file, the buffer holds the bytes from where the reader is (or from
// the start of the image data it is gathering) on; a frame's code stream
// shares the buffer like a slice of a stream in memory. The buffer is written
// over again only when no code stream still shares it: a frame that keeps
// its code stream keeps its bytes, and one that drops it (as a reader that
// decodes each frame once does) lets the next frames reuse the memory.
//
// Positions count from the start of the input (of the stream's bytes in
// memory, of the file).
class GifInput {
 public:
  // The whole of `bytes`, from position 0; the stream must outlive the input.
  explicit GifInput(TMemoryStream& bytes);
  // The file from its start; it must stay open while the input is used. The
  // buffer starts at `buffer_bytes` and grows for image data that does not fit.
  GifInput(FileReader& file, size_t buffer_bytes);
  GifInput(const GifInput&) = delete;
  GifInput& operator=(const GifInput&) = delete;

  // The size of the input: for a file, its size when it was opened, or less
  // once it turns out shorter while it is read (it gives the bytes it had).
  size_t Size() const { return size_; }
  size_t Position() const { return pos_; }
  // Only forwards, or back to a byte still held (the last part read).
  void SetPosition(size_t pos) { pos_ = pos; }
  bool AtEnd() const { return pos_ >= size_; }
  size_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }

  // TMemoryStream's reads: up to count bytes; exactly count bytes or
  // EReadError ("Stream read error") with the position left as it was; one
  // byte as ReadBuffer reads it.
  size_t Read(void* buffer, size_t count);
  void ReadBuffer(void* buffer, size_t count);
  uint8_t ReadByte();

  // Bytes from `from` (not before the start of what was last asked for) up
  // to at least `to`, at the returned address; `to` comes back as the end of
  // the bytes held there: further when more is at hand, lower only where the
  // input ends first. The address holds until the next call of any member.
  const uint8_t* Bytes(size_t from, size_t& to);
  // The count bytes from `from` as a stream of their own, sharing the
  // input's memory (see above). Raises EReadError when they are not all there.
  TMemoryStream Share(size_t from, size_t count);

 private:
  struct Buffer;
  // Makes the bytes [from, to) held, to lowered to the input's end.
  void Hold(size_t from, size_t& to);

  TMemoryStream* memory_ = nullptr;
  FileReader* file_ = nullptr;
  std::shared_ptr<Buffer> buffer_;
  size_t buffer_bytes_ = 0;
  // The bytes held: [held_from_, held_to_) at held_.
  const uint8_t* held_ = nullptr;
  size_t held_from_ = 0;
  size_t held_to_ = 0;
  size_t size_ = 0;
  size_t pos_ = 0;
};

}  // namespace fw
