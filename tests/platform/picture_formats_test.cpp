// The picture files the platform reads by extension.
#include "platform/picture_formats.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/graphics.h"

namespace fw {
namespace {

TEST(PictureFormats, ExtensionsGiveTheirPictureClasses) {
  RegisterPlatformPictureFormats();
  RegisterPlatformPictureFormats();  // a second call replaces, and changes nothing
  struct Case {
    const char* extension;
    const char* class_name;
  };
  const Case cases[] = {
      {"bmp", "TBitmap"}, {"jpg", "TJPEGImage"}, {"jpeg", "TJPEGImage"}, {"ico", "TIcon"},
  };
  for (const Case& c : cases) {
    auto graphic = CreateGraphicForExtension(c.extension);
    ASSERT_NE(graphic, nullptr) << c.extension;
    EXPECT_STREQ(graphic->ClassName(), c.class_name) << c.extension;
  }
  EXPECT_EQ(CreateGraphicForExtension("jpe"), nullptr);
}

}  // namespace
}  // namespace fw
