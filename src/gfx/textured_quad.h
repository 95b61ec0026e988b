// Textured quads: everything drawn from a texture in 2D (sprite frames,
// backgrounds, glyphs, surfaces) becomes quads of the vertex batch here. The
// page-entry forms draw the rectangle of a texture page that an entry names,
// honouring its trimmed margins; the plain forms draw a whole texture by id.
// Angles are radians; colours are script colours 0x00BBGGRR. Each answers
// false, drawing nothing, when the entry or texture cannot be drawn.
#pragma once

#include <cstdint>

#include "gfx/texture_table.h"

// Corner ids on textured quads (shader_enable_corner_id).
extern uint8_t Graphics_CornerIdEnabled;

struct TextureM;

bool Texture_DrawSimple(int id, float x, float y);
bool TexturePageEntry_DrawSimple(TexturePageEntry* e, float x, float y);
bool TexturePageEntry_DrawPos(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3,
                              float x4, float y4, uint32_t colour, float alpha);
bool Texture_DrawExt(int id, float originX, float originY, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour, float alpha);
bool TexturePageEntry_DrawExt(TexturePageEntry* e, float originX, float originY, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha);
bool Texture_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, float angle, uint32_t colour, float alpha);
bool TexturePageEntry_DrawPart(TexturePageEntry* e, float left, float top, float width, float height, float x,
                               float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool Texture_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha);
bool TexturePageEntry_DrawGeneral(TexturePageEntry* e, float left, float top, float width, float height, float x,
                                  float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                  uint32_t c3, uint32_t c4, float alpha);
bool Texture_DrawTiled(int id, float originX, float originY, float x, float y, float xscale, float yscale,
                       bool tileH, bool tileV, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                       uint32_t colour, float alpha);
// Tiles across the visible-area bounds of the current view.
bool TexturePageEntry_DrawTiled(TexturePageEntry* e, float originX, float originY, float x, float y, float xscale,
                                float yscale, bool tileH, bool tileV, float areaLeft, float areaTop, float areaWidth,
                                float areaHeight, uint32_t colour, float alpha);
// One quad: corners top-left, top-right, bottom-right, bottom-left with their
// device colours.
void Texture_AddQuad(TextureM* texture, const float corners[4][2], float u0, float v0, float u1, float v1,
                     const uint32_t colours[4]);
// Alpha as a fraction, clamped and rounded to the nearest byte.
int Colour_RoundedAlphaByte(float alpha);
