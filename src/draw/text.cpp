#include "draw/text.h"

#include "draw/draw_startup.h"
#include "draw/font.h"
#include "gfx/primitives.h"

namespace {

int32_t g_textFont = -1;
int32_t g_textHAlign = kTextHAlignLeft;
int32_t g_textVAlign = kTextVAlignTop;

int32_t KnownAlign(int32_t align) { return align >= 0 && align <= 2 ? align : 0; }

}  // namespace

// The built-in font is made on first use by the text drawing, so a font that
// does not exist only needs to leave -1 here.
void Text_SetFont(int32_t font) { g_textFont = Font_Exists(font) ? font : -1; }
void Text_SetHAlign(int32_t align) { g_textHAlign = KnownAlign(align); }
void Text_SetVAlign(int32_t align) { g_textVAlign = KnownAlign(align); }
int32_t Text_GetFont() { return g_textFont; }
int32_t Text_GetHAlign() { return g_textHAlign; }
int32_t Text_GetVAlign() { return g_textVAlign; }

void Text_Reset() {
  g_textFont = -1;
  g_textHAlign = kTextHAlignLeft;
  g_textVAlign = kTextVAlignTop;
  Graphics_Colour = 0xFF000000u;
  Graphics_AlphaByte = 255;
}

// The built-in font is not made yet, so there is nothing to destroy first.
void Text_Shutdown() { Text_Reset(); }

void Graphics_DrawSetFont(int32_t font) { Text_SetFont(font); }
void Graphics_DrawSetHAlign(int32_t align) { Text_SetHAlign(align); }
