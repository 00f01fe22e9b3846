#include "gif/lzw_decoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gif/row_order.h"
#include "platform/errors.h"

namespace fw {
namespace {

constexpr int kMaxCodeWidth = 12;
constexpr unsigned kTableSize = 1u << kMaxCodeWidth;  // codes 0..4095
// One code's string, last index first. A walk that does not loop visits each code above the index
// mask at most once, so it pushes at most 4095 suffixes plus the pending first index of a code
// that is being defined, plus the string's own first index: 4097 entries. A looping walk is cut
// when its depth exceeds 4096, after its 4097th push.
constexpr unsigned kStackSize = kTableSize + 1;
constexpr unsigned kMaxStackDepth = kTableSize;
// Bytes of a string kept in each entry's tail chunk (see Tables).
constexpr unsigned kChunk = 8;

const std::string kNoMessage;

// Everything the decoder allocates, once per call.
struct Tables {
  // The string table: entry e stands for the string of prefix[e] followed by suffix[e].
  uint16_t prefix[kTableSize];
  uint16_t suffix[kTableSize];
  uint16_t stack[kStackSize];

  // A second view of the same strings that lets 8-bit rows be written without walking the table
  // one index at a time. length[c] is the length of code c's string when it is known to end in a
  // single index without loops (every single index, and every entry of the current table built on
  // such a string), else 0; it is 0 for every entry at or above the next free one. For a known
  // string of length n, tail[c] holds its last t = ((n - 1) mod 8) + 1 indices followed by zeros,
  // and link[c] is the code whose string is the first n - t indices.
  uint16_t length[kTableSize];
  uint16_t link[kTableSize];
  uint8_t tail[kTableSize][kChunk];
};

inline uint64_t LoadLE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline void StoreLE64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

class LzwDecoder {
 public:
  LzwDecoder(TMemoryStream& stream, int32_t width, int32_t height, int depth, bool interlace,
             uint8_t* buffer, uint8_t color_depth, ProgressSink* progress, bool& damaged)
      : stream_(stream),
        depth_(depth),
        buffer_(buffer),
        progress_(progress),
        report_running_(progress != nullptr && progress->WantsProgress()),
        damaged_(damaged) {
    width_ = std::max<int32_t>(width, 0);
    height_ = std::max<int32_t>(height, 0);
    // A picture without columns has no pixel to write; its rows count as written.
    if (width_ == 0) height_ = 0;
    order_ = RowOrder(uint32_t(height_), interlace);
    stride_ = ((int64_t(width_) * depth + 31) / 32) * 4;
    index_mask_ = color_depth >= kMaxCodeWidth ? kTableSize - 1 : (1u << color_depth) - 1;
    fast_ = index_mask_ <= 0xFF;
    packed_ = depth != 8;
    // Rows of 1 or 4 bits per pixel are decoded a byte per pixel into a
    // scratch row and packed into the buffer once complete (or when decoding
    // stops inside one); the slack past the width stays 0 for the packing.
    if (packed_) scratch_.assign(size_t(width_) + 8, 0);
  }

  // Decodes the whole stream, setting the damaged flag given to the constructor.
  void Run();

 private:
  void Decode();
  int NextCode();
  bool Refill();
  void PutPixel(unsigned index);
  void NextRow();
  uint8_t* RowAt(int32_t y);
  void PackRow();
  void FinishPicture();
  void SetCodeWidth(int width);
  void ResetTable();
  bool DecodeString(unsigned code);
  unsigned Literal(unsigned code) const;
  unsigned FirstIndexOfLoneCode(unsigned code) const;
  void AddEntry();
  int FastCodes(int code);
  void ReportRunning();

  TMemoryStream& stream_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  const int depth_;
  uint8_t* const buffer_;
  ProgressSink* const progress_;
  const bool report_running_;
  int64_t stride_ = 0;
  unsigned index_mask_ = 0;
  bool fast_ = false;
  bool packed_ = false;
  std::vector<uint8_t> scratch_;
  std::unique_ptr<Tables> t_;

  // Bit reader. The code stream's bytes are read in place; block_ .. block_end_ are the bytes of
  // the current sub-block not yet moved into bits_, pos_ is the stream offset after the last
  // sub-block taken (so the stream has been consumed up to pos_).
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  const uint8_t* block_ = nullptr;
  const uint8_t* block_end_ = nullptr;
  uint64_t bits_ = 0;  // unread bits, the next code in the lowest ones
  int bit_count_ = 0;
  int code_width_ = 0;
  unsigned code_mask_ = 0;

  // Registers.
  int min_code_size_ = 0;
  unsigned clear_code_ = 0;
  unsigned end_code_ = 0;
  unsigned first_free_ = 0;
  unsigned next_free_ = 0;
  unsigned capacity_ = 0;
  bool table_full_ = false;
  unsigned previous_ = 0;
  unsigned first_index_ = 0;
  bool& damaged_;

  // Output position.
  int32_t x_ = 0;
  int32_t y_ = 0;
  RowOrder order_{0, false};
  uint8_t* row_ = nullptr;
  bool rows_started_ = false;
};

// Takes the next code of code_width_ bits, or returns -1 when the stream holds no more whole code.
inline int LzwDecoder::NextCode() {
  if (bit_count_ < code_width_ && !Refill()) return -1;
  int code = int(bits_ & code_mask_);
  bits_ >>= code_width_;
  bit_count_ -= code_width_;
  return code;
}

// Tops up bits_ from the current sub-block, taking the next sub-blocks from the stream while the
// bits held are fewer than one code. Sub-block boundaries carry no meaning for the codes; a size
// byte 0 adds nothing and the byte after it is read as the next size byte. Returns false when the
// stream ends before a whole code is held.
bool LzwDecoder::Refill() {
  for (;;) {
    if (block_end_ - block_ >= 8) {
      // Branchless top-up to 56..63 bits: load 8 bytes, keep the whole ones that fit.
      bits_ |= LoadLE64(block_) << bit_count_;
      block_ += (63 - bit_count_) >> 3;
      bit_count_ |= 56;
      return true;
    }
    while (block_ < block_end_ && bit_count_ <= 56) {
      bits_ |= uint64_t(*block_++) << bit_count_;
      bit_count_ += 8;
    }
    if (bit_count_ >= code_width_) return true;
    if (pos_ >= size_) return false;
    size_t n = data_[pos_++];
    if (n > size_ - pos_) throw EReadError();  // the stream is left after the size byte
    block_ = data_ + pos_;
    block_end_ = block_ + n;
    pos_ += n;
  }
}

// Stores one index at the output position and steps it on; indices after the last row are ignored.
inline void LzwDecoder::PutPixel(unsigned index) {
  if (y_ >= height_) return;
  row_[x_] = uint8_t(index);
  if (++x_ == width_) NextRow();
}

// Where the pixels of row y go, a byte each: the row in the buffer, or the
// cleared scratch row; null past the last row. The buffer's row gets its
// padding cleared here, since nothing else writes it.
uint8_t* LzwDecoder::RowAt(int32_t y) {
  if (y >= height_) return nullptr;
  uint8_t* row = buffer_ + (int64_t(height_) - 1 - y) * stride_;
  const int64_t used = (int64_t(width_) * depth_ + 7) / 8;
  std::memset(row + used, 0, size_t(stride_ - used));
  if (!packed_) return row;
  std::memset(scratch_.data(), 0, size_t(width_));
  return scratch_.data();
}

// Packs the scratch row into row y_ of the buffer: the leftmost pixel in the
// highest bits of its byte.
void LzwDecoder::PackRow() {
  uint8_t* out = buffer_ + (int64_t(height_) - 1 - y_) * stride_;
  const uint8_t* in = scratch_.data();
  if (depth_ == 4) {
    for (int32_t i = 0; i < (width_ + 1) / 2; ++i, in += 2) out[i] = uint8_t(((in[0] & 0x0F) << 4) | (in[1] & 0x0F));
    return;
  }
  // Eight pixels of 0 or 1 to one byte: each pixel's bit moves to its place
  // in the top byte of the product, and no two partial products meet.
  for (int32_t i = 0; i < (width_ + 7) / 8; ++i, in += 8) {
    out[i] = uint8_t(((LoadLE64(in) & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
  }
}

void LzwDecoder::NextRow() {
  if (packed_ && y_ < height_) PackRow();
  x_ = 0;
  y_ = int32_t(order_.Next(uint32_t(y_)));
  // Row y lives at buffer + (height - 1 - y) * stride: the rows are stored bottom-up.
  row_ = RowAt(y_);
}

void LzwDecoder::SetCodeWidth(int width) {
  code_width_ = width;
  capacity_ = 1u << width;
  code_mask_ = capacity_ - 1;
}

// A clear code: back to the initial width and an empty table. The entries of the previous table
// stay in prefix/suffix (a corrupt stream can still reach them), but lose their known lengths.
void LzwDecoder::ResetTable() {
  if (fast_) {
    const unsigned from = first_free_;
    if (next_free_ > from) std::fill(t_->length + from, t_->length + next_free_, uint16_t(0));
  }
  SetCodeWidth(min_code_size_ + 1);
  next_free_ = first_free_;
}

// Writes the known string of code (length indices) to dst, last chunk first, and returns its
// first index; room is the number of pixels from dst to the end of the row. Tails hold zeros past
// their indices, so the whole 8-byte store of the last chunk writes only zeros after the string,
// onto pixels of this row that are not written yet (later codes write them, or FinishPicture clears
// them when decoding stops).
inline unsigned WriteKnownString(const Tables& t, uint8_t* dst, int64_t room, unsigned code, unsigned length) {
  unsigned tail_length = ((length - 1) & (kChunk - 1)) + 1;
  unsigned offset = length - tail_length;
  uint64_t chunk = LoadLE64(t.tail[code]);
  if (offset + kChunk <= room)
    StoreLE64(dst + offset, chunk);
  else
    std::memcpy(dst + offset, t.tail[code], tail_length);
  code = t.link[code];
  while (offset != 0) {
    offset -= kChunk;
    chunk = LoadLE64(t.tail[code]);
    StoreLE64(dst + offset, chunk);
    code = t.link[code];
  }
  return unsigned(chunk & 0xFF);  // the chunk at offset 0
}

// Entry e := the string of previous followed by first.
inline void DefineEntry(Tables& t, unsigned e, unsigned previous, unsigned first, bool fast, unsigned clear_code) {
  t.prefix[e] = uint16_t(previous);
  t.suffix[e] = uint16_t(first);
  if (!fast || e < clear_code) return;
  // previous >= e (a code beyond the table) has length 0, so e is left unknown too.
  unsigned prefix_length = t.length[previous];
  if (prefix_length == 0) {
    t.length[e] = 0;
    return;
  }
  unsigned tail_length = ((prefix_length - 1) & (kChunk - 1)) + 1;
  if (tail_length < kChunk) {
    std::memcpy(t.tail[e], t.tail[previous], kChunk);
    t.tail[e][tail_length] = uint8_t(first);
    t.link[e] = t.link[previous];
  } else {
    std::memset(t.tail[e], 0, kChunk);
    t.tail[e][0] = uint8_t(first);
    t.link[e] = uint16_t(previous);
  }
  t.length[e] = uint16_t(prefix_length + 1);
}

// Defines the next free entry as the previous code's string plus the first index of the string
// just output. With 4096 entries in use no entry is added until the next clear code.
inline void LzwDecoder::AddEntry() {
  if (table_full_) return;
  DefineEntry(*t_, next_free_, previous_, first_index_, fast_, clear_code_);
  if (++next_free_ >= capacity_) {
    if (code_width_ < kMaxCodeWidth)
      SetCodeWidth(code_width_ + 1);
    else
      table_full_ = true;
  }
}

// A code below the clear code is one pixel value, whatever the colour table's
// depth (a code size larger than the table's depth is allowed). A value the
// rows cannot hold (2 in a 1-bit row, 300 in an 8-bit row under code size 9)
// becomes index 0; it still takes exactly one pixel, so the pixels after it
// stay in their places.
inline unsigned LzwDecoder::Literal(unsigned code) const {
  return code < (1u << depth_) ? code : 0;
}

// The first index of a code that is stored as one index with no string before
// it (the code after a clear code, or the first code of a stream without one):
// a pixel value as any code below the clear code; a larger code (only corrupt
// data puts one there) is masked to the colour table's depth.
inline unsigned LzwDecoder::FirstIndexOfLoneCode(unsigned code) const {
  return Literal(code < clear_code_ ? code : code & index_mask_);
}

// Outputs the string of a code that follows another code, and defines the next entry. Returns
// false when the walk finds a loop in the table (damage; nothing of this code is stored).
bool LzwDecoder::DecodeString(unsigned code) {
  Tables& t = *t_;
  const unsigned current = code;
  unsigned depth = 0;
  // A code at or above the next free entry stands for the entry being defined right now: the
  // previous string followed by its own first index. Larger codes cannot be valid; they are
  // decoded the same way and raise nothing.
  if (code >= next_free_) {
    t.stack[depth++] = uint16_t(first_index_);
    code = previous_;
  }
  while (code >= clear_code_) {
    if (depth > kMaxStackDepth) {
      damaged_ = true;  // a loop in the table: only corrupt data builds one
      return false;
    }
    t.stack[depth++] = t.suffix[code];
    code = t.prefix[code];
  }
  first_index_ = Literal(code);
  t.stack[depth++] = uint16_t(first_index_);
  while (depth != 0) PutPixel(t.stack[--depth]);
  AddEntry();
  previous_ = current;
  return true;
}

// The same decoding as DecodeString, for as long as the codes are plain: a known
// string that fits in the current row, no clear or end code, no new sub-block to fetch. The state
// lives in locals here, since a store of a pixel may alias any member as far as the compiler
// knows. Takes code (already read) and returns the first code it does not take, or -1 when the
// stream ran out; every code it reads is reported as DecodeLzw's loop reports it.
int LzwDecoder::FastCodes(int code) {
  Tables& t = *t_;
  const int32_t width = width_;
  const unsigned clear_code = clear_code_;
  const unsigned end_code = end_code_;
  const bool report = report_running_;
  uint64_t bits = bits_;
  int bit_count = bit_count_;
  const uint8_t* block = block_;
  const uint8_t* const block_end = block_end_;
  int code_width = code_width_;
  unsigned code_mask = code_mask_;
  unsigned capacity = capacity_;
  unsigned next_free = next_free_;
  bool table_full = table_full_;
  unsigned previous = previous_;
  unsigned first = first_index_;
  int32_t x = x_;
  uint8_t* row = row_;
  auto save = [&] {
    bits_ = bits;
    bit_count_ = bit_count;
    block_ = block;
    code_width_ = code_width;
    code_mask_ = code_mask;
    capacity_ = capacity;
    next_free_ = next_free;
    table_full_ = table_full;
    previous_ = previous;
    first_index_ = first;
    x_ = x;
    row_ = row;
  };

  for (;;) {
    if (unsigned(code) == end_code || unsigned(code) == clear_code) break;
    const bool being_defined = unsigned(code) >= next_free;
    const unsigned source = being_defined ? previous : unsigned(code);
    const unsigned length = t.length[source];
    const unsigned total = length + being_defined;
    if (length == 0 || int64_t(x) + total > width) break;
    uint8_t* dst = row + x;
    unsigned string_first = WriteKnownString(t, dst, width - x, source, length);
    if (being_defined) dst[length] = uint8_t(first);
    first = string_first;
    x += int32_t(total);
    if (!table_full) {
      DefineEntry(t, next_free, previous, first, true, clear_code);
      if (++next_free >= capacity) {
        if (code_width < kMaxCodeWidth) {
          ++code_width;
          capacity <<= 1;
          code_mask = capacity - 1;
        } else {
          table_full = true;
        }
      }
    }
    previous = unsigned(code);
    if (x == width) {
      save();
      NextRow();
      x = x_;
      row = row_;
    }

    if (bit_count < code_width) {
      if (block_end - block < 8) {
        // The end of a sub-block: the general reader takes it from here.
        save();
        code = NextCode();
        if (report) ReportRunning();
        return code;
      }
      bits |= LoadLE64(block) << bit_count;
      block += (63 - bit_count) >> 3;
      bit_count |= 56;
    }
    code = int(bits & code_mask);
    bits >>= code_width;
    bit_count -= code_width;
    if (report) ReportRunning();
    if (y_ >= height_) break;
  }
  save();
  return code;
}

inline void LzwDecoder::ReportRunning() {
  if (report_running_ && size_ > 0)
    progress_->ReportProgress(TProgressStage::psRunning, uint8_t(pos_ * 100 / size_), kNoMessage);
}

// Once decoding stops: a row left unfinished keeps the pixels it got and the
// rest of it, like every row not reached, gets index 0.
void LzwDecoder::FinishPicture() {
  if (height_ == 0) return;
  if (!rows_started_) {
    // Stopped before the first row was set up (no code size byte, say).
    std::memset(buffer_, 0, size_t(stride_ * height_));
    return;
  }
  if (y_ >= height_) return;
  if (packed_) {
    PackRow();  // the scratch row is 0 past x_
  } else {
    std::memset(row_ + x_, 0, size_t(width_ - x_));
  }
  for (uint32_t y = order_.Next(uint32_t(y_)); y < uint32_t(height_); y = order_.Next(y)) {
    std::memset(buffer_ + (int64_t(height_) - 1 - int64_t(y)) * stride_, 0, size_t(stride_));
  }
}

void LzwDecoder::Run() {
  pos_ = stream_.Position();
  try {
    Decode();
  } catch (...) {
    FinishPicture();
    stream_.SetPosition(pos_);  // what was consumed, also when a listener raised
    throw;
  }
  FinishPicture();
  stream_.SetPosition(pos_);
}

void LzwDecoder::Decode() {
  int size = stream_.ReadByte();
  if (size < 2 || size > 9) {
    // Not a size this decoder takes: the frame is damaged, and decoding stops at the first code
    // that is not a clear code.
    damaged_ = true;
    size = std::clamp(size, 2, 9);
  }
  min_code_size_ = size;
  clear_code_ = 1u << size;
  end_code_ = clear_code_ + 1;
  first_free_ = clear_code_ + 2;
  next_free_ = first_free_;
  SetCodeWidth(size + 1);

  data_ = stream_.Memory();
  size_ = stream_.Size();
  pos_ = stream_.Position();

  t_ = std::make_unique<Tables>();  // zero-filled
  if (fast_) {
    for (unsigned c = 0; c < clear_code_; ++c) {
      t_->length[c] = 1;
      t_->tail[c][0] = uint8_t(Literal(c));
    }
  }
  y_ = 0;
  row_ = RowAt(0);
  rows_started_ = true;

  // Whether a code has been stored since the start: the first code of a stream that does not
  // open with a clear code is taken as a single index, as after a clear code, since there is no
  // previous string to build an entry from.
  bool started = false;
  int code = NextCode();
  for (;;) {
    if (fast_ && started && code >= 0 && y_ < height_ && !damaged_) code = FastCodes(code);
    if (code < 0) {
      // The stream ended without an end code. Harmless once every row is written; otherwise the
      // rows left keep index 0.
      if (y_ < height_) damaged_ = true;
      break;
    }
    if (unsigned(code) == end_code_ || y_ >= height_) break;
    if (unsigned(code) == clear_code_) {
      ResetTable();
      code = NextCode();
      if (code < 0) {
        damaged_ = true;
        break;
      }
      // The code after a clear code is always stored as one index, whatever its value.
      previous_ = unsigned(code);
      first_index_ = FirstIndexOfLoneCode(unsigned(code));
      PutPixel(first_index_);
      table_full_ = false;
      started = true;
    } else {
      if (damaged_) break;
      if (!started) {
        previous_ = unsigned(code);
        first_index_ = FirstIndexOfLoneCode(unsigned(code));
        PutPixel(first_index_);
        started = true;
      } else if (!DecodeString(unsigned(code))) {
        break;
      }
    }
    code = NextCode();
    ReportRunning();
  }
}

}  // namespace

void DecodeLzw(TMemoryStream& code_stream, int32_t width, int32_t height, int depth, bool interlace,
               ProgressSink* progress, bool& damaged, uint8_t* buffer, uint8_t color_depth) {
  damaged = false;
  if (depth != 1 && depth != 4 && depth != 8)
    throw EInvalidGraphicOperation("Wrong number of colors; must be a power of 2");
  if (progress) progress->ReportProgress(TProgressStage::psStarting, 0, kNoMessage);
  try {
    LzwDecoder(code_stream, width, height, depth, interlace, buffer, color_depth, progress, damaged)
        .Run();
  } catch (const std::exception& e) {
    if (progress) {
      const auto* fw_error = dynamic_cast<const Exception*>(&e);
      progress->ReportProgress(TProgressStage::psEnding, 0,
                               fw_error ? fw_error->Message() : std::string(e.what()));
    }
    throw;
  }
  if (progress) progress->ReportProgress(TProgressStage::psEnding, 100, kNoMessage);
}

}  // namespace fw
