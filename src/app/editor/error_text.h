// The text of the error box that reports an error a command did not catch.
#pragma once

#include <string>

namespace fw {

// The message with a full stop added when its last character sorts after
// "." (letters, digits, closing quotes, any non-ASCII character); a message
// ending in ".", "!", ")" or a blank, and the empty message, stay as they are.
std::string ErrorBoxText(const std::string& message);

// A core error's message as the editor shows it. The core's refusals of a
// picture by its size (past the pixel limit, past what the document's
// pictures have left of their budget, a PNG too large to read) are English,
// as the command-line tool prints them; the editor says them in Russian with
// the same size and limit. Every other message is shown as the core gives it.
std::string EditorErrorText(const std::string& message);

// True when the message is one of the core's refusals of a picture by its
// size (those EditorErrorText words in Russian).
bool IsPictureSizeRefusal(const std::string& message);

}  // namespace fw
