// The order in which a GIF image stores its rows.
#pragma once

#include <cstdint>

namespace fw {

// The GIF row order: top to bottom, or the four interlace passes (every 8th row from 0, every
// 8th from 4, every 4th from 2, every 2nd from 1); a pass whose first row is past the bottom
// is skipped.
class RowOrder {
 public:
  RowOrder(uint32_t height, bool interlaced) : height_(height), interlaced_(interlaced) {}

  // The row after y; a value at or past the height means every row has been visited.
  uint32_t Next(uint32_t y) {
    if (!interlaced_) return y + 1;
    const uint32_t next = y + (pass_ <= 1 ? 8 : pass_ == 2 ? 4 : 2);
    if (next < height_) return next;
    switch (pass_) {
      case 0:
        pass_ = 1;
        if (height_ > 4) return 4;
        [[fallthrough]];
      case 1:
        pass_ = 2;
        if (height_ > 2) return 2;
        [[fallthrough]];
      case 2:
        pass_ = 3;
        return 1;
      default:
        return next;
    }
  }

 private:
  uint32_t height_;
  bool interlaced_;
  int pass_ = 0;
};

}  // namespace fw
