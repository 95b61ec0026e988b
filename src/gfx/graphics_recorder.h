// The graphics recorder: catches the primitives of one replay of a 3D model
// (for one texture) and turns them into three lists of 36-byte vertices
// (triangles, lines, points), strips and fans converted to lists, so that the
// model is drawn from then on with at most three draw calls, each from a
// device vertex buffer that is filled once and kept.
#pragma once

#include <cstdint>

#include "gfx/vertex_batch.h"

// The largest vertex list a recorder keeps (its bytes stay below 2 GiB).
constexpr int kRecorderMaxVertices = 0x7FFFFFFF / static_cast<int>(sizeof(SVertexNormalTexColour));

struct RecorderList {
  SVertexNormalTexColour* vertices = nullptr;  // memory-manager block
  VertexBuffer* buffer = nullptr;              // made at the first draw
  int count = 0;
  int capacity = 0;
};

enum : int { RECORDER_TRIANGLES = 0, RECORDER_LINES = 1, RECORDER_POINTS = 2 };

struct GraphicsRecorder {
  GraphicsRecorder* next = nullptr;
  GraphicsRecorder* previous = nullptr;
  uint32_t colour = 0;   // the draw colour (bit 0 cleared) the geometry was recorded with
  int64_t texture = -1;  // the handle the model was drawn with
  RecorderList lists[3];
};

void GraphicsRecorder_AddPrimitive(GraphicsRecorder* recorder, int kind, int n, const SVertexNormalTexColour* v);
// Room for n more vertices (n = -1: cut the list to its count). Returns the
// list's array, which may be new; count and capacity are updated. Null, with
// nothing changed, when the list would outgrow kRecorderMaxVertices.
SVertexNormalTexColour* GraphicsRecorder_Reserve(SVertexNormalTexColour* vertices, int& capacity, int& count, int n);
// Recolours the vertices that follow the draw colour; the buffers are made
// again at the next draw.
void GraphicsRecorder_SetColour(GraphicsRecorder* recorder, uint32_t colour);
void GraphicsRecorder_ReleaseBuffers(GraphicsRecorder* recorder);
// Releases the buffers and frees the vertex arrays; the owner frees the
// recorder itself.
void GraphicsRecorder_Free(GraphicsRecorder* recorder);
VertexBuffer* GraphicsRecorder_CreateVertexBuffer(const SVertexNormalTexColour* vertices, int n);
// Draws the recorded lists moved by (x, y, z) in the model's own space,
// before the world transform.
void Model_DrawRecorded(GraphicsRecorder* recorder, float x, float y, float z);
