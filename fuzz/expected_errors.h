// What the fuzz targets accept as a refusal of bad input: exactly the
// failures the reader, the decoder (and, for a round trip, the writer) raise
// by design, with their own messages. Any other exception is an internal
// error (a list index out of bounds, a conversion error, a message nobody
// wrote for this input) and a finding: it is printed and the run aborts, so
// the fuzzer reports the input and the replay tests fail on it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <regex>
#include <string>
#include <typeinfo>

#include "gif/gif_image.h"
#include "gif/gif_types.h"
#include "platform/errors.h"
#include "platform/png.h"

namespace fw::fuzz {

[[noreturn]] inline void Finding(const char* stage, const std::exception& e) {
  std::fprintf(stderr, "%s raised an error that is no refusal of bad input: %s (%s)\n", stage, e.what(),
               typeid(e).name());
  std::abort();
}

// The reader's and the frame decoder's refusals.
inline bool IsReaderRefusal(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return true;
  if (typeid(e) == typeid(EReadError) || typeid(e) == typeid(EOutOfMemory)) return true;
  if (typeid(e) != typeid(EInvalidGraphicOperation)) return false;
  const std::string message = e.what();
  if (message == "Unknown GIF version" || message == "Stream read error" || message == kWrongColorCount) {
    return true;
  }
  static const std::regex kVariable("Unrecognized extension block: [0-9a-f]{2}|Frame \\d+ \\(\\d+ x \\d+\\) is too large");
  return std::regex_match(message, kVariable);
}

// The writer's refusals of a document it cannot write.
inline bool IsWriterRefusal(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return true;
  if (typeid(e) != typeid(EInvalidGraphicOperation)) return false;
  const std::string message = e.what();
  if (message == "No GIF Data to write" || message == "GIF image encoding error" || message == kWrongColorCount) {
    return true;
  }
  static const std::regex kTooLarge("Picture too large for a GIF image: \\d+x\\d+ pixels \\(at most 65535x65535\\)");
  return std::regex_match(message, kTooLarge);
}

// The PNG reader's refusals.
inline bool IsPngRefusal(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return true;
  if (typeid(e) != typeid(EInvalidGraphic)) return false;
  const std::string message = e.what();
  static const std::regex kTooLarge("PNG image is too large \\(\\d+ x \\d+\\)");
  return message == kPngInvalid || std::regex_match(message, kTooLarge);
}

// Runs `step`; a refusal that `expected` accepts gives false, any other
// exception is a finding.
template <typename Step, typename Expected>
bool Refused(const char* stage, Step step, Expected expected) {
  try {
    step();
    return false;
  } catch (const std::exception& e) {
    if (!expected(e)) Finding(stage, e);
    return true;
  }
}

}  // namespace fw::fuzz
