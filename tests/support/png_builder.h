// Tiny PNG files written in the test through libpng: any colour type, bit
// depth and interlace, with a palette and a tRNS chunk when asked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace fw::test {

struct PngDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  int color_type = 0;  // PNG_COLOR_TYPE_*
  int bit_depth = 8;   // 1, 2, 4, 8 or 16
  bool interlaced = false;
  // Palette images: red, green, blue per entry; `palette_alpha` becomes tRNS.
  std::vector<std::array<uint8_t, 3>> palette;
  std::vector<uint8_t> palette_alpha;
  // Grey or RGB images: the one sample value (grey in [0]) that is transparent.
  std::optional<std::array<uint16_t, 3>> transparent_value;
  // Top-down, one value a sample (channels a pixel as the colour type has),
  // at the file's bit depth (palette indices for palette images).
  std::vector<uint16_t> samples;
};

// Samples a pixel of a colour type: 1 grey or palette, 2 grey and alpha,
// 3 RGB, 4 RGBA.
int ChannelsOf(int color_type);

// The PNG file image; fails the current test on a libpng error.
std::vector<uint8_t> BuildPng(const PngDesc& desc);

// Recomputes the CRC of the chunk starting at `offset` (its length field)
// after a test changed its type or data.
void FixChunkCrc(std::vector<uint8_t>& png, size_t offset);

}  // namespace fw::test
