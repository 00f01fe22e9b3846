#include "platform/convert.h"

#include <cstdint>
#include <string>

#include "platform/errors.h"

namespace fw {

namespace {

// A leading blank is a space or any control character (tab, line feed,
// carriage return and the rest below 0x20 except NUL). NUL is junk: a text
// that carries one came from binary data, not from an edit.
bool IsBlank(unsigned char c) { return c != 0 && c <= 0x20; }

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digits, hexadecimal ones included, give a magnitude that the sign then
// applies to, so "-2147483648" and "-$80000000" both give the smallest
// 32-bit value while "2147483648" and "$80000000" do not fit. Hexadecimal
// texts never wrap round into negative values.
bool Parse(const std::string& text, int32_t& value) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && IsBlank(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < n && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= n) return false;  // no digits at all
  const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int d = base == 16 ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0) return false;  // junk after the digits, or no digit where one belongs
    magnitude = magnitude * unsigned(base) + unsigned(d);
    if (magnitude > limit) return false;
  }
  value = negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
  return true;
}

}  // namespace

int32_t StrToInt(const std::string& text) {
  int32_t value = 0;
  if (!Parse(text, value)) throw EConvertError::InvalidInteger(text);
  return value;
}

bool TryStrToInt(const std::string& text, int32_t& value) {
  int32_t parsed = 0;
  if (!Parse(text, parsed)) return false;
  value = parsed;
  return true;
}

int32_t StrToIntDef(const std::string& text, int32_t def) {
  int32_t value = 0;
  return Parse(text, value) ? value : def;
}

std::string IntToStr(long long value) { return std::to_string(value); }

size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return n;
}

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = Utf8SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace fw
