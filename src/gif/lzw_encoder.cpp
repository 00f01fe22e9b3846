#include "gif/lzw_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gif/row_order.h"
#include "gif/gif_format.h"
#include "platform/errors.h"
#include "platform/graphics.h"

namespace fw {
namespace {

// Open-addressing index over the strings defined since the last clear code, probed linearly
// from a slot chosen by the string's running hash. It never holds more than about 4090
// strings, so it stays at most a quarter full.
constexpr uint32_t kHashSlots = 17777;
// Highest code handed out before the table starts afresh; 4095 is never assigned, so a
// decoder's table never fills up and codes never need more than 12 bits.
constexpr uint32_t kLastCode = 4094;
// A full data sub-block carries 255 bytes (2040 bits).
constexpr uint32_t kBlockBytes = uint32_t(kMaxSubBlock);

// The running hash of a string is chained over its pixels: a one-pixel string starts it, and
// each further pixel is added in and the sum multiplied by an odd constant (mod 2^32). The
// step is one-to-one for a given pixel, so a long run of one colour keeps producing fresh
// values; the probe starts at the slot the hash's high bits pick. Where a string lands in the
// index has no effect on the codes written, only on how long its probe takes.
constexpr uint32_t kHashMultiplier = 0x9E3779B1u;
inline uint32_t SinglePixelHash(uint32_t pixel) { return (pixel + 1) * kHashMultiplier; }
inline uint32_t ExtendHash(uint32_t hash, uint32_t pixel) { return (hash + pixel + 1) * kHashMultiplier; }
inline uint32_t SlotOf(uint32_t hash) { return uint32_t((uint64_t(hash) * kHashSlots) >> 32); }

// Bits of the code stream not yet sent, least significant bit first. Whole bytes collect in
// the current data sub-block; the bits of an unfinished byte wait in the accumulator (and are
// also mirrored at block[1 + fill], so the last partial byte is ready for the flush).
struct CodeWriter {
  uint64_t bits = 0;         // unfinished bits, low first
  uint32_t bit_count = 0;    // how many; below 8 between codes
  uint32_t fill = 0;         // whole bytes in the sub-block
  uint32_t code_width = 0;   // width in bits of the next code
  // block[0] is room for the sub-block's size byte, so a sub-block leaves in one write. A code
  // adds at most two whole bytes, and every code stores 8 bytes at block[1 + fill]: the slack
  // keeps that store inside the array while fill passes 255 before the block leaves.
  uint8_t block[1 + kBlockBytes + 16] = {};
};

inline void StoreLE64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

// Sends a full sub-block; bytes beyond it move to the start of the next one.
void WriteFullBlock(TMemoryStream& destination, CodeWriter& writer) {
  writer.block[0] = uint8_t(kBlockBytes);
  destination.Write(writer.block, 1 + kBlockBytes);
  writer.fill -= kBlockBytes;
  std::memmove(writer.block + 1, writer.block + 1 + kBlockBytes, 8);
}

// Places one code after the bits already written; a sub-block leaves as soon as its 255
// bytes (2040 bits) are complete.
void PutCode(TMemoryStream& destination, uint32_t code, CodeWriter& writer) {
  writer.bits |= uint64_t(code) << writer.bit_count;
  writer.bit_count += writer.code_width;
  StoreLE64(writer.block + 1 + writer.fill, writer.bits);
  const uint32_t whole = writer.bit_count >> 3;
  writer.fill += whole;
  writer.bits >>= whole * 8;
  writer.bit_count &= 7;
  if (writer.fill >= kBlockBytes) WriteFullBlock(destination, writer);
}

// Sends the last, partial sub-block (if any bits remain) and the block terminator.
void FlushCodes(TMemoryStream& destination, CodeWriter& writer) {
  const uint32_t n = writer.fill + (writer.bit_count > 0 ? 1 : 0);
  if (n > 0) {
    writer.block[0] = uint8_t(n);
    destination.Write(writer.block, 1 + n);
  }
  destination.WriteByte(0);
}

// Everything one call works with, allocated once and zero-filled.
struct EncoderState {
  uint32_t initial_width = 0;  // code width after every clear code
  uint32_t clear_code = 0;
  uint32_t end_code = 0;
  uint32_t last_assigned = 0;  // highest code defined since the last clear code
  uint32_t width_limit = 0;    // the code whose assignment widens the codes by one bit
  // The next assigned code that needs attention: min(width_limit, kLastCode).
  uint32_t attention_code = 0;

  // The string matcher between two pixels. The pending string (the longest known string
  // ending at the last pixel) has code pending_code. When the last pixel extended it (last_hit),
  // its hash is last_hash; otherwise the last pixel began it alone.
  // starting: no string is pending; the next pixel begins one.
  bool starting = true;
  uint32_t pending_code = 0;
  uint32_t last_pixel = 0;
  uint32_t last_hit = 0;
  uint32_t last_hash = 0;

  CodeWriter writer;
  // Each slot is 0 (empty) or describes one string-table node: (prefix code << 20) |
  // (appended pixel << 12) | the node's own code. Own codes are at least 6, so a used slot
  // is never 0. Keeping the node in the slot makes a probe a single load.
  uint32_t hash_index[kHashSlots] = {};
};

inline uint32_t NodeKey(uint32_t prefix, uint32_t pixel) { return (prefix << 8) | pixel; }

// Linear probing past a first slot that held another string: returns the first slot from
// `slot` on (slot 17776 being followed by slot 0) that is empty or holds the node with `key`,
// and its entry. Four slots are compared at a time.
inline uint32_t ProbeOn(const uint32_t* slots, uint32_t slot, uint32_t key, uint32_t& entry) {
  // The index never fills (at most about 4090 of its slots are taken), so the probe ends.
  for (;;) {
    if (slot == kHashSlots) slot = 0;
#if defined(__SSE2__)
    if (slot + 4 <= kHashSlots) {
      const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + slot));
      const __m128i stop = _mm_or_si128(_mm_cmpeq_epi32(four, _mm_setzero_si128()),
                                        _mm_cmpeq_epi32(_mm_srli_epi32(four, 12),
                                                        _mm_set1_epi32(int(key))));
      const int found = _mm_movemask_ps(_mm_castsi128_ps(stop));
      if (found != 0) {
        slot += uint32_t(__builtin_ctz(unsigned(found)));
        entry = slots[slot];
        return slot;
      }
      slot += 4;
      continue;
    }
#endif
    entry = slots[slot];
    if (entry == 0 || (entry >> 12) == key) return slot;
    ++slot;
  }
}

// Keeps the computation of two values ahead of the branch that chooses between them; left to
// itself the compiler would move each into the branch that uses it.
inline void ComputeHere(uint32_t& a, uint32_t& b) {
#if defined(__GNUC__) || defined(__clang__)
  asm volatile("" : "+r"(a), "+r"(b));
#endif
}

// Called when the code just assigned reaches attention_code: the codes widen by one bit, or,
// once code 4094 is assigned, the current pixel goes out as a string of its own and a clear
// code follows, both at the width in force; the table then starts afresh and the next pixel
// begins a new string.
void AfterCodeLimit(TMemoryStream& destination, EncoderState& s, uint32_t pixel) {
  if (s.last_assigned >= s.width_limit) {
    s.width_limit <<= 1;
    ++s.writer.code_width;
  } else {
    PutCode(destination, pixel, s.writer);
    PutCode(destination, s.clear_code, s.writer);
    s.last_assigned = s.end_code;
    s.writer.code_width = s.initial_width;
    s.width_limit = 1u << s.initial_width;
    s.starting = true;
    std::memset(s.hash_index, 0, sizeof(s.hash_index));
  }
  s.attention_code = std::min(s.width_limit, kLastCode);
}

// Feeds one row of pixels, left to right, through the string matcher.
//
// Per pixel: the running hash of the pending string extended by the pixel, one probe sequence,
// and on a miss the pending code goes out and the longer string is defined. Whether a probe
// hits is close to random on photographs, so the loop is shaped for the mispredicted case: the
// hashes the next pixel needs after a hit and after a miss are both computed before the
// outcome is known, and the codes are packed in registers. Code limits and full sub-blocks
// leave the loop for the rare paths.
void CompressRow(TMemoryStream& destination, EncoderState& s, const uint8_t* row, uint32_t width) {
  uint32_t* const slots = s.hash_index;
  uint8_t* const block = s.writer.block + 1;
  uint32_t x = 0;

  for (;;) {
    if (s.starting) {
      if (x >= width) return;
      const uint32_t pixel = row[x++];
      s.starting = false;
      s.pending_code = pixel;
      s.last_pixel = pixel;
      s.last_hit = 0;
    }
    if (x >= width) return;

    uint32_t pending_code = s.pending_code;
    uint32_t last_pixel = s.last_pixel;
    uint32_t last_hit = s.last_hit;
    uint32_t last_hash = s.last_hash;
    uint32_t last_assigned = s.last_assigned;
    const uint32_t attention_code = s.attention_code;
    const uint32_t code_width = s.writer.code_width;
    uint64_t bits = s.writer.bits;
    uint32_t bit_count = s.writer.bit_count;
    uint32_t fill = s.writer.fill;

    // Running hash of the string probed for pixel x: the pending string extended by the pixel.
    // After a hit the pending string's hash is last_hash; otherwise it is the last pixel alone.
    uint32_t hash = ExtendHash(last_hit ? last_hash : SinglePixelHash(last_pixel), row[x]);

    bool interrupted = false;
    for (; x < width; ++x) {
      const uint32_t pixel = row[x];
      // The next pixel's hash for either outcome of this probe (the last pixel of the row
      // computes throw-away values from itself).
      const uint32_t next_pixel = row[x + 1 < width ? x + 1 : x];
      uint32_t hash_if_hit = ExtendHash(hash, next_pixel);
      uint32_t hash_if_miss = ExtendHash(SinglePixelHash(pixel), next_pixel);
      ComputeHere(hash_if_hit, hash_if_miss);

      // Linear probing from the hash: an empty slot is a miss, the slot holding the
      // (pending code, pixel) node a hit.
      const uint32_t key = NodeKey(pending_code, pixel);
      uint32_t slot = SlotOf(hash);
      uint32_t entry = slots[slot];
      if (entry != 0 && (entry >> 12) != key) [[unlikely]] {
        slot = ProbeOn(slots, slot + 1, key, entry);
      }
      last_pixel = pixel;
      last_hash = hash;
      if (entry != 0) {
        // The longer string is known: it becomes the pending string.
        last_hit = 1;
        pending_code = entry & 0xFFFu;
        hash = hash_if_hit;
        continue;
      }

      // Miss: the pending code goes out (PutCode with the writer in registers), the longer
      // string gets the next code in the empty slot where the probe stopped, and the pixel
      // alone becomes the pending string.
      last_hit = 0;
      bits |= uint64_t(pending_code) << bit_count;
      bit_count += code_width;
      StoreLE64(block + fill, bits);
      const uint32_t whole = bit_count >> 3;
      fill += whole;
      bits >>= whole * 8;
      bit_count &= 7;
      slots[slot] = (key << 12) | ++last_assigned;
      pending_code = pixel;
      hash = hash_if_miss;
      if (fill >= kBlockBytes || last_assigned >= attention_code) [[unlikely]] {
        ++x;
        interrupted = true;
        break;
      }
    }

    s.pending_code = pending_code;
    s.last_pixel = last_pixel;
    s.last_hit = last_hit;
    s.last_hash = last_hash;
    s.last_assigned = last_assigned;
    s.writer.bits = bits;
    s.writer.bit_count = bit_count;
    s.writer.fill = fill;
    if (!interrupted) return;

    // In this order: the sub-block completed by the code just sent leaves before any code
    // that the limit handling adds.
    if (fill >= kBlockBytes) WriteFullBlock(destination, s.writer);
    if (last_assigned >= attention_code) AfterCodeLimit(destination, s, last_pixel);
  }
}

// Pictures of 1 and 4 bits per pixel go through the string matcher a row at a time as one
// byte per pixel: unpacking a row costs a table lookup per byte, far less than taking each
// pixel out of its byte inside the matcher's loop.
class RowUnpacker {
 public:
  RowUnpacker(uint32_t bits, uint32_t width) : bits_(bits), row_(size_t(width) + 8) {
    for (uint32_t b = 0; b < 256; ++b) {
      uint64_t eight = 0;
      for (uint32_t i = 0; i < 8; ++i) eight |= uint64_t((b >> (7 - i)) & 1u) << (8 * i);
      ones_[b] = eight;
      nibbles_[b] = uint16_t((b >> 4) | ((b & 0x0Fu) << 8));
    }
  }

  // The row's pixels, one byte each, leftmost first.
  const uint8_t* Unpack(const uint8_t* packed, uint32_t width) {
    uint8_t* out = row_.data();
    if (bits_ == 1) {
      for (uint32_t i = 0; i < (width + 7) / 8; ++i) std::memcpy(out + 8 * size_t(i), &ones_[packed[i]], 8);
    } else {
      for (uint32_t i = 0; i < (width + 1) / 2; ++i) std::memcpy(out + 2 * size_t(i), &nibbles_[packed[i]], 2);
    }
    return out;
  }

 private:
  uint32_t bits_;
  std::vector<uint8_t> row_;  // room for a whole last byte of pixels past the width
  std::array<uint64_t, 256> ones_{};
  std::array<uint16_t, 256> nibbles_{};
};

// Share of the rows done when row `next` comes up next; interlaced order can step past the
// height after its last row, which still means 100 %.
uint8_t RowPercent(uint32_t next, uint32_t height) {
  const double percent = std::trunc(double(next) / double(height) * 100.0);
  return percent >= 100.0 ? uint8_t(100) : uint8_t(percent);
}

// Makes room in the destination for the largest image data the picture can give, capped at
// 64 MiB: at most one code per pixel plus the two codes around each table reset (at least 3837
// pixels apart) and the clear, pending and end codes, all at most 12 bits, with a size byte per
// 255 bytes. Growing piecemeal would copy the data into fresh memory again and again; reserved
// memory is touched only where bytes are written. Only a speed-up: a failure is ignored.
void ReserveForImageData(TMemoryStream& destination, uint64_t pixel_count) {
  constexpr uint64_t kMaxReserve = uint64_t(64) << 20;
  const uint64_t codes = std::min(pixel_count, kMaxReserve) * 1001 / 1000 + 4;
  const uint64_t data = (codes * 12 + 7) / 8;
  const uint64_t bound = std::min(1 + data + data / kBlockBytes + 2, kMaxReserve);
  try {
    destination.Reserve(destination.Position() + size_t(bound));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

std::string MessageOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return std::string();
  }
}

}  // namespace

void CompressPixels(TMemoryStream& destination, const IndexedImage& image, bool interlaced,
                    ProgressSink* progress) {
  CompressPixels(destination, image, interlaced, progress, 0);
}

void CompressPixels(TMemoryStream& destination, const IndexedImage& image, bool interlaced,
                    ProgressSink* progress, int min_code_size) {
  const uint32_t bits = uint32_t(image.bits);
  if ((bits != 1 && bits != 4 && bits != 8) || image.width <= 0 || image.height <= 0) {
    throw EInvalidGraphicOperation(kEncodingError);
  }
  if (min_code_size != 0 && (bits != 8 || min_code_size < 2 || min_code_size > 8)) {
    throw EInvalidGraphicOperation(kEncodingError);
  }
  const uint32_t width = uint32_t(image.width);
  const uint32_t height = uint32_t(image.height);
  // Width is below 2^31, so the row length in bits fits 64 bits; every row must lie inside
  // the image's memory.
  const uint64_t stride = image.stride;
  if (stride < (uint64_t(width) * bits + 7) / 8 || stride > uint64_t(PTRDIFF_MAX) / height ||
      image.rows.Size() < stride * height) {
    throw EInvalidGraphicOperation(kEncodingError);
  }
  const uint8_t* const pixels = image.rows.Data();

  ReserveForImageData(destination, uint64_t(width) * height);
  std::unique_ptr<RowUnpacker> unpacker;
  if (bits != 8) unpacker = std::make_unique<RowUnpacker>(bits, width);
  auto state = std::make_unique<EncoderState>();
  EncoderState& s = *state;
  s.initial_width = min_code_size != 0 ? uint32_t(min_code_size) + 1 : bits == 1 ? 3 : bits + 1;
  s.clear_code = 1u << (s.initial_width - 1);
  s.end_code = s.clear_code + 1;
  s.last_assigned = s.end_code;
  s.width_limit = 1u << s.initial_width;
  s.attention_code = std::min(s.width_limit, kLastCode);
  s.writer.code_width = s.initial_width;

  destination.WriteByte(uint8_t(s.initial_width - 1));
  PutCode(destination, s.clear_code, s.writer);

  try {
    if (progress) progress->ReportProgress(TProgressStage::psStarting, 0, std::string());

    RowOrder order(height, interlaced);
    for (uint32_t y = 0; y < height;) {
      // Rows are stored bottom-up.
      const uint8_t* row = pixels + size_t(height - 1 - y) * size_t(stride);
      if (unpacker) row = unpacker->Unpack(row, width);
      CompressRow(destination, s, row, width);
      y = order.Next(y);
      if (progress && progress->WantsProgress()) {
        progress->ReportProgress(TProgressStage::psRunning, RowPercent(y, height), std::string());
      }
    }

    if (!s.starting) PutCode(destination, s.pending_code, s.writer);
    PutCode(destination, s.end_code, s.writer);
    FlushCodes(destination, s.writer);
  } catch (...) {
    if (progress) {
      // The error in flight is what the caller must see, so a failing report is dropped.
      try {
        progress->ReportProgress(TProgressStage::psEnding, 0, MessageOf(std::current_exception()));
      } catch (...) {
      }
    }
    throw;
  }

  if (progress) progress->ReportProgress(TProgressStage::psEnding, 100, std::string());
}

}  // namespace fw
