// The 64-bit references that the debugger link hands out for code, script
// objects, arrays and pointers, and takes back in its requests. A reference
// is an entry of a table of what was handed out, never an address: one that
// names something dead, or was never handed out, resolves to nothing.
#pragma once

#include <atomic>
#include <cstdint>

struct RefArray;
class QZObjectBase;
class VMBuffer;

// No reference is ever 0; the state record uses all ones for "no code".
constexpr uint64_t kDebugNoHandle = 0;

// Code: the reference of a code buffer names its first byte; the debugger
// adds an instruction's byte offset to it (below 2^32) to name that
// instruction. Null, or a buffer without words, gives 0.
uint64_t Debug_CodeHandle(const VMBuffer* code);
// The live buffer and the byte offset inside it (0 .. length - 1) that an
// address names; false for anything else. (These two live with the machine.)
bool Debug_ResolveCodeAddress(uint64_t address, VMBuffer** code, int32_t* offset);
// The table entries beneath them, keyed by the code's first word: the words
// a reference names (null when forgotten), the offset through the out argument.
uint64_t DebugHandle_ForCode(const void* words);
const void* DebugHandle_Code(uint64_t address, uint32_t* offset);

uint64_t DebugHandle_ForObject(QZObjectBase* object);
// The live object a reference names, or null.
QZObjectBase* DebugHandle_Object(uint64_t handle);
uint64_t DebugHandle_ForArray(RefArray* array);
RefArray* DebugHandle_Array(uint64_t handle);
// Pointers are named but never taken back.
uint64_t DebugHandle_ForPointer(const void* pointer);

// Forgets everything handed out (a new debugger connection may call it).
void DebugHandles_Reset();

// Called where code buffers, objects and arrays die; costs one load while
// nothing was handed out.
extern std::atomic<int32_t> g_debugHandlesLive;
void DebugHandles_ForgetNow(const void* thing);
inline void DebugHandles_Forget(const void* thing) {
  if (g_debugHandlesLive.load(std::memory_order_relaxed) != 0) [[unlikely]] DebugHandles_ForgetNow(thing);
}
