#include "app/editor/error_text.h"

namespace fw {

std::string ErrorBoxText(const std::string& message) {
  if (message.empty()) return message;
  // In UTF-8 the last byte of a non-ASCII character is a continuation byte
  // (0x80..0xBF), so comparing the last byte gives the same answer as
  // comparing the last character.
  const unsigned char last = static_cast<unsigned char>(message.back());
  if (last > static_cast<unsigned char>('.')) return message + ".";
  return message;
}

}  // namespace fw
