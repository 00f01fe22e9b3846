// Integer conversion of texts.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace fw
