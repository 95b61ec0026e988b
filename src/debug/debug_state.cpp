/*
 * Writes a snapshot of the running game into a reply buffer for the debugger. The fields carry no
 * names or tags, so the order of the writes is itself the format and a change here needs the same
 * change in the reader. The full form goes from the executing code, its locals, self and callers
 * to globals, data structure counts, instances, graphics and texts; the short form keeps globals,
 * counts and instances. A section the flags leave out still writes an empty marker, so the next
 * one can be found.
 */
#include "debug/debug_state.h"

#include "core/value.h"
#include "debug/debug_link.h"
#include "draw/sprite.h"
#include "ds/buffer.h"
#include "gfx/render_state.h"
#include "gfx/primitives.h"
#include "gfx/matrix.h"
#include "ds/ds_tables.h"
#include "script/js_runtime.h"
#include "vm/breakpoints.h"
#include "core/debug_handles.h"
#include "vm/builtin_variables.h"
#include "debug/debug_values.h"
#include "vm/variables.h"
#include "vm/vm_internal.h"
#include "world/instance.h"
#include "world/instance_bbox.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

// Stands where the code handle would; when it is written, none of the other context fields follow
// it.
constexpr uint64_t kNoContext = 0xFFFFFFFFFFFFFFFFull;
// Differs from a count of 0, which means a call stack was written and the current arguments are
// empty.
constexpr uint32_t kNoCallStack = 0xFFFFFFFFu;

// A counted list whose count is known only once its entries are written: a
// 0 goes first and is overwritten at the end.
class CountedList {
 public:
  // Remembers an offset, not a pointer, so the place stays right if the buffer's storage moves.
  explicit CountedList(IBuffer* buffer) : buffer_(buffer), at_(buffer->position) { DebugWrite_U32(buffer, 0); }
  void Add() { ++count_; }
  // Going out of scope fills in the count: a list begun at position 40 has it in bytes 40 to 43
  // and its entries from 44. Restoring the position lets later writes go on after the entries.
  // Early returns are covered as well, and lists may nest since each patches its own place.
  ~CountedList() {
    const int32_t end = buffer_->position;
    buffer_->position = at_;
    DebugWrite_U32(buffer_, count_);
    buffer_->position = end;
  }
  CountedList(const CountedList&) = delete;
  CountedList& operator=(const CountedList&) = delete;

 private:
  IBuffer* buffer_;
  int32_t at_;
  uint32_t count_ = 0;
};

// A missing instance is written as id 0.
uint32_t IdOf(const CInstance* instance) { return instance ? static_cast<uint32_t>(instance->id) : 0; }

// A built-in variable's value as a single float; 0 when the getter has none.
float Getter(bool (*get)(CInstance*, int32_t, RValue*), CInstance* instance) {
  RValue v;
  RValue_MarkEmpty(&v);
  if (!get(instance, 0, &v)) return 0.0f;
  return static_cast<float>(v.real);
}

uint32_t Flag(bool (*get)(CInstance*, int32_t, RValue*), CInstance* instance) {
  return Getter(get, instance) != 0.0f ? 1 : 0;
}

void WritePhysics(IBuffer* b, CInstance* in) {
  if (!in->physicsObject) {
    // Eighteen zero words match the eighteen fields written below, so an instance without physics
    // takes the same room. A field added below needs this number raised with it.
    for (int i = 0; i < 18; ++i) DebugWrite_U32(b, 0);
    return;
  }
  DebugWrite_U32(b, Flag(IV_GetPhyActive, in));
  DebugWrite_U32(b, Flag(IV_GetPhyFixedRotation, in));
  DebugWrite_F32(b, Getter(IV_GetPhyAngularVelocity, in));
  DebugWrite_F32(b, Getter(IV_GetPhyLinearVelocityX, in));
  DebugWrite_F32(b, Getter(IV_GetPhyLinearVelocityY, in));
  DebugWrite_F32(b, Getter(IV_GetPhySpeedX, in));
  DebugWrite_F32(b, Getter(IV_GetPhySpeedY, in));
  DebugWrite_F32(b, Getter(IV_GetPhyPositionX, in));
  DebugWrite_F32(b, Getter(IV_GetPhyPositionY, in));
  DebugWrite_F32(b, Getter(IV_GetPhyRotation, in));
  DebugWrite_U32(b, Flag(IV_GetPhyBullet, in));
  DebugWrite_F32(b, Getter(IV_GetPhyComX, in));
  DebugWrite_F32(b, Getter(IV_GetPhyComY, in));
  DebugWrite_U32(b, Flag(IV_GetPhyDynamic, in));
  DebugWrite_U32(b, Flag(IV_GetPhyKinematic, in));
  DebugWrite_F32(b, Getter(IV_GetPhyInertia, in));
  DebugWrite_F32(b, Getter(IV_GetPhyMass, in));
  DebugWrite_U32(b, Flag(IV_GetPhySleeping, in));
}

int32_t SlotsOf(const QZObjectBase* object, int32_t count) {
  if (!object || !object->slots) return 0;
  // An object may have fewer slots than there are known names: 50 names over 32 slots give 32,
  // which keeps the caller's loop inside the array.
  return count < object->slotCount ? count : object->slotCount;
}

}  // namespace

void Debug_WriteVariableSlots(IBuffer* buffer, const RValue* slots, bool include, int32_t firstId,
                              int32_t slotCount) {
  // Made before the test below, so that a list left out still writes its count of 0.
  CountedList list(buffer);
  if (!include || !slots) return;
  for (int32_t i = 0; i < slotCount; ++i) {
    // Unset slots are skipped, which is why each entry carries its id: with only slots 0 and 2
    // set, the ids are firstId and firstId + 2 and the count is 2.
    if (slots[i].Kind() == VALUE_UNSET) continue;
    DebugWrite_S32(buffer, firstId + i);
    Debug_WriteValue(buffer, &slots[i]);
    list.Add();
  }
}

void Debug_WriteObjectProperties(IBuffer* buffer, QZObjectBase* object, bool include) {
  CountedList list(buffer);
  if (!include || !object) return;
  JSPropertyIterator it;
  JS_PropertyIterator_Init(&it, object, 0);
  it.includeInternal = 1;
  RValue key;
  RValue value;
  while (JS_PropertyIterator_Next(&it, &key, &value)) {
    DebugWrite_Text(buffer, key.Kind() == VALUE_STRING && key.str ? key.str->text : nullptr);
    Debug_WriteValue(buffer, &value);
    list.Add();
    // Releases what this round's pair holds before the iterator fills the two again.
    RValue_Clear(&key);
    RValue_Clear(&value);
  }
  JS_PropertyIterator_Release(&it);
}

void Debug_WriteGlobals(IBuffer* buffer, bool include) {
  QZObjectBase* globals = g_globalObject;
  Debug_WriteVariableSlots(buffer, globals ? globals->slots : nullptr, include, kDebugGlobalFirstId,
                           SlotsOf(globals, Variable_GlobalNameCount()));
}

// Writes one instance as a run of fixed fields in a set order, closed by the only part of varying
// length, its own variables. Callers write a presence word or a count before it, since nothing in
// the record marks its beginning or end.
void Debug_WriteInstance(IBuffer* b, CInstance* in) {
  DebugWrite_U32(b, static_cast<uint32_t>(in->id));
  DebugWrite_U32(b, static_cast<uint32_t>(in->objectIndex));
  DebugWrite_F32(b, in->x);
  DebugWrite_F32(b, in->y);
  DebugWrite_F32(b, in->direction);
  DebugWrite_F32(b, in->friction);
  DebugWrite_F32(b, in->gravity);
  DebugWrite_F32(b, in->gravityDirection);
  DebugWrite_F32(b, in->hspeed);
  DebugWrite_F32(b, in->vspeed);
  DebugWrite_F32(b, in->speed);
  DebugWrite_F32(b, in->xprevious);
  DebugWrite_F32(b, in->yprevious);
  DebugWrite_U32(b, static_cast<uint32_t>(in->spriteIndex));
  DebugWrite_F32(b, in->imageAlpha);
  DebugWrite_F32(b, in->imageAngle);
  DebugWrite_U32(b, in->imageBlend);
  DebugWrite_F32(b, in->imageIndex);
  DebugWrite_U32(b, static_cast<uint32_t>(in->GetFrameCount()));
  DebugWrite_F32(b, in->imageSpeed);
  DebugWrite_F32(b, in->imageXScale);
  DebugWrite_F32(b, in->imageYScale);
  for (int i = 0; i < kInstanceAlarmCount; ++i) DebugWrite_U32(b, static_cast<uint32_t>(in->GetAlarm(i)));
  DebugWrite_U32(b, static_cast<uint32_t>(in->pathIndex));
  DebugWrite_F32(b, in->pathPosition);
  DebugWrite_F32(b, in->pathPositionPrevious);
  DebugWrite_U32(b, static_cast<uint32_t>(in->pathEndAction));
  DebugWrite_F32(b, in->pathScale);
  DebugWrite_F32(b, in->pathSpeed);
  DebugWrite_F32(b, in->pathOrientation);
  DebugWrite_F32(b, in->xstart);
  DebugWrite_F32(b, in->ystart);
  DebugWrite_U32(b, in->persistent ? 1 : 0);
  DebugWrite_F32(b, in->depth);
  DebugWrite_U32(b, in->visible ? 1 : 0);
  DebugWrite_S32(b, in->maskIndex);
  DebugWrite_U32(b, in->solid ? 1 : 0);
  // The box is worked out lazily, so a stale one is brought up to date before its edges are sent.
  if (in->bboxDirty) Compute_BoundingBox(in);
  DebugWrite_S32(b, in->bboxTop);
  DebugWrite_S32(b, in->bboxBottom);
  DebugWrite_S32(b, in->bboxLeft);
  DebugWrite_S32(b, in->bboxRight);
  const CSprite* sprite = Sprite_Get(in->spriteIndex);
  // Size and origin go out scaled: a width of 32 at scale 2 gives 64, and a mirrored instance with
  // scale -1 gives -32. Without a sprite all four are 0.
  DebugWrite_F32(b, sprite ? static_cast<float>(sprite->width) * in->imageXScale : 0.0f);
  DebugWrite_F32(b, sprite ? static_cast<float>(sprite->height) * in->imageYScale : 0.0f);
  DebugWrite_F32(b, sprite ? static_cast<float>(sprite->originX) * in->imageXScale : 0.0f);
  DebugWrite_F32(b, sprite ? static_cast<float>(sprite->originY) * in->imageYScale : 0.0f);
  WritePhysics(b, in);
  DebugWrite_U32(b, static_cast<uint32_t>(in->timelineIndex));
  DebugWrite_U32(b, in->timelineRunning ? 1 : 0);
  DebugWrite_F32(b, in->timelineSpeed);
  DebugWrite_F32(b, in->timelinePosition);
  DebugWrite_U32(b, in->timelineLoop ? 1 : 0);
  Debug_WriteVariableSlots(b, in->slots, true, kDebugInstanceFirstId, SlotsOf(in, g_instanceVariableCount));
}

// Writes the arguments now in force, then one entry for each caller, newest first, by following
// the frame records saved on the machine's stack. Offsets in those records count back from the
// stack's end, so each is turned into an address by subtracting it from there.
void Debug_WriteCallStack(IBuffer* buffer, VMExec* ctx, bool include) {
  if (!include || !ctx) {
    DebugWrite_U32(buffer, kNoCallStack);
    return;
  }
  {
    CountedList arguments(buffer);
    if (g_currentArguments) {
      for (int32_t i = 0; i < g_currentArgumentCount; ++i) {
        Debug_WriteValue(buffer, &g_currentArguments[i]);
        arguments.Add();
      }
    }
  }
  CountedList frames(buffer);
  if (!ctx->stack || !ctx->frame) return;
  uint8_t* end = VM_StackEnd(ctx);
  uint8_t* at = ctx->frame;
  // The call depth bounds the walk, so records that point back at each other cannot keep it going.
  for (int32_t walked = 0; walked < ctx->callDepth; ++walked) {
    // Every record lies inside the stack; anything else ends the walk.
    if (at < ctx->stack || at + sizeof(VMFrame) > end) break;
    const VMFrame& f = *reinterpret_cast<const VMFrame*>(at);
    if (!f.savedCodeBuffer) break;
    // A frame holds what the call will return to: the caller's code, its position there, self and
    // other, and then its arguments and locals.
    DebugWrite_U64(buffer, Debug_CodeHandle(f.savedCodeBuffer));
    DebugWrite_U32(buffer, static_cast<uint32_t>(f.returnPc));
    DebugWrite_U32(buffer, IdOf(f.savedSelf));
    DebugWrite_U32(buffer, IdOf(f.savedOther));
    // -1 marks arguments kept outside the stack and reached by their own pointer; any other value
    // is a distance, so 64 means they start 64 bytes before the end.
    const RValue* saved = f.savedArguments == -1 ? f.savedArgumentsOutside
                                                  : reinterpret_cast<const RValue*>(end - f.savedArguments);
    // Missing arguments or a negative count become 0, so the word sent always matches the values
    // after it.
    const int32_t k = saved && f.savedArgumentCount > 0 ? f.savedArgumentCount : 0;
    DebugWrite_U32(buffer, static_cast<uint32_t>(k));
    for (int32_t i = 0; i < k; ++i) Debug_WriteValue(buffer, &saved[i]);
    const QZObjectBase* locals = f.savedLocals;
    Debug_WriteVariableSlots(buffer, locals ? locals->slots : nullptr, true, kDebugLocalFirstId,
                             SlotsOf(locals, locals ? locals->slotCount : 0));
    frames.Add();
    // Keeps the next address between the stack's start and end. A distance of 0 passes but gives
    // the end itself, where no record fits, so the check at the top of the loop stops there.
    if (f.previousFrame < 0 || f.previousFrame > end - ctx->stack) break;
    at = end - f.previousFrame;
  }
}

void Debug_WriteInstanceList(IBuffer* buffer, bool include) {
  CountedList list(buffer);
  const CRoom* room = g_runState.currentRoom;
  if (!include || !room) return;
  // Walks the current room's active list only; instances kept in other lists do not appear.
  for (CInstance* in = room->activeList.first; in; in = in->next) {
    DebugWrite_U32(buffer, static_cast<uint32_t>(in->id));
    DebugWrite_U32(buffer, static_cast<uint32_t>(in->objectIndex));
    list.Add();
  }
}

// Writes the full state, used while the game is paused. Each flag bit chooses one section, but the
// data structure counts and the console and error texts go out whatever the flags say. Writing
// those two texts also uses them up, so the next reply does not repeat them.
void Debug_WriteState(IBuffer* buffer, uint32_t flags) {
  VMExec* ctx = VM_CurrentContext;
  if (!ctx) {
    // No code is executing, for instance when the game is held between frames; the globals follow
    // directly.
    DebugWrite_U64(buffer, kNoContext);
  } else {
    DebugWrite_U64(buffer, Debug_CodeHandle(ctx->codeBuffer));
    DebugWrite_U32(buffer, static_cast<uint32_t>(ctx->pc));
    DebugWrite_U32(buffer, IdOf(ctx->self));
    DebugWrite_U32(buffer, IdOf(ctx->other));
    const QZObjectBase* locals = ctx->locals;
    Debug_WriteVariableSlots(buffer, locals ? locals->slots : nullptr, (flags & kDebugStateLocals) != 0,
                             kDebugLocalFirstId, SlotsOf(locals, locals ? locals->slotCount : 0));
    // A presence word comes first, because an instance record cannot be told from its absence
    // otherwise; a missing self gives 0 even when it was asked for.
    if ((flags & kDebugStateSelf) && ctx->self) {
      DebugWrite_U32(buffer, 1);
      Debug_WriteInstance(buffer, ctx->self);
    } else {
      DebugWrite_U32(buffer, 0);
    }
    Debug_WriteCallStack(buffer, ctx, (flags & kDebugStateCallStack) != 0);
  }
  Debug_WriteGlobals(buffer, (flags & kDebugStateGlobals) != 0);
  Debug_WriteConsoleText(buffer);
  Debug_WriteDsCounts(buffer);
  Debug_WriteInstanceList(buffer, (flags & kDebugStateInstances) != 0);
  Debug_WriteGraphicsState(buffer, (flags & kDebugStateGraphics) != 0);
  Debug_WriteTextureList(buffer, (flags & kDebugStateTextures) != 0);
  Debug_WriteOutputText(buffer);
}

// The form for a running game: it has no context, graphics or texts, and the console text is left
// for the frame information to deliver.
void Debug_WriteStateShort(IBuffer* buffer, uint32_t flags) {
  Debug_WriteGlobals(buffer, (flags & kDebugStateGlobals) != 0);
  Debug_WriteDsCounts(buffer);
  Debug_WriteInstanceList(buffer, (flags & kDebugStateInstances) != 0);
}

namespace {

// A u32 field written from a real, as the buffer writes one.
void WriteStateU32(IBuffer* buffer, double value) {
  RValue v{};
  v.real = value;
  v.kind = VALUE_REAL;
  buffer->Write(kBufferU32, &v);
}

}  // namespace

void Debug_WriteGraphicsState(IBuffer* buffer, bool include) {
  if (!include) {
    WriteStateU32(buffer, 0);
    return;
  }
  WriteStateU32(buffer, 35);
  // Starts at 1, so state 0 is not sent; the values are the wanted ones.
  for (int state = 1; state < kRenderStateCount; ++state) WriteStateU32(buffer, g_renderStates.wanted[state]);
  WriteStateU32(buffer, Graphics_GetColour());
  WriteStateU32(buffer, Graphics_GetAlpha());
  WriteStateU32(buffer, Graphics_3DMode ? 1 : 0);
}

// Six bare words with no count before them, in the order lists, stacks, maps, queues, priorities,
// grids; both state forms rely on this fixed size.
void Debug_WriteDsCounts(IBuffer* buffer) {
  WriteStateU32(buffer, g_dsLists.Count());
  WriteStateU32(buffer, g_dsStacks.Count());
  WriteStateU32(buffer, g_dsMaps.Count());
  WriteStateU32(buffer, g_dsQueues.Count());
  WriteStateU32(buffer, g_dsPriorities.Count());
  WriteStateU32(buffer, g_dsGrids.Count());
}
