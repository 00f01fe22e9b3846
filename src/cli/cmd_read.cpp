// framewell-cli info, frames and check: what the reader makes of a GIF file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "gif/frame_indices.h"
#include "gif/gif_image.h"
#include "gif/gif_reader.h"
#include "gif/lzw_decoder.h"
#include "platform/bitmap.h"
#include "platform/bmp_file.h"
#include "platform/indexed_image.h"
#include "platform/convert.h"
#include "platform/errors.h"

namespace fw::cli {

namespace {

// ---- JSON text ----------------------------------------------------------------

// A JSON string. Comments and sub-blocks may hold any byte: control
// characters are escaped, well-formed UTF-8 passes through, and every other
// byte is written as \u00XX, that is read as Latin-1, so no byte is lost.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  char escape[8];
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      continue;
    }
    if (c >= 0x80) {
      if (const size_t n = Utf8SequenceLength(s, i); n > 0) {
        out.append(s, i, n);
        i += n - 1;
        continue;
      }
    }
    std::snprintf(escape, sizeof escape, "\\u%04x", c);
    out += escape;
  }
  out += '"';
  return out;
}

std::string JsonLines(const TStringList* lines) {
  std::string out = "[";
  if (lines != nullptr) {
    for (size_t i = 0; i < lines->size(); ++i) {
      if (i > 0) out += ", ";
      out += JsonString((*lines)[i]);
    }
  }
  return out + "]";
}

// "#rrggbb", or null for clNone.
std::string JsonColor(TColor color) {
  if (color == clNone) return "null";
  const TColor rgb = ColorToRGB(color);
  char text[16];
  std::snprintf(text, sizeof text, "\"#%02x%02x%02x\"", unsigned(rgb & 0xFF), unsigned((rgb >> 8) & 0xFF),
                unsigned((rgb >> 16) & 0xFF));
  return text;
}

const char* JsonBool(bool value) { return value ? "true" : "false"; }

const char* JsonVersion(uint8_t version) {
  switch (version) {
    case kGif87a: return "\"GIF87a\"";
    case kGif89a: return "\"GIF89a\"";
    default: return "null";
  }
}

}  // namespace

void CheckDecodedPixelsInAll(uint64_t total) {
  if (total <= kMaxDecodedPixelsInAll) return;
  throw Exception(Format("The frames declare %llu pixels in all: too many to decode (at most %llu)",
                         static_cast<unsigned long long>(total),
                         static_cast<unsigned long long>(kMaxDecodedPixelsInAll)));
}

void CheckUnreachedPixelsInAll(uint64_t total) {
  if (total <= kMaxUnreachedPixelsInAll) return;
  throw Exception(Format("The frames declare %llu pixels more than their data can fill: too many to decode "
                         "(at most %llu)",
                         static_cast<unsigned long long>(total),
                         static_cast<unsigned long long>(kMaxUnreachedPixelsInAll)));
}

DecodeWork DecodeWorkOf(const TGIFFrame& frame) {
  const TGIFItem& item = *frame.Encoding();
  const GifSize& size = item.ImageSize;
  const uint64_t area = uint64_t(std::max(size.width, 0)) * uint64_t(std::max(size.height, 0));
  // A frame past the pixel limit is refused without any work.
  if (area > kMaxBitmapPixels) return {};
  const uint64_t filled =
      item.CodeStream ? MaxLzwPixels(item.CodeStream->Memory(), size_t(item.CodeStream->Size())) : 0;
  return {area, area > filled ? area - filled : 0};
}

void DecodeWork::Check() const {
  CheckDecodedPixelsInAll(declared);
  CheckUnreachedPixelsInAll(unreached);
}

void WriteBmpOf(TBitmap& bitmap, const std::string& path) {
  const TPalette palette = bitmap.GetPalette();
  WriteBmpFile(path, BmpRows{bitmap.Width(), bitmap.Height(), bitmap.BitsPerPixel(), bitmap.Stride(), bitmap.Bits(),
                             palette, 0});
}

void CheckDecodeWork(const TGIFImage& document) {
  DecodeWork total;
  for (int32_t i = 0; i < document.FrameCount(); ++i) total += DecodeWorkOf(*document.FrameAt(i));
  total.Check();
}

namespace {

// ---- commands -------------------------------------------------------------------

void Load(TGIFImage& document, const std::string& path) { document.LoadFromFile(path); }

// A file that holds no image (empty, a bare header, cut inside a colour
// table) reads as a document without frames. `info` describes it; `check`
// and `frames` have nothing to check or write, and a truncated download must
// not pass for a good file.
int NoImage(const std::string& path) {
  std::fprintf(stderr, "%s: the file holds no image\n", path.c_str());
  return kExitFailure;
}

// What check, frames and play say of a frame 0 wide or high.
std::string NoPixels(int32_t index) { return "frame " + std::to_string(index) + " has no pixels"; }

std::string SizeText(const TGIFFrame& frame) {
  const GifSize& size = frame.Encoding()->ImageSize;
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

int RunInfo(const std::vector<std::string>& all_args) {
  const std::vector<std::string> args = Operands(all_args);
  if (args.size() != 1) throw UsageError("expects one FILE");
  TGIFImage document;
  Load(document, args[0]);

  std::string out = "{\n";
  out += "  \"version\": " + std::string(JsonVersion(document.GifVersion())) + ",\n";
  out += "  \"width\": " + std::to_string(document.LogicalWidth()) + ",\n";
  out += "  \"height\": " + std::to_string(document.LogicalHeight()) + ",\n";
  out += "  \"background\": " + JsonColor(document.BackColor()) + ",\n";
  out += "  \"repeating\": " + std::string(JsonBool(document.Repeating())) + ",\n";
  out += "  \"repeat_times\": " + std::to_string(document.RepeatTimes()) + ",\n";
  out += "  \"damaged\": " + std::string(JsonBool(document.Damaged())) + ",\n";
  out += "  \"global_colors\": " + std::to_string(document.GlobalPaletteSize()) + ",\n";
  out += "  \"comment\": " + JsonLines(&document.CommentLines()) + ",\n";
  out += "  \"frames\": [";
  for (int32_t i = 0; i < document.FrameCount(); ++i) {
    TGIFFrame& frame = *document.FrameAt(i);
    const TGIFItem& item = *frame.Encoding();
    out += i == 0 ? "\n    {" : ",\n    {";
    out += "\"left\": " + std::to_string(frame.Offset().x);
    out += ", \"top\": " + std::to_string(frame.Offset().y);
    out += ", \"width\": " + std::to_string(item.ImageSize.width);
    out += ", \"height\": " + std::to_string(item.ImageSize.height);
    out += ", \"delay_ms\": " + std::to_string(frame.Delay());
    out += ", \"disposal\": " + std::to_string(int(frame.Disposal()));
    out += ", \"key_color\": " + JsonColor(frame.KeyColor());
    out += ", \"interlace\": " + std::string(JsonBool(frame.Interlace()));
    out += ", \"local_table\": " + std::string(JsonBool(frame.OwnColorTable()));
    out += ", \"colors\": " + std::to_string(item.Colors.Count);
    out += ", \"damaged\": " + std::string(JsonBool(frame.Damaged()));
    out += ", \"comment\": " + JsonLines(frame.FindComment(false));
    out += "}";
  }
  out += document.FrameCount() > 0 ? "\n  ]\n}\n" : "]\n}\n";
  std::fputs(out.c_str(), stdout);
  return kExitOk;
}

int RunFrames(const std::vector<std::string>& all_args) {
  const std::vector<std::string> args = Operands(all_args);
  if (args.size() != 2) throw UsageError("expects a FILE and a DIR");
  TGIFImage document;
  Load(document, args[0]);
  if (document.FrameCount() == 0) return NoImage(args[0]);
  CheckDecodeWork(document);
  const std::filesystem::path folder(args[1]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw EFCreateError(args[1], ec.value());

  int status = kExitOk;
  for (int32_t i = 0; i < document.FrameCount(); ++i) {
    TGIFFrame& frame = *document.FrameAt(i);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03d.bmp", int(i));
    const std::string path = (folder / name).string();
    try {
      TBitmap& bitmap = *frame.FrameBitmap();
      if (bitmap.Empty()) {
        std::fprintf(stderr, "%s: %s; not written\n", path.c_str(), NoPixels(i).c_str());
        status = kExitFailure;
      } else {
        WriteBmpOf(bitmap, path);
        std::printf("%s%s\n", path.c_str(), frame.Damaged() ? " (damaged)" : "");
      }
    } catch (const Exception& e) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
      status = kExitFailure;
    }
    // One decoded frame at a time: a long animation needs no more memory.
    if (i != 0) frame.NewBitmap();
  }
  return status;
}

int RunCheck(const std::vector<std::string>& all_args) {
  const std::vector<std::string> args = Operands(all_args);
  if (args.size() != 1) throw UsageError("expects one FILE");
  TGIFImage document;
  // Each frame is decoded as soon as it has been read, once, into the same
  // memory as the frame before and without a bitmap of its own, while the
  // file goes through one buffer instead of being read whole first. What
  // comes out is what reading the whole file and then decoding each frame
  // gives: the lines wait until the file has been read, since a file the
  // reader fails on gives only that failure; and a failure that ends the
  // check (frame 0 that cannot be decoded fails the reading, as in every
  // other command that reads the file) is kept until then, the reader's own
  // coming first.
  std::string lines;
  int status = kExitOk;
  IndexedImage pixels;
  std::exception_ptr failure;
  int32_t index = 0;
  {
    // What decoding every frame would cost, from the sizes they declare, in
    // a pass that only reads: a file past the bound is refused before any
    // frame is decoded. A file the reader fails on fails here, as it would
    // below.
    TGIFImage sizes;
    DecodeWork work;
    ReadGifFileFrames(sizes, args[0], [&](TGIFFrame& frame) { work += DecodeWorkOf(frame); });
    work.Check();
  }
  ReadGifFileFrames(document, args[0], [&](TGIFFrame& frame) {
    const int32_t i = index++;
    if (failure) return;
    const GifSize& size = frame.Encoding()->ImageSize;
    std::string line = std::to_string(i) + " " + SizeText(frame) + " ";
    // A frame 0 wide or high has no pixels to check: the same answer as
    // `frames` and `play` give for it, and a failure in all three.
    if (size.width <= 0 || size.height <= 0) {
      lines += line + "error " + NoPixels(i) + "\n";
      status = kExitFailure;
      return;
    }
    try {
      frame.DecodePixels(pixels);
      char crc[16];
      std::snprintf(crc, sizeof crc, "%08x", unsigned(IndicesCrc32(pixels)));
      line += frame.Damaged() ? "damaged " : "ok ";
      line += crc;
      if (frame.Damaged()) status = kExitFailure;
    } catch (const Exception& e) {
      if (i == 0) {
        failure = std::current_exception();
        return;
      }
      line += "error ";
      line += e.what();
      status = kExitFailure;
    } catch (...) {
      failure = std::current_exception();
      return;
    }
    lines += line;
    lines += '\n';
  });
  if (document.FrameCount() == 0) return NoImage(args[0]);
  if (failure) std::rethrow_exception(failure);
  std::fputs(lines.c_str(), stdout);
  // Frames after a byte that starts no block are lost to the reader, and a
  // save would drop them for good.
  if (document.ReadStoppedAt() >= 0) {
    std::printf("stopped at byte %lld: no block starts there; the rest of the file is not read\n",
                static_cast<long long>(document.ReadStoppedAt()));
    status = kExitFailure;
  }
  return status;
}

const Registrar kInfo{{"info", "info FILE",
                       "the document as one JSON object (screen, looping, comment, frames as "
                       "stored); comment bytes that are not UTF-8 appear as \\u00XX, their "
                       "Latin-1 reading",
                       &RunInfo}};
const Registrar kFrames{{"frames", "frames FILE DIR",
                         "writes each frame's decoded bitmap as DIR/frame-000.bmp, "
                         "frame-001.bmp, ...; exit 1 when a frame cannot be decoded or the "
                         "file holds no image",
                         &RunFrames}};
const Registrar kCheck{{"check", "check FILE",
                        "decodes every frame and prints 'INDEX WxH ok|damaged CRC32' (CRC-32 "
                        "of the indices, a byte a pixel, rows top to bottom) or 'INDEX WxH "
                        "error MESSAGE', then 'stopped at byte N: ...' when reading ended at "
                        "a byte that starts no block; exit 0 when every frame is ok and the "
                        "whole file was read, 1 otherwise (also when the file holds no image)",
                        &RunCheck}};

}  // namespace

}  // namespace fw::cli
