/*
 * Builds 3D primitives in one shared static builder and makes the ready-made shapes from them. A
 * begin call resolves the texture and empties the buffer, the vertex calls go through AddVertex,
 * and the end call hands the result to the recorder or the vertex batch. When the buffer reaches
 * its limit, AddVertex cuts the primitive in the middle and carries on with the shared vertices.
 * The shapes use the same begin and end calls, so drawing one replaces whatever primitive was
 * still being collected. Nothing here locks the builder, so calls must not overlap between
 * threads.
 */
#include "gfx/primitives3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/colour.h"
#include "gfx/graphics_recorder.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "platform/gl_device.h"

namespace {

// Constant-initialised: no constructor writes it at start.
constinit Primitive3D g_builder;

constexpr float kPi = 3.1415927f;
constexpr int kMaxSteps = 128;

// The limits keep whole elements together when a primitive is cut: 999 is a multiple of 3 for
// triangle lists, and 1000 is even for line lists and triangle strips. An unknown kind gets 0.
int LimitForKind(int kind) {
  if (kind == DEVPT_TRIANGLELIST) return 999;
  if (kind >= DEVPT_POINTLIST && kind <= DEVPT_TRIANGLEFAN) return 1000;
  return 0;
}

void AddVertex(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
  Primitive3D& b = g_builder;
  // The check comes before the store, so a strip of exactly 1000 vertices stays in one piece and
  // only vertex 1001 causes a cut. The break also lowers the count, which makes room for this
  // vertex.
  if (b.count >= b.limit) D3D_PrimitiveBreak();
  // A kind without a limit keeps one vertex at a time and never draws.
  if (b.count >= kPrimitive3DCapacity) b.count = 0;
  // With an entry, u and v are fractions of its rectangle and become fractions of the whole page.
  // For an entry at x 100 with cropWidth 50 on a page 200 wide, u = 0.5 gives (100 + 25) / 200 =
  // 0.625. The divisors cannot be 0, because the begin call sets an entry only for a page of
  // positive size.
  if (b.entry) {
    u = static_cast<float>(b.entry->x + static_cast<double>(b.entry->cropWidth) * u) / b.pageWidth;
    v = static_cast<float>(b.entry->y + static_cast<double>(b.entry->cropHeight) * v) / b.pageHeight;
  }
  SVertexNormalTexColour& out = b.vertices[b.count++];
  out.x = x;
  out.y = y;
  out.z = z;
  out.nx = nx;
  out.ny = ny;
  out.nz = nz;
  out.colour = colour;
  out.u = u;
  out.v = v;
}

// The setting shapes draw with, restored when they are done.
class ShapeScope {
 public:
  ShapeScope() : repeat_(Graphics_GetRepeat()) {
    // Vertices queued earlier must be drawn before the setting changes, or they would be drawn
    // with texture repeat on.
    GraphicsFlush();
    Graphics_SetRepeat(true);
  }
  ~ShapeScope() {
    // The shape's own vertices are still queued at this point, so they must go out before the old
    // setting returns. Being a destructor, this also runs on the early returns of the wall and the
    // floor.
    GraphicsFlush();
    Graphics_SetRepeat(repeat_);
  }
  ShapeScope(const ShapeScope&) = delete;
  ShapeScope& operator=(const ShapeScope&) = delete;

 private:
  bool repeat_;
};

// Cosines and sines of the ring of a shape of revolution, i = 0 .. steps.
struct Ring {
  // Clamped to 3 .. 128, so loops over the ring must use this value and not the requested one. The
  // arrays hold one element more than there are steps, because the last point repeats the first to
  // close the ring: 4 steps give the angles 0, 90, 180, 270 and 360 degrees.
  int steps;
  float c[kMaxSteps + 1];
  float s[kMaxSteps + 1];
  explicit Ring(int requested) : steps(std::clamp(requested, 3, kMaxSteps)) {
    for (int i = 0; i <= steps; ++i) {
      const double angle = static_cast<float>(2.0 * i * static_cast<double>(kPi) / steps);
      c[i] = static_cast<float>(std::cos(angle));
      s[i] = static_cast<float>(std::sin(angle));
    }
  }
};

void BottomCap(const Ring& r, float cx, float cy, float rx, float ry, float z1, int64_t texture, uint32_t colour) {
  D3D_PrimitiveBegin(DEVPT_TRIANGLEFAN, texture);
  AddVertex(cx, cy, z1, 0, 0, -1, colour, 0, 0);
  // The ring is walked backwards because this cap faces -z; the top cap of the cylinder walks it
  // forwards to face +z. All its vertices share one texture coordinate, so the texture does not
  // spread across the cap.
  for (int i = r.steps; i >= 0; --i) AddVertex(cx + r.c[i] * rx, cy + r.s[i] * ry, z1, 0, 0, -1, colour, 0, 0);
  D3D_PrimitiveEnd();
}

}  // namespace

Primitive3D& D3D_Primitive() { return g_builder; }

// The lowest bit of the script colour is forced on before conversion, so colour 0 goes in as 1.
// Alpha is held within 0 .. 1, so 1.5 counts as 1.
uint32_t D3D_OwnVertexColour(int32_t colour, float alpha) {
  return Colour_ToARGB(static_cast<uint32_t>(colour) | 1u, std::clamp(alpha, 0.0f, 1.0f));
}

// The draw colour is read at the time of the call. A change between two vertex calls therefore
// affects only the later vertex, while the shapes read it once and use it throughout.
uint32_t D3D_DrawColourForVertex() { return Graphics_Colour & ~1u; }

// Texture, entry and page size are cleared before the handle is resolved, so a handle that
// resolves to nothing leaves no trace of the previous primitive. Vertices not yet ended are
// dropped. The recorder is left alone, since a recording spans many primitives.
void D3D_PrimitiveBegin(int kind, int64_t texture) {
  Primitive3D& b = g_builder;
  b.kind = kind;
  b.texture = -1;
  b.entry = nullptr;
  b.pageWidth = b.pageHeight = 0;
  int id = -1;
  TexturePageEntry* entry = nullptr;
  switch (Texture_ResolveHandle(texture, &id, &entry)) {
    case TextureHandleKind::kId:
      b.texture = id;
      break;
    case TextureHandleKind::kEntry:
      // An entry whose page is gone gives neither texture nor entry.
      if (const TextureSlot* slot = Texture_Exists(id) ? Texture_GetSlot(id) : nullptr) {
        // A page without a size would make AddVertex divide by zero, so it counts as no texture.
        if (slot->width > 0 && slot->height > 0) {
          b.texture = id;
          b.entry = entry;
          b.pageWidth = slot->width;
          b.pageHeight = slot->height;
        }
      }
      break;
    case TextureHandleKind::kNone:
    case TextureHandleKind::kIllegal:
      break;
  }
  b.count = 0;
  b.limit = LimitForKind(kind);
}

// The vertex functions differ only in what they fill in: a missing normal becomes (0, 0, 0), a
// missing colour the draw colour, and missing texture coordinates (0, 0), which on a texture-page
// entry is the corner of its rectangle.
void D3D_Vertex(float x, float y, float z) { AddVertex(x, y, z, 0, 0, 0, D3D_DrawColourForVertex(), 0, 0); }

void D3D_VertexColour(float x, float y, float z, int32_t colour, float alpha) {
  AddVertex(x, y, z, 0, 0, 0, D3D_OwnVertexColour(colour, alpha), 0, 0);
}

void D3D_VertexTexture(float x, float y, float z, float u, float v) {
  AddVertex(x, y, z, 0, 0, 0, D3D_DrawColourForVertex(), u, v);
}

void D3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha) {
  AddVertex(x, y, z, 0, 0, 0, D3D_OwnVertexColour(colour, alpha), u, v);
}

void D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
  AddVertex(x, y, z, nx, ny, nz, D3D_DrawColourForVertex(), 0, 0);
}

void D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha) {
  AddVertex(x, y, z, nx, ny, nz, D3D_OwnVertexColour(colour, alpha), 0, 0);
}

void D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  AddVertex(x, y, z, nx, ny, nz, D3D_DrawColourForVertex(), u, v);
}

void D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                   int32_t colour, float alpha) {
  AddVertex(x, y, z, nx, ny, nz, D3D_OwnVertexColour(colour, alpha), u, v);
}

void D3D_PrimitiveEnd() {
  Primitive3D& b = g_builder;
  if (b.kind < DEVPT_POINTLIST || b.kind > DEVPT_TRIANGLEFAN || b.count <= 0) return;
  // An active recorder takes the vertices instead of the batch, so nothing is drawn while
  // recording. It is not given the texture, but u and v have already been mapped into the entry's
  // rectangle.
  if (b.recorder) {
    GraphicsRecorder_AddPrimitive(b.recorder, b.kind, b.count, b.vertices);
    return;
  }
  // The 36 is the stride in bytes and must match SVertexNormalTexColour, whose eight floats and
  // one 32-bit colour the copy below writes. If the batch gives no room, the vertices are dropped.
  void* to = Graphics_AllocVerts(b.kind, Texture_GetTexture(b.texture), 36, b.count);
  if (to) std::memcpy(to, b.vertices, sizeof(SVertexNormalTexColour) * static_cast<size_t>(b.count));
}

void D3D_PrimitiveBreak() {
  Primitive3D& b = g_builder;
  SVertexNormalTexColour first{}, secondLast{}, last{};
  if (b.count > 0) {
    first = b.vertices[0];
    last = b.vertices[b.count - 1];
    if (b.count > 1) secondLast = b.vertices[b.count - 2];
  }
  // The count is noted before it is reset, because an empty buffer has no vertices to carry over.
  const int shown = b.count;
  D3D_PrimitiveEnd();
  b.count = 0;
  if (shown == 0) return;
  switch (b.kind) {
    case DEVPT_LINESTRIP:
      b.vertices[0] = last;
      b.count = 1;
      break;
    case DEVPT_TRIANGLESTRIP:
      // The break comes at an even count, so the strip keeps its facing.
      b.vertices[0] = secondLast;
      b.vertices[1] = last;
      b.count = 2;
      break;
    case DEVPT_TRIANGLEFAN:
      // Triangles of a fan share the centre, so it is carried over together with the last rim
      // vertex.
      b.vertices[0] = first;
      b.vertices[1] = last;
      b.count = 2;
      break;
    // Points and the list kinds share no vertices between elements, so their next piece starts
    // empty.
    default:
      break;
  }
}

void D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
  ShapeScope scope;
  D3D_PrimitiveBegin(DEVPT_TRIANGLELIST, texture);
  const uint32_t colour = D3D_DrawColourForVertex();
  struct Corner {
    float x, y, z;
  };
  // Splits a face into the triangles p0 p1 p2 and p2 p3 p0. Corners are repeated for each face
  // because the normals differ, which makes 36 vertices for the block. The corners must be listed
  // so that the winding agrees with the normal when x1 < x2, y1 < y2 and z1 < z2.
  auto face = [&](float nx, float ny, float nz, Corner p0, Corner p1, Corner p2, Corner p3) {
    AddVertex(p0.x, p0.y, p0.z, nx, ny, nz, colour, 0, 0);
    AddVertex(p1.x, p1.y, p1.z, nx, ny, nz, colour, 0, v);
    AddVertex(p2.x, p2.y, p2.z, nx, ny, nz, colour, h, v);
    AddVertex(p2.x, p2.y, p2.z, nx, ny, nz, colour, h, v);
    AddVertex(p3.x, p3.y, p3.z, nx, ny, nz, colour, h, 0);
    AddVertex(p0.x, p0.y, p0.z, nx, ny, nz, colour, 0, 0);
  };
  face(0, 0, -1, {x1, y1, z1}, {x1, y2, z1}, {x2, y2, z1}, {x2, y1, z1});
  face(0, 0, 1, {x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, {x1, y2, z2});
  face(0, 1, 0, {x1, y2, z1}, {x1, y2, z2}, {x2, y2, z2}, {x2, y2, z1});
  face(1, 0, 0, {x2, y2, z1}, {x2, y2, z2}, {x2, y1, z2}, {x2, y1, z1});
  face(0, -1, 0, {x2, y1, z1}, {x2, y1, z2}, {x1, y1, z2}, {x1, y1, z1});
  face(-1, 0, 0, {x1, y1, z1}, {x1, y1, z2}, {x1, y2, z2}, {x1, y2, z1});
  D3D_PrimitiveEnd();
}

void D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                      bool closed, int steps) {
  ShapeScope scope;
  const Ring r(steps);
  const uint32_t colour = D3D_DrawColourForVertex();
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  if (closed) {
    D3D_PrimitiveBegin(DEVPT_TRIANGLEFAN, texture);
    AddVertex(cx, cy, z2, 0, 0, 1, colour, 0, v);
    for (int i = 0; i <= r.steps; ++i) AddVertex(cx + r.c[i] * rx, cy + r.s[i] * ry, z2, 0, 0, 1, colour, 0, v);
    D3D_PrimitiveEnd();
  }
  D3D_PrimitiveBegin(DEVPT_TRIANGLESTRIP, texture);
  for (int i = 0; i <= r.steps; ++i) {
    // u grows evenly round the side: with h = 2 and 4 steps it is 0, 0.5, 1, 1.5 and 2. The
    // closing point needs u = h where the first has 0, which is why it is a vertex of its own. At
    // 128 steps the strip has 258 vertices, well below the limit.
    const float u = static_cast<float>(i) * h / static_cast<float>(r.steps);
    const float px = cx + r.c[i] * rx, py = cy + r.s[i] * ry;
    AddVertex(px, py, z2, r.c[i], r.s[i], 0, colour, u, v);
    AddVertex(px, py, z1, r.c[i], r.s[i], 0, colour, u, 0);
  }
  D3D_PrimitiveEnd();
  if (closed) BottomCap(r, cx, cy, rx, ry, z1, texture, colour);
}

void D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                  bool closed, int steps) {
  ShapeScope scope;
  const Ring r(steps);
  const uint32_t colour = D3D_DrawColourForVertex();
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  D3D_PrimitiveBegin(DEVPT_TRIANGLESTRIP, texture);
  for (int i = 0; i <= r.steps; ++i) {
    const float u = static_cast<float>(i) * h / static_cast<float>(r.steps);
    // The tip is written again at each step so that it can carry that step's u. Of the two strip
    // triangles per step, the one with two tip vertices has no area and only the other is visible.
    AddVertex(cx, cy, z2, 0, 0, 1, colour, u, v);
    AddVertex(cx + r.c[i] * rx, cy + r.s[i] * ry, z1, r.c[i], r.s[i], 0, colour, u, 0);
  }
  D3D_PrimitiveEnd();
  if (closed) BottomCap(r, cx, cy, rx, ry, z1, texture, colour);
}

void D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                       int steps) {
  ShapeScope scope;
  const Ring r(steps);
  const uint32_t colour = D3D_DrawColourForVertex();
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, cz = (z1 + z2) / 2;
  const float rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, rz = (z2 - z1) / 2;
  // Half as many bands as steps, rounded up, since the bands cover half a turn: 24 steps give 12
  // bands, and the smallest ring of 3 gives 2.
  const int bands = (r.steps + 1) / 2;
  for (int j = 0; j < bands; ++j) {
    // The angle runs from 0 at the z2 pole to half a turn at the z1 pole, so v is 0 at z2, the
    // other way round from the cylinder. Neighbouring bands compute their common ring from the
    // same angle, which keeps them joined.
    const double a0 = j * static_cast<double>(kPi) / bands, a1 = (j + 1) * static_cast<double>(kPi) / bands;
    const float c0 = static_cast<float>(std::cos(a0)), s0 = static_cast<float>(std::sin(a0));
    const float c1 = static_cast<float>(std::cos(a1)), s1 = static_cast<float>(std::sin(a1));
    const float v0 = static_cast<float>(j) * v / static_cast<float>(bands);
    const float v1 = static_cast<float>(j + 1) * v / static_cast<float>(bands);
    D3D_PrimitiveBegin(DEVPT_TRIANGLESTRIP, texture);
    for (int i = 0; i <= r.steps; ++i) {
      const float u = static_cast<float>(i) * h / static_cast<float>(r.steps);
      const float n0x = r.c[i] * s0, n0y = r.s[i] * s0, n1x = r.c[i] * s1, n1y = r.s[i] * s1;
      AddVertex(cx + n0x * rx, cy + n0y * ry, cz + c0 * rz, n0x, n0y, c0, colour, u, v0);
      AddVertex(cx + n1x * rx, cy + n1y * ry, cz + c1 * rz, n1x, n1y, c1, colour, u, v1);
    }
    D3D_PrimitiveEnd();
  }
}

void D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
  ShapeScope scope;
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A wall whose ends coincide in x and y has no direction, and the division for its normal would
  // be by zero.
  if (length == 0.0f) return;
  // The direction turned by a quarter and scaled to length 1: dx = 3 and dy = 4 give length 5 and
  // the normal (0.8, -0.6).
  const float nx = dy / length, ny = -dx / length;
  const uint32_t colour = D3D_DrawColourForVertex();
  D3D_PrimitiveBegin(DEVPT_TRIANGLEFAN, texture);
  AddVertex(x1, y1, z1, nx, ny, 0, colour, 0, 0);
  AddVertex(x2, y2, z1, nx, ny, 0, colour, h, 0);
  AddVertex(x2, y2, z2, nx, ny, 0, colour, h, v);
  AddVertex(x1, y1, z2, nx, ny, 0, colour, 0, v);
  D3D_PrimitiveEnd();
}

void D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
  ShapeScope scope;
  const float dx = x2 - x1, dz = z2 - z1;
  const float length = std::sqrt(dx * dx + dz * dz);
  if (length == 0.0f) return;
  // The floor slopes along x only, with z1 at the x1 edge and z2 at the x2 edge, so the normal has
  // no y part. dx = 4 and dz = 3 give (-0.6, 0, 0.8); a level floor with x2 > x1 gives (0, 0, 1).
  const float nx = -dz / length, nz = dx / length;
  const uint32_t colour = D3D_DrawColourForVertex();
  D3D_PrimitiveBegin(DEVPT_TRIANGLEFAN, texture);
  AddVertex(x1, y1, z1, nx, 0, nz, colour, 0, 0);
  AddVertex(x1, y2, z1, nx, 0, nz, colour, 0, v);
  AddVertex(x2, y2, z2, nx, 0, nz, colour, h, v);
  AddVertex(x2, y1, z2, nx, 0, nz, colour, h, 0);
  D3D_PrimitiveEnd();
}
