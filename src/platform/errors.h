// Error classes of the platform layer. Every failure in the core is an
// exception derived from Exception that carries the user-visible message.
#pragma once

#include <cstdarg>
#include <stdexcept>
#include <string>

namespace fw {

// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// The silent abort: callers let it pass without showing anything.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// "Stream read error": a read past the end of a stream.
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream read error") {}
};

// "Cannot open file %s", or "Cannot open file %s: %s" with the reason (the
// system's text for an error number, "No such file or directory",
// "Permission denied", "Is a directory", or a reason of the program's own).
class EFOpenError : public EStreamError {
 public:
  explicit EFOpenError(const std::string& path);
  EFOpenError(const std::string& path, int error_number);
  EFOpenError(const std::string& path, const std::string& reason);
};

// "Cannot create file %s", or "Cannot create file %s: %s" with the reason
// (the system's text for an error number, "Permission denied", "No space
// left on device", or a reason of the program's own).
class EFCreateError : public EStreamError {
 public:
  explicit EFCreateError(const std::string& path);
  EFCreateError(const std::string& path, int error_number);
  EFCreateError(const std::string& path, const std::string& reason);
};

// "List index out of bounds (%d)"
class EListError : public Exception {
 public:
  explicit EListError(long long index);
};

// "Cannot assign a %s to a %s" and "'%s' is not a valid integer value".
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  static EConvertError AssignError(const std::string& source_class, const std::string& dest_class);
  static EConvertError InvalidInteger(const std::string& text);
};

// "Bitmap image is not valid" and other invalid-graphic errors.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// The class every message of the GIF model and codec is raised with.
class EInvalidGraphicOperation : public Exception {
 public:
  using Exception::Exception;
};

// "Out of memory": a buffer that cannot (or, for a picture beyond the size a
// bitmap may have, must not) be allocated.
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

// "Not enough timers available"
class EOutOfResources : public Exception {
 public:
  EOutOfResources() : Exception("Not enough timers available") {}
};

// "Unable to write to %s"
class EIniFileException : public Exception {
 public:
  explicit EIniFileException(const std::string& path);
};

// "JPEG error #%d: %s", the code and libjpeg's text for it ("JPEG error
// #%d" when there is no text).
class EJPEG : public Exception {
 public:
  explicit EJPEG(int code, const std::string& text = {});
};

inline constexpr const char* kBitmapInvalid = "Bitmap image is not valid";
// Raised (EInvalidGraphic) by a graphic asked for a clipboard format it does not hold.
inline constexpr const char* kUnsupportedClipboardFormat = "Unsupported clipboard format";

}  // namespace fw
