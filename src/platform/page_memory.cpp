#include "platform/page_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/errors.h"

namespace fw {

namespace {

constexpr size_t kMapFrom = size_t(1) << 20;   // blocks this large get a mapping of their own
constexpr size_t kHugePage = size_t(2) << 20;  // the x86-64 and arm64 huge page

}  // namespace

PageBlock::PageBlock(size_t size) : size_(size), capacity_(size) {
  if (size == 0) return;
  if (size >= kMapFrom && size <= SIZE_MAX - 2 * kHugePage) {
    // One huge page of slack, so that the block can start on a 2 MiB
    // boundary; the slack is given back at once.
    const size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* base = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base != MAP_FAILED) {
      const uintptr_t start = (reinterpret_cast<uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1);
      const size_t head = start - reinterpret_cast<uintptr_t>(base);
      if (head > 0) ::munmap(base, head);
      if (kHugePage - head > 0) ::munmap(reinterpret_cast<void*>(start + length), kHugePage - head);
#ifdef MADV_HUGEPAGE
      // Only advice: without huge pages the block works the same, in 4 KiB pages.
      ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
#endif
      map_base_ = reinterpret_cast<void*>(start);
      map_length_ = length;
      capacity_ = length;
      data_ = static_cast<uint8_t*>(map_base_);
      return;
    }
  }
  // Default-initialised: the heap hands the bytes over without clearing them.
  data_ = new (std::nothrow) uint8_t[size];
  if (data_ == nullptr) {
    size_ = 0;
    capacity_ = 0;
    throw EOutOfMemory();
  }
}

PageBlock PageBlock::Cleared(size_t size) {
  PageBlock block(size);
  if (block.map_base_ == nullptr && size > 0) std::memset(block.data_, 0, size);
  return block;
}

PageBlock PageBlock::CopyOf(const uint8_t* data, size_t size) {
  PageBlock block(size);
  if (size > 0) std::memcpy(block.data_, data, size);
  return block;
}

PageBlock::~PageBlock() { Release(); }

PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      map_base_(std::exchange(other.map_base_, nullptr)),
      map_length_(std::exchange(other.map_length_, 0)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    map_base_ = std::exchange(other.map_base_, nullptr);
    map_length_ = std::exchange(other.map_length_, 0);
  }
  return *this;
}

void PageBlock::Release() {
  if (map_base_ != nullptr) {
    ::munmap(map_base_, map_length_);
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  map_base_ = nullptr;
  map_length_ = 0;
}

void PageBlock::MakeReadOnly() {
  if (map_base_ != nullptr) ::mprotect(map_base_, map_length_, PROT_READ);
}

void PageBlock::Reserve(size_t size) {
  if (size <= capacity_) {
    size_ = size;
    return;
  }
  Release();  // the old block goes first: both are never held at once
  *this = PageBlock(size);
}

}  // namespace fw
