#include "app/editor/error_text.h"

#include <cstdio>
#include <optional>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/png.h"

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

namespace {

// The Russian texts of the size refusals: the width and the height, then
// (for the pixel limit) the limit itself.
constexpr const char* kPictureTooLargeRu = "Рисунок слишком велик: %llu x %llu точек (не более %llu точек)";
constexpr const char* kPictureOverBudgetRu =
    "Рисунок слишком велик: %llu x %llu точек не уместятся в 1 ГиБ, отведённый рисункам документа";
constexpr const char* kPngTooLargeRu = "Рисунок PNG слишком велик: %llu x %llu точек";

// The Russian text of a size refusal; nothing for any other message. A
// message is taken for a refusal only when it is that refusal for the size
// read from it, character for character.
std::optional<std::string> RussianSizeRefusal(const std::string& message) {
  unsigned long long width = 0;
  unsigned long long height = 0;
  if (std::sscanf(message.c_str(), "Picture too large: %llu x %llu pixels", &width, &height) == 2) {
    // Both refusals start with the same words and the size; the rest tells
    // them apart.
    if (message == Format(kPictureTooLarge, width, height)) {
      return Format(kPictureTooLargeRu, width, height, static_cast<unsigned long long>(kMaxBitmapPixels));
    }
    if (message == Format(kPictureOverBudget, width, height)) return Format(kPictureOverBudgetRu, width, height);
    return std::nullopt;
  }
  unsigned int png_width = 0;
  unsigned int png_height = 0;
  if (std::sscanf(message.c_str(), "PNG image is too large (%u x %u)", &png_width, &png_height) == 2 &&
      message == Format(kPngTooLarge, png_width, png_height)) {
    return Format(kPngTooLargeRu, static_cast<unsigned long long>(png_width),
                  static_cast<unsigned long long>(png_height));
  }
  return std::nullopt;
}

}  // namespace

std::string EditorErrorText(const std::string& message) {
  std::optional<std::string> russian = RussianSizeRefusal(message);
  return russian ? *std::move(russian) : message;
}

bool IsPictureSizeRefusal(const std::string& message) { return RussianSizeRefusal(message).has_value(); }

}  // namespace fw
