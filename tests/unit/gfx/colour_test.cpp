// Colour conversions and the drawing colour state.
#include <gtest/gtest.h>

#include "gfx/colour.h"
#include "gfx/primitives.h"

namespace {

// Checks the colour helpers against fixed values, then the global drawing colour, alpha and circle
// precision through their setters. Game colours have red in the lowest byte, device colours have
// it below the alpha, so each conversion swaps red and blue.
TEST(Colours, Conversions) {
  EXPECT_EQ(Colour_ToARGBAlphaByte(0x0000FF, 255), 0xFFFF0000u);
  EXPECT_EQ(Colour_ToARGB(0x00FF00, 0.5), 0x7F00FF00u);
  EXPECT_EQ(Colour_ToARGB(0xFF0000, 2.0), 0xFF0000FFu);
  EXPECT_EQ(Colour_SetAlphaByte(0x12345678, 0x9A), 0x9A345678u);
  const struct {
    float in;
    // Out-of-range values are clamped and the rest truncated: 0.5 is 127.5, which gives 127.
    int out;
  } bytes[] = {{1.5f, 255}, {-0.2f, 0}, {0.5f, 127}, {0.999f, 254}};
  for (const auto& c : bytes) EXPECT_EQ(Colour_UnitToByte(c.in), c.out) << c.in;
}

TEST(Colours, MergeRoundsHalfToEven) {
  EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.5f), 0x808080u);
  EXPECT_EQ(Colour_Merge(0x0000FF, 0xFF0000, 0.5f), 0x800080u);
  EXPECT_EQ(Colour_Lerp(0x000000, 0xFFFFFF, 1.0f), 0xFFFFFFu);
}

TEST(Colours, HueSaturationValue) {
  const ColourTriple red = Colour_GetHSV(0x0000FF);
  EXPECT_EQ(red.b[0], 0);
  EXPECT_EQ(red.b[1], 255);
  EXPECT_EQ(red.b[2], 255);
  // Hue spans 0 to 255, so 85 is a third of the circle: green.
  EXPECT_EQ(Colour_FromHSV(ColourTriple{{85, 255, 255}}), 0x00FF00u);
  EXPECT_EQ(Colour_FromHSV(ColourTriple{{255, 255, 255}}), Colour_FromHSV(ColourTriple{{0, 255, 255}}));
  EXPECT_EQ(Colour_FromHSV(ColourTriple{{0, 0, 255}}), 0xFFFFFFu);
}

TEST(Colours, DrawingColourAndAlpha) {
  Graphics_SetAlpha(1.0f);
  Graphics_SetColour(0x0000FF);
  EXPECT_EQ(Graphics_Colour, 0xFFFF0000u);
  // The colour comes back in the game's order, with the alpha still on top.
  EXPECT_EQ(Graphics_GetColour(), 0xFF0000FFu);
  const struct {
    float in;
    int out;
  } alphas[] = {{0.5f, 127}, {2.0f, 255}, {-1.0f, 0}};
  for (const auto& c : alphas) {
    Graphics_SetAlpha(c.in);
    EXPECT_EQ(Graphics_AlphaByte, c.out) << c.in;
    EXPECT_EQ(Graphics_Colour >> 24, static_cast<uint32_t>(c.out));
  }
  Graphics_SetAlpha(1.0f);
  // 255 + 128 * 256 = 33023.
  EXPECT_EQ(Graphics_MakeColourRGB(255, 128, 0), 33023u);
}

TEST(Colours, CirclePrecisionIsAMultipleOfFourInRange) {
  const struct {
    int in, out;
  } cases[] = {{30, 28}, {2, 4}, {100, 64}, {24, 24}};
  for (const auto& c : cases) {
    Graphics_SetCirclePrecision(c.in);
    EXPECT_EQ(Graphics_GetCirclePrecision(), c.out) << c.in;
  }
  Graphics_SetCirclePrecision(24);
}

}  // namespace
