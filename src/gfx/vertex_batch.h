// The one vertex batch through which 2D drawing reaches the device: drawing
// routines ask for room for vertices of a kind, texture and layout; vertices of
// consecutive list primitives with the same texture and states share one draw
// call. Vertex memory is a shared ring buffer (method 0) or plain memory drawn
// from directly (method 2).
#pragma once

#include <cstdint>

#include "platform/gl_device.h"

struct TextureM;

struct SVertexColour {
  float x, y, z;
  uint32_t colour;
};
struct SVertexTexColour {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
struct SVertexNormalTexColour {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(SVertexColour) == 16 && sizeof(SVertexTexColour) == 24 && sizeof(SVertexNormalTexColour) == 36,
              "vertex layouts");

constexpr uint32_t kBatchInitialBytes = 294912;
// The ring grows to hold a frame's vertices whole up to this size.
constexpr uint32_t kBatchMostBytes = 16u << 20;
constexpr int kMaxVertsPerAlloc = 65536;

// One device vertex buffer with its write state.
struct VertexBuffer {
  VertexBuffer* previous = nullptr;
  VertexBuffer* next = nullptr;
  uint32_t flags = 0;  // bit 0 locked, 1 dynamic, 2 locked since the frame step, 3 sized in bytes
  DeviceVertexBuffer buffer = 0;
  uint32_t format = 0;
  uint32_t stride = 0;
  uint32_t lockStart = 0;
  uint32_t writePosition = 0;
  uint32_t capacity = 0;
  uint8_t* locked = nullptr;
  uint64_t lastUsedFrame = 0;
};

enum : uint32_t { VB_LOCKED = 1, VB_DYNAMIC = 2, VB_LOCKED_THIS_FRAME = 4, VB_BYTES = 8 };

uint32_t FVF_FromStride(uint32_t formatCode);
uint32_t FVF_GetStride(uint32_t format);

void* Graphics_AllocVerts(int kind, TextureM* texture, uint32_t formatCode, int count);
void Graphics_UnallocVerts(int count);
void GraphicsFlush();
int Graphics_MaxVertsPerAlloc();
void Graphics_DrawBatch(int kind, int vertexCount, uint32_t formatCode);
void Graphics_VertexBufferFrameStep();
void Graphics_FreeVertexBuffers();
// 0 shared ring, 1 per-format pools (served by the ring here), 2 plain memory.
void Graphics_SetVertexBufferMethod(int method);
int Graphics_GetVertexBufferMethod();

VertexBuffer* VertexBuffer_Create(uint32_t format, uint32_t count, uint32_t flags);
void VertexBuffer_Release(VertexBuffer* buffer);
void VertexBuffer_Lock(VertexBuffer* buffer);
void VertexBuffer_Unlock(VertexBuffer* buffer);
// A device buffer of count vertices of fvf bits or a vertex layout, made once
// and drawn many times (a frozen vertex builder's); null, without a message,
// when the device cannot make it. Not on the batch's list.
VertexBuffer* VertexBuffer_CreateStatic(uint32_t fvf, uint32_t count);
// Copies size bytes into the buffer from its start; false when they do not fit.
bool VertexBuffer_Upload(VertexBuffer* buffer, const void* bytes, uint32_t size);
// Draws count vertices from vertex first of a static buffer with the texture
// (none for null), after the open batch.
void VertexBuffer_Draw(VertexBuffer* buffer, int kind, int first, int count, TextureM* texture);
void VertexBuffer_AddToList(VertexBuffer* buffer);
void VertexBuffer_RemoveFromList(VertexBuffer* buffer);

// Draw calls since the frame counters were last cleared.
extern int Graphics_DrawCallCount;
// The texture stage the batch's texture goes on (a shader may move it).
extern int Graphics_BaseTextureStage;
// The frame number the buffers are aged with.
uint64_t Graphics_VertexFrame();
// The batch stops naming a texture that is being freed (its vertices are
// drawn first).
void Graphics_ForgetTexture(TextureM* texture);
// The same for a vertex layout that is being released.
void Graphics_ForgetLayout(uint32_t layout);
