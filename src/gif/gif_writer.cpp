// Writing the document as a GIF data stream.
//
// The whole stream is assembled in memory first and reaches the destination
// in one piece, so a failure leaves the destination as it was. Layout (all
// numbers little-endian):
//   header                "GIF" "87a"|"89a"                            6 bytes
//   logical screen        width, height, packed, background, aspect      7 bytes
//   global colour table   2^depth x RGB, when the document has one
//   loop block            21 FF 0B "NETSCAPE2.0" 03 01 count 00 (looping animations)
//   per frame             its extension blocks, 2C descriptor, local table, image data
//   document comment      21 FE sub-blocks 00, when it has lines
//   trailer               3B
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "gif/gif_writer.h"

#include "gif/gif_image.h"
#include "gif/gif_format.h"
#include "gif/gif_save.h"
#include "gif/gif_writer_steps.h"
#include "platform/bitmap.h"
#include "platform/convert.h"
#include "platform/errors.h"

namespace fw {

namespace {

// The looping block: application identifier and authentication code, then
// one sub-block of 3 bytes whose first byte 1 says "loop count follows".
constexpr char kLoopIdentifier[] = "NETSCAPE2.0";
constexpr uint8_t kLoopSubBlockId = 1;

void Put16(TMemoryStream& out, int64_t value) { out.WriteUInt16LE(uint16_t(value)); }

// 2^depth entries as red, green, blue. Entries past the table's Count are
// written black, so the table always has the size its flags announce.
void WriteColorTable(TMemoryStream& out, const ColorTable& table, int depth) {
  const int32_t entries = int32_t(1) << depth;
  const int32_t valid = std::clamp<int32_t>(table.Count, 0, 256);
  uint8_t rgb[256 * 3] = {};
  for (int32_t i = 0; i < std::min(entries, valid); ++i) {
    const ColorEntry& e = table.Entries[size_t(i)];
    rgb[3 * i] = e.red;
    rgb[3 * i + 1] = e.green;
    rgb[3 * i + 2] = e.blue;
  }
  out.Write(rgb, size_t(entries) * 3);
}

// Bytes of a line that go into its one sub-block. A sub-block holds 255
// bytes; a longer line loses the rest. Comment lines are UTF-8 text, so a
// well-formed line is cut before the character that would not fit whole;
// other byte strings are cut at byte 255.
size_t SubBlockLength(const std::string& line) {
  if (line.size() <= kMaxSubBlock) return line.size();
  if (!IsUtf8(line)) return kMaxSubBlock;
  size_t n = kMaxSubBlock;
  // line[n] starts the first character left out; continuation bytes
  // (10xxxxxx) belong to the character before the cut.
  while (n > 0 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) --n;
  return n;
}

// The frame's image data as stored, ending in a block terminator. Data read
// from a file cut inside its image data lacks the terminator (and may end
// in the middle of a sub-block), and the next block's introducer would be
// taken as a sub-block size by every reader: only whole sub-blocks are
// written, and the terminator is added.
void WriteImageData(TMemoryStream& out, const TMemoryStream& code_stream) {
  const uint8_t* data = code_stream.Memory();
  const size_t size = code_stream.Size();
  if (size == 0) {
    // Cannot happen after PrepareFrames; a code size byte and an empty
    // sequence keep the file readable all the same.
    out.WriteByte(8);
    out.WriteByte(0);
    return;
  }
  size_t end = 1;  // past the minimum code size byte
  while (end < size) {
    const size_t n = data[end];
    if (n == 0) {
      out.Write(data, end + 1);
      return;
    }
    if (size - end - 1 < n) break;
    end += 1 + n;
  }
  out.Write(data, end);
  out.WriteByte(0);
}

void WriteExtension(TMemoryStream& out, const TExtension& block) {
  if (block.Kind >= kExtensionLabels.size()) return;  // no label to write it with
  out.WriteByte(kExtensionIntroducer);
  out.WriteByte(kExtensionLabels[block.Kind]);
  static const TStringList kNoLines;
  const TStringList& lines = block.SubBlocks ? *block.SubBlocks : kNoLines;
  switch (block.Kind) {
    case ExtGraphicControl:
      out.Write(block.FixedPart.data(), kFixedPartSize[ExtGraphicControl]);
      break;
    case ExtComment:
      WriteTextSubBlocks(out, lines);
      break;
    case ExtPlainText:
      out.Write(block.FixedPart.data(), kFixedPartSize[ExtPlainText]);
      WriteTextSubBlocks(out, lines);
      break;
    case ExtApplication:
      out.Write(block.FixedPart.data(), kFixedPartSize[ExtApplication]);
      WriteTextSubBlocks(out, lines);
      break;
  }
}

}  // namespace

void WriteTextSubBlocks(TMemoryStream& destination, const TStringList& lines) {
  for (const std::string& line : lines) {
    const size_t n = SubBlockLength(line);
    if (n == 0) continue;
    destination.WriteByte(uint8_t(n));
    destination.Write(line.data(), n);
  }
  destination.WriteByte(0);
}

void GifWriter::Write(TGIFImage& doc, TMemoryStream& destination, bool with_length) {
  Write(doc, destination, with_length, 1);
}

void GifWriter::Write(TGIFImage& doc, TMemoryStream& destination, bool with_length, int threads) {
  WriteStream(doc, destination, with_length, true, threads);
}

void GifWriter::WriteStream(TGIFImage& doc, TMemoryStream& destination, bool with_length, bool fit_screen,
                            int threads) {
  if (doc.frames_.empty()) throw EInvalidGraphicOperation(kNoGifData);
  PrepareFrames(doc, threads);

  // The file goes straight into the destination when it is written at its
  // end, with room for every frame reserved once: a file of many frames
  // made in a stream of its own and then copied over would take its memory
  // twice, each page first touched (and zero-filled) on the main thread
  // while nothing else runs. A failure leaves the destination as it was.
  // Written elsewhere in the destination, the file is made apart first.
  const bool direct = destination.Position() == destination.Size() && !destination.SharesBytes();
  TMemoryStream apart;
  TMemoryStream& out = direct ? destination : apart;
  const size_t start = destination.Size();
  size_t room = 1024 + 3 * 256;
  for (const auto& frame : doc.frames_) {
    const TGIFItem& item = *frame->Encoding();
    room += 64 + 3 * 256 + (item.CodeStream ? item.CodeStream->Size() : 2);
    if (const TExtensionList* blocks = frame->ExtensionBlocks()) room += 64 * blocks->size();
  }
  try {
    if (direct) {
      out.Reserve(start + room + 4);
      if (with_length) out.WriteUInt32LE(0);  // the length, known at the end
    }
    WriteFileBody(doc, out, fit_screen);
  } catch (...) {
    if (direct) {
      destination.SetSize(start);
      destination.SetPosition(start);
    }
    throw;
  }
  if (direct) {
    if (with_length) {
      const uint32_t length = uint32_t(destination.Size() - start - 4);
      uint8_t* at = destination.MutableMemory() + start;
      for (int i = 0; i < 4; ++i) at[i] = uint8_t(length >> (8 * i));
    }
    return;
  }
  if (with_length) destination.WriteUInt32LE(uint32_t(out.Size()));
  destination.Write(out.Memory(), out.Size());
}

// The file from its header to its trailer, the frames all encoded.
void GifWriter::WriteFileBody(TGIFImage& doc, TMemoryStream& out, bool fit_screen) {
  TGIFData& header = *doc.shared_header_;
  const TStringList& comment = header.CommentLines;
  if (!comment.empty()) doc.gif_version_ = kGif89a;

  // Header.
  out.Write("GIF", 3);
  out.Write(doc.gif_version_ == kGif89a ? "89a" : "87a", 3);

  // Logical screen descriptor.
  if (fit_screen) doc.FitLogicalScreen();
  Put16(out, doc.logical_width_);
  Put16(out, doc.logical_height_);
  const ColorTable& global = header.GlobalTable;
  int global_depth = 0;
  uint8_t flags = 0;
  uint8_t background = 0;
  if (global.Count > 0) {
    // Raises "Wrong number of colors; must be a power of 2" for any other count.
    global_depth = DepthForCount(global.Count);
    // Colour resolution, then the table size. Both follow from the count,
    // which is what the table written below holds.
    flags = uint8_t(kTableFlag | ((global_depth - 1) << 4) | (global_depth - 1));
    if (doc.back_color_ != clNone) background = uint8_t(std::max(0, IndexOfColor(global, doc.back_color_)));
  }
  out.WriteByte(flags);
  out.WriteByte(background);
  out.WriteByte(header.PixelAspect);
  if (global_depth > 0) WriteColorTable(out, global, global_depth);

  // Loop block: a single picture does not loop.
  if (doc.repeating_ && doc.frames_.size() > 1) {
    out.WriteByte(kExtensionIntroducer);
    out.WriteByte(kExtensionLabels[ExtApplication]);
    out.WriteByte(11);
    out.Write(kLoopIdentifier, 11);
    out.WriteByte(3);
    out.WriteByte(kLoopSubBlockId);
    Put16(out, doc.repeat_times_);
    out.WriteByte(0);
  }

  for (const auto& frame : doc.frames_) {
    if (const TExtensionList* blocks = frame->ExtensionBlocks()) {
      for (const auto& block : *blocks) {
        if (block) WriteExtension(out, *block);
      }
    }
    TGIFItem& item = *frame->Encoding();
    out.WriteByte(kImageSeparator);
    Put16(out, frame->Offset().x);
    Put16(out, frame->Offset().y);
    Put16(out, item.ImageSize.width);
    Put16(out, item.ImageSize.height);
    uint8_t image_flags = frame->Interlace() ? kInterlaceFlag : 0;
    uint8_t local_depth = 0;
    if (frame->OwnColorTable()) {
      local_depth = TableDepth(item.Colors.Count);
      item.ColorDepth = local_depth;
      image_flags |= uint8_t(kTableFlag | (local_depth - 1));
    }
    out.WriteByte(image_flags);
    if (local_depth > 0) WriteColorTable(out, item.Colors, local_depth);
    WriteImageData(out, *item.CodeStream);
  }

  if (!comment.empty()) {
    out.WriteByte(kExtensionIntroducer);
    out.WriteByte(kExtensionLabels[ExtComment]);
    WriteTextSubBlocks(out, comment);
  }
  out.WriteByte(kTrailer);
}

void WriteGif(TGIFImage& document, TMemoryStream& destination, bool with_length) {
  WriteGif(document, destination, with_length, GifSaveOptionsInUse());
}

void WriteGifData(TGIFImage& document, TMemoryStream& destination) { WriteGif(document, destination, true); }

}  // namespace fw
