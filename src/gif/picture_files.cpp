#include "gif/picture_files.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "color/methods.h"
#include "platform/color.h"
#include "platform/dib.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/icon.h"
#include "platform/jpeg.h"

namespace fw {

namespace {

// A GIF colour table holds 256 entries: one is kept for the transparent colour.
constexpr size_t kMaxOpaqueColors = 255;

// 0x00BBGGRR of a pixel stored blue, green, red.
uint32_t RgbOf(const uint8_t* bgra) {
  return uint32_t(bgra[2]) | (uint32_t(bgra[1]) << 8) | (uint32_t(bgra[0]) << 16);
}

TRGBQuad QuadOf(uint32_t rgb) { return TRGBQuad{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0}; }

// A colour none of the palette's entries has: fuchsia, the usual key of
// pictures with a clear background, or the first of fuchsia's neighbours
// (green raised step by step) that is free. 256 candidates cannot all be
// taken by at most 255 entries.
uint32_t UnusedColor(const TPalette& palette) {
  for (uint32_t green = 0; green < 256; ++green) {
    const TRGBQuad candidate{255, uint8_t(green), 255, 0};
    bool used = false;
    for (const TRGBQuad& q : palette) {
      used = used || (q.red == candidate.red && q.green == candidate.green && q.blue == candidate.blue);
    }
    if (!used) return 0xFF00FFu | (green << 8);
  }
  return 0xFF00FFu;  // not reached while the palette has at most 255 entries
}

// The opaque pixels reduced to at most 255 colours by the histogram method;
// transparent pixels get index 255. Fills `palette` with the 255 entries.
std::vector<uint8_t> ReduceOpaquePixels(const RgbaPicture& rgba, const uint8_t* fill_bgra,
                                        TPalette& palette) {
  const uint32_t w = uint32_t(rgba.width);
  const uint32_t h = uint32_t(rgba.height);
  const size_t stride24 = size_t(DibStride(w, 24));
  const size_t stride8 = size_t(DibStride(w, 8));
  // Transparent pixels take an opaque pixel's colour, so they add no colour
  // of their own to the histogram.
  std::vector<uint8_t> rows24(stride24 * h);
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* out = rows24.data() + size_t(h - 1 - y) * stride24;
    for (uint32_t x = 0; x < w; ++x, out += 3) {
      const uint8_t* p = rgba.Pixel(int32_t(x), int32_t(y));
      const uint8_t* c = p[3] < kOpaqueAlpha ? fill_bgra : p;
      out[0] = c[0];
      out[1] = c[1];
      out[2] = c[2];
    }
  }
  BitmapInfoHeader info;
  info.biWidth = int32_t(w);
  info.biHeight = int32_t(h);
  info.biBitCount = 24;
  std::vector<uint8_t> rows8(stride8 * h);
  std::array<TRGBQuad, 256> table{};
  ReduceHistogram(info, rows24, rows8, table, int(kMaxOpaqueColors));
  rows24 = {};
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* out = rows8.data() + size_t(h - 1 - y) * stride8;
    for (uint32_t x = 0; x < w; ++x) {
      if (rgba.Pixel(int32_t(x), int32_t(y))[3] < kOpaqueAlpha) out[x] = uint8_t(kMaxOpaqueColors);
    }
  }
  palette.assign(table.begin(), table.begin() + kMaxOpaqueColors);
  return rows8;
}

}  // namespace

TColor PictureFromRgba(const RgbaPicture& rgba, TBitmap& picture) {
  const int32_t w = rgba.width;
  const int32_t h = rgba.height;
  const uint8_t* first_opaque = nullptr;
  bool any_transparent = false;
  for (size_t i = 0; i + 3 < rgba.bgra.size(); i += 4) {
    if (rgba.bgra[i + 3] < kOpaqueAlpha)
      any_transparent = true;
    else if (!first_opaque)
      first_opaque = rgba.bgra.data() + i;
  }

  TBitmap work;
  if (!any_transparent) {
    const size_t stride = size_t(DibStride(uint64_t(w), 24));
    PageBlock rows(stride * size_t(h));  // every byte written below
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* out = rows.Data() + size_t(h - 1 - y) * stride;
      std::memset(out + size_t(w) * 3, 0, stride - size_t(w) * 3);
      for (int32_t x = 0; x < w; ++x, out += 3) std::memcpy(out, rgba.Pixel(x, y), 3);
    }
    work.AdoptPixels(w, h, 24, {}, std::move(rows));
    picture.Assign(std::move(work));
    return clNone;
  }

  // The colours of the opaque pixels, in the order they are met, while
  // there are few enough to keep them all.
  TPalette palette;
  std::unordered_map<uint32_t, uint8_t> index_of;
  bool exact = true;
  for (size_t i = 0; i + 3 < rgba.bgra.size() && exact; i += 4) {
    const uint8_t* p = rgba.bgra.data() + i;
    if (p[3] < kOpaqueAlpha) continue;
    const uint32_t rgb = RgbOf(p);
    if (index_of.count(rgb)) continue;
    if (palette.size() == kMaxOpaqueColors) {
      exact = false;
      break;
    }
    index_of.emplace(rgb, uint8_t(palette.size()));
    palette.push_back(QuadOf(rgb));
  }

  const size_t stride = size_t(DibStride(uint64_t(w), 8));
  std::vector<uint8_t> rows;
  uint8_t key_index;
  if (exact) {
    key_index = uint8_t(palette.size());
    rows.resize(stride * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* out = rows.data() + size_t(h - 1 - y) * stride;
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = rgba.Pixel(x, y);
        out[x] = p[3] < kOpaqueAlpha ? key_index : index_of.at(RgbOf(p));
      }
    }
  } else {
    index_of.clear();
    key_index = uint8_t(kMaxOpaqueColors);
    rows = ReduceOpaquePixels(rgba, first_opaque, palette);
  }
  const uint32_t key = UnusedColor(palette);
  palette.push_back(QuadOf(key));
  work.AdoptPixels(w, h, 8, std::move(palette), std::move(rows));
  work.SetTransparentColor(TColor(key));
  work.SetTransparent(true);
  picture.Assign(std::move(work));
  return TColor(key);
}

std::string LowerExtension(const std::string& file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string::npos) return {};
  // "/" is the path delimiter here; "\" and ":" keep their meaning for names
  // that come from elsewhere.
  const size_t delimiter = file_name.find_last_of("\\:/");
  if (delimiter != std::string::npos && delimiter > dot) return {};
  std::string ext = file_name.substr(dot);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return ext;
}

TColor LoadPictureFile(const std::string& path, TBitmap& picture) {
  const std::string ext = LowerExtension(path);
  // Read into a bitmap of its own first, so a failure leaves `picture` as it was.
  TBitmap work;
  TColor frame_key = clNone;
  if (ext == ".jpg" || ext == ".jpeg") {
    ReadJpegFile(path, work);
  } else if (ext == ".gif") {
    // A document of its own; its first frame is the active one after reading
    // and gives the picture, with the transparency mark of its key colour.
    TGIFImage document;
    document.LoadFromFile(path);
    work.Assign(&document);
  } else if (ext == ".ico") {
    // A bitmap cannot take an icon directly: the icon is drawn onto one of
    // its size, its transparent pixels leaving the bitmap's white.
    TIcon icon;
    icon.LoadFromFile(path);
    work.SetSize(icon.Width(), icon.Height());
    work.Canvas().Draw(0, 0, icon);
  } else if (ext == ".bmp") {
    work.LoadFromFile(path);
  } else if (ext == ".png") {
    RgbaPicture rgba;
    ReadPngFile(path, rgba);
    frame_key = PictureFromRgba(rgba, work);
  } else {
    throw EInvalidGraphic(Format(kUnknownPictureExtension, ext.c_str()));
  }
  picture.Assign(std::move(work));
  return frame_key;
}

uint64_t PictureRoomIn(const TGIFImage& document, const TGIFFrame* replaced) {
  uint64_t held = 0;
  for (int32_t i = 0; i < document.FrameCount(); ++i) {
    const TGIFFrame& frame = *document.FrameAt(i);
    if (&frame != replaced && !frame.BitmapDecoded()) held += frame.BitmapBytes();
  }
  const uint64_t limit = document.DecodedBytesLimit();
  return held < limit ? limit - held : 0;
}

void LoadPictureIntoFrame(const std::string& path, TGIFFrame& frame) {
  TBitmap work;
  TColor key = clNone;
  {
    PictureBudget budget(PictureRoomIn(*frame.OwnerImage(), &frame));
    key = LoadPictureFile(path, work);
  }
  frame.ReplacePicture(std::move(work));
  if (key != clNone) frame.SetKeyColor(key);
}

namespace {

uint32_t GetBE16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t GetBE32(const uint8_t* p) { return GetBE16(p) << 16 | GetBE16(p + 2); }

// The frame header of a JPEG file: the markers before the first scan are
// walked by their lengths up to a start of frame (SOF0..SOF15 but for the
// Huffman table, arithmetic conditioning and JPEG-LS markers).
DeclaredPicture JpegHeader(const uint8_t* p, size_t n) {
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return {};
  size_t at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return {};
    const uint8_t marker = p[at + 1];
    if (marker == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};  // a scan or the end before any frame
    const size_t length = GetBE16(p + at + 2);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (length < 7 || at + 9 > n) return {};
      return {GetBE16(p + at + 7), GetBE16(p + at + 5), 24};
    }
    if (length < 2) return {};
    at += 2 + length;
  }
  return {};
}

DeclaredPicture BmpHeader(const uint8_t* p, size_t n) {
  if (n < kBmpFileHeaderSize + 16 || p[0] != 'B' || p[1] != 'M') return {};
  const uint8_t* info = p + kBmpFileHeaderSize;
  const uint32_t size = GetLE32(info);
  uint64_t width = 0, height = 0;
  int bits = 0;
  if (size == 12) {  // OS/2 core header
    width = GetLE16(info + 4);
    height = GetLE16(info + 6);
    bits = GetLE16(info + 10);
  } else if (size >= kBmpInfoHeaderSize && n >= kBmpFileHeaderSize + kBmpInfoHeaderSize) {
    const BitmapInfoHeader ih = DecodeInfoHeader(info);
    width = uint64_t(std::abs(int64_t(ih.biWidth)));
    height = uint64_t(std::abs(int64_t(ih.biHeight)));
    bits = ih.biBitCount;
  }
  if (bits == 16) bits = 24;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
  return {width, height, bits};
}

DeclaredPicture PngHeader(const uint8_t* p, size_t n) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n < 24 || std::memcmp(p, kSignature, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0) return {};
  return {GetBE32(p + 16), GetBE32(p + 20), 8};
}

}  // namespace

DeclaredPicture DeclaredPictureOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  const bool jpeg = ext == ".jpg" || ext == ".jpeg";
  if (!jpeg && ext != ".bmp" && ext != ".png") return {};
  // A JPEG file's frame header follows its application segments (an Exif
  // thumbnail among them), which take at most 64 KiB each: one of those and
  // the tables fit in what is read.
  std::vector<uint8_t> head(jpeg ? size_t(80) << 10 : 64);
  size_t n = 0;
  try {
    FileReader reader(path);
    n = reader.ReadAt(head.data(), head.size(), 0);
  } catch (const Exception&) {
    DeclaredPicture none;
    none.readable = false;
    return none;
  }
  if (jpeg) return JpegHeader(head.data(), n);
  return ext == ".bmp" ? BmpHeader(head.data(), n) : PngHeader(head.data(), n);
}

const char* PictureFileSuffix(PictureFileKind kind) {
  switch (kind) {
    case PictureFileKind::Gif: return ".gif";
    case PictureFileKind::Jpeg: return ".jpg";
    case PictureFileKind::Bmp: return ".bmp";
    case PictureFileKind::Png: return ".png";
  }
  return "";
}

void SavePictureFile(TBitmap& picture, const std::string& path, PictureFileKind kind,
                     int jpeg_quality) {
  switch (kind) {
    case PictureFileKind::Gif: {
      TGIFImage document;
      document.Assign(&picture);
      document.SaveToFile(path);
      return;
    }
    case PictureFileKind::Jpeg:
      WriteJpegFile(path, picture, jpeg_quality);
      return;
    case PictureFileKind::Bmp:
      // An empty bitmap has no BMP image; a file of no bytes is no picture.
      if (picture.Empty()) throw EInvalidGraphic(kBitmapInvalid);
      picture.SaveToFile(path);
      return;
    case PictureFileKind::Png:
      WritePngFile(path, picture);
      return;
  }
}

}  // namespace fw
