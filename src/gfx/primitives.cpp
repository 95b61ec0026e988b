/*
 * Turns 2D shape calls into vertices written straight into memory handed out by
 * Graphics_AllocVerts; when that gives null, the vertices concerned are skipped. The shapes share
 * the current colour and alpha, a coordinate offset and a circle table that is rebuilt after the
 * precision changes. Public calls convert their colours to ARGB first, and the general helpers
 * expect them converted. Separately, a begin, vertex, end sequence gathers vertices in one list
 * and submits them at the end, so a begin must come before its vertices.
 */
#include "gfx/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/clear.h"
#include "gfx/colour.h"
#include "gfx/matrix.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "world/error_report.h"

// Held as 0xAARRGGBB with the alpha already merged in, ready for a vertex. Callers pass colours
// with red in the lowest byte, and Argb converts them. Graphics_SetAlpha must update both this and
// the alpha byte, or the two drift apart.
uint32_t Graphics_Colour = 0xFF000000;
int Graphics_AlphaByte = 255;

namespace {

// Not applied alike: points, lines, ellipses and round rectangles shift whole, filled rectangles
// move only their second corner, and triangles and list vertices ignore it.
float g_offsetX = 1.0f, g_offsetY = 1.0f;
// Kept a multiple of 4 between 4 and 64 by Graphics_SetCirclePrecision; the table size and the
// round rectangle's arcs rely on this.
int g_precision = 24;
// The unit circle at g_precision points, filled when a shape first needs it
// after the precision changed (0: never filled).
int g_tablePrecision = 0;
// 64 points at most, plus one that repeats the first.
float g_cos[65], g_sin[65];

// The points of the circle at the current precision.
int CirclePoints() {
  const int n = g_precision;
  if (g_tablePrecision != n) {
    const float pi = 3.1415927f;
    // Runs to n inclusive, so entry n closes the circle and shapes can read i + 1 without
    // wrapping. At 24 points the step is 15 degrees and entry 6 lies at 90.
    for (int i = 0; i <= n; ++i) {
      const float angle = 2.0f * pi * static_cast<float>(i) / static_cast<float>(n);
      g_cos[i] = std::cos(angle);
      g_sin[i] = std::sin(angle);
    }
    g_tablePrecision = n;
  }
  return n;
}

// What one begin, vertex, end sequence builds up. There is a single list, so sequences cannot be
// nested.
struct PrimitiveList {
  int kind = 0;
  int texture = -1;
  // With a page entry, u and v of 0..1 run over the entry's rectangle.
  const TexturePageEntry* entry = nullptr;
  float pageWidth = 0.0f, pageHeight = 0.0f;
  SVertexTexColour vertices[kPrimitiveListMax] = {};
  int count = 0;
};

// Constant-initialised: a constructor run at start would write the fields on
// either side of the vertices, two pages apart.
constinit PrimitiveList g_list;

// The alpha comes from the current setting, not from the top byte of the colour passed in.
uint32_t Argb(uint32_t colour) { return Colour_ToARGBAlphaByte(colour, Graphics_AlphaByte); }

// Sixteen bytes are three floats and a colour; the 24-byte form adds u and v. The stride given
// must equal the size of the struct, since shapes index the memory as an array of it.
SVertexColour* Colour16(int kind, int count) {
  return static_cast<SVertexColour*>(Graphics_AllocVerts(kind, nullptr, 16, count));
}

SVertexTexColour* Colour24(int kind, int count) {
  return static_cast<SVertexTexColour*>(Graphics_AllocVerts(kind, nullptr, 24, count));
}

void Set(SVertexColour& v, float x, float y, uint32_t colour) {
  v.x = x;
  v.y = y;
  v.z = Graphics_Depth;
  v.colour = colour;
}

void Set(SVertexTexColour& v, float x, float y, uint32_t colour) {
  v.x = x;
  v.y = y;
  v.z = Graphics_Depth;
  v.colour = colour;
  v.u = 0.0f;
  v.v = 0.0f;
}

void Order(float& a, float& b) {
  if (a > b) std::swap(a, b);
}

// A right or bottom edge on a whole number moves a hair, so the last column
// and row are covered.
float Nudge(float v) { return v == std::floor(v) ? v + 0.01f : v; }

void LineWidth(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float len = std::sqrt(dx * dx + dy * dy);
  // A line without length has no direction, and the division below would be by zero.
  if (len == 0.0f) return;
  const float X1 = x1 + g_offsetX, Y1 = y1 + g_offsetY, X2 = x2 + g_offsetX, Y2 = y2 + g_offsetY;
  const float h = w / 2;
  // (px, py) is half the width, turned at right angles to the line. With no offset, a line from
  // (0, 0) to (10, 0) of width 4 gives px 0 and py 2, so its corners lie at y 2 and -2.
  const float px = (Y2 - Y1) * h / len, py = (X2 - X1) * h / len;
  SVertexColour* v = Colour16(DEVPT_TRIANGLEFAN, 4);
  if (!v) return;
  // The corners go round the quad, as the fan needs; each end keeps its own colour.
  Set(v[0], X1 - px, Y1 + py, c1);
  Set(v[1], X2 - px, Y2 + py, c2);
  Set(v[2], X2 + px, Y2 - py, c2);
  Set(v[3], X1 + px, Y1 - py, c1);
}

void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
              bool outline) {
  // The outline takes a fourth vertex, the first again, to close the strip.
  SVertexTexColour* v = Colour24(outline ? DEVPT_LINESTRIP : DEVPT_TRIANGLELIST, outline ? 4 : 3);
  if (!v) return;
  Set(v[0], x1, y1, c1);
  Set(v[1], x2, y2, c2);
  Set(v[2], x3, y3, c3);
  if (outline) Set(v[3], x1, y1, c1);
}

void FilledRectangle(float x1, float y1, float x2, float y2, uint32_t c) {
  Order(x1, x2);
  Order(y1, y2);
  // Added after the ordering, so it lands on the right and bottom edges: 0 to 9 with offset 1
  // becomes 0 to 10 and covers ten columns.
  const float X2 = x2 + g_offsetX, Y2 = y2 + g_offsetY;
  SVertexTexColour* v = Colour24(DEVPT_TRIANGLELIST, 6);
  if (!v) return;
  Set(v[0], x1, y1, c);
  Set(v[1], X2, y1, c);
  Set(v[2], X2, Y2, c);
  Set(v[3], X2, Y2, c);
  Set(v[4], x1, Y2, c);
  Set(v[5], x1, y1, c);
}

void RectangleArgb(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                   bool outline) {
  // Here the offset is added to the second corner as passed, before the corners are ordered.
  const float X2 = x2 + g_offsetX, Y2 = y2 + g_offsetY;
  float left = x1, right = X2, top = y1, bottom = Y2;
  Order(left, right);
  Order(top, bottom);
  // A right edge at 10 becomes 10.01, while 10.5 stays. This has to follow the ordering, which
  // decides which edge is the right one.
  right = Nudge(right);
  bottom = Nudge(bottom);
  // Five vertices serve both forms: the last closes the outline, and in the fan it adds only a
  // triangle without area. The colours run clockwise from the top left of the ordered rectangle,
  // whatever corner the caller gave first.
  SVertexTexColour* v = Colour24(outline ? DEVPT_LINESTRIP : DEVPT_TRIANGLEFAN, 5);
  if (!v) return;
  Set(v[0], left, top, c1);
  Set(v[1], right, top, c2);
  Set(v[2], right, bottom, c3);
  Set(v[3], left, bottom, c4);
  Set(v[4], left, top, c1);
}

void AddListVertex(float x, float y, float u, float v, uint32_t argb) {
  // Vertices past the fixed limit are dropped without a message.
  if (g_list.count >= kPrimitiveListMax) return;
  SVertexTexColour& out = g_list.vertices[g_list.count++];
  out.x = x;
  out.y = y;
  out.z = Graphics_Depth;
  out.colour = argb;
  out.u = u;
  out.v = v;
}

void AddListTexturedVertex(float x, float y, float u, float v, uint32_t argb) {
  // Maps 0..1 on the entry to its part of the page. For an entry at x 64 with cropWidth 32 on a
  // page 256 wide, u 0.5 becomes (64 + 16) / 256 = 0.3125. Without an entry, u and v pass
  // unchanged.
  if (const TexturePageEntry* e = g_list.entry) {
    u = static_cast<float>(e->x + static_cast<double>(e->cropWidth) * u) / g_list.pageWidth;
    v = static_cast<float>(e->y + static_cast<double>(e->cropHeight) * v) / g_list.pageHeight;
  }
  AddListVertex(x, y, u, v, argb);
}

}  // namespace

void Graphics_SetPrimitiveOffset(float x, float y) {
  g_offsetX = x;
  g_offsetY = y;
}

void Graphics_SetColour(uint32_t colour) { Graphics_Colour = Argb(colour); }

void Graphics_SetAlpha(float alpha) {
  if (alpha > 1.0f) alpha = 1.0f;
  // Written as a negated test so that NaN also becomes 0.
  if (!(alpha >= 0.0f)) alpha = 0.0f;
  // Truncated: 0.5 gives 127, and Graphics_GetAlpha then returns about 0.498.
  Graphics_AlphaByte = static_cast<int>(alpha * 255.0f);
  Graphics_Colour = Colour_SetAlphaByte(Graphics_Colour, Graphics_AlphaByte);
}

// Swaps red and blue back to the callers' order and leaves the alpha in the top byte: 0xFF112233
// is returned as 0xFF332211.
uint32_t Graphics_GetColour() {
  const uint32_t c = Graphics_Colour;
  return (c & 0xFF000000) | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

float Graphics_GetAlpha() { return static_cast<float>(Graphics_AlphaByte) / 255.0f; }

// Each part must be 0 to 255. Nothing is masked, so a red of 256 would spill into green.
uint32_t Graphics_MakeColourRGB(int r, int g, int b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

void Graphics_Clear(uint32_t colour) {
  // Shapes still waiting in the batch were drawn before the clear, so they must go out first;
  // otherwise they would appear on top of it.
  GraphicsFlush();
  Graphics_ClearTarget(colour, 1.0f, 0, 7);
}

void Graphics_ClearAlpha(uint32_t colour, float alpha) {
  if (alpha > 1.0f) alpha = 1.0f;
  if (!(alpha >= 0.0f)) alpha = 0.0f;
  const uint32_t a = static_cast<uint32_t>(alpha * 255.0f);
  GraphicsFlush();
  // The given alpha replaces the colour's top byte; the current drawing alpha plays no part.
  Graphics_ClearTarget((colour & 0x00FFFFFF) | a << 24, 1.0f, 0, 7);
}

void Graphics_DrawPoint(float x, float y) {
  SVertexColour* v = Colour16(DEVPT_POINTLIST, 1);
  if (v) Set(v[0], x + g_offsetX, y + g_offsetY, Graphics_Colour);
}

void Graphics_DrawPointColour(float x, float y, uint32_t c) {
  SVertexColour* v = Colour16(DEVPT_POINTLIST, 1);
  if (v) Set(v[0], x + g_offsetX, y + g_offsetY, Argb(c));
}

void Graphics_DrawLine(float x1, float y1, float x2, float y2) {
  SVertexColour* v = Colour16(DEVPT_LINELIST, 2);
  if (!v) return;
  Set(v[0], x1 + g_offsetX, y1 + g_offsetY, Graphics_Colour);
  Set(v[1], x2 + g_offsetX, y2 + g_offsetY, Graphics_Colour);
}

void Graphics_DrawLineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
  SVertexColour* v = Colour16(DEVPT_LINELIST, 2);
  if (!v) return;
  Set(v[0], x1 + g_offsetX, y1 + g_offsetY, Argb(c1));
  Set(v[1], x2 + g_offsetX, y2 + g_offsetY, Argb(c2));
}

void Graphics_DrawLineWidth(float x1, float y1, float x2, float y2, float w) {
  LineWidth(x1, y1, x2, y2, w, Graphics_Colour, Graphics_Colour);
}

void Graphics_DrawLineWidthColour(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2) {
  LineWidth(x1, y1, x2, y2, w, Argb(c1), Argb(c2));
}

void Graphics_DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  Triangle(x1, y1, x2, y2, x3, y3, Graphics_Colour, Graphics_Colour, Graphics_Colour, outline);
}

void Graphics_DrawTriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                                 uint32_t c3, bool outline) {
  Triangle(x1, y1, x2, y2, x3, y3, Argb(c1), Argb(c2), Argb(c3), outline);
}

void Graphics_DrawRectangle(float x1, float y1, float x2, float y2, bool outline) {
  if (!outline) {
    FilledRectangle(x1, y1, x2, y2, Graphics_Colour);
    return;
  }
  Order(x1, x2);
  Order(y1, y2);
  const float X1 = x1 + g_offsetX, X2 = x2 + g_offsetX, Y1 = y1 + g_offsetY, Y2 = y2 + g_offsetY;
  const uint32_t c = Graphics_Colour;
  SVertexTexColour* v = Colour24(DEVPT_LINESTRIP, 5);
  // Returning here leaves out the corner points as well.
  if (!v) return;
  Set(v[0], X1, Y1, c);
  Set(v[1], X2, Y1, c);
  Set(v[2], X2, Y2, c);
  Set(v[3], X1, Y2, c);
  Set(v[4], X1, Y1, c);
  // The corner pixels, which line rules may leave out.
  v = Colour24(DEVPT_POINTLIST, 4);
  if (!v) return;
  Set(v[0], X1, Y1, c);
  Set(v[1], X2, Y1, c);
  Set(v[2], X2, Y2, c);
  Set(v[3], X1, Y2, c);
}

void Graphics_DrawRectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                                  uint32_t c4, bool outline) {
  RectangleArgb(x1, y1, x2, y2, Argb(c1), Argb(c2), Argb(c3), Argb(c4), outline);
}

void Graphics_DrawCircle(float x, float y, float r, bool outline) {
  // The circle is passed on as its bounding box.
  Graphics_DrawEllipseGeneral(x - r, y - r, x + r, y + r, Graphics_Colour, Graphics_Colour, outline);
}

void Graphics_DrawCircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline) {
  Graphics_DrawEllipseGeneral(x - r, y - r, x + r, y + r, Argb(c1), Argb(c2), outline);
}

void Graphics_DrawEllipse(float x1, float y1, float x2, float y2, bool outline) {
  Graphics_DrawEllipseGeneral(x1, y1, x2, y2, Graphics_Colour, Graphics_Colour, outline);
}

void Graphics_DrawEllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline) {
  Graphics_DrawEllipseGeneral(x1, y1, x2, y2, Argb(c1), Argb(c2), outline);
}

// Both colours must already be ARGB. An outline uses only the edge colour.
void Graphics_DrawEllipseGeneral(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                                 bool outline) {
  const float X1 = x1 + g_offsetX, X2 = x2 + g_offsetX, Y1 = y1 + g_offsetY, Y2 = y2 + g_offsetY;
  const float cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2;
  // The absolute value lets the corners come in either order.
  const float rx = std::fabs(X1 - X2) / 2, ry = std::fabs(Y1 - Y2) / 2;
  const int p = CirclePoints();
  if (outline) {
    SVertexColour* v = Colour16(DEVPT_LINESTRIP, p + 1);
    if (!v) return;
    for (int i = 0; i <= p; ++i) Set(v[i], cx + g_cos[i] * rx, cy + g_sin[i] * ry, edge);
    return;
  }
  // Each segment is a separate triangle that repeats the centre: 24 points take 72 vertices.
  SVertexColour* v = Colour16(DEVPT_TRIANGLELIST, 3 * p);
  if (!v) return;
  for (int i = 0; i < p; ++i) {
    Set(v[3 * i], cx, cy, centre);
    Set(v[3 * i + 1], cx + g_cos[i] * rx, cy + g_sin[i] * ry, edge);
    Set(v[3 * i + 2], cx + g_cos[i + 1] * rx, cy + g_sin[i + 1] * ry, edge);
  }
}

void Graphics_DrawRoundRect(float x1, float y1, float x2, float y2, float rw, float rh, bool outline) {
  Order(x1, x2);
  Order(y1, y2);
  // The edges are nudged after the ordering, so it is the right and bottom ones that move.
  Graphics_DrawRoundRectGeneral(x1, y1, Nudge(x2), Nudge(y2), rw, rh, Graphics_Colour, Graphics_Colour, outline);
}

void Graphics_DrawRoundRectColour(float x1, float y1, float x2, float y2, float rw, float rh, uint32_t c1,
                                  uint32_t c2, bool outline) {
  Order(x1, x2);
  Order(y1, y2);
  Graphics_DrawRoundRectGeneral(x1, y1, Nudge(x2), Nudge(y2), rw, rh, Argb(c1), Argb(c2), outline);
}

void Graphics_DrawRoundRectGeneral(float x1, float y1, float x2, float y2, float rw, float rh, uint32_t centre,
                                   uint32_t edge, bool outline) {
  const float X1 = x1 + g_offsetX, X2 = x2 + g_offsetX, Y1 = y1 + g_offsetY, Y2 = y2 + g_offsetY;
  const float W = std::fabs(X2 - X1), H = std::fabs(Y2 - Y1);
  const float cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2;
  // rw and rh are the full width and height of the corner ellipses, so they can be no larger than
  // the rectangle itself.
  if (rw > W) rw = W;
  if (rh > H) rh = H;
  // Distance from the middle to the centre of each corner arc. A width of 100 with rw 20 gives 50
  // - 10 = 40, and the arc's own 10 reaches the edge at 50.
  const float dx = W / 2 - rw / 2, dy = H / 2 - rh / 2;
  const int p = CirclePoints();
  // One centre, four arcs of p / 4 + 1 points, and one closing vertex: for p 24 that is 1 + 28 + 1
  // = 30. Changing the loops below means changing this count, or they would write past the block.
  const int count = p + 6;
  SVertexTexColour* v = Colour24(outline ? DEVPT_LINESTRIP : DEVPT_TRIANGLEFAN, count);
  if (!v) return;
  Set(v[0], cx, cy, centre);
  int n = 1;
  const float arcX[4] = {cx + dx, cx - dx, cx - dx, cx + dx};
  const float arcY[4] = {cy + dy, cy + dy, cy - dy, cy - dy};
  for (int arc = 0; arc < 4; ++arc) {
    // Neighbouring arcs share an angle, such as entry 6 at 24 points, but have different centres;
    // joining the two points gives the straight side.
    for (int i = arc * p / 4; i <= (arc + 1) * p / 4; ++i) {
      Set(v[n++], arcX[arc] + g_cos[i] * rw / 2, arcY[arc] + g_sin[i] * rh / 2, edge);
    }
  }
  v[n] = v[1];
  // An outline has no middle, so the first slot takes the first edge point; otherwise the strip
  // would begin with a line from the centre.
  if (outline) v[0] = v[1];
}

void Graphics_DrawArrow(float x1, float y1, float x2, float y2, float size) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len == 0.0f) return;
  // The head is never longer than the line itself.
  const float s = std::min(size, len);
  // (a, b) is the head's length laid along the line. From (0, 0) to (30, 0) with size 12 it is
  // (12, 0), so the head's base lies at x 18, from y 4 to y -4, with the tip at (30, 0).
  const float a = s * dx / len, b = s * dy / len;
  SVertexColour* line = Colour16(DEVPT_LINELIST, 2);
  if (line) {
    Set(line[0], x1 + g_offsetX, y1 + g_offsetY, Graphics_Colour);
    Set(line[1], x2 + g_offsetX, y2 + g_offsetY, Graphics_Colour);
  }
  SVertexTexColour* head = Colour24(DEVPT_TRIANGLELIST, 3);
  if (!head) return;
  Set(head[0], x2 - a - b / 3, y2 - b + a / 3, Graphics_Colour);
  Set(head[1], x2, y2, Graphics_Colour);
  Set(head[2], x2 - a + b / 3, y2 - b - a / 3, Graphics_Colour);
}

void Graphics_DrawButton(float x1, float y1, float x2, float y2, bool up) {
  const uint32_t light = Argb(0xFFFFFF), dark = Argb(0x808080);
  // Two triangles, upper left and lower right, fill the whole button in light and dark, swapped
  // when it is pressed. The rectangle drawn last covers the inside and leaves a bevel 2 wide, so
  // it has to come after them.
  SVertexTexColour* v = Colour24(DEVPT_TRIANGLELIST, 3);
  if (v) {
    Set(v[0], x1, y1, up ? light : dark);
    Set(v[1], x2, y1, up ? light : dark);
    Set(v[2], x1, y2, up ? light : dark);
  }
  v = Colour24(DEVPT_TRIANGLELIST, 3);
  if (v) {
    Set(v[0], x1, y2, up ? dark : light);
    Set(v[1], x2, y1, up ? dark : light);
    Set(v[2], x2, y2, up ? dark : light);
  }
  FilledRectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, Graphics_Colour);
}

void Graphics_DrawHealthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t min,
                            uint32_t mid, uint32_t max, int direction, bool showBack, bool showBorder) {
  if (showBack) {
    Graphics_DrawRectangleColour(x1, y1, x2, y2, back, back, back, back, false);
    if (showBorder) Graphics_DrawRectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
  }
  amount = std::clamp(amount, 0.0f, 100.0f);
  // An empty bar still shows its background, which is already drawn.
  if (amount == 0.0f) return;
  const float t = amount / 100.0f;
  // The direction picks the edge that stays fixed: right for 1, top for 2, bottom for 3, left
  // otherwise. A bar from 0 to 200 at 25 runs from 0 to 50 by default and from 150 to 200 with
  // direction 1.
  switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * t; break;
    case 2: y2 = y1 + (y2 - y1) * t; break;
    case 3: y1 = y2 - (y2 - y1) * t; break;
    default: x2 = x1 + (x2 - x1) * t; break;
  }
  // Two blends that meet at 50, where the colour is mid: 25 is halfway from min to mid, 75 halfway
  // from mid to max.
  const uint32_t c = amount > 50.0f ? Colour_Lerp(mid, max, (amount - 50.0f) / 50.0f)
                                    : Colour_Lerp(min, mid, amount / 50.0f);
  Graphics_DrawRectangleColour(x1, y1, x2, y2, c, c, c, c, false);
  if (showBorder) Graphics_DrawRectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

void Graphics_SetCirclePrecision(int n) {
  n = std::clamp(n, 4, 64);
  // Rounded down to a multiple of 4, so 30 becomes 28. The table is not touched here; the next
  // round shape sees the change and refills it.
  n -= n % 4;
  g_precision = n;
}

int Graphics_GetCirclePrecision() { return g_precision; }

void Graphics_InitPrimitives() { Graphics_SetCirclePrecision(24); }

// The texture is a handle: an id, an entry (a rectangle of its page) or -1;
// anything else is refused without being looked at.
void Graphics_PrimitiveBegin(int kind, int64_t texture) {
  // Starts afresh, so vertices of a sequence that was never ended are lost. The kind is stored
  // unchecked and tested in Graphics_PrimitiveEnd.
  g_list.count = 0;
  g_list.kind = kind;
  g_list.texture = -1;
  g_list.entry = nullptr;
  int id = -1;
  TexturePageEntry* entry = nullptr;
  switch (Texture_ResolveHandle(texture, &id, &entry)) {
    case TextureHandleKind::kNone:
      break;
    case TextureHandleKind::kId:
      g_list.texture = id;
      break;
    case TextureHandleKind::kEntry:
      g_list.texture = id;
      // Without its page's size there is nothing to map into: such a page
      // draws nothing anyway.
      if (const TextureSlot* slot = Texture_Exists(id) ? Texture_GetSlot(id) : nullptr) {
        if (slot->width > 0 && slot->height > 0) {
          g_list.entry = entry;
          g_list.pageWidth = slot->width;
          g_list.pageHeight = slot->height;
        }
      }
      break;
    case TextureHandleKind::kIllegal:
      // The list keeps the texture -1 set above.
      Error_ShowAction("Illegal texture supplied.", true);
      break;
  }
}

// Takes the colour current at this call, so changing it between vertices gives a blend.
void Graphics_PrimitiveVertex(float x, float y) { AddListVertex(x, y, 0.0f, 0.0f, Graphics_Colour); }

void Graphics_PrimitiveVertexColour(float x, float y, uint32_t colour, float alpha) {
  // The vertex brings its own alpha; the current one is not used.
  AddListVertex(x, y, 0.0f, 0.0f, Colour_ToARGBAlphaByte(colour, Colour_UnitToByte(alpha)));
}

void Graphics_PrimitiveVertexTexture(float x, float y, float u, float v) {
  AddListTexturedVertex(x, y, u, v, Graphics_Colour);
}

void Graphics_PrimitiveVertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
  AddListTexturedVertex(x, y, u, v, Colour_ToARGBAlphaByte(colour, Colour_UnitToByte(alpha)));
}

void Graphics_PrimitiveEnd() {
  const int kind = g_list.kind;
  if (kind < DEVPT_POINTLIST || kind > DEVPT_TRIANGLEFAN) return;
  // Only whole primitives are drawn; a partial one at the end is dropped.
  const int primitives = Device_PrimitiveCount(kind, g_list.count);
  if (primitives <= 0) return;
  // Seven vertices of a triangle list make two triangles, so six are copied.
  const int count = Device_VertexCount(kind, primitives);
  void* v = Graphics_AllocVerts(kind, Texture_GetTexture(g_list.texture), 24, count);
  // The list already has the 24-byte layout and is copied as it is. Its count stays until the next
  // begin, so Graphics_PrimitiveVertexCount still reports it after the end.
  if (v) std::memcpy(v, g_list.vertices, sizeof(SVertexTexColour) * count);
}

int Graphics_PrimitiveVertexCount() { return g_list.count; }
