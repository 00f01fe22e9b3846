// Reading a GIF data stream into the document.
//
// The input is parsed where it lies. Each frame's code stream is the stretch
// of the input holding its image data, shared with the input rather than
// copied, and stays encoded; only the first frame is decoded while reading
// (when asked to).
//
// Layout (all numbers little-endian):
//   header                "GIF" "87a"|"89a"                     6 bytes
//   logical screen        width, height, packed, background, aspect  7 bytes
//   global colour table   2^(packed & 7 + 1) x RGB, when packed bit 7
//   blocks                0x21 extension | 0x2C image | 0x3B trailer
#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "gif/gif_reader.h"

#include "gif/gif_image.h"
#include "gif/gif_format.h"
#include "gif/gif_input.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace fw {

namespace {

constexpr size_t kScreenDescriptorSize = 7;
constexpr size_t kImageDescriptorSize = 9;

// What stands between documents in the clipboard and in form storage: the
// byte count of the GIF data stream that follows.
uint32_t ReadLengthPrefix(TMemoryStream& stream) { return stream.ReadUInt32LE(); }

bool SameLetters(const uint8_t* bytes, const char* text) {
  for (size_t i = 0; text[i] != '\0'; ++i) {
    if (std::tolower(bytes[i]) != std::tolower(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

constexpr size_t kHeaderSize = 6;

// How far ahead of the sub-block being read its bytes are fetched: 16 full
// sub-blocks.
constexpr size_t kPrefetchAhead = 16 * 256;

// "GIF87a" or "GIF89a", in either case.
bool IsGifHeader(const uint8_t* header, size_t size) {
  return size >= kHeaderSize && SameLetters(header, "GIF") &&
         (SameLetters(header + 3, "87a") || SameLetters(header + 3, "89a"));
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void ReadColorTable(GifInput& source, ColorTable& table, int depth) {
  table.Clear();
  table.Count = 1 << depth;
  uint8_t rgb[256 * 3];
  source.ReadBuffer(rgb, size_t(table.Count) * 3);
  for (int32_t i = 0; i < table.Count; ++i) {
    table.Entries[size_t(i)] = ColorEntry{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  }
}

}  // namespace

// The reader's steps, a friend of the model's classes: it fills a document
// and its frames field by field.
class GifReader {
 public:
  // The header and the blocks of `source`, into the document that
  // InitDocument has emptied; each frame read goes to `each_frame` (when
  // given) and then loses its code stream.
  static void ReadBlocks(TGIFImage& doc, GifInput& source, const std::function<void(TGIFFrame&)>* each_frame);
  // The end of every read: frame 0 active (decoded with decode_first), the
  // change notified.
  static void FinishReading(TGIFImage& doc, bool decode_first);
  static std::unique_ptr<TExtensionList> ReadExtensions(TGIFImage& doc, GifInput& source, uint8_t& b);
  static std::unique_ptr<TExtension> ReadExtension(GifInput& source);
  static void ReadSubBlocks(GifInput& source, TStringList& lines);
  // Reads one image from `source`, positioned just after the 0x2C separator,
  // into this fresh frame (its ExtensionBlocks already attached).
  static void ReadFrame(TGIFFrame& frame, GifInput& source);
  // Descriptor, local table, image data.
  static void CopyImageBlock(TGIFFrame& frame, GifInput& source);
  static void InitDocument(TGIFImage& doc) { doc.InitDocument(); }
};

// ===========================================================================
// Entry points
// ===========================================================================

void ReadGifFile(TGIFImage& document, const std::string& path, bool decode_first) {
  const auto check = [&document](const uint8_t* header, size_t size) {
    if (size == 0 || IsGifHeader(header, size)) return;
    // Read as the whole document: the first bytes alone decide its failure.
    TMemoryStream start(std::vector<uint8_t>(header, header + size));
    ReadGifStream(document, int64_t(size), start, true);
  };
  TMemoryStream file(ReadFileSnapshot(path, kHeaderSize, check));
  ReadGifStream(document, int64_t(file.Size()), file, decode_first);
}

void ReadGifFileFrames(TGIFImage& document, const std::string& path,
                       const std::function<void(TGIFFrame&)>& each_frame, size_t buffer_bytes) {
  // Opened (or refused) before the document is touched, as ReadGifFile does.
  FileReader file(path);
  GifInput source(file, buffer_bytes);
  GifReader::InitDocument(document);
  GifReader::ReadBlocks(document, source, &each_frame);
  GifReader::FinishReading(document, false);
}

void ReadGifData(TGIFImage& document, TMemoryStream& stream) {
  // Every read starts from an empty document, also one that fails on its
  // length prefix.
  GifReader::InitDocument(document);
  const uint32_t length = ReadLengthPrefix(stream);
  ReadGifStream(document, int64_t(length), stream, true);
}

// ===========================================================================
// The reader proper
// ===========================================================================

void ReadGifStream(TGIFImage& document, int64_t count, TMemoryStream& stream, bool decode_first) {
  GifReader::InitDocument(document);
  TMemoryStream bytes;
  if (count > 0) {
    if (uint64_t(count) > stream.Remaining()) throw EReadError();
    bytes = stream.Slice(stream.Position(), size_t(count));
    stream.SetPosition(stream.Position() + size_t(count));
  }
  GifInput source(bytes);
  GifReader::ReadBlocks(document, source, nullptr);
  GifReader::FinishReading(document, decode_first);
}

void GifReader::ReadBlocks(TGIFImage& doc, GifInput& source, const std::function<void(TGIFFrame&)>* each_frame) {
  // Nothing of an earlier document may show through a header that cannot be
  // read: the logical screen is set here, whatever follows.
  doc.logical_width_ = 0;
  doc.logical_height_ = 0;

  if (source.Size() > 0) {
    // Header. A stream shorter than 6 bytes has no version either.
    uint8_t header[6] = {};
    if (source.Read(header, sizeof header) != sizeof header || !SameLetters(header, "GIF")) {
      throw EInvalidGraphicOperation("Unknown GIF version");
    }
    if (SameLetters(header + 3, "87a")) {
      doc.gif_version_ = kGif87a;
    } else if (SameLetters(header + 3, "89a")) {
      doc.gif_version_ = kGif89a;
    } else {
      throw EInvalidGraphicOperation("Unknown GIF version");
    }

    // Logical screen descriptor and global colour table. Input that ends
    // inside either leaves their fields at their initial values (no screen
    // size, no global table); no block can follow, so the document ends
    // without frames.
    TGIFData& data = *doc.shared_header_;
    uint8_t screen[kScreenDescriptorSize];
    if (source.Read(screen, sizeof screen) == sizeof screen) {
      doc.logical_width_ = Get16(screen);
      doc.logical_height_ = Get16(screen + 2);
      const uint8_t packed = screen[4];
      // The depth field is kept even when no table follows.
      data.GlobalDepth = uint8_t((packed & kTableDepthMask) + 1);
      data.PixelAspect = screen[6];
      if (packed & kTableFlag) {
        const size_t table_bytes = (size_t(1) << data.GlobalDepth) * 3;
        if (source.Remaining() >= table_bytes) {
          ReadColorTable(source, data.GlobalTable, data.GlobalDepth);
          const uint8_t background = screen[5];
          if (background < data.GlobalTable.Count) {
            doc.back_color_ = EntryToColor(data.GlobalTable.Entries[background]);
          }
        } else {
          source.SetPosition(source.Size());
        }
      }
    } else {
      source.SetPosition(source.Size());
    }

    // Blocks up to the trailer. A byte that starts no block (a 0 where a
    // block must begin, or any other byte as the last byte of the input)
    // ends reading as the trailer does, but what followed it is lost: the
    // document is marked damaged, with the offset of that byte.
    const auto starts_block = [](uint8_t byte) {
      return byte == kExtensionIntroducer || byte == kImageSeparator || byte == kTrailer;
    };
    // The byte just read where a block must begin ends reading without
    // starting one when it is a 0, or any other non-block byte that is the
    // last of the input (with more input after it, such a byte raises the
    // stream read error below).
    const auto mark_if_stray = [&](uint8_t byte) {
      if (byte == 0 || (!starts_block(byte) && source.AtEnd())) doc.StopReadingAt(source.Position() - 1);
    };
    uint8_t b = 0;
    if (!source.AtEnd()) {
      b = source.ReadByte();
      mark_if_stray(b);
    }
    while (b != 0 && b != kTrailer && !source.AtEnd()) {
      std::unique_ptr<TExtensionList> blocks = ReadExtensions(doc, source, b);
      // ReadExtensions gives the trailer for an input that ends after an
      // extension; any other byte was read from the input.
      if (b != kImageSeparator && b != kTrailer) mark_if_stray(b);
      if (b == kImageSeparator) {
        auto frame = std::make_unique<TGIFFrame>(&doc);
        if (data.GlobalTable.Count > 0) {
          frame->encoding_->ColorDepth = uint8_t(DepthForCount(data.GlobalTable.Count));
        }
        frame->SetExtensionBlocks(std::move(blocks));
        ReadFrame(*frame, source);
        doc.frames_.push_back(std::move(frame));
        if (each_frame) {
          TGIFFrame& read = *doc.frames_.back();
          (*each_frame)(read);
          read.encoding_->CodeStream.reset();
        }

        if (source.AtEnd()) {
          b = kTrailer;
        } else {
          // Zero bytes between blocks are skipped (zeros up to the end of
          // the input are padding); anything unexpected after an image ends
          // reading with the frames read so far, and marks the document.
          b = source.ReadByte();
          while (b == 0 && !source.AtEnd()) b = source.ReadByte();
          if (!starts_block(b)) {
            if (b != 0) doc.StopReadingAt(source.Position() - 1);
            b = 0;
          }
        }
      } else if (doc.CommentLines().empty() && blocks) {
        // Blocks that no image follows: their comments become the document
        // comment, a blank line (CR LF CR LF) between two blocks.
        TStringList& comment = doc.CommentLines();
        for (const auto& block : *blocks) {
          if (!block || block->Kind != ExtComment || !block->SubBlocks) continue;
          if (!comment.empty()) comment.emplace_back("\r\n\r\n");
          comment.insert(comment.end(), block->SubBlocks->begin(), block->SubBlocks->end());
        }
      } else if (b != 0 && b != kTrailer) {
        throw EInvalidGraphicOperation("Stream read error");
      }
    }
  }
}

void GifReader::FinishReading(TGIFImage& doc, bool decode_first) {
  if (!doc.frames_.empty()) {
    doc.active_index_ = 0;
    if (decode_first) {
      try {
        doc.ActiveBitmap();
      } catch (...) {
        doc.frames_.erase(doc.frames_.begin());
        doc.active_index_ = -1;
        throw;
      }
    }
  }
  doc.SetPaletteModified(true);
  doc.Changed(&doc);
}

std::unique_ptr<TExtensionList> GifReader::ReadExtensions(TGIFImage& doc, GifInput& source, uint8_t& b) {
  std::unique_ptr<TExtensionList> list;
  while (b == kExtensionIntroducer) {
    std::unique_ptr<TExtension> block = ReadExtension(source);
    switch (block->Kind) {
      case ExtPlainText:
        // Graphic control data before a plain text block belongs to the
        // text, which is not kept, so it does not reach the next image.
        list.reset();
        break;
      case ExtApplication:
        if (block->IsLoopBlock()) {
          doc.repeating_ = true;
          doc.repeat_times_ = std::min(block->LoopCount(), kMaxRepeatTimes);
        }
        break;
      default:
        if (!list) list = std::make_unique<TExtensionList>();
        list->push_back(std::move(block));
        break;
    }
    b = source.AtEnd() ? kTrailer : source.ReadByte();
  }
  if (list && list->empty()) list.reset();
  return list;
}

std::unique_ptr<TExtension> GifReader::ReadExtension(GifInput& source) {
  const uint8_t label = source.ReadByte();
  const int kind = ExtensionKindOfLabel(label);
  if (kind < 0) throw EInvalidGraphicOperation(Format("Unrecognized extension block: %.2x", label));
  auto block = std::make_unique<TExtension>(uint8_t(kind));
  // The fixed part is taken at its standard size whatever the block size
  // byte says: 6 bytes for graphic control (its terminator included), 13 for
  // plain text, 12 for application, none for a comment.
  source.ReadBuffer(block->FixedPart.data(), kFixedPartSize[size_t(kind)]);
  if (kind != ExtGraphicControl) {
    block->SubBlocks = std::make_unique<TStringList>();
    ReadSubBlocks(source, *block->SubBlocks);
  }
  return block;
}

void GifReader::ReadSubBlocks(GifInput& source, TStringList& lines) {
  while (!source.AtEnd()) {
    const uint8_t n = source.ReadByte();
    if (n == 0) return;
    if (source.Remaining() < n) {
      // A sub-block cut off by the end of the input ends the block; its
      // partial bytes are dropped, and with them the rest of the input.
      source.SetPosition(source.Size());
      return;
    }
    std::string text(n, '\0');
    source.ReadBuffer(text.data(), n);
    lines.push_back(std::move(text));
  }
}

// ===========================================================================
// One image
// ===========================================================================

void GifReader::ReadFrame(TGIFFrame& frame, GifInput& source) {
  TGIFItem& item = *frame.encoding_;
  try {
    CopyImageBlock(frame, source);
    // A 0 in the descriptor stands for the logical screen's size.
    int32_t width = item.ImageSize.width;
    int32_t height = item.ImageSize.height;
    if (width == 0) width = frame.owner_->logical_width_;
    if (height == 0) height = frame.owner_->logical_height_;
    item.ImageSize = GifSize{width, height};
    if (!frame.own_color_table_) item.Colors = frame.owner_->shared_header_->GlobalTable;
    frame.ApplyControlBlocks();
  } catch (...) {
    item.CodeStream.reset();
    throw;
  }
}

void GifReader::CopyImageBlock(TGIFFrame& frame, GifInput& source) {
  TGIFItem& item = *frame.encoding_;
  frame.damaged_ = false;

  uint8_t descriptor[kImageDescriptorSize];
  source.ReadBuffer(descriptor, sizeof descriptor);
  frame.offset_ = TPoint{Get16(descriptor), Get16(descriptor + 2)};
  item.ImageSize = GifSize{Get16(descriptor + 4), Get16(descriptor + 6)};
  const uint8_t packed = descriptor[8];
  frame.interlace_ = (packed & kInterlaceFlag) != 0;
  if (packed & kTableFlag) {
    item.ColorDepth = uint8_t((packed & kTableDepthMask) + 1);
    frame.own_color_table_ = true;
    ReadColorTable(source, item.Colors, item.ColorDepth);
  } else {
    frame.own_color_table_ = false;
    item.Colors.Clear();
  }

  // LZW minimum code size, then the data sub-blocks as they stand, up to and
  // including the terminator: one stretch of the input, which becomes the
  // code stream.
  const size_t start = source.Position();
  if (start >= source.Size()) throw EReadError();
  size_t size = source.Size();
  size_t end = start + 1;
  // Bytes [start, held) are at `bytes`: all of the input in memory; from a
  // file, as far as its buffer takes, asked for again when the chain goes on.
  size_t held = start;
  const uint8_t* bytes = nullptr;
  while (end < size) {
    if (end >= held) {
      held = end + 1;
      bytes = source.Bytes(start, held);
      size = source.Size();  // lower when the file turned out shorter
      continue;
    }
    // Each size byte gives the place of the next: a chain of loads that the
    // processor cannot run ahead of, and that its prefetcher does not follow
    // across 4 KiB pages. Sub-blocks are mostly full (256 bytes with the size
    // byte), so the bytes some blocks ahead are asked for now.
    __builtin_prefetch(bytes + (std::min(end + kPrefetchAhead, held - 1) - start));
    const size_t n = bytes[end - start];
    if (size - end - 1 < n) {
      // Cut off by the end of the input: the complete sub-blocks before the
      // cut stay and decode; the partial bytes are the rest of the input.
      frame.damaged_ = true;
      break;
    }
    end += 1 + n;
    if (n == 0) break;
  }
  item.CodeStream = std::make_unique<TMemoryStream>(source.Share(start, end - start));
  source.SetPosition(frame.damaged_ ? size : end);
}

}  // namespace fw
