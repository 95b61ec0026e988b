/*
 * Turns draw requests for textures and page entries into four-vertex quads in the shared vertex
 * batch. A draw resolves its id or entry to a slot with a live texture, works out the corners
 * around the anchor, turns them by the angle, converts pixel positions to texture coordinates with
 * the slot's factors, and writes the vertices into space from Graphics_AllocVerts. Nothing reaches
 * the device until that batch is flushed. Depth, global alpha and the corner id switch are shared
 * state read while a quad is built, so they must be set before the call.
 */
#include "gfx/textured_quad.h"

#include <algorithm>
#include <cmath>

#include "gfx/colour.h"
#include "gfx/matrix.h"
#include "gfx/primitives.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"

// Read while a quad is being built, so a change affects later quads and leaves those already in
// the batch as they are.
uint8_t Graphics_CornerIdEnabled = 0;

namespace {

// Corner ids (red bit 16, blue bit 0) of top-left, top-right, bottom-right,
// bottom-left.
constexpr uint32_t kCornerIds[4] = {0x00000000, 0x00000001, 0x00010000, 0x00010001};
// The lowest bit of red and the lowest bit of blue, which together can number four corners.
constexpr uint32_t kCornerMask = 0x00010001;

// Overwrites the two id bits, so red and blue each shift by at most one step. White 0xFFFFFFFF at
// corner 2 becomes 0xFFFEFFFE after masking and 0xFFFFFFFE with the id put in.
uint32_t WithId(uint32_t colour, int corner, bool ids) {
  return ids ? (colour & ~kCornerMask) | kCornerIds[corner] : colour;
}

bool Ids() { return Graphics_CornerIdEnabled != 0; }

// A usable slot of a texture id.
TextureSlot* SlotOf(int id) {
  TextureSlot* slot = Texture_GetSlot(id);
  // A slot can exist without a device texture; treating it as missing lets the callers test a
  // single pointer.
  return slot && slot->texture ? slot : nullptr;
}

// The entry's texture field is used as a texture id here, so the page must have been loaded and
// the field must hold its id rather than its index.
TextureSlot* SlotOf(TexturePageEntry* e) { return e ? SlotOf(e->texture) : nullptr; }

struct Point {
  float x, y;
};

// (px, py) relative to the anchor, turned by the angle unless it is below the
// threshold.
Point Turn(float x, float y, float px, float py, float angle, float threshold) {
  // Skipping the trigonometry keeps unrotated corners at the plain sums. The formula turns
  // counter-clockwise on a screen whose y grows downwards: at a quarter turn c is 0 and s is 1, so
  // the offset (10, 0) lands at (x, y - 10).
  if (std::fabs(angle) < threshold) return {x + px, y + py};
  const float c = std::cos(angle), s = std::sin(angle);
  return {x + c * px + s * py, y - s * px + c * py};
}

void Put(SVertexTexColour* v, Point p, float u, float t, uint32_t colour) {
  v->x = p.x;
  v->y = p.y;
  // Depth is copied into the vertex, so changing Graphics_Depth later does not move quads already
  // written.
  v->z = Graphics_Depth;
  v->colour = colour;
  v->u = u;
  v->v = t;
}

// A quad of two triangles TL-TR-BR and BR-BL-TL; colours TL, TR, BR, BL.
bool Quad(TextureM* texture, const Point p[4], float u0, float v0, float u1, float v1, const uint32_t c[4]) {
  // 24 is the vertex size that FVF_FromStride maps to position, colour and one texture coordinate
  // pair, which are the fields Put fills. All four vertices must be written, since the space
  // already counts as part of the batch.
  auto* v = static_cast<SVertexTexColour*>(Graphics_AllocVerts(DEVPT_QUADLIST, texture, 24, 4));
  if (!v) return false;
  Put(&v[0], p[0], u0, v0, c[0]);
  Put(&v[1], p[1], u1, v0, c[1]);
  Put(&v[2], p[2], u1, v1, c[2]);
  Put(&v[3], p[3], u0, v1, c[3]);
  return true;
}

// Spreads one colour over the four corners; with ids on, the copies differ in their two id bits.
void Colours(uint32_t argb, bool ids, uint32_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = WithId(argb, i, ids);
}

// A rectangle (left, top) to (right, bottom) relative to (x, y), turned.
void Corners(float x, float y, float left, float top, float right, float bottom, float angle, float threshold,
             Point p[4]) {
  // The rectangle may be inverted: a negative scale gives right less than left, which mirrors the
  // picture because the texture coordinates stay with their corners.
  p[0] = Turn(x, y, left, top, angle, threshold);
  p[1] = Turn(x, y, right, top, angle, threshold);
  p[2] = Turn(x, y, right, bottom, angle, threshold);
  p[3] = Turn(x, y, left, bottom, angle, threshold);
}

// Changes the entry itself, so the size of 1 stays for later draws. TexturePageEntry_DrawPart
// divides by these two fields and depends on this having run first.
void FixEmptyEntry(TexturePageEntry* e) {
  if (e->cropWidth == 0) e->cropWidth = 1;
  if (e->cropHeight == 0) e->cropHeight = 1;
}

uint32_t Argb(uint32_t colour, float alpha) { return Colour_ToARGB(colour, alpha); }

// Converts alpha with Colour_RoundedAlphaByte, so the byte is the nearest one: 0.5 gives 127.5 and
// then 128.
uint32_t ArgbRounded(uint32_t colour, float alpha) {
  return Colour_ToARGBAlphaByte(colour, Colour_RoundedAlphaByte(alpha));
}

// Cuts towards zero, 2.7 to 2 and -2.7 to -2. Converting a float outside the int range is
// undefined in C++, so such values give 0, and so does NaN because it fails both comparisons.
int TexturedQuadTrunc(float v) {
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<int>(v);
}

// The part of a trimmed entry: the margins the part starts inside move the
// anchor and shorten it; the part stays within the stored rectangle.
struct EntryPart {
  float x, y, width, height, startX, startY;
};

// Fits a part given in full-image pixels to the stored rectangle and reports false when nothing is
// left. With xoffset 4, left 0, width 10, xscale 2 and no angle, d is 4: the anchor moves 8 to the
// right, the width drops to 6 and startX becomes 0. If cropWidth is 5, the width is then cut to 5.
bool ClipEntryPart(const TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                   float xscale, float yscale, float angle, EntryPart* part) {
  const float c = std::cos(angle), s = std::sin(angle);
  part->startX = left - e->xoffset;
  if (e->xoffset > left) {
    const float d = e->xoffset - left;
    // The skipped margin is carried along the turned x axis, so both anchor coordinates change
    // once there is an angle. The shift is cut to whole pixels before it is added.
    x += static_cast<float>(TexturedQuadTrunc(d * c * xscale));
    y -= static_cast<float>(TexturedQuadTrunc(d * s * yscale));
    width -= d;
    part->startX = 0.0f;
  }
  part->startY = top - e->yoffset;
  if (e->yoffset > top) {
    const float d = e->yoffset - top;
    // The top margin runs along the turned y axis, which is why sine and cosine swap places
    // compared with the left margin.
    x += static_cast<float>(TexturedQuadTrunc(d * s * xscale));
    y += static_cast<float>(TexturedQuadTrunc(d * c * yscale));
    height -= d;
    part->startY = 0.0f;
  }
  // A part reaching past the stored rectangle stops at its edge.
  width = std::min(width, static_cast<float>(e->cropWidth) - part->startX);
  // Must follow the margin steps, because it needs the final startY: a start 6 pixels into a crop
  // height of 20 leaves at most 14.
  height = std::min(height, static_cast<float>(e->cropHeight) - part->startY);
  // Written as negated comparisons so that a NaN size is refused along with zero and negative
  // ones.
  if (!(width > 0.0f) || !(height > 0.0f)) return false;
  part->x = x;
  part->y = y;
  part->width = width;
  part->height = height;
  return true;
}

}  // namespace

int Colour_RoundedAlphaByte(float alpha) {
  float a = alpha * 255.0f;
  // The negated test also catches NaN, which becomes 0 and never reaches the conversion to int.
  if (!(a >= 0.0f)) a = 0.0f;
  if (a > 255.0f) a = 255.0f;
  return static_cast<int>(std::nearbyint(a));
}

void Texture_AddQuad(TextureM* texture, const float corners[4][2], float u0, float v0, float u1, float v1,
                     const uint32_t colours[4]) {
  // Colours are taken as finished device colours: neither the global alpha nor corner ids are
  // applied on this path.
  const Point p[4] = {{corners[0][0], corners[0][1]},
                      {corners[1][0], corners[1][1]},
                      {corners[2][0], corners[2][1]},
                      {corners[3][0], corners[3][1]}};
  Quad(texture, p, u0, v0, u1, v1, colours);
}

bool Texture_DrawSimple(int id, float x, float y) {
  TextureSlot* slot = SlotOf(id);
  if (!slot) return false;
  uint32_t c[4];
  // White leaves the texture's own colours unchanged, so the global alpha is the one thing that
  // alters the picture.
  Colours(Argb(0xFFFFFF, Graphics_GetAlpha()), Ids(), c);
  const float w = slot->width, h = slot->height;
  const Point p[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  // The far edge is the slot's pixel size times its factor, not a fixed 1, so the quad follows
  // whatever size the slot records.
  return Quad(slot->texture, p, 0.0f, 0.0f, w * slot->texelWidth, h * slot->texelHeight, c);
}

bool TexturePageEntry_DrawSimple(TexturePageEntry* e, float x, float y) {
  TextureSlot* slot = SlotOf(e);
  if (!slot) return false;
  FixEmptyEntry(e);
  uint32_t c[4];
  Colours(Argb(0xFFFFFF, Graphics_GetAlpha()), Ids(), c);
  // The trimmed margin is added back here, so (x, y) stays the corner of the full image and not of
  // the stored pixels.
  const float l = x + e->xoffset, t = y + e->yoffset;
  const float r = l + e->cropWidth, b = t + e->cropHeight;
  const Point p[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
  // The screen size comes from the crop size but the texture area from the stored size. An entry
  // stored 50 wide with a cropWidth of 100 is therefore stretched back to twice its stored width.
  return Quad(slot->texture, p, e->x * slot->texelWidth, e->y * slot->texelHeight,
              (e->x + e->width) * slot->texelWidth, (e->y + e->height) * slot->texelHeight, c);
}

bool TexturePageEntry_DrawPos(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3,
                              float x4, float y4, uint32_t colour, float alpha) {
  TextureSlot* slot = SlotOf(e);
  if (!slot) return false;
  uint32_t c[4];
  Colours(Argb(colour, alpha), Ids(), c);
  // The caller supplies the final corners, so offsets, crop size and angle play no part; the whole
  // stored rectangle is stretched over them.
  const Point p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  return Quad(slot->texture, p, e->x * slot->texelWidth, e->y * slot->texelHeight,
              (e->x + e->width) * slot->texelWidth, (e->y + e->height) * slot->texelHeight, c);
}

bool Texture_DrawExt(int id, float originX, float originY, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour, float alpha) {
  TextureSlot* slot = SlotOf(id);
  if (!slot) return false;
  if (slot->width == 0 || slot->height == 0) {
    // A slot without a size is given 8 by 8, and the change stays in the slot. The factor matches
    // it: 8 × 0.125 is 1, so the quad shows the whole texture.
    slot->width = slot->height = 8;
    slot->texelWidth = slot->texelHeight = 0.125f;
  }
  const float w = slot->width, h = slot->height;
  // The origin is scaled together with the picture, so it stays on (x, y). A width of 32 with
  // originX 16 at scale 2 spans -32 to 32 around the anchor.
  const float left = -xscale * originX, top = -yscale * originY;
  const float right = xscale * w + left, bottom = yscale * h + top;
  Point p[4];
  Corners(x, y, left, top, right, bottom, angle, 0.001f, p);
  uint32_t c[4];
  // Ids are switched off for this form, so the colour passes through exactly as converted.
  Colours(Argb(colour, alpha), false, c);
  return Quad(slot->texture, p, 0.0f, 0.0f, w * slot->texelWidth, h * slot->texelHeight, c);
}

bool TexturePageEntry_DrawExt(TexturePageEntry* e, float originX, float originY, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha) {
  TextureSlot* slot = SlotOf(e);
  if (!slot) return false;
  FixEmptyEntry(e);
  // The margin counts from the full image's corner, as the origin does, so the two are subtracted
  // before scaling. With xoffset 4, originX 10, xscale 2 and cropWidth 20, the quad runs from -12
  // to 28.
  const float left = (e->xoffset - originX) * xscale, top = (e->yoffset - originY) * yscale;
  const float right = xscale * e->cropWidth + left, bottom = yscale * e->cropHeight + top;
  Point p[4];
  Corners(x, y, left, top, right, bottom, angle, 0.001f, p);
  uint32_t c[4];
  Colours(Argb(colour, alpha), Ids(), c);
  return Quad(slot->texture, p, e->x * slot->texelWidth, e->y * slot->texelHeight,
              (e->x + e->width) * slot->texelWidth, (e->y + e->height) * slot->texelHeight, c);
}

bool Texture_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, float angle, uint32_t colour, float alpha) {
  TextureSlot* slot = SlotOf(id);
  if (!slot) return false;
  Point p[4];
  // The part's top-left corner sits on the anchor and is the point it turns about. The part is not
  // clipped to the texture, so one reaching past the edge gives coordinates beyond it.
  Corners(x, y, 0.0f, 0.0f, width * xscale, height * yscale, angle, 0.001f, p);
  uint32_t c[4];
  Colours(Argb(colour, alpha), false, c);
  return Quad(slot->texture, p, left * slot->texelWidth, top * slot->texelHeight, (left + width) * slot->texelWidth,
              (top + height) * slot->texelHeight, c);
}

bool TexturePageEntry_DrawPart(TexturePageEntry* e, float left, float top, float width, float height, float x,
                               float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  TextureSlot* slot = SlotOf(e);
  if (!slot) return false;
  FixEmptyEntry(e);
  EntryPart part;
  // A part lying wholly in the trimmed margin shows nothing, which counts as a success; false is
  // kept for a draw that could not be made.
  if (!ClipEntryPart(e, left, top, width, height, x, y, xscale, yscale, angle, &part)) return true;
  Point p[4];
  Corners(part.x, part.y, 0.0f, 0.0f, part.width * xscale, part.height * yscale, angle, 0.001f, p);
  // Stored pixels per image pixel. With width 50 and cropWidth 100 the ratio is 0.5, so a part
  // starting at 20 and 40 wide reads stored columns 10 to 30 of the entry.
  const float sx = static_cast<float>(e->width) / e->cropWidth, sy = static_cast<float>(e->height) / e->cropHeight;
  const float u0 = (e->x + sx * part.startX) * slot->texelWidth;
  const float u1 = (e->x + sx * part.startX + sx * part.width) * slot->texelWidth;
  const float v0 = (e->y + sy * part.startY) * slot->texelHeight;
  const float v1 = (e->y + sy * part.startY + sy * part.height) * slot->texelHeight;
  const bool ids = Ids();
  const uint32_t colourArgb = Argb(colour, alpha);
  // Split along TR-BL: written BL, TL, TR, BR, the triangles BL-TL-TR and
  // TR-BR-BL.
  auto* v = static_cast<SVertexTexColour*>(Graphics_AllocVerts(DEVPT_QUADLIST, slot->texture, 24, 4));
  if (!v) return false;
  // Each position, texture coordinate and id must keep its own corner when the order changes: p
  // and the ids still count from top-left, while the vertices begin at bottom-left.
  Put(&v[0], p[3], u0, v1, WithId(colourArgb, 3, ids));
  Put(&v[1], p[0], u0, v0, WithId(colourArgb, 0, ids));
  Put(&v[2], p[1], u1, v0, WithId(colourArgb, 1, ids));
  Put(&v[3], p[2], u1, v1, WithId(colourArgb, 2, ids));
  return true;
}

bool Texture_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) {
  TextureSlot* slot = SlotOf(id);
  if (!slot) return false;
  Point p[4];
  // The no-rotation threshold is ten times that of Texture_DrawPart: an angle of 0.005 is drawn
  // straight here but turned there.
  Corners(x, y, 0.0f, 0.0f, width * xscale, height * yscale, angle, 0.01f, p);
  // One alpha serves all four corners, while the colours may differ and blend across the quad.
  const int a = Colour_UnitToByte(alpha);
  const uint32_t c[4] = {Colour_ToARGBAlphaByte(c1, a), Colour_ToARGBAlphaByte(c2, a),
                         Colour_ToARGBAlphaByte(c3, a), Colour_ToARGBAlphaByte(c4, a)};
  return Quad(slot->texture, p, left * slot->texelWidth, top * slot->texelHeight, (left + width) * slot->texelWidth,
              (top + height) * slot->texelHeight, c);
}

bool TexturePageEntry_DrawGeneral(TexturePageEntry* e, float left, float top, float width, float height, float x,
                                  float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                  uint32_t c3, uint32_t c4, float alpha) {
  TextureSlot* slot = SlotOf(e);
  if (!slot) return false;
  FixEmptyEntry(e);
  EntryPart part;
  // As in TexturePageEntry_DrawPart, a part with nothing visible ends here as a success.
  if (!ClipEntryPart(e, left, top, width, height, x, y, xscale, yscale, angle, &part)) return true;
  Point p[4];
  Corners(part.x, part.y, 0.0f, 0.0f, part.width * xscale, part.height * yscale, angle, 0.01f, p);
  const int a = Colour_RoundedAlphaByte(alpha);
  const bool ids = Ids();
  const uint32_t c[4] = {WithId(Colour_ToARGBAlphaByte(c1, a), 0, ids), WithId(Colour_ToARGBAlphaByte(c2, a), 1, ids),
                         WithId(Colour_ToARGBAlphaByte(c3, a), 2, ids), WithId(Colour_ToARGBAlphaByte(c4, a), 3, ids)};
  return Quad(slot->texture, p, (e->x + part.startX) * slot->texelWidth, (e->y + part.startY) * slot->texelHeight,
              (e->x + part.startX + part.width) * slot->texelWidth,
              (e->y + part.startY + part.height) * slot->texelHeight, c);
}

bool Texture_DrawTiled(int id, float originX, float originY, float x, float y, float xscale, float yscale,
                       bool tileH, bool tileV, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                       uint32_t colour, float alpha) {
  TextureSlot* slot = SlotOf(id);
  if (!slot) return false;
  const float w = slot->width, h = slot->height;
  // The step between tiles is a whole number of pixels, while each quad keeps its exact size. A
  // width of 10 at scale 1.25 steps by 12 and draws 12.5, so neighbours overlap by half a pixel.
  const int tw = TexturedQuadTrunc(w * xscale), th = TexturedQuadTrunc(h * yscale);
  // A step below 1 would keep the loops below from advancing and would divide by zero in the
  // remainder; this also turns away negative scales.
  if (tw < 1 || th < 1) return false;
  const float left = -xscale * originX, right = w * xscale + left;
  const float top = -yscale * originY, bottom = h * yscale + top;
  const float u1 = w * slot->texelWidth, v1 = h * slot->texelHeight;
  const uint32_t argb = ArgbRounded(colour, alpha);
  // A start far left of the area is moved to the tile just before it.
  auto start = [](float p, int period, bool tiled, float areaStart) {
    // The clamp keeps finite positions within a range that converts to an integer without
    // overflow.
    int64_t c = static_cast<int64_t>(std::nearbyint(std::clamp(p, -1.0e9f, 1.0e9f)));
    if (tiled) {
      // Brings the start into the range above -period up to 0, since the remainder keeps its sign
      // in C++. With a period of 32, 70 leaves 6 and becomes -26, while -70 becomes -6.
      c %= period;
      if (c > 0) c -= period;
      // Skips tiles that end before the area. From -26 with period 32 and an area at 100, the
      // division jumps two tiles to 38, then the loop adds one more to reach 70, whose tile ends
      // at 102.
      if (areaStart > static_cast<float>(c + period)) {
        c += static_cast<int64_t>((areaStart - static_cast<float>(c + period)) / period) * period;
        while (areaStart > static_cast<float>(c + period)) c += period;
      }
    }
    return c;
  };
  int64_t c = start(x, tw, tileH, areaLeft);
  // The first column already starts at or beyond the right edge, so there is nothing to draw.
  if (!(areaLeft + areaWidth > static_cast<float>(c))) return true;
  for (;;) {
    // Each column works its first row out afresh, so all columns line up vertically.
    for (int64_t r = start(y, th, tileV, areaTop); areaTop + areaHeight > static_cast<float>(r); r += th) {
      // Graphics_AllocVerts closes a fan batch at once, so every tile here becomes a draw of its
      // own.
      auto* v = static_cast<SVertexTexColour*>(Graphics_AllocVerts(DEVPT_TRIANGLEFAN, slot->texture, 24, 4));
      if (!v) return false;
      const float cx = static_cast<float>(c), ry = static_cast<float>(r);
      Put(&v[0], {cx + left, ry + top}, 0.0f, 0.0f, argb);
      Put(&v[1], {cx + right, ry + top}, u1, 0.0f, argb);
      Put(&v[2], {cx + right, ry + bottom}, u1, v1, argb);
      Put(&v[3], {cx + left, ry + bottom}, 0.0f, v1, argb);
      if (!tileV) break;
    }
    // The test looks at the next column's left edge, so the column that crosses the right edge is
    // still drawn and none after it.
    if (!tileH || !(areaLeft + areaWidth > static_cast<float>(c + tw))) break;
    c += tw;
  }
  return true;
}

bool TexturePageEntry_DrawTiled(TexturePageEntry* e, float originX, float originY, float x, float y, float xscale,
                                float yscale, bool tileH, bool tileV, float, float, float, float, uint32_t colour,
                                float alpha) {
  if (xscale < 0.0001f || yscale < 0.0001f) return false;
  TextureSlot* slot = SlotOf(e);
  if (!slot) return false;
  // Without tiling this is an ordinary unrotated quad, and the origin is honoured there.
  if (!tileH && !tileV) {
    return TexturePageEntry_DrawExt(e, originX, originY, x, y, xscale, yscale, 0.0f, colour, alpha);
  }
  FixEmptyEntry(e);
  const ViewBounds& b = Graphics_VisibleBounds();
  // TW and TH step by the full image, while DW and DH below size the quad by its stored part. The
  // trimmed margins thus remain as gaps between tiles.
  const float TW = e->imageWidth * xscale, TH = e->imageHeight * yscale;
  if (!(TW > 0.0f) || !(TH > 0.0f)) return false;
  const float DW = e->cropWidth * xscale, DH = e->cropHeight * yscale;
  const float W = static_cast<float>(b.right - b.left), H = static_cast<float>(b.bottom - b.top);
  float coverX = TW, x0 = x, coverY = TH, y0 = y;
  if (tileH) {
    // Allows spare columns for a start left of the view. With W 640 and TW 64, coverX is 831,
    // which gives 12 columns, or 768 pixels.
    coverX = ((W + TW - 1.0f) / TW + 2.0f) * TW;
    // Moves the start to one or two tiles left of the view while keeping its phase. With TW 64 and
    // the view at 0, an x of 100 leaves 36 and starts at -28.
    x0 = std::fmod(x - b.left, TW) + b.left - TW;
  }
  if (tileV) {
    coverY = ((H + TH - 1.0f) / TH + 2.0f) * TH;
    y0 = std::fmod(y - b.top, TH) + b.top - TH;
  }
  const double columnsF = std::trunc(coverX / TW), rowsF = std::trunc(coverY / TH);
  // A tile grid too large for any allocation is not drawn.
  if (!(columnsF >= 1.0 && rowsF >= 1.0) || columnsF * 6.0 > kMaxVertsPerAlloc || columnsF * rowsF > 16777216.0) {
    return false;
  }
  const int columns = static_cast<int>(columnsF), rows = static_cast<int>(rowsF);
  // At least 1, because the check above allows no more than a sixth of the limit as columns and a
  // row needs four vertices per column.
  const int rowsPerAlloc = kMaxVertsPerAlloc / (columns * 4);
  const uint32_t argb = Argb(colour, alpha);
  const bool ids = Ids();
  // Corner ids fall on the corners turned by one place in this form.
  const uint32_t cBL = WithId(argb, 0, ids), cTL = WithId(argb, 1, ids), cTR = WithId(argb, 2, ids),
                 cBR = WithId(argb, 3, ids);
  const float u0 = e->x * slot->texelWidth, u1 = (e->x + e->width) * slot->texelWidth;
  const float v0 = e->y * slot->texelHeight, v1 = (e->y + e->height) * slot->texelHeight;
  int row = 0;
  while (row < rows) {
    // Large grids are split into runs of whole rows, so no single request exceeds the vertex
    // limit.
    const int n = std::min(rowsPerAlloc, rows - row);
    auto* v = static_cast<SVertexTexColour*>(
        Graphics_AllocVerts(DEVPT_QUADLIST, slot->texture, 24, n * columns * 4));
    if (!v) return false;
    for (int j = row; j < row + n; ++j) {
      // Uses the row number within the whole grid, so positions carry on correctly from one
      // allocation to the next.
      const float top = y0 + e->yoffset * yscale + j * TH;
      for (int i = 0; i < columns; ++i) {
        const float left = x0 + e->xoffset * xscale + i * TW;
        const Point tl{left, top}, tr{left + DW, top}, br{left + DW, top + DH}, bl{left, top + DH};
        // The triangles BL-TL-TR and TR-BR-BL.
        Put(v++, bl, u0, v1, cBL);
        Put(v++, tl, u0, v0, cTL);
        Put(v++, tr, u1, v0, cTR);
        Put(v++, br, u1, v1, cBR);
      }
    }
    row += n;
  }
  return true;
}
