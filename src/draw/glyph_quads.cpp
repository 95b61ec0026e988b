// Drawing one line of text with a font: each character's glyph becomes a
// textured quad (page fonts, the built-in font, TrueType fonts) or a sprite
// frame (sprite fonts), and the pen moves on by the glyph's shift. The plain
// and transformed forms write their quads straight into the vertex batch; the
// coloured forms hand each glyph to the four-colour textured-quad routines.
#include <algorithm>
#include <cmath>

#include "draw/font.h"
#include "draw/graphic_functions.h"
#include "draw/sprite.h"
#include "gfx/colour.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/texture_manager.h"
#include "gfx/textured_quad.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"

namespace {

// Angles come in as degrees, but std::sin and std::cos take radians: 90 degrees becomes about
// 1.5708.
constexpr float kGlyphQuadsDegreesToRadians = 0.01745329238474369f;

// Corner ids (red bit 16, blue bit 0) of top-left, top-right, bottom-right,
// bottom-left.
constexpr uint32_t kCornerIds[4] = {0x00000000, 0x00000001, 0x00010000, 0x00010001};
// The two bits a corner id uses. They are cleared from the colour before the id is put in, so an
// id reads back the same whatever the colour was, at a cost of at most one step of red and one of
// blue. White at full alpha, 0xFFFFFFFF, becomes 0xFFFEFFFE at the top left and 0xFFFFFFFE at the
// bottom right.
constexpr uint32_t kCornerMask = 0x00010001;

struct Corner {
  float x, y;
};

// Both coordinates must hold the marker. The casts compare 16-bit patterns, so the sign of the
// stored coordinates does not matter.
bool NotCached(const FontGlyph& g) {
  return static_cast<uint16_t>(g.x) == kGlyphNotCached && static_cast<uint16_t>(g.y) == kGlyphNotCached;
}

// The line's vertex colour for each corner.
void LineColours(uint32_t colour, float alpha, uint32_t out[4]) {
  const uint32_t argb = Colour_ToARGB(colour, alpha);
  for (int i = 0; i < 4; ++i) out[i] = Graphics_CornerIdEnabled ? (argb & ~kCornerMask) | kCornerIds[i] : argb;
}

// A quad TL, TR, BR, BL (two triangles TL-TR-BR and BR-BL-TL); false when
// the batch has no room.
bool Quad(TextureM* texture, const Corner p[4], float u0, float v0, float u1, float v1, const uint32_t c[4]) {
  // The 24 is the size of one vertex in bytes: three floats, a 32-bit colour and two floats. It
  // has to change together with SVertexTexColour.
  auto* v = static_cast<SVertexTexColour*>(Graphics_AllocVerts(DEVPT_QUADLIST, texture, 24, 4));
  if (!v) return false;
  // These follow the order of p and c, clockwise from the top left. Reordering one of the arrays
  // alone would twist the picture or its colours.
  const float us[4] = {u0, u1, u1, u0};
  const float vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    v[i].x = p[i].x;
    v[i].y = p[i].y;
    v[i].z = Graphics_Depth;
    v[i].colour = c[i];
    v[i].u = us[i];
    v[i].v = vs[i];
  }
  return true;
}

// Narrows one side of an axis-aligned glyph quad, which spans the texels
// -margin .. size + margin of the glyph's image from lo to hi on the screen,
// to the ink's texels [inkLo, inkHi) with half a texel to spare on either
// side, along the same mapping from screen to texels. The pixels left out
// sample, at the nearest texel and even after rounding, only clear texels,
// which draw nothing. origin is where the image starts on the texture, in
// texels, and texel the size of one in texture coordinates.
void TrimSpan(float margin, int size, int inkLo, int inkHi, int origin, float texel, float* lo, float* hi, float* uvLo,
              float* uvHi) {
  // With size 8 and margin 1, full is 10. For lo 9, hi 19 and ink [2, 5), step is 1, from 1.5 and
  // to 5.5, so the span becomes 11.5 to 15.5. With origin 100 the texture span becomes texels
  // 101.5 to 105.5.
  const float full = static_cast<float>(size) + 2.0f * margin;
  if (!(full > 0.0f)) return;
  const float start = *lo, step = (*hi - *lo) / full;
  const float from = static_cast<float>(inkLo) - 0.5f, to = static_cast<float>(inkHi) + 0.5f;
  // A side moves only inwards. Ink that reaches the edge, or the huge bounds of an unmeasured
  // glyph, fails the test and leaves the side as it was.
  if (from > -margin) {
    *lo = start + (from + margin) * step;
    *uvLo = (static_cast<float>(origin) + from) * texel;
  }
  if (to < static_cast<float>(size) + margin) {
    *hi = start + (to + margin) * step;
    *uvHi = (static_cast<float>(origin) + to) * texel;
  }
}

// A glyph without ink is stored as all zeros and counts as blank; an unmeasured one has left far
// below right and does not.
bool Blank(const GlyphInk& k) { return k.right <= k.left || k.bottom <= k.top; }

// The fractions of the line a glyph spans; a line of width 0 takes its
// colours at 0.
float Fraction(float pos, float total) { return total != 0.0f ? pos / total : 0.0f; }

struct GlyphColours {
  uint32_t tl, tr, br, bl;
};

// c1 to c4 run clockwise from the line's top left, so the bottom edge merges from c4 to c3. With
// pos 10, shift 10 and total 40, the glyph takes its left colours at 0.25 and its right ones at
// 0.5.
GlyphColours Merged(float pos, float shift, float total, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
  const float t0 = Fraction(pos, total), t1 = Fraction(pos + shift, total);
  return {Colour_Merge(c1, c2, t0), Colour_Merge(c1, c2, t1), Colour_Merge(c4, c3, t1), Colour_Merge(c4, c3, t0)};
}

}  // namespace

// On false the three outputs are left unset, so callers must stop there.
bool CFontTW::GlyphTexture(TextureM** tex, float* tw, float* th) const {
  const int id = pageEntry ? pageEntry->texture : texture;
  const TextureSlot* slot = Texture_GetSlot(id);
  if (!slot || !slot->texture) return false;
  *tex = slot->texture;
  *tw = slot->texelWidth;
  *th = slot->texelHeight;
  return true;
}

// A page font's glyph coordinates count from its page entry: an entry at 256 and a glyph at 12
// give texel 268.
int32_t CFontTW::GlyphLeft(const FontGlyph& g) const { return pageEntry ? pageEntry->x + g.x : g.x; }
int32_t CFontTW::GlyphTop(const FontGlyph& g) const { return pageEntry ? pageEntry->y + g.y : g.y; }

// Finds, for each glyph, the rectangle of texels with any alpha, relative to the glyph's image, by
// scanning the texture's shadow pixels. The result is kept in ink and reused; nullptr means the
// bounds cannot be worked out and glyphs must be drawn whole.
const GlyphInk* CFontTW::Ink(TextureM* t, float tw, float th) {
  if (!t || t->renderTarget || (t->flags & TEXTURE_DRAWN) || TextureM_BytesPerPixel(t) != 4) return nullptr;
  const int width = TextureM_Width(t), height = TextureM_Height(t);
  // The shadow must hold the full image, and the texel sizes must be exactly those of this
  // texture, or glyph coordinates would point at other texels than the ones scanned.
  if (t->shadow.size() != static_cast<size_t>(width) * height * 4 || tw != 1.0f / static_cast<float>(width) ||
      th != 1.0f / static_cast<float>(height)) {
    return nullptr;
  }
  const size_t count = static_cast<size_t>(std::max(glyphCount, 0));
  // The scan touches every texel of every measured glyph, so it is repeated only when the texture,
  // its stamp or the number of glyphs differs.
  if (inkTexture == t && inkStamp == t->stamp && ink.size() == count) return ink.data();
  // A texel beside the texture is read as the one wrapping or clamping
  // gives, whichever has alpha.
  const uint8_t* pixels = t->shadow.data();
  auto alpha = [&](int x, int y) {
    const int cx = std::clamp(x, 0, width - 1), cy = std::clamp(y, 0, height - 1);
    // The remainder of a negative number is negative in C++, hence the second step: at width 64, x
    // = -1 gives 63, while clamping gives 0.
    const int wx = ((x % width) + width) % width, wy = ((y % height) + height) % height;
    return std::max(pixels[(static_cast<size_t>(cy) * width + cx) * 4 + 3],
                    pixels[(static_cast<size_t>(wy) * width + wx) * 4 + 3]);
  };
  // The texels a quad reaches: its sample points lie within margin of the
  // image, and sampling between texels reaches half a texel further.
  const int before = static_cast<int>(std::floor(-margin - 0.5f));
  // With margin 1 and width 8 the columns run from -2 to 9; with margin 0, from -1 to 8.
  const float after = margin - 0.5f;
  // The widest bounds possible: never blank and never trimmed, so a glyph that is missing or has a
  // negative size is left as it is.
  constexpr GlyphInk kUnknown{INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX};
  ink.assign(count, kUnknown);
  for (size_t i = 0; i < count; ++i) {
    const FontGlyph* g = glyphs[i];
    if (!g || g->width < 0 || g->height < 0) continue;
    const int left = GlyphLeft(*g), top = GlyphTop(*g);
    const int lastColumn = static_cast<int>(std::ceil(static_cast<float>(g->width) + after));
    const int lastRow = static_cast<int>(std::ceil(static_cast<float>(g->height) + after));
    // The bounds start inside out, so x1 stays below x0 exactly when no texel with alpha is found.
    int x0 = INT16_MAX, y0 = INT16_MAX, x1 = INT16_MIN, y1 = INT16_MIN;
    for (int r = before; r <= lastRow; ++r) {
      for (int c = before; c <= lastColumn; ++c) {
        if (alpha(left + c, top + r) == 0) continue;
        x0 = std::min(x0, c);
        x1 = std::max(x1, c + 1);
        y0 = std::min(y0, r);
        y1 = std::max(y1, r + 1);
      }
    }
    ink[i] = x1 < x0 ? GlyphInk{0, 0, 0, 0}
                     : GlyphInk{static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1),
                                static_cast<int16_t>(y1)};
  }
  inkTexture = t;
  inkStamp = t->stamp;
  return ink.data();
}

// Decides what the ink may be used for in this line: use.ink lets blank glyphs be skipped, and
// use.trim also lets quads be narrowed.
CFontTW::InkUse CFontTW::InkFor(TextureM* texture, float tw, float th) {
  InkUse use;
  // Leaving out clear texels is only right while drawing them would not change the target.
  if (cache || !Graphics_ClearTexelsLeaveTarget()) return use;
  use.ink = Ink(texture, tw, th);
  // Trimming counts on nearest sampling, and it moves the corners, so it is off while vertices
  // carry corner ids. Skipping blank glyphs needs neither condition.
  use.trim = use.ink && !Graphics_CornerIdEnabled && Graphics_SamplesNearest(Graphics_BaseTextureStage);
  return use;
}

void CFontTW::GlyphUvs(const FontGlyph& g, float tw, float th, float* u0, float* v0, float* u1, float* v1) const {
  if (pageEntry) {
    const float left = static_cast<float>(pageEntry->x + g.x), top = static_cast<float>(pageEntry->y + g.y);
    *u0 = (left - margin) * tw;
    *u1 = (left + g.width + margin) * tw;
    *v0 = (top - margin) * th;
    *v1 = (top + g.height + margin) * th;
    return;
  }
  *u0 = g.x * tw;
  *u1 = static_cast<float>(g.x + g.width) * tw;
  *v0 = g.y * th;
  *v1 = static_cast<float>(g.y + g.height) * th;
}

// The text ends at a zero character. A character without a glyph is passed over and does not move
// the pen.
void CFontTW::DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha) {
  if (!text) return;
  if (sprite >= 0) {
    CSprite* s = Sprite_Get(sprite);
    if (!s) return;
    for (; *text; ++text) {
      const FontGlyph* g = GetGlyph(*text);
      if (!g) continue;
      // In a sprite font, width holds the frame number to draw. A space draws nothing but still
      // takes up its shift.
      if (*text != ' ') SpriteDraw(s, g->width, x + g->offset * xscale, y, xscale, yscale, 0.0f, colour, alpha);
      x += g->shift * xscale;
    }
    return;
  }
  TextureM* tex;
  float tw, th;
  if (!GlyphTexture(&tex, &tw, &th)) return;
  uint32_t colours[4];
  LineColours(colour, alpha, colours);
  const InkUse use = InkFor(tex, tw, th);
  for (; *text; ++text) {
    const int32_t index = GetGlyphIndex(*text);
    if (index < 0) continue;
    const FontGlyph* g = glyphs[index];
    const GlyphInk* k = use.ink ? &use.ink[index] : nullptr;
    // Only the drawing is skipped here; the pen still moves below, so the glyphs after it keep
    // their places.
    if (!(cache && NotCached(*g)) && !(k && Blank(*k))) {
      float left = x + g->offset * xscale - margin;
      float right = x + g->offset * xscale + g->width * xscale + margin;
      float top = y - margin, bottom = y + g->height * yscale + margin;
      float u0, v0, u1, v1;
      GlyphUvs(*g, tw, th, &u0, &v0, &u1, &v1);
      if (use.trim) {
        TrimSpan(margin, g->width, k->left, k->right, GlyphLeft(*g), tw, &left, &right, &u0, &u1);
        TrimSpan(margin, g->height, k->top, k->bottom, GlyphTop(*g), th, &top, &bottom, &v0, &v1);
      }
      const Corner p[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
      // Once the batch refuses a quad, the rest of the line is given up.
      if (!Quad(tex, p, u0, v0, u1, v1, colours)) return;
    }
    x += g->shift * xscale;
  }
}

void CFontTW::DrawLineTransformed(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                                  uint32_t colour, float alpha) {
  if (!text) return;
  // Written as a negation, so an angle that is NaN counts as rotated.
  const bool rotated = !(std::fabs(angle) < 0.001f);
  const float a = angle * kGlyphQuadsDegreesToRadians;
  const float s = std::sin(a), c = std::cos(a);
  if (sprite >= 0) {
    CSprite* spr = Sprite_Get(sprite);
    if (!spr) return;
    for (; *text; ++text) {
      const FontGlyph* g = GetGlyph(*text);
      if (!g) continue;
      if (!rotated) {
        if (*text != ' ') SpriteDraw(spr, g->width, x + g->offset * sx, y, sx, sy, angle, colour, alpha);
        x += g->shift * sx;
      } else {
        if (*text != ' ') {
          // Screen y grows downwards, so the sine is subtracted: at 90 degrees an offset of 4
          // moves the frame 4 pixels up.
          SpriteDraw(spr, g->width, x + c * sx * g->offset, y - s * sx * g->offset, sx, sy, angle, colour, alpha);
        }
        x += c * sx * g->shift;
        y -= s * sx * g->shift;
      }
    }
    return;
  }
  TextureM* tex;
  float tw, th;
  if (!GlyphTexture(&tex, &tw, &th)) return;
  uint32_t colours[4];
  LineColours(colour, alpha, colours);
  const float m = margin;
  const InkUse use = InkFor(tex, tw, th);
  for (; *text; ++text) {
    const int32_t index = GetGlyphIndex(*text);
    if (index < 0) continue;
    const FontGlyph* g = glyphs[index];
    const GlyphInk* k = use.ink ? &use.ink[index] : nullptr;
    if (!(cache && NotCached(*g)) && !(k && Blank(*k))) {
      Corner p[4];
      float u0, v0, u1, v1;
      GlyphUvs(*g, tw, th, &u0, &v0, &u1, &v1);
      if (!rotated) {
        float left = x + g->offset * sx - m, right = x + g->offset * sx + g->width * sx + m;
        float top = y - m, bottom = y + g->height * sy + m;
        // TrimSpan needs sides parallel to the axes, so rotated quads are never narrowed, though
        // blank glyphs are skipped in both cases.
        if (use.trim) {
          TrimSpan(m, g->width, k->left, k->right, GlyphLeft(*g), tw, &left, &right, &u0, &u1);
          TrimSpan(m, g->height, k->top, k->bottom, GlyphTop(*g), th, &top, &bottom, &v0, &v1);
        }
        p[0] = {left, top};
        p[1] = {right, top};
        p[2] = {right, bottom};
        p[3] = {left, bottom};
      } else {
        const float px = x + c * sx * g->offset, py = y - s * sx * g->offset;
        const float w = g->width * sx, h = g->height * sy;
        // Along the line is (c, -s) and down the glyph is (s, c). At 90 degrees, a 10 by 20 glyph
        // at (100, 100) has its top right at (100, 90) and its bottom left at (120, 100).
        const Corner tl{px, py}, tr{px + c * w, py - s * w};
        const Corner br{tr.x + s * h, tr.y + c * h}, bl{px + s * h, py + c * h};
        p[0] = {tl.x - m, tl.y - m};
        p[1] = {tr.x + m, tr.y - m};
        p[2] = {br.x + m, br.y + m};
        p[3] = {bl.x - m, bl.y + m};
      }
      if (!Quad(tex, p, u0, v0, u1, v1, colours)) return;
    }
    if (rotated) {
      x += c * sx * g->shift;
      y -= s * sx * g->shift;
    } else {
      x += g->shift * sx;
    }
  }
}

void CFontTW::DrawLineColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha) {
  if (!text) return;
  // The width and pos are both unscaled, so the fractions do not depend on xscale.
  const float total = static_cast<float>(GetLineWidth(text));
  float pos = 0.0f;
  CSprite* spr = sprite >= 0 ? Sprite_Get(sprite) : nullptr;
  if (sprite >= 0 && !spr) return;
  const int textureId = pageEntry ? -1 : texture;
  for (; *text; ++text) {
    const FontGlyph* g = GetGlyph(*text);
    if (!g) continue;
    const GlyphColours k = Merged(pos, g->shift, total, c1, c2, c3, c4);
    if (spr) {
      if (*text != ' ') {
        spr->DrawGeneral(g->width, 0.0f, 0.0f, static_cast<float>(spr->width), static_cast<float>(spr->height),
                         x + g->offset * xscale, y, xscale, yscale, 0.0f, k.tl, k.tr, k.br, k.bl, alpha);
      }
    } else if (pageEntry) {
      TexturePageEntry_DrawGeneral(pageEntry, g->x, g->y, g->width, g->height, x + g->offset * xscale, y, xscale,
                                   yscale, 0.0f, k.tl, k.tr, k.br, k.bl, alpha);
    } else if (!(cache && NotCached(*g))) {
      Texture_DrawGeneral(textureId, g->x, g->y, g->width, g->height, x + g->offset * xscale, y, xscale, yscale, 0.0f,
                          k.tl, k.tr, k.br, k.bl, alpha);
    }
    x += g->shift * xscale;
    // Moves on for glyphs that were not drawn too, keeping the colours in step with the pen.
    pos += g->shift;
  }
}

void CFontTW::DrawLineTransformedColour(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                                        uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  if (!text) return;
  const float total = static_cast<float>(GetLineWidth(text));
  float pos = 0.0f;
  const float a = angle * kGlyphQuadsDegreesToRadians;
  const float s = std::sin(a), c = std::cos(a);
  CSprite* spr = sprite >= 0 ? Sprite_Get(sprite) : nullptr;
  if (sprite >= 0 && !spr) return;
  const int textureId = pageEntry ? -1 : texture;
  for (; *text; ++text) {
    const FontGlyph* g = GetGlyph(*text);
    if (!g) continue;
    const GlyphColours k = Merged(pos, g->shift, total, c1, c2, c3, c4);
    const float px = x + c * g->offset * sx, py = y - s * g->offset * sx;
    if (spr) {
      if (*text != ' ') {
        // The sprite routine is given the angle in degrees, whereas the page and texture routines
        // below are given it in radians.
        spr->DrawGeneral(g->width, 0.0f, 0.0f, static_cast<float>(spr->width), static_cast<float>(spr->height), px,
                         py, sx, sy, angle, k.tl, k.tr, k.br, k.bl, alpha);
      }
    } else if (pageEntry) {
      TexturePageEntry_DrawGeneral(pageEntry, g->x, g->y, g->width, g->height, px, py, sx, sy, a, k.tl, k.tr, k.br,
                                   k.bl, alpha);
    } else if (!(cache && NotCached(*g))) {
      Texture_DrawGeneral(textureId, g->x, g->y, g->width, g->height, px, py, sx, sy, a, k.tl, k.tr, k.br, k.bl,
                          alpha);
    }
    x += c * g->shift * sx;
    y -= s * g->shift * sx;
    pos += g->shift;
  }
}
