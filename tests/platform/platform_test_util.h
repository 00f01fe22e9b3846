// Helpers shared by the platform tests: a scratch folder and a BMP builder.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/dib.h"
#include "platform/graphics.h"

namespace fw::test {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fw-platform-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Root() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Names in a folder, sorted.
inline std::vector<std::string> ListDir(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A BMP file image described field by field, so that a test can build a
// valid file and then break exactly one thing in it.
struct BmpDesc {
  uint32_t header_size = 40;  // 12 writes an OS/2 core header
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t clr_used = 0;
  uint32_t size_image = 0;
  // Bit-field masks: inside the header (at offset 40) when it is at least
  // 52 bytes long, else right after the 40-byte header.
  std::vector<uint32_t> masks;
  std::vector<TRGBQuad> palette;  // 3-byte entries with a core header
  std::vector<uint8_t> pixels;
  int64_t off_bits = -1;  // -1: right after the colour table
};

inline std::vector<uint8_t> BuildBmp(const BmpDesc& s) {
  std::vector<uint8_t> out(kBmpFileHeaderSize + s.header_size, 0);
  uint8_t* h = out.data() + kBmpFileHeaderSize;
  PutLE32(h, s.header_size);
  if (s.header_size == 12) {
    PutLE16(h + 4, uint16_t(s.width));
    PutLE16(h + 6, uint16_t(s.height));
    PutLE16(h + 8, 1);
    PutLE16(h + 10, s.bits);
  } else {
    BitmapInfoHeader ih;
    ih.biSize = s.header_size;
    ih.biWidth = s.width;
    ih.biHeight = s.height;
    ih.biBitCount = s.bits;
    ih.biCompression = s.compression;
    ih.biSizeImage = s.size_image;
    ih.biClrUsed = s.clr_used;
    uint8_t ib[40];
    EncodeInfoHeader(ih, ib);
    std::copy(ib, ib + std::min<uint32_t>(40, s.header_size), h);
    if (s.header_size >= 52) {
      for (size_t i = 0; i < s.masks.size() && 40 + 4 * i + 4 <= s.header_size; ++i) PutLE32(h + 40 + 4 * i, s.masks[i]);
    }
  }
  if (s.header_size < 52) {
    for (uint32_t m : s.masks) {
      uint8_t b[4];
      PutLE32(b, m);
      out.insert(out.end(), b, b + 4);
    }
  }
  for (const TRGBQuad& q : s.palette) {
    out.push_back(q.blue);
    out.push_back(q.green);
    out.push_back(q.red);
    if (s.header_size != 12) out.push_back(q.reserved);
  }
  const uint32_t off = s.off_bits >= 0 ? uint32_t(s.off_bits) : uint32_t(out.size());
  out.insert(out.end(), s.pixels.begin(), s.pixels.end());
  BitmapFileHeader fh;
  fh.bfSize = uint32_t(out.size());
  fh.bfOffBits = off;
  EncodeFileHeader(fh, out.data());
  return out;
}

inline TRGBQuad Quad(uint8_t r, uint8_t g, uint8_t b, uint8_t reserved = 0) {
  return TRGBQuad{b, g, r, reserved};
}

// Leaves size bytes of `value` in memory the heap has taken back, where the
// next allocation of that size is likely to land: memory a reader forgets to
// write then shows up as that value instead of happening to be 0.
inline void DirtyFreedMemory(size_t size, uint8_t value = 0xEE) {
  auto* block = new uint8_t[size];
  std::fill_n(block, size, value);
  volatile uint8_t keep = block[size - 1];  // the fill is not optimised away
  (void)keep;
  delete[] block;
}

// The bytes of every row past the pixels (the padding to 4 bytes), which a
// saved BMP image carries as they are.
inline std::vector<uint8_t> RowPadding(TBitmap& b) {
  std::vector<uint8_t> out;
  const size_t used = size_t((uint64_t(b.Width()) * uint64_t(b.BitsPerPixel()) + 7) / 8);
  for (int32_t y = 0; y < b.Height(); ++y) {
    const uint8_t* row = b.ScanLine(y);
    out.insert(out.end(), row + used, row + b.Stride());
  }
  return out;
}

}  // namespace fw::test
