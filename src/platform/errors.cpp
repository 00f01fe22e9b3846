/*
 * Builds the message texts of the platform's exceptions. The constructors and factory functions
 * here pass their values through Format and hand the finished string to the base class, so the
 * message no longer depends on the arguments.
 */
#include "platform/errors.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace fw {

// Formats twice: the first pass only measures, the second writes into a buffer of that size. Each
// pass uses up its argument list, hence the copy. A formatting error or an empty result gives an
// empty string.
std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // One extra byte for the terminating NUL, which vsnprintf writes but does not count in n.
    std::vector<char> buf(size_t(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, args);
    out.assign(buf.data(), size_t(n));
  }
  va_end(args);
  return out;
}

EFOpenError::EFOpenError(const std::string& path)
    : EStreamError(Format("Cannot open file %s", path.c_str())) {}

EFOpenError::EFOpenError(const std::string& path, int error_number)
    : EFOpenError(path, std::string(std::strerror(error_number))) {}

EFOpenError::EFOpenError(const std::string& path, const std::string& reason)
    : EStreamError(Format("Cannot open file %s: %s", path.c_str(), reason.c_str())) {}

EFCreateError::EFCreateError(const std::string& path)
    : EStreamError(Format("Cannot create file %s", path.c_str())) {}

EFCreateError::EFCreateError(const std::string& path, int error_number)
    : EFCreateError(path, std::string(std::strerror(error_number))) {}

EFCreateError::EFCreateError(const std::string& path, const std::string& reason)
    : EStreamError(Format("Cannot create file %s: %s", path.c_str(), reason.c_str())) {}

EListError::EListError(long long index)
    : Exception(Format("List index out of bounds (%lld)", index)) {}

EConvertError EConvertError::AssignError(const std::string& source_class,
                                         const std::string& dest_class) {
  // Returned, not thrown: the caller writes the throw, as StrToInt does with InvalidInteger.
  return EConvertError(
      Format("Cannot assign a %s to a %s", source_class.c_str(), dest_class.c_str()));
}

EConvertError EConvertError::InvalidInteger(const std::string& text) {
  // %s stops at a NUL, so a text containing one is quoted only up to it.
  return EConvertError(Format("'%s' is not a valid integer value", text.c_str()));
}

EIniFileException::EIniFileException(const std::string& path)
    : Exception(Format("Unable to write to %s", path.c_str())) {}

EJPEG::EJPEG(int code, const std::string& text)
    : Exception(text.empty() ? Format("JPEG error #%d", code) : Format("JPEG error #%d: %s", code, text.c_str())) {}

}  // namespace fw
