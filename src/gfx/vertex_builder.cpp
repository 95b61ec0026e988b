/*
 * Keeps the table of vertex builders and fills, freezes and draws them. Begin sets the format and
 * zeroes the counters, a checked or unchecked writer then copies elements into the block and
 * counts finished vertices, and End moves the format to contents, which Freeze and Submit require.
 * Submit copies the block into the vertex batch, or draws the device buffer once Freeze has
 * swapped the block for one. A null table entry is a free slot that Create reuses.
 */
#include "gfx/vertex_builder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/colour.h"
#include "gfx/vertex_batch.h"

namespace {

std::vector<VertexBuilder*> g_vertexBuilders;

// The largest block a builder may hold: what a buffer can take.
constexpr uint64_t kMaxBuilderBytes = 0x7FFFFBFF;

}  // namespace

int32_t VertexBuilder_Create(uint32_t size) {
  if (size > kMaxBuilderBytes) return -1;
  uint8_t* data = nullptr;
  if (size > 0) {
    data = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!data) return -1;
  }
  size_t slot = 0;
  while (slot < g_vertexBuilders.size() && g_vertexBuilders[slot]) ++slot;
  // A full table doubles, with the new entries null: when all 32 slots are taken it grows to 64
  // and slot 32 is used.
  if (slot == g_vertexBuilders.size()) {
    g_vertexBuilders.resize(g_vertexBuilders.empty() ? 32 : g_vertexBuilders.size() * 2, nullptr);
  }
  auto* b = new VertexBuilder;
  b->data = data;
  b->capacity = size;
  g_vertexBuilders[slot] = b;
  return static_cast<int32_t>(slot);
}

VertexBuilder* VertexBuilder_Get(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(g_vertexBuilders.size())) return nullptr;
  return g_vertexBuilders[static_cast<size_t>(index)];
}

namespace {

void DestroyVertexBuilder(VertexBuilder* b) {
  std::free(b->data);
  VertexBuffer_Release(b->deviceBuffer);
  delete b;
}

}  // namespace

bool VertexBuilder_Delete(int64_t index) {
  VertexBuilder* b = VertexBuilder_Get(index);
  if (!b) return false;
  // Emptying the slot frees the index for the next Create.
  g_vertexBuilders[static_cast<size_t>(index)] = nullptr;
  DestroyVertexBuilder(b);
  return true;
}

void VertexBuilder_FreeAll() {
  for (VertexBuilder*& b : g_vertexBuilders) {
    if (b) DestroyVertexBuilder(b);
    b = nullptr;
  }
  g_vertexBuilders.clear();
  g_vertexBuilders.shrink_to_fit();
}

int32_t VertexBuilder_TableCount() { return static_cast<int32_t>(g_vertexBuilders.size()); }

void VertexBuilder_ReleaseFrozenAll() {
  for (VertexBuilder* b : g_vertexBuilders) {
    if (!b || !b->deviceBuffer) continue;
    VertexBuffer_Release(b->deviceBuffer);
    // The builder stays frozen and its block is already gone, so UsableVertices now gives 0 for it
    // and Submit draws nothing.
    b->deviceBuffer = nullptr;
  }
}

int32_t VertexBuilder_UsableVertices(const VertexBuilder* b) {
  if (!b || !b->contents || b->contents->stride <= 0 || b->vertexCount <= 0) return 0;
  const uint32_t stride = static_cast<uint32_t>(b->contents->stride);
  if (b->frozen) {
    // A device buffer's capacity counts vertices, not bytes, so no division by the stride is
    // needed.
    const uint32_t held = b->deviceBuffer ? b->deviceBuffer->capacity : 0;
    return static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(b->vertexCount), held));
  }
  // Ten counted vertices of stride 20 in a 100-byte block give min(10, 100 / 20) = 5.
  return static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(b->vertexCount), b->capacity / stride));
}

void VertexBuilder_Freeze(VertexBuilder* b) {
  if (!b || b->frozen || !b->contents) return;
  // Must be counted before frozen is set, because afterwards the count comes from the device
  // buffer instead of the block.
  const int32_t n = VertexBuilder_UsableVertices(b);
  // An empty builder still gets a buffer of one vertex, so it can be frozen too.
  VertexBuffer* buffer = VertexBuffer_CreateStatic(b->contents->declaration, static_cast<uint32_t>(std::max(n, 1)));
  if (!buffer) return;
  // A failure here leaves the builder unfrozen with its block intact; the block is freed only
  // after the upload has worked.
  if (!VertexBuffer_Upload(buffer, b->data, static_cast<uint32_t>(n) * static_cast<uint32_t>(b->contents->stride))) {
    VertexBuffer_Release(buffer);
    return;
  }
  VertexBuffer_Release(b->deviceBuffer);
  b->deviceBuffer = buffer;
  b->frozen = true;
  std::free(b->data);
  b->data = nullptr;
}

void VertexBuilder_Begin(VertexBuilder* b, VertexFormatRef format) {
  b->writeOffset = 0;
  b->vertexCount = 0;
  b->writtenMask = 0;
  b->elementIndex = 0;
  b->elementsPerVertex = format ? static_cast<int32_t>(format->elements.size()) : 0;
  b->writing = std::move(format);
}

void VertexBuilder_End(VertexBuilder* b) {
  b->contents = std::move(b->writing);
  b->writing.reset();
}

bool VertexBuilder_MakeRoom(VertexBuilder* b, uint32_t need) {
  // Summed in 64 bits, so an offset near the 32-bit limit cannot wrap and seem to fit.
  const uint64_t end = static_cast<uint64_t>(b->writeOffset) + need;
  if (end <= b->capacity) return true;
  // With capacity 256, offset 250 and need 12, end is 262 and the block grows to 256 + 128 + 12 =
  // 396 bytes.
  uint64_t grown = static_cast<uint64_t>(b->capacity) + b->capacity / 2 + need;
  grown = std::max(grown, end);
  // Near the limit the growth is cut to the maximum, and fails only when the bytes needed now
  // would pass it.
  if (grown > kMaxBuilderBytes) {
    if (end > kMaxBuilderBytes) return false;
    grown = kMaxBuilderBytes;
  }
  // A failed realloc keeps the old block valid, so b->data is replaced only after the check.
  auto* data = static_cast<uint8_t*>(std::realloc(b->data, static_cast<size_t>(grown)));
  if (!data) return false;
  // realloc leaves the added bytes undefined; zeroing them keeps the zero-filled promise of
  // Create.
  std::memset(data + b->capacity, 0, static_cast<size_t>(grown - b->capacity));
  b->data = data;
  b->capacity = static_cast<uint32_t>(grown);
  return true;
}

VertexSlotResult VertexBuilder_WriteChecked(VertexBuilder* b, int32_t usage, int32_t type, const void* bytes,
                                            uint32_t size) {
  const VertexFormat* f = b->writing.get();
  if (!f || b->frozen) return VertexSlotResult::kNoSuchElement;
  const VertexElement* found = nullptr;
  bool anyMatch = false;
  for (const VertexElement& e : f->elements) {
    if (e.type != type || (usage != 0 && e.usage != usage)) continue;
    anyMatch = true;
    // With two float2 texcoords in the format, the first write takes one and the second the other;
    // a third before the vertex is complete gives kAlreadyWritten.
    if (!(b->writtenMask & e.bit)) {
      found = &e;
      break;
    }
  }
  if (!found) return anyMatch ? VertexSlotResult::kAlreadyWritten : VertexSlotResult::kNoSuchElement;
  // writeOffset stays put until the vertex is complete, so reserving one stride at its first
  // element covers the rest.
  if (b->writtenMask == 0 && !VertexBuilder_MakeRoom(b, static_cast<uint32_t>(f->stride))) {
    return VertexSlotResult::kNoRoom;
  }
  // Longer input is cut to the element's size, so it cannot spill into the next element.
  const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(VertexElement_Size(found->type)));
  const uint64_t at = static_cast<uint64_t>(b->writeOffset) + static_cast<uint32_t>(found->offset);
  if (at + n > b->capacity) return VertexSlotResult::kNoRoom;
  std::memcpy(b->data + at, bytes, n);
  b->writtenMask |= found->bit;
  // Elements may arrive in any order, since each has its own offset; the vertex counts once all
  // their bits are set.
  if (b->writtenMask == f->elementMask) {
    b->writtenMask = 0;
    ++b->vertexCount;
    b->writeOffset += static_cast<uint32_t>(f->stride);
  }
  return VertexSlotResult::kOk;
}

void VertexBuilder_WriteUnchecked(VertexBuilder* b, const void* bytes, uint32_t size) {
  if (!b || b->frozen || !b->writing) return;
  if (b->elementIndex == 0 && !VertexBuilder_MakeRoom(b, static_cast<uint32_t>(std::max(b->writing->stride, 0)))) {
    return;
  }
  // The game may write more than the format holds: the block grows for it.
  if (!VertexBuilder_MakeRoom(b, size)) return;
  std::memcpy(b->data + b->writeOffset, bytes, size);
  b->writeOffset += size;
  // The vertex is counted by number of writes, not bytes: with three elements, the third write
  // finishes it.
  if (++b->elementIndex >= b->elementsPerVertex) {
    b->elementIndex = 0;
    ++b->vertexCount;
  }
}

void VertexBuilder_Submit(VertexBuilder* b, int kind, TextureM* texture) {
  if (!b || !b->contents) return;
  const int32_t n = VertexBuilder_UsableVertices(b);
  if (n <= 0) return;
  if (b->frozen) {
    VertexBuffer_Draw(b->deviceBuffer, kind, 0, n, texture);
    return;
  }
  const uint32_t layout = b->contents->declaration;
  if (layout == 0) return;
  void* room = Graphics_AllocVerts(kind, texture, layout, n);
  if (room) std::memcpy(room, b->data, static_cast<size_t>(n) * static_cast<size_t>(b->contents->stride));
}

// Alpha passes through float first, so 0.1 reaches the conversion as about 0.1000000015.
uint32_t Vertex_ColourWord(uint32_t colour, double alpha) {
  return Colour_ToARGB(colour, static_cast<double>(static_cast<float>(alpha)));
}
