// The six ways of turning a 24-bit picture into 8-bit palette indices.
//
// Every method takes the 24-bit info header, the 24-bit pixel rows (blue,
// green, red per pixel; rows bottom-up, each padded to a multiple of 4
// bytes), the 8-bit destination rows (padded to a multiple of 4 bytes) and a
// 256-entry colour table to fill. The destination may be the source buffer
// itself: each method reads a pixel before it writes that pixel's byte, and
// an 8-bit row never outruns the 24-bit row it comes from, so the 8-bit
// picture can be produced over the 24-bit one.
//
// A header that is not 24 bits per pixel, a negative size, or buffers too
// small for the rows the header describes raise EInvalidGraphic
// "Bitmap image is not valid" before anything is read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dib.h"
#include "platform/graphics.h"

namespace fw {

using ColorTable256 = std::span<TRGBQuad, 256>;

// Most frequent colours: up to `wanted` colours found in the picture (the
// channels lose their lowest bits, blue, red, green in turn, until at most
// 2049 distinct colours remain); the rest of the table is mid-grey. Each
// palette colour is the rounded mean of the pixels of its bucket, which is
// the colour itself when no bits were lost.
void ReduceHistogram(const BitmapInfoHeader& info, std::span<const uint8_t> src,
                     std::span<uint8_t> dst, ColorTable256 table, int wanted = 256,
                     uint8_t red_mask = 0xFF, uint8_t green_mask = 0xFF,
                     uint8_t blue_mask = 0xFF);

// Median cut over the 12-bit colours (4 bits a channel) into at most
// `wanted` boxes; returns the number of colours produced.
int ReduceMedianCut(const BitmapInfoHeader& info, std::span<const uint8_t> src,
                    std::span<uint8_t> dst, ColorTable256 table, int wanted = 256);

// Fixed palette of 7 red x 8 green x 4 blue levels (entries 0 to 223).
void ReduceFixed784(const BitmapInfoHeader& info, std::span<const uint8_t> src,
                    std::span<uint8_t> dst, ColorTable256 table);

// Fixed palette of 6 x 6 x 6 levels (entries 0 to 215).
void ReduceFixed666(const BitmapInfoHeader& info, std::span<const uint8_t> src,
                    std::span<uint8_t> dst, ColorTable256 table);

// Each pixel keeps 6 bits of one channel, red, green and blue alternating
// along the diagonals (three ramps of 64 entries).
void ReduceChannelCycle(const BitmapInfoHeader& info, std::span<const uint8_t> src,
                        std::span<uint8_t> dst, ColorTable256 table);

// 256 grey levels, luminance weights 77, 150, 29 (out of 256).
void ReduceGrey(const BitmapInfoHeader& info, std::span<const uint8_t> src,
                std::span<uint8_t> dst, ColorTable256 table);

// The row geometry shared by the methods, checked against the buffers.
struct ReductionRows {
  uint32_t width = 0;
  uint32_t height = 0;
  size_t src_stride = 0;  // bytes in one 24-bit row
  size_t dst_stride = 0;  // bytes in one 8-bit row
};
ReductionRows CheckReductionRows(const BitmapInfoHeader& info, size_t src_size, size_t dst_size);

}  // namespace fw
