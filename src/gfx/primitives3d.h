// The 3D primitive builder and the ready-made shapes (block, cylinder, cone,
// ellipsoid, wall, floor). Vertices of the 36-byte layout collect in one
// static buffer for one primitive kind and one texture; a finished primitive
// goes to the vertex batch, or to the active graphics recorder while a model
// is being recorded, so models are built by this very code. Long primitives
// are cut into pieces of at most 1000 vertices that join up seamlessly.
#pragma once

#include <cstdint>

#include "gfx/vertex_batch.h"

struct GraphicsRecorder;
struct TexturePageEntry;

constexpr int kPrimitive3DCapacity = 1001;

struct Primitive3D {
  int kind = 0;
  int texture = -1;                  // texture id, -1 for none
  TexturePageEntry* entry = nullptr; // texture coordinates map into its rectangle
  float pageWidth = 0;
  float pageHeight = 0;
  int count = 0;
  int limit = 0;
  SVertexNormalTexColour vertices[kPrimitive3DCapacity] = {};
  GraphicsRecorder* recorder = nullptr;  // set while a model records
};

// The builder's state (for the model recorder and tests).
Primitive3D& D3D_Primitive();

// A texture handle is a texture id, -1 or a texture-page entry's handle,
// classified through the texture table; anything else means no texture.
void D3D_PrimitiveBegin(int kind, int64_t texture);
void D3D_Vertex(float x, float y, float z);
void D3D_VertexColour(float x, float y, float z, int32_t colour, float alpha);
void D3D_VertexTexture(float x, float y, float z, float u, float v);
void D3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha);
void D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha);
void D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                   int32_t colour, float alpha);
// Hands the collected vertices on; the count is kept, so a second end draws
// them again.
void D3D_PrimitiveEnd();
// A full buffer in the middle of a primitive: draws what is there and starts
// the next piece with the vertices it shares with this one.
void D3D_PrimitiveBreak();

void D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
void D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                      float vrepeat, bool closed, int steps);
void D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat, bool closed, int steps);
void D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                       float vrepeat, int steps);
void D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat);
void D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);

// The device colour of a vertex given its own colour (script form) and alpha.
uint32_t D3D_OwnVertexColour(int32_t colour, float alpha);
// The device colour of a vertex that follows the draw colour.
uint32_t D3D_DrawColourForVertex();

// Registers the primitive, shape and model functions of the "3D.." group.
void InitD3DPrimitiveFunctions();
