// Working memory of large pictures and file snapshots.
#include "platform/page_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform_test_util.h"

namespace fw {
namespace {

bool AllZero(const PageBlock& b) {
  return std::all_of(b.Data(), b.Data() + b.Size(), [](uint8_t v) { return v == 0; });
}

TEST(PageBlock, ClearedIsZeroWhereverItsMemoryComesFrom) {
  // Sizes below and above the size that gets a mapping of its own, each
  // after memory of that size was filled with other bytes and given back.
  for (size_t size : {size_t(1), size_t(4000), size_t(300000), size_t(1) << 20, (size_t(5) << 20) + 3}) {
    SCOPED_TRACE(size);
    {
      PageBlock dirty(size);
      std::memset(dirty.Data(), 0xEE, size);
    }
    test::DirtyFreedMemory(size);
    const PageBlock block = PageBlock::Cleared(size);
    ASSERT_EQ(block.Size(), size);
    EXPECT_TRUE(AllZero(block));
  }
  EXPECT_EQ(PageBlock::Cleared(0).Size(), 0u);
}

TEST(PageBlock, CopyOfAndShrink) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  PageBlock block = PageBlock::CopyOf(bytes, sizeof bytes);
  ASSERT_EQ(block.Size(), 5u);
  EXPECT_TRUE(std::equal(bytes, bytes + 5, block.Data()));
  block.Shrink(3);
  ASSERT_EQ(block.Size(), 3u);
  EXPECT_EQ(block.Data()[2], 3);
  block.Shrink(10);  // never grows
  EXPECT_EQ(block.Size(), 3u);
  EXPECT_EQ(PageBlock::CopyOf(nullptr, 0).Size(), 0u);
}

}  // namespace
}  // namespace fw
