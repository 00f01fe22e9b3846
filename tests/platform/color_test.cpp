/*
 * Checks ColorToRGB from three sides: nine system colours against exact values, the 256 indexes
 * under clSystemColor for a clear top byte, and other values, which must come back unchanged.
 */
#include "platform/color.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

struct SystemCase {
  const char* name;
  TColor color;
  TColor rgb;
};

const SystemCase kSystem[] = {
    {"clWindow", clWindow, RGB(255, 255, 255)},
    {"clWindowText", clWindowText, RGB(0, 0, 0)},
    {"clBtnFace", clBtnFace, RGB(240, 240, 240)},
    {"clActiveBorder", clActiveBorder, RGB(180, 180, 180)},
    {"clHighlight", clHighlight, RGB(0, 120, 215)},
    {"clHighlightText", clHighlightText, RGB(255, 255, 255)},
    {"clBtnText", clBtnText, RGB(0, 0, 0)},
    {"clBtnShadow", clBtnShadow, RGB(160, 160, 160)},
    {"clInfoBk", clInfoBk, RGB(255, 255, 225)},
};

TEST(ColorToRGB, SystemColoursHaveFixedValues) {
  for (const auto& c : kSystem) {
    EXPECT_EQ(ColorToRGB(c.color), c.rgb) << c.name;
  }
}

TEST(ColorToRGB, EveryClassicIndexGivesAPlainColour) {
  for (TColor i = 0; i <= 0xFF; ++i) {
    // The mask leaves the top byte alone; a system index that was not translated would still show
    // its marker there.
    EXPECT_EQ(ColorToRGB(clSystemColor | i) & 0xFF000000u, 0u) << "index " << i;
  }
}

TEST(ColorToRGB, OtherValuesPassUnchanged) {
  // 0x02123456 keeps its non-zero top byte, so a result is not always a plain RGB value.
  for (TColor c : {clBlack, clRed, clFuchsia, RGB(1, 2, 3), clNone, clDefault,
                   TColor(0x02123456)}) {
    EXPECT_EQ(ColorToRGB(c), c);
  }
}

}  // namespace
}  // namespace fw
