// The text of the error box that reports an error a command did not catch.
#pragma once

#include <string>

namespace fw {

// The message with a full stop added when its last character sorts after
// "." (letters, digits, closing quotes, any non-ASCII character); a message
// ending in ".", "!", ")" or a blank, and the empty message, stay as they are.
std::string ErrorBoxText(const std::string& message);

}  // namespace fw
