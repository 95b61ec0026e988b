// The plain loop's inline fast paths (vm_fast.cpp), which native code's
// run-time helpers (vm_jit_helpers.cpp) call too: the places that operands
// name, the reads and stores of elements, of variables of instances by id or
// object and of built-in variables, strings and conversions. In line
// wherever they are called (QZ_INLINE, inline): they are the plain loop's
// inner steps. What the places call is inline; the rest is static, so that
// each file that includes it has copies of its own, which the compiler weighs
// for inlining as it did when they were the plain loop's file's alone.
#pragma once

#include <algorithm>
#include <cstring>

#include "vm/builtin_variables.h"
#include "vm/vm_decode.h"
#include "vm/vm_jit.h"
#include "vm/vm_operands.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/object.h"

namespace vm_fast {

// A sequence pushes at most this many bytes before it takes them off again;
// with this much room above the low-water mark none of its pushes would
// have grown the stack.
constexpr int32_t kSequenceRoom = kVMStackLowWater + kVMSequenceBytes;
constexpr uint32_t kDeletableFlag = 2;

// The element (row * 32000 + column) of the array a local holds, when it
// exists and holds a plain kind: what a read of it copies (a row of numbers'
// as a real in scratch); null for every other case. A read makes the local
// the array's owner when it has none.
inline const RValue* ElementToRead(RValue* local, int32_t index, RValue* scratch) {
  if (local->Kind() != VALUE_ARRAY || index < 0) return nullptr;
  RefArray* arr = local->arr;
  if (!arr) return nullptr;
  const int32_t row = index / kArrayRowStride, column = index % kArrayRowStride;
  if (row >= arr->rowCount || column >= arr->rows[row].length) return nullptr;
  const RValue* element = RefArrayRow_At(arr->rows[row], column, scratch);
  if (!VM_IsPlainKind(element->kind)) return nullptr;
  if (!arr->owner) arr->owner = local;
  return element;
}

// Whether a store can append the element just past the end of a row: its
// block has room for it (below the row's capacity, as native code's append
// checks it too). The row then grows by the element as the general store
// grows it.
inline bool RowAppend(RefArrayRow& r, int32_t column) {
  if (column != r.length || column >= r.capacity) return false;
  r.length = column + 1;
  return true;
}

// Stores a plain value into an element when the local owns its array, the
// row exists and the element exists and holds nothing to release, or is the
// next one and its block has room; a row of numbers takes only a real with
// no flags. False, with nothing changed, for every other case.
inline bool ElementToWrite(RValue* local, int32_t index, const RValue& value) {
  if (local->Kind() != VALUE_ARRAY || index < 0) return false;
  RefArray* arr = local->arr;
  if (!arr || arr->owner != local) return false;
  const int32_t row = index / kArrayRowStride, column = index % kArrayRowStride;
  if (row >= arr->rowCount) return false;
  RefArrayRow& r = arr->rows[row];
  if (RefArrayRow_HoldsNumbers(r)) {
    if (value.kind != VALUE_REAL || value.flags != 0) return false;
    if (column >= r.length && !RowAppend(r, column)) return false;
    RefArrayRow_Numbers(r)[column] = value.real;
    return true;
  }
  if (column < r.length) {
    if (!VM_HoldsNothing(reinterpret_cast<RValue*>(r.block)[column].Kind())) return false;
  } else if (!RowAppend(r, column)) {
    return false;
  }
  reinterpret_cast<RValue*>(r.block)[column] = value;
  return true;
}

#define QZ_INLINE inline __attribute__((always_inline))

// A variable that the game flagged global lives in the global object even
// where the code names the scope that may be self: whether any of the first
// slots is so flagged.
inline bool AnyFlaggedGlobal(int32_t highest) {
  if (!g_globalVariableFlags) return false;
  const int32_t n = std::min(highest + 1, g_globalVariableFlagsCount);
  for (int32_t i = 0; i < n; ++i) {
    if (g_globalVariableFlags[i]) return true;
  }
  return false;
}

// Values that no fast path takes (an array kind without an array): what the
// places whose slots do not all exist point at. Only ever read.
RValue* Nothing(int32_t count);

// The places that operands name, as the fast paths see them: the base and
// the number of slots of each kind, reloaded after the instructions that can
// change them (calls, returns, handlers, growth).
struct Places {
  struct Kind {
    RValue* base;
    uint32_t count;
  };
  Kind kinds[kPlaceCount] = {};
  bool adjusted_ = false;  // a kind points at the values no fast path takes
  const VMDecoded* checked_ = nullptr;  // the code whose places were last checked
  // Names the self, other and global places of the last Load: code whose
  // checkedPlaces holds it had all its slots of those there.
  uint32_t stamp_ = 0;
  static inline uint32_t s_stamps = 0;

  static void Of(const QZObjectBase* object, Kind* k) {
    if (object && object->slots && object->slotCount > 0) {
      k->base = object->slots;
      k->count = static_cast<uint32_t>(object->slotCount);
    } else {
      k->base = nullptr;
      k->count = 0;
    }
  }
  // Points the kinds whose decoded slots do not all exist at values that no
  // fast path takes, so that the fast paths need not check the slots they
  // read against the sizes.
  void Load(const VMExec* ctx, const VMDecoded* decoded) {
    Of(ctx->self, &kinds[kPlaceSelf]);
    Of(ctx->other, &kinds[kPlaceOther]);
    Of(g_globalObject, &kinds[kPlaceGlobal]);
    kinds[kPlaceSelfOrGlobal] = kinds[kPlaceSelf];
    checked_ = nullptr;
    if (++s_stamps == 0) ++s_stamps;
    stamp_ = s_stamps;
    LoadCall(ctx, decoded);
  }
  // The same after a call or a return, which change only the code, the
  // locals and the arguments (self and other come back as they were).
  void LoadCall(const VMExec* ctx, const VMDecoded* decoded) {
    if (adjusted_) [[unlikely]] {
      adjusted_ = false;
      Load(ctx, decoded);
      return;
    }
    Of(ctx->locals, &kinds[kPlaceLocal]);
    kinds[kPlaceArg].base = g_currentArguments;
    kinds[kPlaceArg].count =
        g_currentArguments && g_currentArgumentCount > 0 ? static_cast<uint32_t>(g_currentArgumentCount) : 0;
    if (!decoded) [[unlikely]] {
      for (Kind& k : kinds) k = Kind{Nothing(0), 0};
      adjusted_ = true;
      return;
    }
    const int32_t* highest = decoded->highest;
    if (decoded == checked_) {
      // The same code again (a script calling itself, or coming back to
      // its caller): only the locals and the arguments are new.
      if (highest[kPlaceLocal] < static_cast<int64_t>(kinds[kPlaceLocal].count) &&
          highest[kPlaceArg] < static_cast<int64_t>(kinds[kPlaceArg].count)) [[likely]] {
        return;
      }
    }
    checked_ = decoded;
    SetConstants(decoded->fused.data());
    if (decoded->checkedPlaces == stamp_) {
      // Code that ran under these places before (a script and its caller
      // taking turns): only its locals and arguments are new.
      if (highest[kPlaceLocal] < static_cast<int64_t>(kinds[kPlaceLocal].count) &&
          highest[kPlaceArg] < static_cast<int64_t>(kinds[kPlaceArg].count)) [[likely]] {
        return;
      }
    }
    bool all = true;
    for (uint32_t used = decoded->used; used; used &= used - 1) {
      const int p = __builtin_ctz(used);
      all &= static_cast<uint32_t>(highest[p]) < kinds[p].count;
    }
    if (!all || (decoded->used & (1u << kPlaceSelfOrGlobal))) [[unlikely]] {
      Missing(decoded);
      return;
    }
    decoded->checkedPlaces = stamp_;
  }
  // The same after something that may have changed any of them (a built-in
  // function) but mostly changes none: while self, other and the global
  // object keep their slots, the code's earlier check of them holds.
  void Refresh(const VMExec* ctx, const VMDecoded* decoded) {
    if (!adjusted_ && decoded->checkedPlaces == stamp_) {
      Kind self, other, global;
      Of(ctx->self, &self);
      Of(ctx->other, &other);
      Of(g_globalObject, &global);
      if (Same(self, kinds[kPlaceSelf]) && Same(other, kinds[kPlaceOther]) && Same(global, kinds[kPlaceGlobal])) {
        checked_ = nullptr;
        LoadCall(ctx, decoded);
        return;
      }
    }
    Load(ctx, decoded);
  }
  static bool Same(const Kind& a, const Kind& b) { return a.base == b.base && a.count == b.count; }
  // Whether self, other and the global object still have the slots these
  // places point at (a call mostly changes none of them).
  QZ_INLINE bool Kept(const VMExec* ctx) const {
    Kind self, other, global;
    Of(ctx->self, &self);
    Of(ctx->other, &other);
    Of(g_globalObject, &global);
    return !adjusted_ && Same(self, kinds[kPlaceSelf]) && Same(other, kinds[kPlaceOther]) &&
           Same(global, kinds[kPlaceGlobal]);
  }
  // After a with-block step, which changes self and other only: the code,
  // the locals, the arguments and the global object stay. Checks the slots
  // of the new self and other as a Load would.
  QZ_INLINE void Rebase(const VMExec* ctx, const VMDecoded* decoded) {
    Kind s, o;
    Of(ctx->self, &s);
    Of(ctx->other, &o);
    // Without an adjustment, the scope that may be global is self's for
    // every slot this code names (none of them is flagged global).
    if (adjusted_ || !decoded || static_cast<int64_t>(decoded->highest[kPlaceSelf]) >= static_cast<int64_t>(s.count) ||
        static_cast<int64_t>(decoded->highest[kPlaceSelfOrGlobal]) >= static_cast<int64_t>(s.count) ||
        static_cast<int64_t>(decoded->highest[kPlaceOther]) >= static_cast<int64_t>(o.count)) [[unlikely]] {
      Load(ctx, decoded);
      return;
    }
    kinds[kPlaceSelf] = s;
    kinds[kPlaceSelfOrGlobal] = s;
    kinds[kPlaceOther] = o;
    // Other code was checked under the old self and other.
    if (++s_stamps == 0) ++s_stamps;
    stamp_ = s_stamps;
    checked_ = decoded;
    decoded->checkedPlaces = stamp_;
  }
  // The next instance of a with-block: self alone changes. One with at least
  // as many slots as the last keeps every check made under the last.
  QZ_INLINE void StepSelf(const VMExec* ctx, const VMDecoded* decoded) {
    const CInstance* self = ctx->self;
    if (!adjusted_ && self->slots && static_cast<uint32_t>(self->slotCount) >= kinds[kPlaceSelf].count &&
        self->slotCount > 0) [[likely]] {
      kinds[kPlaceSelf].base = self->slots;
      kinds[kPlaceSelf].count = static_cast<uint32_t>(self->slotCount);
      kinds[kPlaceSelfOrGlobal] = kinds[kPlaceSelf];
      return;
    }
    Rebase(ctx, decoded);
  }
  __attribute__((noinline)) void Missing(const VMDecoded* decoded) {
    for (int p = 0; p < kPlaceCount; ++p) {
      const int32_t highest = decoded->highest[p];
      if (p == kPlaceConst || highest < 0 || static_cast<uint32_t>(highest) < kinds[p].count) continue;
      kinds[p] = Kind{Nothing(highest + 1), 0};
      adjusted_ = true;
    }
    if (decoded->highest[kPlaceSelfOrGlobal] >= 0 && kinds[kPlaceSelfOrGlobal].count > 0 &&
        AnyFlaggedGlobal(decoded->highest[kPlaceSelfOrGlobal])) {
      kinds[kPlaceSelfOrGlobal] = Kind{Nothing(decoded->highest[kPlaceSelfOrGlobal] + 1), 0};
      adjusted_ = true;
    }
  }
  void SetConstants(const VMFused* fused) {
    kinds[kPlaceConst].base = fused ? const_cast<RValue*>(fused->constants) : Nothing(0);
    kinds[kPlaceConst].count = fused ? 0xFFFFFFFFu : 0;
  }

  // The slot of a place, or null when the handler would not find it there.
  // Every slot that a decoded record names lies in its kind's values.
  QZ_INLINE RValue* Slot(uint32_t place, int32_t slot) const { return kinds[place].base + slot; }
  // The index an element operand names (a place converted as conv.v.i
  // converts it, or a constant), or false when that would take a slow path.
  QZ_INLINE bool Index(const VMOperand& o, int32_t* index) const {
    const RValue* v = Slot(o.indexPlace, o.index);
    if (v->kind != VALUE_REAL && v->kind != VALUE_BOOL) return false;
    double at = v->real;
    if (o.indexOffset != 0) {
      // j + n as add.i.v computes it (on a real), then converted
      if (v->kind != VALUE_REAL) return false;
      at += o.indexOffset;
    }
    int32_t i = Op_Trunc32(at);
    if (o.element == 2) {
      // row * 32000 + column, as mul.i.i and add.i.i compute it
      const RValue* row = Slot(o.rowPlace, o.row);
      if (row->kind != VALUE_REAL && row->kind != VALUE_BOOL) return false;
      i = Op_Add32(Op_Mul32(Op_Trunc32(row->real), kArrayRowStride), i);
    }
    *index = i;
    return true;
  }
  // What a read of an element of a row of numbers finds (see ElementValue).
  mutable RValue number_;
  // The element an operand names, as ElementToRead finds it: a row of
  // numbers' in number_, until the next element read.
  __attribute__((noinline)) const RValue* ElementValue(const VMOperand& o) const {
    int32_t index;
    RValue* array = Slot(o.place, o.slot);
    if (!Index(o, &index)) return nullptr;
    return ElementToRead(array, index, &number_);
  }
  // The value an operand would push (copied whole, a plain kind), or null
  // when its instructions would take their slow paths.
  QZ_INLINE const RValue* Value(const VMOperand& o) const {
    if (o.element) [[unlikely]] return ElementValue(o);
    const RValue* v = Slot(o.place, o.slot);
    return VM_IsPlainKind(v->kind) ? v : nullptr;
  }
  // An operand as the operators' fast paths read the value its instructions
  // push; false when that would be something else.
  template <bool kWhole = false>
  QZ_INLINE bool Real(const VMOperand& o, double* out) const {
    const RValue* v;
    if (!kWhole && o.element) [[unlikely]] {
      v = ElementValue(o);
      if (!v) return false;
    } else {
      v = Slot(o.place, o.slot);
    }
    if (v->kind != VALUE_REAL) return false;
    *out = v->real;
    return true;
  }
  // The slot that a fast store may overwrite (it holds nothing to release),
  // or null.
  QZ_INLINE RValue* Store(uint32_t place, int32_t slot) const {
    RValue* v = Slot(place, slot);
    // Reals, and the unset slots of a call's fresh locals, at once.
    return v->kind == VALUE_REAL || v->kind == VALUE_UNSET || VM_HoldsNothing(v->Kind()) ? v : nullptr;
  }
  // Stores a plain value into the element an operand names, or false with
  // nothing changed (see ElementToWrite).
  bool StoreElement(const VMOperand& o, const RValue& value) const {
    int32_t index;
    RValue* array = Slot(o.place, o.slot);
    if (!Index(o, &index)) return false;
    return ElementToWrite(array, index, value);
  }
};

// Writes a value over a slot that holds nothing to release. A slot of the
// global object keeps its flags (an unset one gets 7).
static QZ_INLINE void PutValue(uint32_t place, RValue* slot, const RValue& value) {
  if (place == kPlaceGlobal) {
    const uint32_t flags = slot->Kind() == VALUE_UNSET ? 7u : slot->flags;
    *slot = value;
    slot->flags = flags;
  } else {
    *slot = value;
  }
}

// The operators of the arithmetic sequences on reals.
template <int kOp>
static inline double Op_FusedApply(double a, double b) {
  if constexpr (kOp == kFusedAdd) return a + b;
  if constexpr (kOp == kFusedSub) return a - b;
  if constexpr (kOp == kFusedMul) return a * b;
  return a / b;
}

static inline void PutReal(RValue* v, double r) {
  v->real = r;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

// Every 4096 branches of the process the window messages are pumped.
__attribute__((noinline)) void PumpMessages(VMExec* ctx, int32_t pc, int32_t next);

// The instance with an id (at least kInstanceIdBase), or null: the lookup of
// Instance_FindById without its call.
static QZ_INLINE CInstance* FindInstance(int32_t id) { return g_instanceIdHash.Find(id); }

// The slot of a variable of a target that a push reads as the handler would
// (an instance by id that is not being destroyed, or the first live instance
// on an object's list), when it holds a plain kind; null for every other
// case, which the handler takes.
const RValue* TargetSlot(int32_t target, int32_t slot);

// A variable of an instance by id, or of an object's first live instance,
// pushed as the handler pushes it (the id on the stack, or in the record):
// the new stack pointer, or null when the handler is to push it.
static QZ_INLINE uint8_t* PushTarget(uint8_t* sp, const uint8_t* frame, const VMOp& op) {
  int32_t target = op.b;
  if (op.aux != 0) {
    if (sp + 8 > frame) return nullptr;
    target = Stack_I32(sp);
  }
  const RValue* v = TargetSlot(target, op.a);
  if (!v) return nullptr;
  if (op.aux != 0) sp += 8;
  sp -= 16;
  std::memcpy(sp, v, 16);
  return sp;
}

// A store into a variable of an instance by id that is not being destroyed,
// over a slot that holds nothing to release: the new stack pointer, or null
// for objects and every other case, which the handler takes.
static QZ_INLINE uint8_t* PopTarget(uint8_t* sp, const uint8_t* frame, const VMOp& op) {
  const int type = op.b & 0xFF;
  const int size = VM_ItemSize(type);
  uint8_t* at = sp;
  int32_t target = op.target;
  if (op.aux != 0) {
    if (sp + 8 > frame) return nullptr;
    target = Stack_I32(sp);
    at = sp + 8;
  }
  if (at + size > frame || target < kInstanceIdBase) return nullptr;
  CInstance* inst = FindInstance(target);
  if (!inst || inst->markedForDestruction || !inst->slots || op.a >= inst->slotCount) return nullptr;
  RValue* slot = &inst->slots[op.a];
  if (!VM_HoldsNothing(slot->Kind())) return nullptr;
  if (type == kTypeVariable) {
    const RValue* v = Stack_Value(at);
    if (!VM_IsPlainKind(v->kind)) return nullptr;
    *slot = *v;
    if (op.b & 0x100) slot->flags &= ~kDeletableFlag;
  } else {
    PutReal(slot, type == kTypeReal    ? Stack_Real(at)
                  : type == kTypeInt32 ? Stack_I32(at)
                                       : static_cast<double>(Stack_I64(at)));
  }
  return at + size;
}

// The single-precision field at a byte offset of an instance.
static QZ_INLINE float& FieldOf(CInstance* inst, int32_t offset) {
  return *reinterpret_cast<float*>(reinterpret_cast<char*>(inst) + offset);
}
// The element at an index of the array of whole numbers at a byte offset of
// an instance (the only such array is the alarms'); an index out of range
// is the first element's, as the alarms' getter and setter take it.
static QZ_INLINE int32_t& WholeElementOf(CInstance* inst, int32_t offset, int32_t index) {
  const uint32_t i = static_cast<uint32_t>(index) < static_cast<uint32_t>(kInstanceAlarmCount) ? index : 0;
  return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(inst) + offset)[i];
}

// A built-in variable of self or other (an element of it, the index on the
// stack) read through its getter as the handler reads it: the new stack
// pointer, or null when the handler is to read it (a getter that fails, or
// makes a value that owns something; getters change nothing, and the stack
// is left as it was).
// The instance a record of a built-in variable names: self, other, or an
// instance by id (in the record, or the item at sp, which *at then lies
// past) that is not being destroyed; null for every other case.
static QZ_INLINE CInstance* BuiltinInstance(const VMExec* ctx, uint8_t* sp, const uint8_t* frame, const VMOp& op,
                                     uint8_t** at) {
  *at = sp;
  if (!(op.aux & kBuiltinTarget)) return (op.aux & kBuiltinOther) ? ctx->other : ctx->self;
  int32_t target = op.target;
  if (op.aux & kBuiltinTargetOnStack) {
    if (sp + 8 > frame) return nullptr;
    target = Stack_I32(sp);
    *at = sp + 8;
  }
  if (target < kInstanceIdBase) return nullptr;
  CInstance* inst = FindInstance(target);
  return inst && !inst->markedForDestruction ? inst : nullptr;
}

static QZ_INLINE uint8_t* PushBuiltin(const VMExec* ctx, uint8_t* sp, const uint8_t* frame, const VMOp& op) {
  const uint8_t form = op.aux;
  uint8_t* at;
  CInstance* inst = BuiltinInstance(ctx, sp, frame, op, &at);
  if (!inst || inst->kindFlag != kObjectKindInstance || g_javaScriptMode) return nullptr;
  if (form & kBuiltinField) {
    // What the getter makes of its field (or its element: the index item
    // is taken off).
    double real;
    if (form & kBuiltinIndexed) {
      if (sp + 8 > frame) return nullptr;
      real = WholeElementOf(inst, op.b, Stack_I32(sp));
      at = sp + 8;
    } else {
      real = FieldOf(inst, op.b);
    }
    RValue* slot = Stack_Value(at - 16);
    slot->real = real;
    slot->flags = 0;
    slot->kind = VALUE_REAL;
    ArrayIndexError.set = false;
    InstanceNotFound = 0;
    return at - 16;
  }
  int32_t index = kArrayNoIndex;
  if (form & kBuiltinIndexed) {
    if (sp + 8 > frame) return nullptr;
    index = Stack_I32(sp);
    at = sp + 8;
  }
  const BuiltinGetter getter = g_builtinVariables[op.a].getter;
  if (!getter) return nullptr;
  // The item the read takes off (an index or an id), put back when the
  // handler is to read after all.
  const int64_t item = at != sp ? Stack_I64(sp) : 0;
  // The getter writes the stack's slot itself, as in the handler (a copy of
  // a value just written field by field would wait on those writes).
  RValue* slot = Stack_Value(at - 16);
  slot->v64 = 0;
  slot->flags = 0;
  slot->kind = VALUE_UNSET;
  ArrayIndexError.set = false;
  InstanceNotFound = 0;
  if (!getter(inst, index, slot) || !VM_IsPlainKind(slot->kind)) [[unlikely]] {
    RValue_Free(slot);
    if (at != sp) Stack_PutI64(sp, item);
    return nullptr;
  }
  return at - 16;
}

// A store into a built-in variable of self, other or an instance by id (or
// an element of one of self or other, the index above the value) through its
// setter, with the value the handler makes of the item: the new stack
// pointer, or null when the handler is to store (nothing changed then: a
// setter that refuses changes nothing). A store that leaves an index error
// reports it as the handler does, and the run ends (ctx->failed).
static QZ_INLINE uint8_t* PopBuiltin(VMExec* ctx, uint8_t* sp, const uint8_t* frame, const VMOp& op, int32_t pc) {
  uint8_t* at;
  CInstance* inst = BuiltinInstance(ctx, sp, frame, op, &at);
  if (!inst || inst->kindFlag != kObjectKindInstance || g_javaScriptMode) return nullptr;
  const int type = op.b & 0xFF;
  const int size = VM_ItemSize(type);
  int32_t index = kArrayNoIndex;
  if (op.aux & kBuiltinIndexed) {
    index = Stack_I32(sp);
    at = sp + 8;
  }
  if (at + size > frame) return nullptr;
  if (op.aux & kBuiltinField) {
    // What the setter does with the value's real.
    double real;
    if (type == kTypeVariable) {
      const RValue* v = Stack_Value(at);
      if (!VM_IsPlainKind(v->kind)) return nullptr;
      real = v->real;
    } else {
      real = type == kTypeReal    ? Stack_Real(at)
             : type == kTypeInt32 ? Stack_I32(at)
                                  : static_cast<double>(Stack_I64(at));
    }
    const float single = static_cast<float>(real);
    if (op.aux & kBuiltinIndexed) {
      WholeElementOf(inst, static_cast<int32_t>(op.fused), index) = BuiltinVariable_Whole(single);
      ArrayIndexError.set = false;
      return at + size;
    }
    float& field = FieldOf(inst, static_cast<int32_t>(op.fused));
    if (op.aux & (kBuiltinPositionX | kBuiltinPositionY)) {
      const float other = (op.aux & kBuiltinPositionX) ? inst->y : inst->x;
      if (!(single == field && other == other)) {
        field = single;
        inst->bboxDirty = 1;
      }
    } else {
      field = single;
    }
    ArrayIndexError.set = false;
    return at + size;
  }
  const BuiltinVariableEntry& entry = g_builtinVariables[op.a];
  if (!entry.writable || !entry.setter) return nullptr;
  RValue value;
  if (type == kTypeVariable) {
    RValue_MoveBits(&value, Stack_Value(at));
    if (!VM_IsPlainKind(value.kind)) return nullptr;
    if (op.b & 0x100) value.flags &= ~kDeletableFlag;
  } else {
    value.v64 = 0;
    PutReal(&value, type == kTypeReal    ? Stack_Real(at)
                    : type == kTypeInt32 ? Stack_I32(at)
                                         : static_cast<double>(Stack_I64(at)));
  }
  ArrayIndexError.set = false;
  ctx->instructionPc = pc;
  ctx->pc = pc + VMOp_Words(op) * 4;
  if (!entry.setter(inst, index, &value)) [[unlikely]] return nullptr;
  if (ArrayIndexError.set && !ctx->failed) [[unlikely]] {
    VM_ReportStoreFailure(ctx, (op.aux & kBuiltinTargetOnStack) ? Stack_I32(sp) : op.target, op.a, index);
  }
  return at + size;
}

// The conversions of HasFastConv (vm_decode.cpp); false when the source
// is a variable of another kind.
static inline bool FastConv(int source, int target, uint8_t*& sp) {
  if (source == kTypeString) {
    // To a variable (the only string conversion decoded): the string's one
    // reference moves from the item into the value.
    RefString* s = Stack_String(sp);
    sp -= 8;
    RValue* v = Stack_Value(sp);
    v->v64 = 0;
    v->str = s;
    v->flags = 0;
    v->kind = VALUE_STRING;
    return true;
  }
  int cls;  // real, int32 or bool
  double r = 0.0;
  int32_t i = 0;
  switch (source) {
    case kTypeReal: cls = kTypeReal; r = Stack_Real(sp); break;
    case kTypeInt32: cls = kTypeInt32; i = Stack_I32(sp); break;
    case kTypeBool: cls = kTypeBool; i = Stack_I32(sp); break;
    default: {
      const RValue* v = Stack_Value(sp);
      const uint32_t kind = v->Kind();
      if (kind != VALUE_REAL && kind != VALUE_BOOL) return false;
      cls = kTypeReal;
      r = v->real;
      break;
    }
  }
  double outReal;
  int32_t outInt;
  uint32_t outKind = VALUE_REAL;
  if (cls == kTypeReal) {
    outReal = r;
    outInt = target == kTypeBool ? (r > 0.5 ? 1 : 0) : Op_Trunc32(r);
  } else if (cls == kTypeInt32) {
    outReal = i;
    outInt = target == kTypeBool ? (i >= 1 ? 1 : 0) : i;
  } else {
    outInt = i != 0 ? 1 : 0;
    outReal = outInt;
    outKind = VALUE_BOOL;
  }
  uint8_t* top = sp + VM_ItemSize(source);
  if (target == kTypeVariable) {
    top -= 16;
    RValue* v = Stack_Value(top);
    v->v64 = 0;
    v->real = outReal;
    v->flags = 0;
    v->kind = outKind;
  } else {
    top -= 8;
    if (target == kTypeReal) {
      Stack_PutReal(top, outReal);
    } else {
      Stack_PutI32(top, outInt);
    }
  }
  sp = top;
  return true;
}

// A string variable item stored into a place's slot, as the store handler
// stores a whole value: the item's reference moves into the slot, and the
// string the slot held (if any) loses one. False, nothing done, when the
// slot holds something else that a store releases.
static inline bool StoreString(uint32_t place, RValue* slot, const RValue* item, bool clearDeletable) {
  RefString* held = nullptr;
  if (slot->kind == VALUE_STRING) {
    held = slot->str;
  } else if (!VM_HoldsNothing(slot->Kind())) {
    return false;
  }
  RValue value = *item;
  if (clearDeletable) value.flags &= ~kDeletableFlag;
  PutValue(place, slot, value);
  VM_ReleaseString(held);
  return true;
}

// push x; pop into a place, of a place's string: the slot gains one more
// reference to it, as the push and the store of a string would leave them.
// False, nothing done, when x holds no string or the slot holds something
// else that a store releases.
static inline bool MoveString(uint32_t place, RValue* slot, const RValue* x, bool clearDeletable) {
  if (x->kind != VALUE_STRING || (slot->kind != VALUE_STRING && !VM_HoldsNothing(slot->Kind()))) return false;
  RValue value = *x;
  if (value.str) value.str->refCount++;
  return StoreString(place, slot, &value, clearDeletable);
}

// The string value of a string item or of a variable item holding one;
// false for every other item.
static inline bool StringItem(int type, const uint8_t* p, RefString** out) {
  if (type == kTypeString) {
    *out = Stack_String(p);
    return true;
  }
  if (type != kTypeVariable) return false;
  const RValue* v = reinterpret_cast<const RValue*>(p);
  if (v->kind != VALUE_STRING) return false;
  *out = v->str;
  return true;
}

// add of two string items as the handler joins them: the new string over
// the items (a variable when either is one), both released. False, nothing
// done, when either is not a string.
static inline bool JoinStrings(uint32_t word, uint8_t*& sp, const uint8_t* frame) {
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  const int rsize = VM_ItemSize(rt), lsize = VM_ItemSize(lt);
  RefString* r;
  RefString* l;
  if (rsize == 0 || lsize == 0 || sp + rsize + lsize > frame || !StringItem(rt, sp, &r) ||
      !StringItem(lt, sp + rsize, &l)) {
    return false;
  }
  RefString* joined = Op_JoinText(l, r);
  VM_ReleaseString(r);
  VM_ReleaseString(l);
  uint8_t* top = sp + rsize + lsize;
  if (rt == kTypeVariable || lt == kTypeVariable) {
    top -= 16;
    RValue* v = Stack_Value(top);
    v->v64 = 0;
    v->str = joined;
    v->flags = 0;
    v->kind = VALUE_STRING;
  } else {
    top -= 8;
    Stack_PutString(top, joined);
  }
  sp = top;
  return true;
}

// A relation (1 to 6) between two string items as the comparison handler
// answers it, byte by byte up to the first zero byte (a missing text is the
// empty text); both items are released. False, nothing done, when either is
// not a string.
static QZ_INLINE bool CompareStrings(int relation, int rt, int lt, uint8_t* sp, bool* answer) {
  RefString* r;
  RefString* l;
  if (!StringItem(rt, sp, &r) || !StringItem(lt, sp + VM_ItemSize(rt), &l)) return false;
  int c = 0;
  if (l != r) {
    const char* x = l && l->text ? l->text : "";
    const char* y = r && r->text ? r->text : "";
    // Texts that differ at the first or second byte are ordered by it.
    const int first = static_cast<unsigned char>(x[0]) - static_cast<unsigned char>(y[0]);
    if (first != 0 || x[0] == 0) {
      c = first;
    } else {
      const int second = static_cast<unsigned char>(x[1]) - static_cast<unsigned char>(y[1]);
      c = second != 0 || x[1] == 0 ? second : std::strcmp(x + 2, y + 2);  // unsigned bytes
    }
  }
  switch (relation) {
    case 1: *answer = c < 0; break;
    case 2: *answer = c <= 0; break;
    case 3: *answer = c == 0; break;
    case 4: *answer = c != 0; break;
    case 5: *answer = c >= 0; break;
    case 6: *answer = c > 0; break;
    default: return false;
  }
  VM_ReleaseString(r);
  VM_ReleaseString(l);
  return true;
}

// A run of the plain loop from the context's pc that returns when the call
// at entryDepth returns (0: when the run ends). from: the places of the
// code the run starts in, as found; null to find them.
uint8_t* RunFast(VMExec* ctx, uint8_t* sp, int32_t entryDepth, const Places* from);

// A call of the plain loop to a callee with native code (as native code
// makes it): the stack pointer after it,
// + 1 when it did not come back as a return does.
uint8_t* CallEntry(VMExec* ctx, Places& places, const VMDecoded* caller, uint8_t* sp, const VMOp& op, CCode* code,
                   const VMDecoded* callee, VMJitEntry entry, const uint8_t* roomy, const uint8_t* low);

}  // namespace vm_fast
