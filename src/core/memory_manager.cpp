#include "core/memory_manager.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#ifdef QZ_SANITIZED
#include <sanitizer/asan_interface.h>
#endif

#include "core/console.h"
#include "core/watch_guard.h"

namespace {

struct BlockHeader {
  uint32_t size;
  uint32_t guard1;
  uint32_t guard2;
  uint32_t reserved;
};
static_assert(sizeof(BlockHeader) == kMemoryHeaderSize);

// The system's page, and an address rounded up to the start of the next one
// (an address on a boundary stays).
constexpr uintptr_t kPage = 4096;
constexpr uintptr_t PageUp(uintptr_t address) { return (address + kPage - 1) & ~(kPage - 1); }

std::atomic<uint32_t> g_bytesInUse{0};
std::atomic<uint32_t> g_blockCount{0};
bool g_started = false;

BlockHeader* HeaderOf(const void* block) {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) -
                                        kMemoryHeaderSize);
}

// malloc that never returns null: exhaustion goes to the out-of-memory handler.
void* HeapAlloc(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) Memory_OutOfMemory(size);
  return p;
}

}  // namespace

void* MemoryManager_Alloc(size_t size, const char* /*file*/, int /*line*/, bool zero) {
  if (size == 0) return nullptr;
  // The header records a 32-bit size; a larger request cannot be represented.
  if (size > UINT32_MAX - kMemoryHeaderSize) Memory_OutOfMemory(size + kMemoryHeaderSize);
  // A watch's blocks count against its budget; past it the watch has failed
  // and stops, but the block is still its caller's to fill.
  WatchGuard_ChargeBytes(size);
  auto* header = static_cast<BlockHeader*>(HeapAlloc(size + kMemoryHeaderSize));
  header->size = static_cast<uint32_t>(size);
  header->guard1 = kMemoryGuardWord1;
  header->guard2 = kMemoryGuardWord2;
  header->reserved = 0;
  g_bytesInUse += static_cast<uint32_t>(size);
  g_blockCount += 1;
  void* block = header + 1;
  if (zero) std::memset(block, 0, size);
  return block;
}

bool MemoryManager_IsAllocated(const void* block) {
  if (!block) return false;
#ifdef QZ_SANITIZED
  // A block from elsewhere has the allocator's red zone where our header would be.
  if (__asan_region_is_poisoned(const_cast<char*>(static_cast<const char*>(block)) - kMemoryHeaderSize,
                                kMemoryHeaderSize)) {
    return false;
  }
#endif
  const BlockHeader* header = HeaderOf(block);
  return header->guard1 == kMemoryGuardWord1 && header->guard2 == kMemoryGuardWord2;
}

void MemoryManager_Free(void* block) {
  if (!block) return;
  if (MemoryManager_IsAllocated(block)) {
    BlockHeader* header = HeaderOf(block);
    g_bytesInUse -= header->size;
    g_blockCount -= 1;
    // Clear the guards so a stale pointer is no longer taken for a live block.
    header->guard1 = 0;
    header->guard2 = 0;
    std::free(header);
  } else {
    std::free(block);
  }
}

uint32_t MemoryManager_GetSize(const void* block) {
  return MemoryManager_IsAllocated(block) ? HeaderOf(block)->size : 0;
}

namespace {

// Realloc, with the new tail cleared or left as the heap hands it out.
void* Resize(void* block, size_t size, const char* file, int line, bool clearTail) {
  if (!block) return MemoryManager_Alloc(size, file, line, clearTail);
  if (!MemoryManager_IsAllocated(block)) {
    assert(!"MemoryManager_Realloc of a block without a header");
    return nullptr;
  }
  BlockHeader* header = HeaderOf(block);
  const uint32_t oldSize = header->size;
  if (size <= oldSize) return block;  // blocks never shrink
  if (size > UINT32_MAX - kMemoryHeaderSize) Memory_OutOfMemory(size + kMemoryHeaderSize);
  WatchGuard_ChargeBytes(size - oldSize);
  // The heap grows the block in place when it can, else moves the bytes; only
  // the new tail is cleared. The guards are cleared first so that a stale
  // pointer to a place the block left is no longer taken for a live block.
  header->guard1 = 0;
  header->guard2 = 0;
  auto* grown = static_cast<BlockHeader*>(std::realloc(header, size + kMemoryHeaderSize));
  if (!grown) {
    header->guard1 = kMemoryGuardWord1;
    header->guard2 = kMemoryGuardWord2;
    Memory_OutOfMemory(size + kMemoryHeaderSize);
    return nullptr;
  }
  grown->size = static_cast<uint32_t>(size);
  grown->guard1 = kMemoryGuardWord1;
  grown->guard2 = kMemoryGuardWord2;
  g_bytesInUse += static_cast<uint32_t>(size - oldSize);
  char* bytes = reinterpret_cast<char*>(grown + 1);
  if (clearTail) std::memset(bytes + oldSize, 0, size - oldSize);
  return bytes;
}

}  // namespace

void* MemoryManager_Realloc(void* block, size_t size, const char* file, int line) {
  return Resize(block, size, file, line, true);
}

void* MemoryManager_Grow(void* block, size_t size, const char* file, int line) {
  return Resize(block, size, file, line, false);
}

void MemoryManager_Prefault(void* from, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // Only when at least two pages lie whole inside: for one the call costs
  // about what it saves.
  const uintptr_t start = PageUp(reinterpret_cast<uintptr_t>(from));
  const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes) & ~(kPage - 1);
  if (end >= start + 2 * kPage) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
  (void)from;
  (void)bytes;
#endif
}

uint32_t MemoryManager_BytesInUse() { return g_bytesInUse; }
uint32_t MemoryManager_BlockCount() { return g_blockCount; }

void MemoryManager_DumpUsage() {
  const uint32_t used = g_bytesInUse;
  DebugConsole->Output("Total memory used = %u(0x%08x) bytes\n", used, used);
}

void MemoryManager_Startup() { g_started = true; }
void MemoryManager_Shutdown() {}

int Memory_Startup() {
  MemoryManager_Startup();
  return 0;
}

int Memory_Shutdown() {
  MemoryManager_Shutdown();
  return 0;
}

namespace {
bool g_headless = false;
OutOfMemoryDialog g_outOfMemoryDialog = nullptr;
}  // namespace

void Memory_SetHeadless(bool headless) { g_headless = headless; }

void Memory_SetOutOfMemoryDialog(OutOfMemoryDialog dialog) { g_outOfMemoryDialog = dialog; }

void Memory_OutOfMemory(size_t size) {
  if (!g_headless && g_outOfMemoryDialog) {
    g_outOfMemoryDialog("Out of Memory!", "Fatal Memory Error");
  }
  // Nothing here may allocate: the heap has just failed.
  std::printf("Out of Memory allocating %lld bytes\n", static_cast<long long>(size));
  std::fflush(stdout);
  std::exit(-1);
}

void* Code_Alloc(size_t size) { return MemoryManager_Alloc(size, "Code", 1, false); }
void* Code_Realloc(void* block, size_t size) { return MemoryManager_Realloc(block, size, "Code", 2); }
void Code_Free(void* block) { MemoryManager_Free(block); }

char* MemoryManager_StrDup(const char* text, const char* file, int line) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MemoryManager_Alloc(n, file, line, false));
  std::memcpy(copy, text, n);
  return copy;
}

// Object creation draws on the same handler as plain allocations: no caller ever
// sees std::bad_alloc. (Sanitizer builds keep their own allocator hooks.)
#ifndef QZ_SANITIZED
void* operator new(size_t size) { return HeapAlloc(size); }
void* operator new[](size_t size) { return HeapAlloc(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return HeapAlloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return HeapAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#endif
