// Picture files moved into and out of a frame: the readers chosen by a file
// name's extension (BMP, JPEG, GIF, icon, PNG) and the writers of a single
// picture (GIF, JPEG, BMP, PNG). Shared by the editor's picture commands and the
// command-line tool.
#pragma once

#include <cstdint>
#include <string>

#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/png.h"

namespace fw {

// Raised (EInvalidGraphic) for a file name whose extension is none of
// ".bmp", ".jpg", ".jpeg", ".gif", ".ico" and ".png"; %s is the extension
// with its dot, or empty.
inline constexpr const char* kUnknownPictureExtension = "Unknown picture file extension (%s)";

// The JPEG quality a single picture is saved with (the platform's own
// default is 90).
inline constexpr int kPictureJpegQuality = 100;

// The extension of a file name: the text from the last "." on, dot included,
// when that dot comes after the last path delimiter ("\", ":" and, on this
// platform, "/"); otherwise empty. ASCII letters A to Z become a to z; every
// other byte is unchanged.
std::string LowerExtension(const std::string& file_name);

// Pixels whose alpha is below this count as transparent in a picture with
// an alpha channel; the others are taken as opaque, colour unchanged.
inline constexpr uint8_t kOpaqueAlpha = 128;

// A decoded RGBA picture as a frame's picture. Returns the transparent
// colour a frame taking the picture gets: clNone when no pixel is
// transparent, and `picture` is then a 24-bit bitmap of the colours.
// Otherwise `picture` becomes an 8-bit bitmap whose palette holds the colours
// of the opaque pixels (reduced to 255 by the histogram method when there are
// more) and, after them, one colour none of them has (fuchsia unless the
// picture uses it), drawn at every transparent pixel; the bitmap is marked
// transparent with that colour, which is returned. So the GIF written from
// it gives exactly those pixels the transparent index.
TColor PictureFromRgba(const RgbaPicture& rgba, TBitmap& picture);

// Reads a picture file into `picture`, chosen by LowerExtension:
//   ".jpg", ".jpeg"  decoded by libjpeg to 24 bits ("JPEG error #%d");
//   ".gif"           the first frame of the file, through a temporary
//                    document; with a transparent colour in that frame the
//                    bitmap is marked transparent with it;
//   ".ico"           the icon drawn at (0, 0) onto a bitmap of its size
//                    ("Icon image is not valid");
//   ".bmp"           a BMP file ("Bitmap image is not valid");
//   ".png"           a PNG file through PictureFromRgba ("PNG image is not
//                    valid", "PNG image is too large (%u x %u)").
// A file that cannot be read raises "Cannot open file %s: %s" with the
// system's reason; any other extension raises kUnknownPictureExtension
// without opening the file. On failure `picture` is left as it was.
// Returns the transparent colour a frame taking the picture gets (see
// PictureFromRgba): clNone for every file but a PNG with transparent
// pixels. (The transparency mark of a GIF's picture is not a frame's
// colour: a frame keeps its own.)
TColor LoadPictureFile(const std::string& path, TBitmap& picture);

// The load-picture command: the file is read as LoadPictureFile does and the
// frame takes a copy of the picture with ReplacePicture (its delay, method,
// offset and comment stay). Its transparent colour stays too, except that a
// PNG with transparent pixels gives the frame the picture's key colour. A
// failure leaves the frame as it was. The picture is read under the budget
// PictureRoomIn gives, so one that does not fit is refused from its header.
void LoadPictureIntoFrame(const std::string& path, TGIFFrame& frame);

// The bytes a picture loaded into the document may take: its budget of
// decoded pictures (DecodedBytesLimit) less the pictures its frames hold for
// good, that is every bitmap not decoded from a code stream (a decoded one
// can be freed and decoded again), but that of `replaced`, the frame the
// picture is for (null for a new frame). For a PictureBudget around the read.
uint64_t PictureRoomIn(const TGIFImage& document, const TGIFFrame* replaced);

// The least a picture file will take once read, from its header alone: its
// declared width and height, and the fewest bits per pixel the reader makes
// of it (a BMP file's own depth, 16 bits read as 24; 24 for a JPEG file; 8
// for a PNG file, which becomes 8 or 24). Nothing is known (all 0) for a GIF
// or an icon, for a name whose extension names no picture, and for a file
// that cannot be read or whose header is not valid: reading it says why. Only
// the first bytes of the file are read. So a command that loads many
// pictures can add up what they declare before decoding any.
struct DeclaredPicture {
  uint64_t width = 0;
  uint64_t height = 0;
  int bits = 0;
  bool readable = true;  // false when the file could not be opened
  uint64_t Bytes() const { return bits == 0 ? 0 : PictureBytes(width, height, bits); }
};
DeclaredPicture DeclaredPictureOf(const std::string& path);

// How a single picture is saved, and the suffix the editor appends to the
// chosen name for it.
enum class PictureFileKind { Gif, Jpeg, Bmp, Png };
const char* PictureFileSuffix(PictureFileKind kind);  // ".gif", ".jpg", ".bmp", ".png"

// Writes `picture` to exactly `path` (no suffix is added), in one step so a
// failed save leaves any file at the path as it was:
//   Gif   a temporary document of one frame made from the picture alone
//         (transparent only when the picture is marked transparent), written
//         as a GIF data stream; an empty picture raises "No GIF Data to write";
//   Jpeg  baseline JFIF at `jpeg_quality` (1..100);
//   Bmp   a BMP file in the picture's own pixel format;
//   Png   an 8-bit RGB file, RGBA when the picture is marked transparent
//         (its transparent colour's pixels clear); an empty picture raises
//         "PNG image is not valid".
// A file that cannot be created raises "Cannot create file %s".
void SavePictureFile(TBitmap& picture, const std::string& path, PictureFileKind kind,
                     int jpeg_quality = kPictureJpegQuality);

}  // namespace fw
