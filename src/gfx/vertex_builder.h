// Vertex builders: the game's vertex buffers, growable blocks of vertex bytes
// laid out by a vertex format, filled one vertex at a time between begin and
// end, drawn through the vertex batch or, once frozen, from a device buffer.
// The game names a builder by its index in the builder table.
#pragma once

#include <cstdint>

#include "gfx/vertex_format.h"

struct VertexBuffer;
struct TextureM;

struct VertexBuilder {
  uint8_t* data = nullptr;  // null after a freeze
  uint32_t capacity = 0;
  uint32_t writeOffset = 0;  // bytes of complete vertices (element by element when unchecked)
  int32_t elementIndex = 0;  // elements of the current vertex written unchecked
  int32_t elementsPerVertex = 0;
  uint32_t writtenMask = 0;  // elements of the current vertex written checked
  int32_t vertexCount = 0;
  bool frozen = false;
  VertexFormatRef writing;   // set by begin, cleared by end
  VertexFormatRef contents;  // the format of the finished vertices
  VertexBuffer* deviceBuffer = nullptr;
};

constexpr uint32_t kVertexBuilderDefaultSize = 32768;
constexpr uint32_t kVertexBuilderMinSize = 256;

// A builder of size zero-filled bytes; its index, or -1 when the memory
// cannot be had.
int32_t VertexBuilder_Create(uint32_t size);
VertexBuilder* VertexBuilder_Get(int64_t index);
bool VertexBuilder_Delete(int64_t index);
void VertexBuilder_Freeze(VertexBuilder* builder);
// Releases the device buffer of every builder (the device is going away).
void VertexBuilder_ReleaseFrozenAll();
// Deletes every builder and the table (shutdown and tests).
void VertexBuilder_FreeAll();
int32_t VertexBuilder_TableCount();

// Empties the builder for vertices of the format.
void VertexBuilder_Begin(VertexBuilder* builder, VertexFormatRef format);
// The vertices finished so far become the contents.
void VertexBuilder_End(VertexBuilder* builder);
// Grows the block when the next bytes do not fit: capacity + capacity / 2 + need.
// False when the block cannot grow that far.
bool VertexBuilder_MakeRoom(VertexBuilder* builder, uint32_t need);
// The whole vertices the builder's data holds: the vertex count, cut to what
// the block has room for (the unchecked writers may have written less).
int32_t VertexBuilder_UsableVertices(const VertexBuilder* builder);

enum class VertexSlotResult { kOk, kNoSuchElement, kAlreadyWritten, kNoRoom };
// A checked write: the first element of the format being written with the
// usage (0: any) and type whose bit is not yet in the current vertex takes
// the bytes; room is made at the start of a vertex, and the vertex is complete
// once every element is written.
VertexSlotResult VertexBuilder_WriteChecked(VertexBuilder* builder, int32_t usage, int32_t type, const void* bytes,
                                            uint32_t size);
// An unchecked write: the bytes go at the write offset as the next element,
// without looking at the format. Nothing happens without a builder being
// written; the block grows for whatever is written, so no write leaves it.
void VertexBuilder_WriteUnchecked(VertexBuilder* builder, const void* bytes, uint32_t size);

// Draws the builder's vertices with a primitive kind and a texture (null none).
void VertexBuilder_Submit(VertexBuilder* builder, int kind, TextureM* texture);

// The ARGB word of a colour 0xBBGGRR and an alpha 0..1.
uint32_t Vertex_ColourWord(uint32_t colour, double alpha);
