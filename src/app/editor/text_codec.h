// Conversions between the byte strings that GIF comment blocks hold and the
// UTF-8 text the editor shows. Table-driven, with no codec library behind it.
#pragma once

#include <string>
#include <string_view>

namespace fw {

// Windows-1251 (Cyrillic) bytes as UTF-8. The one unassigned code, 0x98,
// becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);

// The bytes of a comment line as text to show: kept when they are
// well-formed UTF-8 (IsUtf8; plain ASCII is), read as Windows-1251 otherwise.
std::string CommentBytesToUtf8(std::string_view bytes);

}  // namespace fw
