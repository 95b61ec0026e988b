/*
 * Keeps a model's vertices in separate triangle, line and point lists and draws them from static
 * vertex buffers. Adding a primitive unrolls strips and fans into plain lists, so that one draw
 * per list is enough. The buffers are built at the first draw from the vertex arrays, which stay
 * as the source when a colour change discards the buffers.
 */
#include "gfx/graphics_recorder.h"

#include <cstring>

#include "core/memory_manager.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/view.h"
#include "platform/gl_device.h"

namespace {

constexpr uint32_t kRecorderFvf = DEVFVF_XYZ | DEVFVF_NORMAL | DEVFVF_DIFFUSE | DEVFVF_TEX1;
static_assert(kRecorderFvf == 0x152, "the recorder's vertex format");

// Room for n vertices at the end of a list; null when they do not fit.
SVertexNormalTexColour* Append(RecorderList& list, int n) {
  // Taken before the reserve, which moves list.count past the new vertices.
  const int at = list.count;
  SVertexNormalTexColour* v = GraphicsRecorder_Reserve(list.vertices, list.capacity, list.count, n);
  if (!v) return nullptr;
  list.vertices = v;
  return v + at;
}

void Put(SVertexNormalTexColour*& to, const SVertexNormalTexColour& v) { *to++ = v; }

}  // namespace

// Makes room for n more vertices and counts them as used, leaving the caller to fill them. The old
// block may be freed, so the caller must store the returned pointer. On null nothing has changed
// and the old block is still the caller's. An n of -1 trims the block to its count instead.
SVertexNormalTexColour* GraphicsRecorder_Reserve(SVertexNormalTexColour* vertices, int& capacity, int& count, int n) {
  if (n == 0) return vertices;
  if (n == -1) {
    if (capacity != count && count > 0) {
      auto* fresh = static_cast<SVertexNormalTexColour*>(QZ_ALLOC(sizeof(SVertexNormalTexColour) * count));
      std::memcpy(fresh, vertices, sizeof(SVertexNormalTexColour) * count);
      MemoryManager_Free(vertices);
      vertices = fresh;
      capacity = count;
    }
    return vertices;
  }
  // Written as a subtraction so that count + n cannot overflow below.
  if (n < 0 || n > kRecorderMaxVertices - count) return nullptr;
  const int need = count + n;
  if (need > capacity) {
    // Capacity doubles until it fits: from 6 with 15 needed it goes 12, then 24. An empty list
    // starts at exactly n. The limit applied afterwards is still enough, since need was checked
    // against it above.
    int64_t grown = capacity == 0 ? n : capacity;
    while (grown < need) grown *= 2;
    if (grown > kRecorderMaxVertices) grown = kRecorderMaxVertices;
    auto* fresh = static_cast<SVertexNormalTexColour*>(QZ_ALLOC(sizeof(SVertexNormalTexColour) * grown));
    if (count > 0) std::memcpy(fresh, vertices, sizeof(SVertexNormalTexColour) * count);
    MemoryManager_Free(vertices);
    vertices = fresh;
    capacity = static_cast<int>(grown);
  }
  count = need;
  return vertices;
}

void GraphicsRecorder_AddPrimitive(GraphicsRecorder* r, int kind, int n, const SVertexNormalTexColour* v) {
  if (!r || n <= 0 || !v) return;
  switch (kind) {
    case DEVPT_LINELIST:
      if (SVertexNormalTexColour* to = Append(r->lists[RECORDER_LINES], n)) std::memcpy(to, v, sizeof(*v) * n);
      break;
    case DEVPT_LINESTRIP:
      if (n < 2) break;
      // Each inner point ends one line and starts the next, so 4 points give 3 lines, or 6
      // vertices.
      if (SVertexNormalTexColour* to = Append(r->lists[RECORDER_LINES], 2 * n - 2)) {
        for (int i = 0; i + 1 < n; ++i) {
          Put(to, v[i]);
          Put(to, v[i + 1]);
        }
      }
      break;
    case DEVPT_TRIANGLELIST:
      if (SVertexNormalTexColour* to = Append(r->lists[RECORDER_TRIANGLES], n)) std::memcpy(to, v, sizeof(*v) * n);
      break;
    case DEVPT_TRIANGLESTRIP:
      if (n < 3) break;
      // Five strip vertices give 3 triangles, or 9 vertices: 0 1 2, then 3 2 1, then 2 3 4.
      if (SVertexNormalTexColour* to = Append(r->lists[RECORDER_TRIANGLES], 3 * (n - 2))) {
        for (int i = 0; i + 2 < n; ++i) {
          // Every other triangle of a strip is wound the other way round.
          if (i % 2 == 0) {
            Put(to, v[i]);
            Put(to, v[i + 1]);
            Put(to, v[i + 2]);
          } else {
            Put(to, v[i + 2]);
            Put(to, v[i + 1]);
            Put(to, v[i]);
          }
        }
      }
      break;
    case DEVPT_TRIANGLEFAN:
      if (n < 3) break;
      // All triangles share the first vertex: a fan of 5 gives 0 1 2, 0 2 3 and 0 3 4.
      if (SVertexNormalTexColour* to = Append(r->lists[RECORDER_TRIANGLES], 3 * (n - 2))) {
        for (int i = 0; i + 2 < n; ++i) {
          Put(to, v[0]);
          Put(to, v[i + 1]);
          Put(to, v[i + 2]);
        }
      }
      break;
    default:
      if (SVertexNormalTexColour* to = Append(r->lists[RECORDER_POINTS], n)) std::memcpy(to, v, sizeof(*v) * n);
      break;
  }
}

// Recolours just the vertices that still have the model's current colour; those given another
// colour keep it. The low bit is cleared, so 0xFFFFFFFF is stored as 0xFFFFFFFE, and from then on
// a vertex with that bit set cannot match the model's colour.
void GraphicsRecorder_SetColour(GraphicsRecorder* r, uint32_t colour) {
  if (!r) return;
  const uint32_t c = colour & ~1u;
  for (RecorderList& list : r->lists) {
    for (int i = 0; i < list.count; ++i) {
      if (list.vertices[i].colour == r->colour) list.vertices[i].colour = c;
    }
  }
  // The buffers hold the old colours; the next draw builds new ones.
  GraphicsRecorder_ReleaseBuffers(r);
  r->colour = c;
}

void GraphicsRecorder_ReleaseBuffers(GraphicsRecorder* r) {
  if (!r) return;
  for (RecorderList& list : r->lists) {
    if (list.buffer) VertexBuffer_Release(list.buffer);
    list.buffer = nullptr;
  }
}

// Empties the lists but does not free the recorder itself, which can be filled again.
void GraphicsRecorder_Free(GraphicsRecorder* r) {
  if (!r) return;
  GraphicsRecorder_ReleaseBuffers(r);
  for (RecorderList& list : r->lists) {
    MemoryManager_Free(list.vertices);
    list.vertices = nullptr;
    list.count = list.capacity = 0;
  }
}

VertexBuffer* GraphicsRecorder_CreateVertexBuffer(const SVertexNormalTexColour* vertices, int n) {
  if (n <= 0) return nullptr;
  VertexBuffer* b = VertexBuffer_CreateStatic(kRecorderFvf, static_cast<uint32_t>(n));
  if (b) VertexBuffer_Upload(b, vertices, static_cast<uint32_t>(sizeof(SVertexNormalTexColour) * n));
  return b;
}

void Model_DrawRecorded(GraphicsRecorder* r, float x, float y, float z) {
  if (!r) return;
  // Vertices already batched must be drawn before the world matrix changes under them.
  GraphicsFlush();
  float world[16], moved[16], translation[16];
  Graphics_GetMatrix(MATRIX_WORLD, world);
  Matrix_BuildTranslation(translation, x, y, z);
  // The offset is combined with the current world matrix, so a transform set by the caller still
  // applies.
  Matrix_Multiply(moved, translation, world);
  Graphics_SetMatrix(MATRIX_WORLD, moved);
  Graphics_MarkMatrixChanged();
  const bool repeat = Graphics_GetRepeat();
  Graphics_SetRepeat(true);
  // The handle is looked up at every draw: a texture freed since the model was
  // recorded is drawn as none, never through a stale record.
  TextureM* texture = Texture_GetTexture(Texture_HandleToId(r->texture));
  // Indexed like r->lists, so the order must follow the list constants.
  static const int kKinds[3] = {DEVPT_TRIANGLELIST, DEVPT_LINELIST, DEVPT_POINTLIST};
  for (int i = 0; i < 3; ++i) {
    RecorderList& list = r->lists[i];
    if (!list.vertices || list.count <= 0) continue;
    if (!list.buffer) {
      // Trims the spare capacity before the upload; adding more vertices later makes the array
      // grow again.
      list.vertices = GraphicsRecorder_Reserve(list.vertices, list.capacity, list.count, -1);
      list.buffer = GraphicsRecorder_CreateVertexBuffer(list.vertices, list.count);
    }
    VertexBuffer_Draw(list.buffer, kKinds[i], 0, list.count, texture);
  }
  // The caller's repeat setting and world matrix are put back, so drawing a model leaves no trace
  // in either.
  Graphics_SetRepeat(repeat);
  Graphics_SetMatrix(MATRIX_WORLD, world);
  Graphics_MarkMatrixChanged();
}
