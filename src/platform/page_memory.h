// Large working memory that is written in full before it is read: file
// snapshots and decoded pictures.
//
// The first touch of a fresh page costs far more than writing it (a fault, and
// the system clears the page): on the machines this runs on, about 5 ms per
// MiB in 4 KiB pages. So a block is never cleared by the program (the system
// has cleared it already, and its owner overwrites it anyway), and a block of
// 1 MiB or more is an anonymous mapping of its own, aligned to 2 MiB and
// advised to use huge pages, which takes one fault per 2 MiB where the system
// grants them. Smaller blocks come from the heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fw {

class PageBlock {
 public:
  PageBlock() = default;
  // size bytes of unspecified contents; raises EOutOfMemory when they cannot
  // be had.
  explicit PageBlock(size_t size);
  // size bytes that are all 0. A block of its own mapping comes cleared from
  // the system, so only a heap block is cleared here.
  static PageBlock Cleared(size_t size);
  // A block of its own holding a copy of size bytes from data.
  static PageBlock CopyOf(const uint8_t* data, size_t size);
  ~PageBlock();
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

  // From now on the bytes can only be read (a mapped block is protected;
  // a heap block is simply not written again by its owner).
  void MakeReadOnly();

  // The first size bytes (at most Size()) stay; the rest of the block is
  // no longer counted.
  void Shrink(size_t size) {
    if (size < size_) size_ = size;
  }

  // At least size bytes, keeping the block when it is large enough (the
  // contents are not kept either way). For buffers reused call after call.
  void Reserve(size_t size);

 private:
  void Release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  // The whole mapping (0 for a heap block).
  void* map_base_ = nullptr;
  size_t map_length_ = 0;
};

}  // namespace fw
