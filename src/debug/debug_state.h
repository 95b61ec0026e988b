// The debugger's views of where the game stands: the state record (the code
// and position being executed, self and other, locals, the call stack,
// globals, the instances, data-structure counts, graphics state and the
// link's texts), the view of one instance and the named properties of a
// script object.
#pragma once

#include <cstdint>

class CInstance;
class IBuffer;
class QZObjectBase;
struct RValue;
struct VMExec;

// Bits of the state flags the debugger sends.
enum DebugStateFlag : uint32_t {
  kDebugStateInstances = 1u << 0,
  kDebugStateGraphics = 1u << 1,
  kDebugStateTextures = 1u << 2,
  kDebugStateGlobals = 1u << 3,
  kDebugStateLocals = 1u << 4,
  kDebugStateSelf = 1u << 5,
  kDebugStateCallStack = 1u << 6,
};

// First ids of the variable-slot lists.
constexpr int32_t kDebugGlobalFirstId = 0;
constexpr int32_t kDebugInstanceFirstId = 100000;
constexpr int32_t kDebugLocalFirstId = 200000;

// A counted list of the set slots: s32 first id + slot, then the value.
void Debug_WriteVariableSlots(IBuffer* buffer, const RValue* slots, bool include, int32_t firstId,
                              int32_t slotCount);
// A counted list of the object's properties (internal ones included): the
// name, then the value.
void Debug_WriteObjectProperties(IBuffer* buffer, QZObjectBase* object, bool include);
void Debug_WriteGlobals(IBuffer* buffer, bool include);
// The 80 fields of one instance, its own variables last.
void Debug_WriteInstance(IBuffer* buffer, CInstance* instance);
void Debug_WriteCallStack(IBuffer* buffer, VMExec* ctx, bool include);
void Debug_WriteInstanceList(IBuffer* buffer, bool include);
// The full record (while paused) and the short one (while running).
void Debug_WriteState(IBuffer* buffer, uint32_t flags);
void Debug_WriteStateShort(IBuffer* buffer, uint32_t flags);

// The graphics part of the state record: 0 alone, or 35 and 35 values.
void Debug_WriteGraphicsState(IBuffer* buffer, bool include);
// Six counts: ds_list, ds_stack, ds_map, ds_queue, ds_priority, ds_grid ids.
void Debug_WriteDsCounts(IBuffer* buffer);
