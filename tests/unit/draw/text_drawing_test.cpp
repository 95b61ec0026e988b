// Text drawn with the built-in font on a device: each glyph's pixels land
// crisply in place (its quad one pixel larger with half-texel uvs), centred
// lines move by whole pixels in the plain form and by the scaled half width
// in the transformed one, and the coloured forms spread the corner colours
// over the whole line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/function_table.h"
#include "draw/draw_startup.h"
#include "draw/font.h"
#include "draw/text.h"
#include "gfx/primitives.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "support/function_call.h"
#include "unit/gfx/gfx_fixture.h"

namespace {

class TextDrawing : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    ASSERT_TRUE(StartDevice());
    // The built-in font draws from built-in image 15.
    TexturesM_SetEmbeddedImages();
    Function_FreeTable();
    InitGraphicFunctions();
    Text_Reset();
    Font_Init();
    Call("draw_clear", {0});
    Call("draw_set_colour", {0xFFFFFF});
  }
  void TearDown() override {
    Function_FreeTable();
    Text_Shutdown();
    Font_Shutdown();
    Graphics_SetColour(0xFFFFFF);
    GfxTest::TearDown();
  }
  static TestValue Call(const char* name, const std::vector<TestValue>& args) { return CallFunction(name, args); }
};

// '!' is 7 wide: its ink is two columns, 2 and 3 from its left, rows 1-6 and
// 9-10 of its 13.
void ExpectExclamation(const Image& image, int left, int top, int scale = 1) {
  for (int y = top - 2; y < top + 13 * scale + 2; ++y) {
    for (int x = left - 2; x < left + 7 * scale + 2; ++x) {
      const int gx = (x - left) / scale, gy = (y - top) / scale;
      const bool column = x >= left && gx >= 2 && gx <= 3;
      const bool row = y >= top && ((gy >= 1 && gy <= 6) || (gy >= 9 && gy <= 10));
      EXPECT_EQ(image.Rgb(x, y), column && row ? 0xFFFFFFu : 0u) << x << "," << y;
    }
  }
}

TEST_F(TextDrawing, GlyphsOfTheBuiltInFontLandOnTheirPixels) {
  Call("draw_text", {10, 10, "!"});
  Call("draw_set_halign", {1});
  // Centred, the 7-pixel line moves left by 3, not 3.5.
  Call("draw_text", {43, 10, "!"});
  // Transformed, it moves by 3.5 x the scale: 7 at scale 2.
  Call("draw_text_transformed", {37, 30, "!", 2, 2, 0});
  const Image image = ReadScreen();
  ExpectExclamation(image, 10, 10);
  ExpectExclamation(image, 40, 10);
  ExpectExclamation(image, 30, 30, 2);
}

TEST_F(TextDrawing, CornerColoursSpreadOverTheWholeLine) {
  // "AAA": red on the left of the line, blue on its right.
  Call("draw_text_colour", {4, 4, "AAA", 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1});
  const Image image = ReadScreen();
  // 'A' is 11 wide: its ink reaches columns 0 and 9 in rows 3-4 of its cell.
  const uint32_t left = image.Rgb(4, 8), right = image.Rgb(4 + 22 + 9, 8);
  EXPECT_GT(left >> 16, 200u);
  EXPECT_LT(left & 0xFF, 40u);
  EXPECT_GT(right & 0xFF, 200u);
  EXPECT_LT(right >> 16, 40u);
}

// A line whose glyphs all have shift 0 (width 0) takes its colours at the
// start: red, with no blue.
TEST_F(TextDrawing, ALineOfNoWidthTakesTheStartColours) {
  CFontTW flat;
  flat.InitBuiltin(Font_CreateDefault()->pageEntry->texture);
  for (int32_t i = 0; i < flat.glyphCount; ++i) flat.ownedGlyphs[i].shift = 0;
  const uint32_t line[] = {'#', '#', 0};
  ASSERT_EQ(flat.GetLineWidth(line), 0);
  flat.DrawLineColour(4, 4, line, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1.0f);
  flat.DrawLineTransformedColour(4, 30, line, 1, 1, 0, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1.0f);
  const Image image = ReadScreen();
  EXPECT_EQ(image.Rgb(4 + 9, 8), 0xFF0000u);
  EXPECT_EQ(image.Rgb(4 + 9, 34), 0xFF0000u);
}

TEST_F(TextDrawing, AlphaIsClampedAndDrawsNothingAtZero) {
  Call("draw_text_colour", {4, 4, "AAA", 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.5});
  Call("draw_text_colour", {4, 30, "AAA", 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, -1});
  const Image image = ReadScreen();
  EXPECT_EQ(image.Rgb(4, 8), 0xFFFFFFu);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(image.Rgb(x, 34), 0u) << x;
}

}  // namespace
