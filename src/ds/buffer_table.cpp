/*
 * Keeps the run-time's buffers in two parallel arrays, one of buffer pointers and one of serials,
 * both indexed by buffer id. Creation and adoption take a slot from Buffer_AllocId and fill it;
 * Buffer_Free empties a slot and raises its serial. Address handles combine id and serial, so one
 * taken before a free no longer matches once the slot is refilled.
 */
#include "ds/buffer_table.h"

#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "ds/buffer.h"

namespace {

constexpr int32_t kFirstTableSize = 32;

IBuffer** g_buffers = nullptr;
// Per slot: how many buffers it has held and lost, for the address handles.
uint32_t* g_serials = nullptr;
int32_t g_bufferCount = 0;

}  // namespace

IBuffer* Buffer_Get(int32_t id) {
  if (id < 0 || id >= g_bufferCount) return nullptr;
  return g_buffers[id];
}

int32_t Buffer_AllocId() {
  for (int32_t i = 0; i < g_bufferCount; ++i) {
    if (!g_buffers[i]) return i;
  }
  // With every slot taken, the old count is the first new index: a full table of 32 grows to 64
  // and gives id 32.
  const int32_t first = g_bufferCount;
  const int32_t grown = g_bufferCount == 0 ? kFirstTableSize : g_bufferCount * 2;
  // The growth comes zero-filled: the new slots are empty.
  MemoryManager_Resize(g_buffers, sizeof(IBuffer*) * static_cast<size_t>(grown), __FILE__, __LINE__);
  // The serials grow in step, since g_bufferCount bounds both arrays.
  MemoryManager_Resize(g_serials, sizeof(uint32_t) * static_cast<size_t>(grown), __FILE__, __LINE__);
  g_bufferCount = grown;
  return first;
}

int32_t Buffer_New(int32_t size, int32_t type, int32_t alignment) {
  const int32_t id = Buffer_AllocId();
  switch (type) {
    case kBufferFast:
      g_buffers[id] = new Buffer_Fast(size, alignment);
      break;
    case kBufferFixed:
    case kBufferGrow:
    case kBufferWrap:
    case kBufferVBuffer:
      g_buffers[id] = new Buffer_Standard(size, type, alignment);
      break;
    default:
      Runtime_Error(
          "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
          "buffer_vbuffer");
      break;
  }
  return id;
}

int32_t Buffer_NewFromMemory(void* data, int32_t size, bool owns) {
  return Buffer_Adopt(new Buffer_Standard(data, size, kBufferFixed, 1, owns));
}

int32_t Buffer_Adopt(IBuffer* buffer) {
  const int32_t id = Buffer_AllocId();
  g_buffers[id] = buffer;
  return id;
}

uint64_t Buffer_AddressHandle(int32_t id) {
  if (!Buffer_Get(id)) return 0;
  // Adding one keeps id 0 in a fresh slot apart from the 0 that means no buffer. Id 5 in a fresh
  // slot gives 0x100000005, and 0x200000005 after one free and refill.
  return (static_cast<uint64_t>(g_serials[id]) + 1) << 32 | static_cast<uint32_t>(id);
}

IBuffer* Buffer_FromHandle(uint64_t handle) {
  const auto id = static_cast<int32_t>(handle & 0xFFFFFFFF);
  IBuffer* buffer = Buffer_Get(id);
  // The null test comes first because only a found buffer proves that id indexes g_serials.
  if (!buffer || (handle >> 32) != static_cast<uint64_t>(g_serials[id]) + 1) return nullptr;
  return buffer;
}

void* Buffer_ResolveAddressHandle(uint64_t handle) {
  IBuffer* buffer = Buffer_FromHandle(handle);
  return buffer ? buffer->data : nullptr;
}

void Buffer_Free(int32_t id) {
  if (id < 0 || id >= g_bufferCount || !g_buffers[id]) return;
  delete g_buffers[id];
  g_buffers[id] = nullptr;
  ++g_serials[id];
}

void Buffer_FreeAll() {
  for (int32_t i = 0; i < g_bufferCount; ++i) delete g_buffers[i];
  MemoryManager_Free(g_buffers);
  MemoryManager_Free(g_serials);
  g_buffers = nullptr;
  g_serials = nullptr;
  g_bufferCount = 0;
}

int32_t Buffer_TableCount() { return g_bufferCount; }
