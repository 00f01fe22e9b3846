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
// Bytes of a string kept in each entry's tail chunk (see Entry).
constexpr unsigned kChunk = 8;

const std::string kNoMessage;

// One code of the string table, all it has in one place, so that using a code touches one cache
// line.
//
// prefix and suffix: the entry stands for the string of prefix followed by the index suffix.
//
// length, tail and link (length and link share one word, read together): a second view of the
// same string that lets rows be written without walking the table one index at a time. length is
// the length of the string when it is known to end in a single index without loops (every single
// index, and every entry of the current table built on such a string), else 0. For a known string
// of length n, tail holds its last t = ((n - 1) mod 8) + 1 indices (little-endian, the first of
// them in the lowest byte) followed by zeros, and link is the code whose string is the first
// n - t indices.
struct Entry {
  uint64_t tail;
  uint32_t length_link;  // length in the low 16 bits, link in the high ones
  uint16_t prefix;
  uint16_t suffix;

  unsigned Link() const { return length_link >> 16; }
};

// length_link of a string of `length` indices whose first chunks are link's string.
constexpr uint32_t LengthLink(unsigned length, unsigned link) { return uint32_t(length) | (uint32_t(link) << 16); }

// The decoder's memory. Nothing in it is cleared between calls, and nothing needs to be: the
// decoder reads only what the current call has written (see Decode).
struct Tables {
  // One spare entry past the last code: once the table is full, the fast loop keeps storing its
  // would-be new entry there instead of testing whether to store it. No code reaches it.
  Entry entry[kTableSize + 1];
  uint16_t stack[kStackSize];
};

// The tables of the last call on this thread, kept for the next one: a document's frames are
// decoded one after the other, and the allocation is the same every time. A call made while
// another one runs on the thread (from a progress listener) gets tables of its own.
thread_local std::unique_ptr<Tables> spare_tables;

std::unique_ptr<Tables> TakeTables() {
  if (spare_tables) return std::move(spare_tables);
  return std::make_unique_for_overwrite<Tables>();
}

void GiveBackTables(std::unique_ptr<Tables> tables) {
  if (!spare_tables) spare_tables = std::move(tables);
}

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
  ~LzwDecoder() {
    if (t_) GiveBackTables(std::move(t_));
  }
  LzwDecoder(const LzwDecoder&) = delete;
  LzwDecoder& operator=(const LzwDecoder&) = delete;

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
  template <bool kReport>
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
  // The highest next free entry of the tables cleared so far: the entries from first_free_ up to
  // this one (or next_free_, when higher) have been defined by this call.
  unsigned defined_end_ = 0;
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
// stay in prefix/suffix (a corrupt stream can still reach them through DecodeString's walk); their
// known lengths are never looked at again, since lengths are read only below next_free_.
void LzwDecoder::ResetTable() {
  defined_end_ = std::max(defined_end_, next_free_);
  SetCodeWidth(min_code_size_ + 1);
  next_free_ = first_free_;
}

// Writes a known string of length indices, whose tail chunk and link are given, to dst, last
// chunk first, and returns its first index; room is the number of pixels from dst to the end of
// the row. Tails hold zeros past their indices, so the whole 8-byte store of the last chunk writes
// only zeros after the string, onto pixels of this row that are not written yet (later codes write
// them, or FinishPicture clears them when decoding stops).
inline unsigned WriteKnownString(const Entry* entries, uint8_t* dst, int64_t room, uint64_t tail, unsigned link,
                                 unsigned length) {
  const unsigned tail_length = ((length - 1) & (kChunk - 1)) + 1;
  unsigned offset = length - tail_length;
  if (offset + kChunk <= room) {
    StoreLE64(dst + offset, tail);
  } else {
    uint8_t bytes[kChunk];
    StoreLE64(bytes, tail);
    std::memcpy(dst + offset, bytes, tail_length);
  }
  while (offset != 0) {
    offset -= kChunk;
    const Entry& e = entries[link];
    tail = e.tail;
    link = e.Link();
    StoreLE64(dst + offset, tail);
  }
  return unsigned(tail & 0xFF);  // the chunk at offset 0
}

// The entry that follows a string (tail, length_link) with the index first, defined as
// previous followed by first; an unknown string (length 0) gives an unknown one.
inline Entry Extend(uint64_t tail, uint32_t length_link, unsigned previous, unsigned first) {
  Entry e;
  const unsigned length = length_link & 0xFFFF;
  // A tail chunk that is full (length a multiple of 8, or 0) starts a new one.
  const unsigned used = length & (kChunk - 1);
  const bool full = used == 0;
  e.tail = full ? uint64_t(first) : tail | (uint64_t(first) << (8 * used));
  e.length_link = LengthLink(length + (length != 0), full ? previous : length_link >> 16);
  e.prefix = uint16_t(previous);
  e.suffix = uint16_t(first);
  return e;
}

// Entry e := the string of previous followed by first. The length of previous is read only when
// previous is below e, an entry of the current table (or a single index): a larger code has no
// known string, whatever its entry still holds.
inline void DefineEntry(Tables& t, unsigned e, unsigned previous, unsigned first, bool fast, unsigned clear_code) {
  Entry& entry = t.entry[e];
  if (!fast || e < clear_code) {
    entry.prefix = uint16_t(previous);
    entry.suffix = uint16_t(first);
    return;
  }
  if (previous < e) {
    const Entry& p = t.entry[previous];
    entry = Extend(p.tail, p.length_link, previous, first);
  } else {
    entry = Extend(0, 0, previous, first);
  }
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
  // An entry this call has not defined stands for the index 0 after the string of code 0.
  const unsigned defined_end = std::max(defined_end_, next_free_);
  while (code >= clear_code_) {
    if (depth > kMaxStackDepth) {
      damaged_ = true;  // a loop in the table: only corrupt data builds one
      return false;
    }
    const bool defined = code >= first_free_ && code < defined_end;
    t.stack[depth++] = defined ? t.entry[code].suffix : 0;
    code = defined ? t.entry[code].prefix : 0;
  }
  first_index_ = Literal(code);
  t.stack[depth++] = uint16_t(first_index_);
  while (depth != 0) PutPixel(t.stack[--depth]);
  AddEntry();
  previous_ = current;
  return true;
}

// The same decoding as DecodeString, for as long as the codes are plain: a known
// string that fits in the current row, no clear or end code (sub-blocks are fetched by Refill, as
// NextCode fetches them). The state
// lives in locals here, since a store of a pixel may alias any member as far as the compiler
// knows. Takes code (already read) and returns the first code it does not take, or -1 when the
// stream ran out; every code it reads is reported as DecodeLzw's loop reports it (kReport: the
// sink wants running reports). Kept out of line, so that its loop has the registers to itself.
template <bool kReport>
[[gnu::noinline]] int LzwDecoder::FastCodes(int code) {
  // The table is full exactly when next_free_ has reached the end; anything else is left to the
  // general loop.
  if (table_full_ != (next_free_ >= kTableSize)) return code;
  Entry* const entries = t_->entry;
  uint64_t bits = bits_;
  int bit_count = bit_count_;
  const uint8_t* block = block_;
  const uint8_t* block_end = block_end_;
  int code_width = code_width_;
  unsigned next_free = next_free_;
  unsigned previous = previous_;
  unsigned first = first_index_;
  uint8_t* dst = row_ + x_;
  uint8_t* row_end = row_ + width_;
  // The entry of previous as it stands: what the next entry is built on.
  uint64_t last_tail = 0;
  uint32_t last_length_link = 0;
  if (previous < next_free) {
    last_tail = entries[previous].tail;
    last_length_link = entries[previous].length_link;
  }
  auto save = [&] {
    bits_ = bits;
    bit_count_ = bit_count;
    block_ = block;
    SetCodeWidth(code_width);
    next_free_ = next_free;
    table_full_ = next_free >= kTableSize;
    previous_ = previous;
    first_index_ = first;
    x_ = int32_t(dst - row_);
  };

  for (;;) {
    const size_t room = size_t(row_end - dst);
    uint64_t tail;
    uint32_t length_link;
    if (unsigned(code) < next_free) {
      // The clear and end codes have length 0, as has a string that is not known.
      tail = entries[code].tail;
      length_link = entries[code].length_link;
      const unsigned length = length_link & 0xFFFF;
      if (length - 1 < kChunk && room >= kChunk) {
        // The common case: a string of one chunk, stored whole.
        StoreLE64(dst, tail);
        first = unsigned(tail & 0xFF);
      } else {
        if (length == 0 || length > room) break;
        first = WriteKnownString(entries, dst, int64_t(room), tail, length_link >> 16, length);
      }
      dst += length;
    } else {
      // The entry being defined: the previous string followed by its own first index.
      const unsigned length = last_length_link & 0xFFFF;
      if (length == 0 || length >= room) break;
      const unsigned string_first =
          WriteKnownString(entries, dst, int64_t(room), last_tail, last_length_link >> 16, length);
      dst[length] = uint8_t(first);
      first = string_first;
      dst += length + 1;
      // Only the very next free entry turns into this code's string; a code past it stays unknown.
      if (unsigned(code) == next_free && next_free < kTableSize) {
        const Entry e = Extend(last_tail, last_length_link, previous, first);
        tail = e.tail;
        length_link = e.length_link;
      } else {
        tail = 0;
        length_link = 0;
      }
    }
    // Once the table is full the new entry goes to the spare one past the end.
    entries[next_free] = Extend(last_tail, last_length_link, previous, first);
    next_free += next_free < kTableSize;
    if (next_free >> code_width) [[unlikely]] {
      // 2^width entries: the codes widen, up to 12 bits (a full table stays there).
      if (code_width < kMaxCodeWidth) ++code_width;
    }
    previous = unsigned(code);
    last_tail = tail;
    last_length_link = length_link;
    if (dst == row_end) {
      save();
      NextRow();
      if (y_ >= height_) {
        // The code after the last pixel is still read (and reported), as the general loop does.
        code = NextCode();
        if (kReport) ReportRunning();
        return code;
      }
      dst = row_;
      row_end = dst + width_;
    }

    if (bit_count < code_width) {
      if (block_end - block < 8) {
        // The end of a sub-block: the general reader moves on to the next ones.
        save();
        if (!Refill()) {
          if (kReport) ReportRunning();
          return -1;
        }
        bits = bits_;
        bit_count = bit_count_;
        block = block_;
        block_end = block_end_;
      } else {
        bits |= LoadLE64(block) << bit_count;
        block += (63 - bit_count) >> 3;
        bit_count |= 56;
      }
    }
    code = int(bits & ((1u << code_width) - 1));
    bits >>= code_width;
    bit_count -= code_width;
    if (kReport) ReportRunning();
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

  // The tables may hold anything a previous call left. What this call reads of them it writes
  // first: the single indices and the clear and end codes here; an entry from first_free_ up only
  // once defined (defined_end_ tells DecodeString how far that goes, lengths are read only below
  // next_free_), and a link or a tail chunk only through a known length.
  t_ = TakeTables();
  defined_end_ = first_free_;
  for (unsigned c = 0; c < first_free_; ++c) {
    Entry& e = t_->entry[c];
    const bool single = c < clear_code_;
    e.tail = single ? Literal(c) : 0;
    e.length_link = single && fast_ ? 1 : 0;
    e.prefix = 0;
    e.suffix = 0;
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
    if (fast_ && started && code >= 0 && y_ < height_ && !damaged_) code = report_running_ ? FastCodes<true>(code) : FastCodes<false>(code);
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

uint64_t MaxLzwPixels(const uint8_t* stream, size_t size) {
  if (stream == nullptr || size < 2) return 0;
  const unsigned code_size = std::clamp<unsigned>(stream[0], 2, 9);
  // Sub-block size bytes and the terminator are counted as data too: a
  // bound, not a count.
  const uint64_t codes = uint64_t(size - 1) * 8 / (code_size + 1);
  return codes * kStackSize;
}

}  // namespace fw
