// The text state that text drawing reads: the current font and the two
// alignments. The game's compiled code sets the font and the horizontal
// alignment directly through Graphics_DrawSetFont and Graphics_DrawSetHAlign.
#pragma once

#include <cstdint>

constexpr int32_t kTextHAlignLeft = 0;
constexpr int32_t kTextHAlignCentre = 1;
constexpr int32_t kTextHAlignRight = 2;
constexpr int32_t kTextVAlignTop = 0;
constexpr int32_t kTextVAlignMiddle = 1;
constexpr int32_t kTextVAlignBottom = 2;

// The font becomes current when it exists; otherwise -1, the built-in font.
void Text_SetFont(int32_t font);
// 0, 1 and 2 are kept; any other value is 0.
void Text_SetHAlign(int32_t align);
void Text_SetVAlign(int32_t align);
int32_t Text_GetFont();
int32_t Text_GetHAlign();
int32_t Text_GetVAlign();
// Text_Reset (draw_startup.h) puts all three back with the drawing colour.

void Graphics_DrawSetFont(int32_t font);
void Graphics_DrawSetHAlign(int32_t align);
