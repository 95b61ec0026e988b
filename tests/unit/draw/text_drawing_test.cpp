// Text drawn with the built-in font on a device: each glyph's pixels land
// crisply in place (its quad one pixel larger with half-texel uvs), centred
// lines move by whole pixels in the plain form and by the scaled half width
// in the transformed one, and the coloured forms spread the corner colours
// over the whole line. Glyphs leave out of their quads what draws nothing
// (glyphs without ink, and rows and columns without it when sampled at the
// nearest texel) and the pixels stay those of the whole quads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "draw/draw_startup.h"
#include "draw/font.h"
#include "draw/text.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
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

// The built-in font and the texture it is drawn from.
struct BuiltinGlyphs {
  CFontTW* font = Font_CreateDefault();
  TextureSlot* slot = Texture_GetSlot(font->pageEntry->texture);
  const GlyphInk& Of(uint32_t c) {
    const GlyphInk* ink = font->Ink(slot->texture, slot->texelWidth, slot->texelHeight);
    return ink[font->GetGlyphIndex(c)];
  }
};

TEST_F(TextDrawing, GlyphInkIsReadFromTheTextureAndAgainWhenItsPixelsChange) {
  BuiltinGlyphs b;
  ASSERT_TRUE(b.slot && b.slot->texture);
  ASSERT_NE(b.font->Ink(b.slot->texture, b.slot->texelWidth, b.slot->texelHeight), nullptr);
  const GlyphInk bang = b.Of('!');
  EXPECT_EQ(bang.left, 2);
  EXPECT_EQ(bang.right, 4);
  EXPECT_EQ(bang.top, 1);
  EXPECT_EQ(bang.bottom, 11);
  const GlyphInk space = b.Of(' ');
  EXPECT_LE(space.right, space.left);
  // One more texel of the '!' given alpha, right of and below its ink: the
  // ink grows to hold it.
  TextureM* t = b.slot->texture;
  const std::vector<uint8_t> before = t->shadow;
  const FontGlyph* g = b.font->GetGlyph('!');
  const int x = b.font->pageEntry->x + g->x + 5, y = b.font->pageEntry->y + g->y + 12;
  std::vector<uint8_t> pixels = before;
  pixels[(static_cast<size_t>(y) * TextureM_Width(t) + x) * 4 + 3] = 255;
  ASSERT_TRUE(TexturesM_Upload(t, 0, TextureM_Width(t), TextureM_Height(t), pixels.data()));
  const GlyphInk grown = b.Of('!');
  TexturesM_Upload(t, 0, TextureM_Width(t), TextureM_Height(t), before.data());
  EXPECT_EQ(grown.left, 2);
  EXPECT_EQ(grown.right, 6);
  EXPECT_EQ(grown.top, 1);
  EXPECT_EQ(grown.bottom, 13);
  // Drawn into through the device, the texture's pixels are no longer known.
  t->flags |= TEXTURE_DRAWN;
  EXPECT_EQ(b.font->Ink(t, b.slot->texelWidth, b.slot->texelHeight), nullptr);
  t->flags &= ~TEXTURE_DRAWN;
}

TEST_F(TextDrawing, ALineOfBlankGlyphsDrawsNothingWhereClearTexelsDrawNothing) {
  GraphicsFlush();
  const int start = Graphics_DrawCallCount;
  Call("draw_text", {4, 4, "   "});
  GraphicsFlush();
  EXPECT_EQ(Graphics_DrawCallCount, start);
  // Subtracting, a clear texel still darkens the target: the spaces are drawn.
  Call("draw_set_blend_mode", {3});
  Call("draw_text", {4, 4, "   "});
  GraphicsFlush();
  Call("draw_set_blend_mode", {0});
  EXPECT_EQ(Graphics_DrawCallCount, start + 1);
}

struct InkCase {
  const char* name;
  float x, y, xscale, yscale, angle;
  bool interpolate;
  int blendMode;  // -1: blending off
  bool alphaTest;
};

TEST_F(TextDrawing, GlyphsWithoutTheirClearPartsDrawTheSamePixels) {
  const InkCase cases[] = {
      {"whole pixels", 5, 6, 1, 1, 0, false, 0, false},
      {"quarter pixels", 5.25f, 6.75f, 1, 1, 0, false, 0, false},
      {"half pixels", 5.5f, 6.5f, 1, 1, 0, false, 0, false},
      {"scaled up", 3.3f, 4.7f, 2, 2, 0, false, 0, false},
      {"scaled down", 2.6f, 7.1f, 0.5f, 0.75f, 0, false, 0, false},
      {"scaled by a third", 1.4f, 2.2f, 1.3333f, 2.6667f, 0, false, 0, false},
      {"turned", 20.5f, 10.25f, 1, 1, 30, false, 0, false},
      {"interpolated", 5.3f, 6.6f, 1.5f, 1.5f, 0, true, 0, false},
      {"interpolated at whole pixels", 5, 6, 1, 1, 0, true, 0, false},
      {"added", 5.25f, 6.5f, 1, 1, 0, false, 1, false},
      {"subtracted", 5.25f, 6.5f, 1, 1, 0, false, 3, false},
      {"unblended", 5, 6, 1, 1, 0, false, -1, false},
      {"alpha tested", 5.75f, 6.25f, 1.5f, 1, 0, false, -1, true},
  };
  BuiltinGlyphs b;
  ASSERT_TRUE(b.slot && b.slot->texture);
  for (const InkCase& c : cases) {
    auto draw = [&] {
      Call("draw_clear", {0});
      Call("draw_rectangle_colour", {0, 0, kWidth, kHeight, 0x204080, 0x80FF10, 0xFF2040, 0x10A0C0, 0});
      Call("texture_set_interpolation", {c.interpolate ? 1 : 0});
      RenderState_Set(RS_ALPHA_BLEND, c.blendMode >= 0 ? 1 : 0);
      Call("draw_set_blend_mode", {std::max(c.blendMode, 0)});
      Call("draw_set_alpha_test", {c.alphaTest ? 1 : 0});
      Call("draw_set_colour", {0x40C0FF});
      Call("draw_set_alpha", {0.75});
      Call("draw_text_transformed", {c.x, c.y, "A! #\n #i", c.xscale, c.yscale, c.angle});
      Call("draw_set_alpha", {1});
      Call("draw_set_alpha_test", {0});
      RenderState_Set(RS_ALPHA_BLEND, 1);
      Call("draw_set_blend_mode", {0});
      Call("texture_set_interpolation", {0});
      return ReadScreen();
    };
    // Read as drawn through the device, the texture's ink is unknown and
    // every glyph draws its whole quad.
    b.slot->texture->flags |= TEXTURE_DRAWN;
    const Image whole = draw();
    b.slot->texture->flags &= ~TEXTURE_DRAWN;
    const Image inked = draw();
    int differing = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) differing += whole.Rgb(x, y) != inked.Rgb(x, y);
    }
    EXPECT_EQ(differing, 0) << c.name;
  }
}

}  // namespace
