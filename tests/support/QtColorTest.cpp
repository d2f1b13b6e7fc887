#include "support_ui/QtColor.h"

#include <gtest/gtest.h>

namespace {

struct TColorCase {
  const char *Name;
  TColor Color;
  QColor Qt;
};

// Each channel on its own catches a swapped red and blue, which grey and black would not.
const TColorCase ColorCases[] = {
    {"black", 0x00000000, QColor(0, 0, 0)},
    {"white", 0x00FFFFFF, QColor(255, 255, 255)},
    {"red", 0x000000FF, QColor(255, 0, 0)},
    {"green", 0x0000FF00, QColor(0, 255, 0)},
    {"blue", 0x00FF0000, QColor(0, 0, 255)},
    {"orange_as_blue_green_red", 0x00FF8000, QColor(0x00, 0x80, 0xFF)},
};

TEST(QtColor, ConvertsBlueGreenRedBothWays) {
  for (const TColorCase &c : ColorCases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ToQColor(c.Color), c.Qt);
    EXPECT_EQ(FromQRgb(c.Qt.rgb()), c.Color) << "the alpha of a QRgb never reaches the colour";
  }
}

} // namespace
