/*
 * Gathers vertices into batches so that many small draws become few device calls.
 * Graphics_AllocVerts hands out space, extending the open batch while texture, kind, format and
 * render states stay the same, and otherwise calls GraphicsFlush to draw what is pending before
 * starting a new one. Vertices go to a shared ring buffer or, with method 2, to a plain memory
 * block. All of this lives in g_batch, and Graphics_VertexBufferFrameStep resets it between
 * frames. Standalone buffers are drawn through VertexBuffer_Draw, which flushes first to keep the
 * drawing order.
 */
#include "gfx/vertex_batch.h"

#include <cstdlib>
#include <cstring>

#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/section_marks.h"
#include "gfx/render_state.h"
#include "gfx/texture_manager.h"

int Graphics_DrawCallCount = 0;
int Graphics_BaseTextureStage = 0;

namespace {

constexpr int kProfileGraphicsFlush = 14;

// The open batch together with the stores it can write to. A kind of -1 means no batch is pending.
struct BatchState {
  int kind = -1;
  TextureM* texture = nullptr;
  uint32_t formatCode = 0;
  uint32_t fvf = 0;
  uint32_t stride = 0;
  // True when the next allocation must begin a new batch, even if a pending one still waits to be
  // drawn.
  bool closed = true;
  // Where the open batch's store is mapped: the start of the lock for a buffer, not the start of
  // the buffer itself.
  uint8_t* base = nullptr;
  VertexBuffer* current = nullptr;
  uint8_t* block = nullptr;
  uint32_t blockCapacity = kBatchInitialBytes;
  // Vertices waiting in the block; the ring keeps its count in its own write position.
  uint32_t blockVertices = 0;
  VertexBuffer* shared = nullptr;
  uint32_t sharedCapacity = kBatchInitialBytes;
  // Bytes the ring took this frame.
  uint64_t frameBytes = 0;
  // Starting at 10 keeps the unsigned frame - 7, given to a new ring, from wrapping below zero.
  uint64_t frame = 10;
  VertexBuffer* head = nullptr;
  VertexBuffer* tail = nullptr;
  // 2 collects in the memory block; 0 and 1 both take the ring path in this code.
  int method = 0;
  // Buffers created since start-up and their bytes, for the creation failure.
  int buffersCreated = 0;
  uint64_t bytesCreated = 0;
} g_batch;

// Tells the unit of capacity, writePosition and lockStart: bytes when true, vertices otherwise.
// The ring counts bytes because batches with different strides share it.
bool ByteSized(const VertexBuffer* b) { return (b->flags & VB_BYTES) != 0; }

// Forgets the pending batch without drawing it, so it belongs after a draw or on a failed
// allocation.
void CloseBatch() {
  g_batch.kind = -1;
  g_batch.closed = true;
  g_batch.formatCode = 0;
}

}  // namespace

// The small codes are vertex sizes: 12 bytes of position and 4 of colour make 16, 8 of texture
// coordinates make 24, and 12 of normal make 36. Any other value is taken as a format already.
uint32_t FVF_FromStride(uint32_t formatCode) {
  switch (formatCode) {
    case 16: return DEVFVF_XYZ | DEVFVF_DIFFUSE;
    case 24: return DEVFVF_XYZ | DEVFVF_DIFFUSE | DEVFVF_TEX1;
    case 36: return DEVFVF_XYZ | DEVFVF_NORMAL | DEVFVF_DIFFUSE | DEVFVF_TEX1;
    default: return formatCode;
  }
}

// Vertex format ids of the vertex builder (bit 24) have no stride until the
// builder exists.
uint32_t FVF_GetStride(uint32_t format) {
  if (format & DEVFVF_LAYOUT) return Device_FormatStride(format);
  return (format & 0x1000000) ? 0 : Device_FormatStride(format);
}

int Graphics_MaxVertsPerAlloc() { return kMaxVertsPerAlloc; }
uint64_t Graphics_VertexFrame() { return g_batch.frame; }

void Graphics_SetVertexBufferMethod(int method) {
  // Pending vertices lie in the old method's store, so they must be drawn before the method
  // changes.
  GraphicsFlush();
  g_batch.method = method == 2 ? 2 : method == 1 ? 1 : 0;
}

int Graphics_GetVertexBufferMethod() { return g_batch.method; }

void VertexBuffer_AddToList(VertexBuffer* b) {
  b->previous = g_batch.tail;
  b->next = nullptr;
  if (g_batch.tail) {
    g_batch.tail->next = b;
  } else {
    g_batch.head = b;
  }
  g_batch.tail = b;
}

// Head and tail change only if they point at this buffer, so removing one that was never listed
// leaves the list intact. The links are cleared so that the buffer can be added again.
void VertexBuffer_RemoveFromList(VertexBuffer* b) {
  if (b->previous) {
    b->previous->next = b->next;
  } else if (g_batch.head == b) {
    g_batch.head = b->next;
  }
  if (b->next) {
    b->next->previous = b->previous;
  } else if (g_batch.tail == b) {
    g_batch.tail = b->previous;
  }
  b->previous = b->next = nullptr;
}

VertexBuffer* VertexBuffer_Create(uint32_t format, uint32_t count, uint32_t flags) {
  const uint32_t stride = FVF_GetStride(format);
  const bool bytes = (flags & VB_BYTES) != 0;
  // With VB_BYTES the count is already a size in bytes, so a format without a stride, such as the
  // ring's 0, still gets a real buffer.
  const uint32_t size = bytes ? count : stride * count;
  const bool dynamic = (flags & VB_DYNAMIC) != 0;
  DeviceVertexBuffer buffer = Device_CreateVertexBuffer(size, dynamic);
  // A dynamic buffer the device refuses is tried once more as a plain one.
  const bool madeDynamic = dynamic && buffer != 0;
  if (buffer == 0) buffer = Device_CreateVertexBuffer(size, false);
  if (buffer == 0) {
    Runtime_Error(
        "Fatal Error: Can not create vertex buffer of size %d bytes\n"
        "%d vertex buffers allocated with total size of %d KB\n",
        static_cast<int>(size), g_batch.buffersCreated, static_cast<int>(g_batch.bytesCreated / 1024));
    return nullptr;
  }
  ++g_batch.buffersCreated;
  g_batch.bytesCreated += size;
  VertexBuffer* b = new VertexBuffer;
  b->format = format;
  b->stride = stride;
  b->capacity = count;
  b->buffer = buffer;
  b->flags = (flags & VB_BYTES) | (madeDynamic ? uint32_t{VB_DYNAMIC} : 0u);
  return b;
}

VertexBuffer* VertexBuffer_CreateStatic(uint32_t fvf, uint32_t count) {
  const uint32_t stride = FVF_GetStride(fvf);
  // Computed in 64 bits so that the limit check sees the true size: 200,000,000 vertices of 24
  // bytes are 4.8 billion, which would wrap in 32 bits.
  const uint64_t size = static_cast<uint64_t>(stride) * count;
  if (stride == 0 || count == 0 || size > 0x7FFFFFFF) return nullptr;
  const DeviceVertexBuffer buffer = Device_CreateVertexBuffer(static_cast<uint32_t>(size), false);
  if (buffer == 0) return nullptr;
  // The buffer is not put in the list, so neither the frame step nor Graphics_FreeVertexBuffers
  // touches it; the caller must release it.
  VertexBuffer* b = new VertexBuffer;
  b->format = fvf;
  b->stride = stride;
  b->capacity = count;
  b->buffer = buffer;
  return b;
}

// Writes from the start of the buffer and refuses data larger than the whole of it. A size of zero
// succeeds without locking.
bool VertexBuffer_Upload(VertexBuffer* b, const void* bytes, uint32_t size) {
  if (!b || (size > 0 && !bytes) || static_cast<uint64_t>(b->capacity) * b->stride < size) return false;
  if (size == 0) return true;
  void* to = Device_LockVertexBuffer(b->buffer, 0, size, 0);
  if (!to) return false;
  std::memcpy(to, bytes, size);
  Device_UnlockVertexBufferWritten(b->buffer, size);
  return true;
}

void VertexBuffer_Draw(VertexBuffer* b, int kind, int first, int count, TextureM* texture) {
  if (!b || first < 0 || count <= 0 || static_cast<uint64_t>(first) + static_cast<uint64_t>(count) > b->capacity) return;
  const int primitives = Device_PrimitiveCount(kind, count);
  if (primitives < 1) return;
  // Batched vertices were asked for earlier, so they must be drawn first. The texture is set
  // afterwards because the flush binds the batch's own.
  GraphicsFlush();
  TexturesM_SetTexture(Graphics_BaseTextureStage, texture);
  Device_DrawPrimitive(kind, b->buffer, static_cast<uint32_t>(first) * b->stride, b->stride, b->format, primitives);
  ++Graphics_DrawCallCount;
}

// Does not unlink the buffer: a listed one must go through VertexBuffer_RemoveFromList first, or
// the list would keep a dangling pointer.
void VertexBuffer_Release(VertexBuffer* b) {
  if (!b) return;
  VertexBuffer_Unlock(b);
  Device_ReleaseVertexBuffer(b->buffer);
  delete b;
}

void VertexBuffer_Lock(VertexBuffer* b) {
  if (b->flags & VB_LOCKED) return;
  const bool bytes = ByteSized(b);
  const uint32_t offset = bytes ? b->writePosition : b->writePosition * b->stride;
  const uint32_t size = bytes ? b->capacity - b->writePosition : (b->capacity - b->writePosition) * b->stride;
  // Marks where this batch begins. Unlock measures the written amount from here, and
  // Graphics_DrawBatch draws from here even after the unlock.
  b->lockStart = b->writePosition;
  uint32_t lockFlags = 0;
  // A buffer counted in vertices is discarded at its first lock in a frame. The ring is discarded
  // only when locked at offset 0; further in, no-overwrite leaves the bytes of earlier draws
  // alone.
  if (!bytes && !(b->flags & VB_LOCKED_THIS_FRAME)) {
    b->flags |= VB_LOCKED_THIS_FRAME;
    if (b->flags & VB_DYNAMIC) lockFlags = DEVLOCK_DISCARD;
  } else if (b->flags & VB_DYNAMIC) {
    lockFlags = offset == 0 ? DEVLOCK_DISCARD : DEVLOCK_NOOVERWRITE;
  }
  if (bytes) b->flags |= VB_LOCKED_THIS_FRAME;
  b->locked = static_cast<uint8_t*>(Device_LockVertexBuffer(b->buffer, offset, size, lockFlags));
  b->flags |= VB_LOCKED;
}

void VertexBuffer_Unlock(VertexBuffer* b) {
  if (!(b->flags & VB_LOCKED)) return;
  // Relies on writePosition still being where writing stopped, so a caller that resets the
  // position must unlock first.
  const uint32_t written = b->writePosition - b->lockStart;
  Device_UnlockVertexBufferWritten(b->buffer, ByteSized(b) ? written : written * b->stride);
  b->flags &= ~VB_LOCKED;
  b->locked = nullptr;
}

void* Graphics_AllocVerts(int kind, TextureM* texture, uint32_t formatCode, int count) {
  BatchState& s = g_batch;
  if (count < 0) return nullptr;
  // Extend the open batch when nothing about it changed and the vertices fit.
  if (texture == s.texture && kind == s.kind && formatCode == s.formatCode && g_renderStates.dirty == 0 &&
      !s.closed) {
    const uint32_t n = static_cast<uint32_t>(count);
    if (s.method == 2) {
      // The block is extended only while the new vertices fit; otherwise control falls through to
      // the flush and a new batch.
      if (static_cast<uint64_t>(s.blockVertices + n) * s.stride <= s.blockCapacity) {
        uint8_t* at = s.base + static_cast<size_t>(s.blockVertices) * s.stride;
        s.blockVertices += n;
        return at;
      }
    } else if (VertexBuffer* b = s.current) {
      if (ByteSized(b)) {
        // The lock reaches to the end of the buffer, so a batch can grow without locking again as
        // long as the capacity holds.
        if (b->writePosition + static_cast<uint64_t>(s.stride) * n <= b->capacity && b->locked) {
          // Base points at the lock start, so the distance is counted from there and not from the
          // buffer's beginning.
          uint8_t* at = s.base + (b->writePosition - b->lockStart);
          b->writePosition += s.stride * n;
          if (b == s.shared) s.frameBytes += s.stride * n;
          return at;
        }
      } else if (static_cast<uint64_t>(b->writePosition) + n <= b->capacity && b->locked) {
        uint8_t* at = s.base + static_cast<size_t>(b->writePosition - b->lockStart) * s.stride;
        b->writePosition += n;
        return at;
      }
    }
  }
  // The old batch has to be drawn before its kind, texture and format are overwritten below. This
  // also applies the changed render states.
  GraphicsFlush();
  s.kind = kind;
  s.texture = texture;
  s.formatCode = formatCode;
  s.fvf = FVF_FromStride(formatCode);
  s.stride = FVF_GetStride(s.fvf);
  if (s.stride == 0) {
    CloseBatch();
    return nullptr;
  }
  const uint64_t need64 = static_cast<uint64_t>(s.stride) * static_cast<uint32_t>(count);
  // The limit of 1 GiB also bounds the doubling below: a capacity stops growing once it reaches
  // the need, so it stays under 2 GiB and cannot wrap in 32 bits.
  if (need64 > 0x40000000u) {
    CloseBatch();
    return nullptr;
  }
  const uint32_t need = static_cast<uint32_t>(need64);
  uint8_t* result = nullptr;
  if (s.method == 2) {
    if (s.blockCapacity < need) {
      MemoryManager_Free(s.block);
      s.block = nullptr;
      while (s.blockCapacity < need) s.blockCapacity *= 2;
    }
    if (!s.block) s.block = static_cast<uint8_t*>(QZ_ALLOC(s.blockCapacity));
    s.base = s.block;
    result = s.base + static_cast<size_t>(s.blockVertices) * s.stride;
    s.blockVertices += static_cast<uint32_t>(count);
  } else {
    if (s.sharedCapacity < need) {
      if (s.shared) {
        if (s.current == s.shared) s.current = nullptr;
        // Unlinked before release, since releasing deletes the buffer but leaves the list as it
        // is.
        VertexBuffer_RemoveFromList(s.shared);
        VertexBuffer_Release(s.shared);
        s.shared = nullptr;
      }
      while (s.sharedCapacity < need) s.sharedCapacity *= 2;
    }
    if (!s.shared) {
      // Without a device there is nothing to draw on, which is no failure.
      if (!Device_Exists()) {
        CloseBatch();
        return nullptr;
      }
      s.shared = VertexBuffer_Create(0, s.sharedCapacity, VB_DYNAMIC | VB_BYTES);
      // Nothing is kept of a buffer that could not be made: the next batch tries again.
      if (!s.shared) {
        CloseBatch();
        return nullptr;
      }
      s.shared->lastUsedFrame = s.frame - 7;
      VertexBuffer_AddToList(s.shared);
    }
    VertexBuffer* b = s.shared;
    s.current = b;
    // The ring wraps: a batch that does not fit in the rest starts again at 0.
    if (b->writePosition + need > b->capacity) {
      // The unlock must come before the reset, because it works out the written bytes from the old
      // position. Locking again at 0 then discards, so draws already issued keep their data.
      VertexBuffer_Unlock(b);
      b->writePosition = 0;
    }
    VertexBuffer_Lock(b);
    s.base = b->locked;
    if (!s.base) {
      CloseBatch();
      return nullptr;
    }
    result = s.base + (b->writePosition - b->lockStart);
    b->writePosition += need;
    if (b == s.shared) s.frameBytes += need;
  }
  // A second strip or fan added to the same batch would be joined to the first, so these kinds
  // accept no further vertices. The batch still counts as pending and is drawn by the next flush.
  s.closed = kind == DEVPT_LINESTRIP || kind == DEVPT_TRIANGLESTRIP || kind == DEVPT_TRIANGLEFAN;
  return result;
}

// Gives back the last vertices of the open batch, for a caller that asked for more than it filled:
// 100 taken and 60 written means returning 40. The amount is capped at what the batch holds, so
// earlier batches are not eaten into.
void Graphics_UnallocVerts(int count) {
  BatchState& s = g_batch;
  if (count <= 0 || s.kind < 0) return;
  const uint32_t n = static_cast<uint32_t>(count);
  if (s.method == 2) {
    s.blockVertices = s.blockVertices > n ? s.blockVertices - n : 0;
  } else if (VertexBuffer* b = s.current) {
    const uint32_t amount = ByteSized(b) ? s.stride * n : n;
    const uint32_t written = b->writePosition - b->lockStart;
    b->writePosition -= amount < written ? amount : written;
  }
}

void Graphics_DrawBatch(int kind, int vertexCount, uint32_t formatCode) {
  BatchState& s = g_batch;
  const int primitives = Device_PrimitiveCount(kind, vertexCount);
  // Too few vertices for one whole primitive draw nothing.
  if (primitives < 1) return;
  const uint32_t fvf = FVF_FromStride(formatCode);
  const uint32_t stride = FVF_GetStride(fvf);
  if (s.method == 2) {
    Device_DrawPrimitiveUP(kind, primitives, s.block, stride, fvf);
  } else {
    VertexBuffer* b = s.current;
    if (!b) return;
    // The buffer is unlocked before the device reads from it; lockStart survives and gives the
    // offset of the batch.
    VertexBuffer_Unlock(b);
    const uint32_t offset = ByteSized(b) ? b->lockStart : b->lockStart * b->stride;
    Device_DrawPrimitive(kind, b->buffer, offset, stride, fvf, primitives);
  }
  ++Graphics_DrawCallCount;
}

void GraphicsFlush() {
  const ProfileSection profile(kProfileGraphicsFlush);
  BatchState& s = g_batch;
  if (s.kind >= 0) {
    // The texture is bound here and not when vertices are added, so it must stay alive until the
    // flush.
    TexturesM_SetTexture(Graphics_BaseTextureStage, s.texture);
    int count = 0;
    if (s.method == 2) {
      count = static_cast<int>(s.blockVertices);
    } else if (VertexBuffer* b = s.current) {
      const uint32_t written = b->writePosition - b->lockStart;
      // The ring counts bytes, so the stride turns them into vertices: 480 bytes at 24 are 20.
      count = static_cast<int>(ByteSized(b) ? written / s.stride : written);
    }
    Graphics_DrawBatch(s.kind, count, s.formatCode);
    if (s.method == 2) s.blockVertices = 0;
    CloseBatch();
  }
  // Comes after the draw, so pending vertices get the states they were added under and the new
  // ones apply from here on. It runs even when no batch is pending.
  RenderState_Flush();
}

void Graphics_VertexBufferFrameStep() {
  BatchState& s = g_batch;
  // A frame whose vertices did not fit the ring was drawn in pieces: the ring
  // grows to hold such a frame whole. Each frame that used the ring starts
  // the next one at its beginning, so a frame that fits is never split by a
  // wrap part way through.
  if (VertexBuffer* ring = s.shared) {
    // Growth works by doubling: with a capacity of 65536 and 200000 bytes used, it goes to 131072
    // and then 262144, if the upper limit allows. The next allocation creates the new ring.
    if (s.frameBytes > s.sharedCapacity && s.sharedCapacity < kBatchMostBytes) {
      while (s.sharedCapacity < s.frameBytes && s.sharedCapacity < kBatchMostBytes) s.sharedCapacity *= 2;
      if (s.current == ring) s.current = nullptr;
      VertexBuffer_RemoveFromList(ring);
      VertexBuffer_Release(ring);
      s.shared = nullptr;
    } else if (s.frameBytes > 0) {
      VertexBuffer_Unlock(ring);
      ring->writePosition = 0;
    }
  }
  s.frameBytes = 0;
  for (VertexBuffer* b = s.head; b; b = b->next) {
    VertexBuffer_Unlock(b);
    if (b->flags & VB_LOCKED_THIS_FRAME) {
      // The ring's position was already dealt with above; buffers counted in vertices start again
      // here if they were used.
      if (!ByteSized(b)) b->writePosition = 0;
      b->lastUsedFrame = s.frame;
      b->flags &= ~VB_LOCKED_THIS_FRAME;
    }
  }
  ++s.frame;
  s.current = nullptr;
  // Nothing is drawn in this function, so a pending batch would be lost: flush before the frame
  // step.
  CloseBatch();
}

// Releases the listed buffers and returns capacities and counters to their starting values, so the
// next allocation builds everything anew. Pending vertices are dropped undrawn.
void Graphics_FreeVertexBuffers() {
  BatchState& s = g_batch;
  while (s.head) {
    VertexBuffer* b = s.head;
    VertexBuffer_RemoveFromList(b);
    VertexBuffer_Release(b);
  }
  MemoryManager_Free(s.block);
  s.block = nullptr;
  s.blockVertices = 0;
  s.shared = nullptr;
  s.current = nullptr;
  s.blockCapacity = s.sharedCapacity = kBatchInitialBytes;
  s.frameBytes = 0;
  s.buffersCreated = 0;
  s.bytesCreated = 0;
  CloseBatch();
}

void Graphics_ForgetTexture(TextureM* texture) {
  if (!texture || g_batch.texture != texture) return;
  // Must run while the texture still exists, because the flush may draw with it. Clearing the
  // pointer afterwards keeps the batch from holding on to it.
  GraphicsFlush();
  g_batch.texture = nullptr;
  CloseBatch();
}

void Graphics_ForgetLayout(uint32_t layout) {
  // A pending batch in this layout is drawn now, because drawing looks the stride up from the
  // format code and needs the layout still in place.
  if (layout == 0 || g_batch.kind < 0 || g_batch.formatCode != layout) return;
  GraphicsFlush();
}
