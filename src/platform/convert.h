// Integer conversion of texts, and UTF-8 checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

// Leading blanks are skipped; then an optional "-" or "+"; then decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing may
// follow; the value must fit a signed 32-bit integer. Anything else (the empty
// text included) raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& text);
// The same rule; returns false instead of raising.
bool TryStrToInt(const std::string& text, int32_t& value);
// StrToInt, or the default when the text does not convert.
int32_t StrToIntDef(const std::string& text, int32_t def);

std::string IntToStr(long long value);

// Length of the well-formed UTF-8 sequence of two to four bytes starting at
// s[i] (no overlong forms, no surrogates, nothing above U+10FFFF), or 0 when
// there is none there (an ASCII byte included).
size_t Utf8SequenceLength(std::string_view s, size_t i);
// True when all of s is well-formed UTF-8.
bool IsUtf8(std::string_view s);

}  // namespace fw
