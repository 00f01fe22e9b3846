/*
 * Turns comment bytes into UTF-8 for display. The UTF-8 test has to come first: the Windows-1251
 * reading accepts any byte string, so it could not tell that a text was UTF-8 already and would
 * garble it.
 */
#include "app/editor/text_codec.h"

#include <cstdint>

#include "platform/convert.h"

namespace fw {

namespace {

// Unicode code points of the Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF are
// U+0410..U+044F in order.
constexpr uint16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Covers one to three bytes, which is enough because the values passed in stay below 0x10000.
// U+0410, for example, becomes 0xD0 0x90.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  // Two bytes for each input byte is an estimate, not a limit: 0x88 becomes U+20AC, which takes
  // three, and the string then grows.
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const uint8_t b = uint8_t(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xC0) {
      AppendUtf8(out, kCp1251High[b - 0x80]);
    } else {
      AppendUtf8(out, 0x0410u + (b - 0xC0u));
    }
  }
  return out;
}

std::string CommentBytesToUtf8(std::string_view bytes) {
  if (IsUtf8(bytes)) return std::string(bytes);
  return Cp1251ToUtf8(bytes);
}

}  // namespace fw
