// Palettes that do not depend on the picture: 7 x 8 x 4 and 6 x 6 x 6 level
// grids, the channel cycle and the grey ramp.
#include <algorithm>
#include <array>

#include "color/levels.h"
#include "color/methods.h"

namespace fw {

namespace {

using levels::kLevels4;
using levels::kLevels6;
using levels::kLevels7;
using levels::kLevels8;
using levels::kNearest4;
using levels::kNearest6;
using levels::kNearest7;
using levels::kNearest8;

// Index of each pixel from a per-byte index table for each channel, summed.
// Reading the three bytes before writing one keeps the in-place case sound.
void MapBySum(const ReductionRows& rows, const uint8_t* src, uint8_t* dst,
              const std::array<uint8_t, 256>& red, const std::array<uint8_t, 256>& green,
              const std::array<uint8_t, 256>& blue) {
  for (uint32_t y = 0; y < rows.height; ++y) {
    const uint8_t* s = src + size_t(y) * rows.src_stride;
    uint8_t* d = dst + size_t(y) * rows.dst_stride;
    for (uint32_t x = 0; x < rows.width; ++x, s += 3) {
      const uint8_t index = uint8_t(blue[s[0]] + green[s[1]] + red[s[2]]);
      d[x] = index;
    }
  }
}

// A level table scaled so that one look-up gives the channel's share of the index.
template <size_t M>
constexpr std::array<uint8_t, 256> Scaled(const std::array<uint8_t, 256>& nearest) {
  std::array<uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) table[v] = uint8_t(nearest[v] * M);
  return table;
}

constexpr auto kRed784 = Scaled<32>(kNearest7);
constexpr auto kGreen784 = Scaled<4>(kNearest8);
constexpr auto kBlue784 = Scaled<1>(kNearest4);
constexpr auto kRed666 = Scaled<36>(kNearest6);
constexpr auto kGreen666 = Scaled<6>(kNearest6);
constexpr auto kBlue666 = Scaled<1>(kNearest6);

}  // namespace

void ReduceFixed784(const BitmapInfoHeader& info, std::span<const uint8_t> src,
                    std::span<uint8_t> dst, ColorTable256 table) {
  const ReductionRows rows = CheckReductionRows(info, src.size(), dst.size());
  // Entries 224 to 255 keep every byte at 128, the reserved byte included.
  std::fill(table.begin(), table.end(), TRGBQuad{128, 128, 128, 128});
  for (int r = 0; r < 7; ++r) {
    for (int g = 0; g < 8; ++g) {
      for (int b = 0; b < 4; ++b) {
        table[r * 32 + g * 4 + b] = TRGBQuad{kLevels4[b], kLevels8[g], kLevels7[r], 0};
      }
    }
  }
  MapBySum(rows, src.data(), dst.data(), kRed784, kGreen784, kBlue784);
}

void ReduceFixed666(const BitmapInfoHeader& info, std::span<const uint8_t> src,
                    std::span<uint8_t> dst, ColorTable256 table) {
  const ReductionRows rows = CheckReductionRows(info, src.size(), dst.size());
  // Entries 216 to 255 keep every byte at 128, the reserved byte included.
  std::fill(table.begin(), table.end(), TRGBQuad{128, 128, 128, 128});
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        table[r * 36 + g * 6 + b] = TRGBQuad{kLevels6[b], kLevels6[g], kLevels6[r], 0};
      }
    }
  }
  MapBySum(rows, src.data(), dst.data(), kRed666, kGreen666, kBlue666);
}

void ReduceChannelCycle(const BitmapInfoHeader& info, std::span<const uint8_t> src,
                        std::span<uint8_t> dst, ColorTable256 table) {
  const ReductionRows rows = CheckReductionRows(info, src.size(), dst.size());
  std::fill(table.begin(), table.end(), TRGBQuad{});
  for (int i = 0; i < 64; ++i) {
    table[i].red = uint8_t(4 * i);
    table[64 + i].green = uint8_t(4 * i);
    table[128 + i].blue = uint8_t(4 * i);
  }
  const uint8_t* source = src.data();
  uint8_t* dest = dst.data();
  for (uint32_t y = 0; y < rows.height; ++y) {
    const uint8_t* s = source + size_t(y) * rows.src_stride;
    uint8_t* d = dest + size_t(y) * rows.dst_stride;
    // k = (row + column) mod 3: 0 keeps red, 1 green, 2 blue.
    unsigned k = y % 3;
    for (uint32_t x = 0; x < rows.width; ++x, s += 3) {
      uint8_t index;
      switch (k) {
        case 0: index = uint8_t(s[2] >> 2); break;
        case 1: index = uint8_t((s[1] >> 2) + 64); break;
        default: index = uint8_t((s[0] >> 2) + 128); break;
      }
      d[x] = index;
      k = k == 2 ? 0 : k + 1;
    }
  }
}

void ReduceGrey(const BitmapInfoHeader& info, std::span<const uint8_t> src,
                std::span<uint8_t> dst, ColorTable256 table) {
  const ReductionRows rows = CheckReductionRows(info, src.size(), dst.size());
  for (int i = 0; i < 256; ++i) table[i] = TRGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  const uint8_t* source = src.data();
  uint8_t* dest = dst.data();
  for (uint32_t y = 0; y < rows.height; ++y) {
    const uint8_t* s = source + size_t(y) * rows.src_stride;
    uint8_t* d = dest + size_t(y) * rows.dst_stride;
    for (uint32_t x = 0; x < rows.width; ++x, s += 3) {
      // The weights add up to 256, so white stays 255.
      const unsigned grey = (77u * s[2] + 150u * s[1] + 29u * s[0]) >> 8;
      d[x] = uint8_t(grey);
    }
  }
}

}  // namespace fw
