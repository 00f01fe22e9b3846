/*
 * Encodes a PngDesc into PNG bytes in memory with libpng, and repairs a chunk's CRC after a test
 * has edited it. BuildPng lays the samples out as byte rows and hands them to Write through a Job;
 * Append collects libpng's output in the result vector. A libpng error goes through Fail, which
 * marks the test failed and jumps back into Write, so BuildPng returns an empty vector.
 */
#include "support/png_builder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace fw::test {

namespace {

// libpng requires that an error handler not return, hence the jump to the setjmp in Write.
void Fail(png_structp png, png_const_charp message) {
  ADD_FAILURE() << "libpng: " << message;
  png_longjmp(png, 1);
}

void Append(png_structp png, png_bytep data, size_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

void NoFlush(png_structp) {}

// Points at data owned by BuildPng, which must outlive the Write call.
struct Job {
  const PngDesc* desc;
  std::vector<uint8_t>* out;
  std::vector<png_color>* palette;
  std::vector<std::vector<uint8_t>>* rows;
};

bool Write(png_structp png, png_infop info, Job* job) {
  if (setjmp(png_jmpbuf(png))) return false;
  const PngDesc& d = *job->desc;
  png_set_write_fn(png, job->out, Append, NoFlush);
  png_set_IHDR(png, info, d.width, d.height, d.bit_depth, d.color_type,
               d.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!job->palette->empty()) png_set_PLTE(png, info, job->palette->data(), int(job->palette->size()));
  // palette_alpha wins: when it is set, transparent_value is ignored.
  if (!d.palette_alpha.empty()) {
    png_set_tRNS(png, info, d.palette_alpha.data(), int(d.palette_alpha.size()), nullptr);
  } else if (d.transparent_value) {
    png_color_16 value{};
    // Element 0 fills both gray and red, so one path serves grey and RGB images.
    value.gray = (*d.transparent_value)[0];
    value.red = (*d.transparent_value)[0];
    value.green = (*d.transparent_value)[1];
    value.blue = (*d.transparent_value)[2];
    png_set_tRNS(png, info, nullptr, 0, &value);
  }
  png_write_info(png, info);
  // Below 8 bits the rows hold one sample a byte; libpng packs them.
  if (d.bit_depth < 8) png_set_packing(png);
  std::vector<png_bytep> pointers;
  for (auto& row : *job->rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  return true;
}

}  // namespace

int ChannelsOf(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

std::vector<uint8_t> BuildPng(const PngDesc& desc) {
  const size_t per_row = size_t(desc.width) * size_t(ChannelsOf(desc.color_type));
  std::vector<std::vector<uint8_t>> rows(desc.height);
  for (uint32_t y = 0; y < desc.height; ++y) {
    for (size_t i = 0; i < per_row; ++i) {
      // at() throws when samples holds too few values; surplus ones are ignored.
      const uint16_t v = desc.samples.at(y * per_row + i);
      if (desc.bit_depth == 16) {
        rows[y].push_back(uint8_t(v >> 8));  // samples are big-endian in the file
        rows[y].push_back(uint8_t(v));
      } else {
        rows[y].push_back(uint8_t(v));
      }
    }
  }
  std::vector<png_color> palette;
  for (const auto& e : desc.palette) palette.push_back(png_color{e[0], e[1], e[2]});
  std::vector<uint8_t> out;
  Job job{&desc, &out, &palette, &rows};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = Write(png, info, &job);
  png_destroy_write_struct(&png, &info);
  // Drops whatever bytes were written before the error.
  if (!ok) return {};
  return out;
}

// The CRC covers the type and data but not the length field. For a 13-byte IHDR at offset 8, it is
// computed over 17 bytes from 12 and stored big-endian at 29 to 32. The length field must already
// be right, since it locates the CRC.
void FixChunkCrc(std::vector<uint8_t>& png, size_t offset) {
  const uint32_t length = (uint32_t(png[offset]) << 24) | (uint32_t(png[offset + 1]) << 16) |
                          (uint32_t(png[offset + 2]) << 8) | uint32_t(png[offset + 3]);
  const size_t end = offset + 8 + length;
  const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), png.data() + offset + 4, uInt(4 + length)));
  png[end] = uint8_t(crc >> 24);
  png[end + 1] = uint8_t(crc >> 16);
  png[end + 2] = uint8_t(crc >> 8);
  png[end + 3] = uint8_t(crc);
}

}  // namespace fw::test
