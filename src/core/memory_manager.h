// The run-time's allocator for variable-sized blocks: every block carries a
// 16-byte header {size, guard, guard, 0} in front of the bytes handed out, so a
// block can be recognised, grown without the caller knowing its size, and
// counted. Heap exhaustion anywhere in the process ends it with a message.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kMemoryGuardWord1 = 0xdeadc0de;
constexpr uint32_t kMemoryGuardWord2 = 0xbaadb00b;
constexpr size_t kMemoryHeaderSize = 16;

void* MemoryManager_Alloc(size_t size, const char* file, int line, bool zero);
void MemoryManager_Free(void* block);
bool MemoryManager_IsAllocated(const void* block);
void* MemoryManager_Realloc(void* block, size_t size, const char* file, int line);
// Realloc that leaves the bytes past the old size as they are (a new block's
// too): for a caller that writes each of them before it reads it.
void* MemoryManager_Grow(void* block, size_t size, const char* file, int line);
// Size recorded in the header of a manager block (0 for null).
uint32_t MemoryManager_GetSize(const void* block);
// Has the system back the whole pages of bytes at from with memory now, in
// one call, rather than one page fault at a time as they are first written:
// for a range that is about to be written in order. A hint: nothing is read
// or changed, and a system that cannot does nothing.
void MemoryManager_Prefault(void* from, size_t bytes);

template <typename T>
T* MemoryManager_Resize(T*& variable, size_t size, const char* file, int line) {
  variable = static_cast<T*>(MemoryManager_Realloc(variable, size, file, line));
  return variable;
}

uint32_t MemoryManager_BytesInUse();
uint32_t MemoryManager_BlockCount();
void MemoryManager_DumpUsage();
void MemoryManager_Startup();
void MemoryManager_Shutdown();

int Memory_Startup();
int Memory_Shutdown();
// Set from the command line: under -headless running out of memory shows no
// message box, only the line on standard output.
void Memory_SetHeadless(bool headless);
// The message box that tells a player with a display of an out-of-memory end:
// the platform's (platform/dialogs.h), installed by App_Wire (app/wiring.cpp);
// until then none is shown.
using OutOfMemoryDialog = void (*)(const char* text, const char* caption);
void Memory_SetOutOfMemoryDialog(OutOfMemoryDialog dialog);
[[noreturn]] void Memory_OutOfMemory(size_t size);

// Thin entry points for game code, the virtual machine and built-in functions.
void* Code_Alloc(size_t size);
void* Code_Realloc(void* block, size_t size);
void Code_Free(void* block);

// A copy of a NUL-terminated text in a manager block (null stays null).
char* MemoryManager_StrDup(const char* text, const char* file, int line);

#define QZ_ALLOC(size) MemoryManager_Alloc((size), __FILE__, __LINE__, false)
#define QZ_ALLOC_ZERO(size) MemoryManager_Alloc((size), __FILE__, __LINE__, true)
#define QZ_REALLOC(block, size) MemoryManager_Realloc((block), (size), __FILE__, __LINE__)
#define QZ_STRDUP(text) MemoryManager_StrDup((text), __FILE__, __LINE__)
