// The pixel layer every unit shares: indices in packed rows of 1, 4 or 8
// bits per pixel, and the nearest entry of a palette to a colour.
//
// A packed row holds its pixels from the left, the first pixel in the high
// bits of the first byte: 8 pixels a byte at 1 bit, 2 at 4 bits, 1 at 8 bits
// (the layout of DIB rows and of GIF-decoded rows alike).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/graphics.h"

namespace fw {

// Index of pixel x of a packed row of `bits` (1, 4 or 8) per pixel.
inline uint8_t PackedIndex(const uint8_t* row, int64_t x, int bits) {
  switch (bits) {
    case 1: return uint8_t((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return (x & 1) ? uint8_t(row[x >> 1] & 0x0F) : uint8_t(row[x >> 1] >> 4);
    default: return row[x];
  }
}

// Stores the index (its low `bits` bits) as pixel x; the row's other pixels
// keep theirs.
inline void SetPackedIndex(uint8_t* row, int64_t x, int bits, uint8_t index) {
  switch (bits) {
    case 1: {
      const uint8_t mask = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = (index & 1) ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
      break;
    }
    case 4:
      if (x & 1) {
        row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (index & 0x0F));
      } else {
        row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | (index << 4));
      }
      break;
    default: row[x] = index; break;
  }
}

// The entry of `palette` nearest to the colour (red, green, blue): the one
// at the smallest squared RGB distance, the lowest index on a tie (so an
// exact match always wins). 0 for an empty palette.
inline uint8_t NearestPaletteIndex(std::span<const TRGBQuad> palette, int red, int green, int blue) {
  uint32_t best_distance = UINT32_MAX;
  uint8_t best = 0;
  const size_t count = palette.size() < 256 ? palette.size() : 256;
  for (size_t i = 0; i < count; ++i) {
    const int dr = red - palette[i].red, dg = green - palette[i].green, db = blue - palette[i].blue;
    const uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
    if (d < best_distance) {
      best_distance = d;
      best = uint8_t(i);
      if (d == 0) break;
    }
  }
  return best;
}

// A colour (0x00BBGGRR, no flags) to its nearest entry.
inline uint8_t NearestPaletteIndex(std::span<const TRGBQuad> palette, TColor rgb) {
  return NearestPaletteIndex(palette, int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

}  // namespace fw
