// Picture files moved into and out of a frame: the readers chosen by a file
// name's extension (BMP, JPEG, GIF, icon) and the writers of a single
// picture (GIF, JPEG, BMP). Shared by the editor's picture commands and the
// command-line tool.
#pragma once

#include <string>

#include "gif/gif_image.h"
#include "platform/bitmap.h"

namespace fw {

// Raised (EInvalidGraphic) for a file name whose extension is none of
// ".bmp", ".jpg", ".jpeg", ".gif" and ".ico"; %s is the extension with its
// dot, or empty.
inline constexpr const char* kUnknownPictureExtension = "Unknown picture file extension (%s)";

// The JPEG quality a single picture is saved with (the platform's own
// default is 90).
inline constexpr int kPictureJpegQuality = 100;

// The extension of a file name: the text from the last "." on, dot included,
// when that dot comes after the last path delimiter ("\", ":" and, on this
// platform, "/"); otherwise empty. ASCII letters A to Z become a to z; every
// other byte is unchanged.
std::string LowerExtension(const std::string& file_name);

// Reads a picture file into `picture`, chosen by LowerExtension:
//   ".jpg", ".jpeg"  decoded by libjpeg to 24 bits ("JPEG error #%d");
//   ".gif"           the first frame of the file, through a temporary
//                    document; with a transparent colour in that frame the
//                    bitmap is marked transparent with it;
//   ".ico"           the icon drawn at (0, 0) onto a bitmap of its size
//                    ("Icon image is not valid");
//   ".bmp"           a BMP file ("Bitmap image is not valid").
// A file that cannot be read raises "Cannot open file %s"; any other
// extension raises kUnknownPictureExtension without opening the file. On
// failure `picture` is left as it was.
void LoadPictureFile(const std::string& path, TBitmap& picture);

// The load-picture command: the file is read as LoadPictureFile does and the
// frame takes a copy of the picture with ReplacePicture (its delay, method,
// transparent colour, offset and comment stay). A failure leaves the frame
// as it was.
void LoadPictureIntoFrame(const std::string& path, TGIFFrame& frame);

// How a single picture is saved, and the suffix the editor appends to the
// chosen name for it.
enum class PictureFileKind { Gif, Jpeg, Bmp };
const char* PictureFileSuffix(PictureFileKind kind);  // ".gif", ".jpg", ".bmp"

// Writes `picture` to exactly `path` (no suffix is added), in one step so a
// failed save leaves any file at the path as it was:
//   Gif   a temporary document of one frame made from the picture alone
//         (transparent only when the picture is marked transparent), written
//         as a GIF data stream; an empty picture raises "No GIF Data to write";
//   Jpeg  baseline JFIF at `jpeg_quality` (1..100);
//   Bmp   a BMP file in the picture's own pixel format.
// A file that cannot be created raises "Cannot create file %s".
void SavePictureFile(TBitmap& picture, const std::string& path, PictureFileKind kind,
                     int jpeg_quality = kPictureJpegQuality);

}  // namespace fw
