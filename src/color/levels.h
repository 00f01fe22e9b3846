// Channel level tables of the fixed palettes and, for each, the index of the
// nearest level of every byte value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace fw::levels {

inline constexpr std::array<uint8_t, 4> kLevels4 = {0, 85, 170, 255};
inline constexpr std::array<uint8_t, 6> kLevels6 = {0, 51, 102, 153, 204, 255};
inline constexpr std::array<uint8_t, 7> kLevels7 = {0, 43, 85, 128, 170, 213, 255};
inline constexpr std::array<uint8_t, 8> kLevels8 = {0, 36, 73, 109, 146, 182, 219, 255};

// For every byte value, the index of the level with the smallest absolute
// difference; the lower index wins a tie (with 7 levels 64 is as far from 43
// as from 85 and goes to 43).
template <size_t N>
constexpr std::array<uint8_t, 256> MakeNearestLevel(const std::array<uint8_t, N>& levels) {
  std::array<uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    int best = 0;
    int best_distance = 256;
    for (size_t i = 0; i < N; ++i) {
      const int d = v > levels[i] ? v - levels[i] : levels[i] - v;
      if (d < best_distance) {
        best_distance = d;
        best = int(i);
      }
    }
    table[v] = uint8_t(best);
  }
  return table;
}

inline constexpr auto kNearest4 = MakeNearestLevel(kLevels4);
inline constexpr auto kNearest6 = MakeNearestLevel(kLevels6);
inline constexpr auto kNearest7 = MakeNearestLevel(kLevels7);
inline constexpr auto kNearest8 = MakeNearestLevel(kLevels8);

static_assert(kNearest7[64] == 1 && kNearest7[65] == 2 && kNearest7[149] == 3 &&
              kNearest7[234] == 5);
static_assert(kNearest8[18] == 0 && kNearest8[91] == 2 && kNearest8[164] == 4 &&
              kNearest8[237] == 6);

}  // namespace fw::levels
