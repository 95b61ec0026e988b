// The plain interpreter loop over the decoded form of the code (vm_decode.h):
// inline fast paths for the common instructions and sequences, each falling
// back to the instruction's handler, which the reference loop in vm_loop.cpp
// calls for every instruction.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "vm/script.h"
#include "vm/vm_decode.h"
#include "vm/vm_jit.h"
#include "vm/vm_operands.h"
#include "vm/vm_pure_builtins.h"
#include "core/startup_settings.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "io/message_pump.h"

namespace {

constexpr uint32_t kBranchPumpMask = 0xFFF;
// A sequence pushes at most this many bytes before it takes them off again;
// with this much room above the low-water mark none of its pushes would
// have grown the stack.
constexpr int32_t kSequenceRoom = kVMStackLowWater + kVMSequenceBytes;
constexpr uint32_t kDeletableFlag = 2;

// The one op record of a buffer without words: the end.
const VMOp kNoCode[1] = {{kOpEnd, kOpEnd, 0, sizeof(VMOp), 0, 0, 0, 0, 0}};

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
bool AnyFlaggedGlobal(int32_t highest) {
  if (!g_globalVariableFlags) return false;
  const int32_t n = std::min(highest + 1, g_globalVariableFlagsCount);
  for (int32_t i = 0; i < n; ++i) {
    if (g_globalVariableFlags[i]) return true;
  }
  return false;
}

// Values that no fast path takes (an array kind without an array): what the
// places whose slots do not all exist point at. Only ever read.
RValue* Nothing(int32_t count) {
  static std::vector<RValue> values;
  if (values.size() < static_cast<size_t>(count) || values.empty()) {
    const size_t n = std::max<size_t>(std::max<size_t>(count, 64), values.size() * 2);
    RValue none;
    none.v64 = 0;
    none.flags = 0;
    none.kind = VALUE_ARRAY;
    values.assign(n, none);
  }
  return values.data();
}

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
QZ_INLINE void PutValue(uint32_t place, RValue* slot, const RValue& value) {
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
inline double Op_FusedApply(double a, double b) {
  if constexpr (kOp == kFusedAdd) return a + b;
  if constexpr (kOp == kFusedSub) return a - b;
  if constexpr (kOp == kFusedMul) return a * b;
  return a / b;
}

inline void PutReal(RValue* v, double r) {
  v->real = r;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

// Every 4096 branches of the process the window messages are pumped.
__attribute__((noinline)) void PumpMessages(VMExec* ctx, int32_t pc, int32_t next) {
  ctx->instructionPc = pc;
  ctx->pc = next;
  Window_ProcessMessages();
  if (g_vmPumpHook) g_vmPumpHook(ctx);
}

// The slot of a variable of a target that a push reads as the handler would
// (an instance by id that is not being destroyed, or the first live instance
// on an object's list), when it holds a plain kind; null for every other
// case, which the handler takes.
// The instance with an id (at least kInstanceIdBase), or null: the lookup of
// Instance_FindById without its call.
QZ_INLINE CInstance* FindInstance(int32_t id) { return g_instanceIdHash.Find(id); }

// A with-block's body runs as native code from the next instance on when
// more than this many are left: for fewer, going in and out costs about what
// the native steps save.
constexpr ptrdiff_t kWithNativeLeast = 4;

const RValue* TargetSlot(int32_t target, int32_t slot) {
  CInstance* inst = nullptr;
  if (target >= kInstanceIdBase) {
    inst = FindInstance(target);
    if (!inst || inst->markedForDestruction) return nullptr;
  } else if (target >= 0) {
    const CObject* object = Object_FindByIndex(target);
    if (!object) return nullptr;
    for (auto* node = object->instances.first; node; node = node->next) {
      if (!node->value->markedForDestruction && !node->value->deactivated) {
        inst = node->value;
        break;
      }
    }
    if (!inst) return nullptr;
  } else {
    return nullptr;
  }
  if (!inst->slots || slot >= inst->slotCount) return nullptr;
  const RValue* v = &inst->slots[slot];
  return VM_IsPlainKind(v->kind) ? v : nullptr;
}

// A variable of an instance by id, or of an object's first live instance,
// pushed as the handler pushes it (the id on the stack, or in the record):
// the new stack pointer, or null when the handler is to push it.
QZ_INLINE uint8_t* PushTarget(uint8_t* sp, const uint8_t* frame, const VMOp& op) {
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
QZ_INLINE uint8_t* PopTarget(uint8_t* sp, const uint8_t* frame, const VMOp& op) {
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
QZ_INLINE float& FieldOf(CInstance* inst, int32_t offset) {
  return *reinterpret_cast<float*>(reinterpret_cast<char*>(inst) + offset);
}
// The element at an index of the array of whole numbers at a byte offset of
// an instance (the only such array is the alarms'); an index out of range
// is the first element's, as the alarms' getter and setter take it.
QZ_INLINE int32_t& WholeElementOf(CInstance* inst, int32_t offset, int32_t index) {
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
QZ_INLINE CInstance* BuiltinInstance(const VMExec* ctx, uint8_t* sp, const uint8_t* frame, const VMOp& op,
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

QZ_INLINE uint8_t* PushBuiltin(const VMExec* ctx, uint8_t* sp, const uint8_t* frame, const VMOp& op) {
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
QZ_INLINE uint8_t* PopBuiltin(VMExec* ctx, uint8_t* sp, const uint8_t* frame, const VMOp& op, int32_t pc) {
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
inline bool FastConv(int source, int target, uint8_t*& sp) {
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
inline bool StoreString(uint32_t place, RValue* slot, const RValue* item, bool clearDeletable) {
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
inline bool MoveString(uint32_t place, RValue* slot, const RValue* x, bool clearDeletable) {
  if (x->kind != VALUE_STRING || (slot->kind != VALUE_STRING && !VM_HoldsNothing(slot->Kind()))) return false;
  RValue value = *x;
  if (value.str) value.str->refCount++;
  return StoreString(place, slot, &value, clearDeletable);
}

// The string value of a string item or of a variable item holding one;
// false for every other item.
inline bool StringItem(int type, const uint8_t* p, RefString** out) {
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
inline bool JoinStrings(uint32_t word, uint8_t*& sp, const uint8_t* frame) {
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
QZ_INLINE bool CompareStrings(int relation, int rt, int lt, uint8_t* sp, bool* answer) {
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

}  // namespace

// The variables' reads and stores may read the context's call (the argument
// count, the running code) or end the run with an error: the frame first.
uint8_t* VM_JitPushBuiltin(VMJitState* state, uint8_t* sp, const VMOp* op) {
  if (state->unlaid) VM_JitLayFrame(state);
  return PushBuiltin(state->ctx, sp, state->frame, *op);
}
uint8_t* VM_JitPopBuiltin(VMJitState* state, uint8_t* sp, const VMOp* op, int32_t pc) {
  if (state->unlaid) VM_JitLayFrame(state);
  uint8_t* to = PopBuiltin(state->ctx, sp, state->frame, *op, pc);
  if (to && state->ctx->failed) [[unlikely]] return to + 1;
  return to;
}
uint8_t* VM_JitPushTarget(VMJitState* state, uint8_t* sp, const VMOp* op) {
  if (state->unlaid) VM_JitLayFrame(state);
  return PushTarget(sp, state->frame, *op);
}
uint8_t* VM_JitPopTarget(VMJitState* state, uint8_t* sp, const VMOp* op) {
  if (state->unlaid) VM_JitLayFrame(state);
  return PopTarget(sp, state->frame, *op);
}
const RValue* VM_FastElementToRead(RValue* value, int32_t index, RValue* scratch) {
  return ElementToRead(value, index, scratch);
}
bool VM_FastElementToWrite(RValue* value, int32_t index, const RValue& stored) {
  return ElementToWrite(value, index, stored);
}
uint8_t* VM_JitJoinStrings(uint8_t* sp, const uint8_t* frame, uint32_t word) {
  return JoinStrings(word, sp, frame) ? sp : nullptr;
}
bool VM_JitStoreString(RValue* slot, const RValue* item, uint32_t how) {
  return StoreString(how & 0xFF, slot, item, (how & 0x100) != 0);
}
bool VM_JitMoveString(RValue* slot, const RValue* x, uint32_t how) {
  return MoveString(how & 0xFF, slot, x, (how & 0x100) != 0);
}
uint8_t* VM_JitCompareStrings(uint8_t* sp, uint32_t word, int relation) {
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  bool answer;
  if (!CompareStrings(relation, rt, lt, sp, &answer)) return nullptr;
  sp += VM_ItemSize(rt) + VM_ItemSize(lt) - 8;
  Stack_PutI32(sp, answer ? 1 : 0);
  return sp;
}

namespace {

// VM_JitCompareStrings for one relation and one pair of item types (each a
// string item or a variable), which it knows.
template <int kRelation, int kRt, int kLt>
uint8_t* CompareStringsOf(uint8_t* sp, uint32_t, int) {
  static_assert((kRt == kTypeString || kRt == kTypeVariable) && (kLt == kTypeString || kLt == kTypeVariable));
  constexpr int kBytes = (kRt == kTypeString ? 8 : 16) + (kLt == kTypeString ? 8 : 16);
  bool answer;
  if (!CompareStrings(kRelation, kRt, kLt, sp, &answer)) return nullptr;
  sp += kBytes - 8;
  Stack_PutI32(sp, answer ? 1 : 0);
  return sp;
}
template <int kRelation>
constexpr std::array<VMJitCompare, 4> CompareStringsFor() {
  return {&CompareStringsOf<kRelation, kTypeString, kTypeString>, &CompareStringsOf<kRelation, kTypeString, kTypeVariable>,
          &CompareStringsOf<kRelation, kTypeVariable, kTypeString>,
          &CompareStringsOf<kRelation, kTypeVariable, kTypeVariable>};
}
constexpr std::array<std::array<VMJitCompare, 4>, 6> kCompareStrings = {
    CompareStringsFor<1>(), CompareStringsFor<2>(), CompareStringsFor<3>(),
    CompareStringsFor<4>(), CompareStringsFor<5>(), CompareStringsFor<6>()};

}  // namespace

VMJitCompare VM_JitCompareStringsOf(uint32_t word, int relation) {
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  const auto pair = [](int type) { return type == kTypeString ? 0 : type == kTypeVariable ? 1 : -1; };
  if (relation < 1 || relation > 6 || pair(rt) < 0 || pair(lt) < 0) return &VM_JitCompareStrings;
  return kCompareStrings[static_cast<size_t>(relation - 1)][static_cast<size_t>(pair(rt) * 2 + pair(lt))];
}

static_assert(kOpKindCount == kOpArithStore + 2 * (4 + 4 + 12) + 6 + 8 + 9, "a label for every kind of record");
static_assert(std::is_standard_layout_v<Places> && offsetof(Places, kinds) == 0,
              "native code's places are those of a Places record");

namespace {

// A run of the plain loop from the context's pc that returns when the call
// at entryDepth returns (0: when the run ends). from: the places of the
// code the run starts in, as found; null to find them.
uint8_t* RunFast(VMExec* ctx, uint8_t* sp, int32_t entryDepth, const Places* from);

// What a call from native code lays out on the C stack for its callee.
struct CallBlock {
  VMJitState state;  // first: the callee's native code is handed the block
  Places places;
};

// The first half of a script call that runs on the C stack: the frame on
// the value stack, the callee's state and places (those of self, other and
// the global object as the caller's, the callee's own locals, arguments and
// constants; its native code checks the counts it needs).
QZ_INLINE void PushCall(VMExec* ctx, const Places& caller, const VMJitState& from, CallBlock* block, const VMOp& op,
                        CCode* code, const VMDecoded* decoded, uint8_t* sp) {
  const int32_t depth = ctx->callDepth;
  ctx->instructionPc = op.target;
  ctx->pc = op.target + 8;
  uint8_t* frame = VM_PushFrame(ctx, code, op.b, reinterpret_cast<RValue*>(sp), nullptr, nullptr);
  ++g_vmNativeDepth;
  Places& places = *new (&block->places) Places(caller);
  Places::Of(ctx->locals, &places.kinds[kPlaceLocal]);
  places.kinds[kPlaceArg] = Places::Kind{reinterpret_cast<RValue*>(sp), static_cast<uint32_t>(op.b > 0 ? op.b : 0)};
  places.SetConstants(decoded->fused.empty() ? nullptr : decoded->fused.data());
  places.checked_ = nullptr;
  VMJitState& state = block->state;
  state.places = places.kinds;
  state.sp = frame;
  state.roomy = from.roomy;
  state.low = from.low;
  state.frame = frame;
  state.epsilon = from.epsilon;
  state.ctx = ctx;
  state.decoded = decoded;
  state.depth = depth;
  state.scope = places.kinds;
}

// The second half: the return the callee's native code left at made (its
// value on top of the callee's stack), or the callee run in the plain loop
// from where its native code left to its return. The stack pointer after
// the call; whether the call came back as a return does is for the caller
// to check.
uint8_t* FinishCall(VMExec* ctx, CallBlock* block, uint32_t out) {
  VMJitState& state = block->state;
  uint8_t* sp = state.sp;
  if (out == kVMJitReturned) [[likely]] {
    RValue value;
    RValue_MoveBits(&value, Stack_Value(sp));
    ctx->instructionPc = state.pumpPc;
    RValue* slot = VM_LeaveFrame(ctx);
    *slot = value;
    Stack_Disown(slot);
    --g_vmNativeDepth;
    return reinterpret_cast<uint8_t*>(slot);
  }
  if (out != kVMJitReload && !ctx->failed) {
    // Out at a record the plain loop goes on at (the start, when the
    // native code's checks on the way in did not hold).
    if (out & kVMJitPump) PumpMessages(ctx, state.pumpPc, state.pumpNext);
    if (!ctx->failed) ctx->pc = static_cast<int32_t>((out & ~kVMJitPump) / sizeof(VMOp)) * 4;
    // Code whose calls mostly leave its native code before they return
    // runs faster in the plain loop alone.
    auto* callee = const_cast<VMDecoded*>(state.decoded);
    if (callee->entryBackToNative) {
      callee->entryBackToNative = false;
      ++callee->entryReturns;
    }
    if (++callee->entryExits > 16 && callee->entryExits / 4 > callee->entryReturns) [[unlikely]] {
      callee->entry = nullptr;
    }
  }
  sp = RunFast(ctx, sp, state.depth + 1, nullptr);
  --g_vmNativeDepth;
  return sp;
}

// Whether a finished call came back as a return does, to the code it was
// made from; then the caller's places are checked again, since the callee
// may have given self, other or the global object new slots or grown the
// stack.
QZ_INLINE bool BackFromCall(VMExec* ctx, int32_t depth, const VMDecoded* decoded, const uint8_t* stack,
                            Places& places) {
  const VMBuffer* buffer = ctx->codeBuffer;
  if (ctx->callDepth != depth || ctx->failed || JS_Unwinding() || !buffer || buffer->decoded != decoded ||
      decoded->words != ctx->codeBase || decoded->length != ctx->codeEnd) [[unlikely]] {
    return false;
  }
  if (ctx->stack != stack || !places.Kept(ctx)) [[unlikely]] places.Refresh(ctx, decoded);
  return true;
}

// A call of the plain loop to a callee with native code (as native code
// makes it): the stack pointer after it,
// + 1 when it did not come back as a return does.
__attribute__((noinline)) uint8_t* CallEntry(VMExec* ctx, Places& places, const VMDecoded* caller, uint8_t* sp,
                                             const VMOp& op, CCode* code, const VMDecoded* callee, VMJitEntry entry,
                                             const uint8_t* roomy, const uint8_t* low) {
  CallBlock block;
  VMJitState from;
  from.roomy = roomy;
  from.low = low;
  from.epsilon = g_compareEpsilon;
  const uint8_t* stack = ctx->stack;
  PushCall(ctx, places, from, &block, op, code, callee, sp);
  const uint32_t out = VM_JitRunEntry(entry, &block.state);
  sp = FinishCall(ctx, &block, out);
  if (!BackFromCall(ctx, block.state.depth, caller, stack, places)) [[unlikely]] return sp + 1;
  return sp;
}

// The native code of a callee's start, counting the call.
QZ_INLINE VMJitEntry EntryOf(VMDecoded* decoded, uint32_t start) {
  const int32_t index = static_cast<int32_t>(start / 4);
  if (decoded->entryAt == index && decoded->entryTried) return decoded->entry;
  return VM_JitEntry(decoded, index);
}

}  // namespace

const int32_t g_vmJitCallBlock = static_cast<int32_t>((sizeof(CallBlock) + 15) / 16 * 16);
const int32_t g_vmJitCallPlaces = static_cast<int32_t>(offsetof(CallBlock, places));
const int32_t g_vmJitPlacesSize = static_cast<int32_t>(sizeof(Places));
const int32_t g_vmJitPlacesChecked = static_cast<int32_t>(offsetof(Places, checked_));
const int32_t g_vmJitPlacesAdjusted = static_cast<int32_t>(offsetof(Places, adjusted_));

namespace {

// A state's places: those of a call from native code lie in its block after
// the state, where its caller does not note them.
Places& PlacesOf(VMJitState* state) {
  if (state->native) return reinterpret_cast<CallBlock*>(state)->places;
  return *reinterpret_cast<Places*>(const_cast<void*>(state->places));
}

}  // namespace

void VM_JitCallLocals(void* block, int32_t count) {
  auto* b = static_cast<CallBlock*>(block);
  b->state.locals = VM_TakeFrameLocals(count);
  Places::Of(b->state.locals, &b->places.kinds[kPlaceLocal]);
}

void VM_JitLayFrame(VMJitState* state) {
  if (state->caller && state->caller->unlaid) VM_JitLayFrame(state->caller);
  VMExec* ctx = state->ctx;
  state->depth = ctx->callDepth;
  ctx->instructionPc = state->callPc;
  ctx->pc = state->callPc + 8;
  auto* args = reinterpret_cast<RValue*>(const_cast<uint8_t*>(state->frame) + sizeof(VMFrame));
  state->spFromEnd = VM_StackEnd(ctx) - reinterpret_cast<uint8_t*>(args);
  Places::Kind& locals = PlacesOf(state).kinds[kPlaceLocal];
  if (!state->locals && locals.count > 0) {
    // Locals that lie in the call's block move into locals of their own,
    // which the callee's places name from now on.
    QZObjectBase* own = VM_TakeFrameLocals(static_cast<int>(locals.count));
    std::memcpy(static_cast<void*>(own->slots), locals.base, sizeof(RValue) * locals.count);
    Places::Of(own, &locals);
    state->locals = own;
  }
  VM_PushFrame(ctx, state->code, state->argc, args, nullptr, nullptr, state->locals);
  state->locals = nullptr;
  state->unlaid = 0;
}

void VM_JitStepSelf(VMJitState* state) { PlacesOf(state).StepSelf(state->ctx, state->decoded); }

void VM_JitFreeLocals(QZObjectBase* locals) { VM_FreeCallLocals(locals); }

void VM_JitReleaseArguments(RValue* args, int32_t count) { VM_ReleaseReturnedArguments(args, count); }

void VM_JitRefresh(VMJitState* caller) {
  VMExec* ctx = caller->ctx;
  PlacesOf(caller).Refresh(ctx, caller->decoded);
  caller->frame = ctx->frame;
  caller->roomy = ctx->stack + kSequenceRoom;
  caller->low = ctx->stack + kVMStackLowWater;
}

uint8_t* VM_JitCallReturn(VMJitState* caller, void* block, uint32_t out) {
  // The callee's call is still on the C stack until the call finishes.
  g_vmNativeDepth = caller->nativeDepth + 1;
  VMExec* ctx = caller->ctx;
  const uint8_t* stack = caller->low - kVMStackLowWater;
  auto* b = static_cast<CallBlock*>(block);
  if (b->state.unlaid) VM_JitLayFrame(&b->state);
  const int32_t depth = b->state.depth;
  uint8_t* sp = FinishCall(ctx, b, out);
  auto& places = PlacesOf(caller);
  if (!BackFromCall(ctx, depth, caller->decoded, stack, places)) [[unlikely]] return sp + 1;
  if (ctx->stack != stack) [[unlikely]] {
    caller->frame = ctx->frame;
    caller->roomy = ctx->stack + kSequenceRoom;
    caller->low = ctx->stack + kVMStackLowWater;
  }
  return sp;
}

uint8_t* VM_InterpretFast(VMExec* ctx, uint8_t* sp) { return RunFast(ctx, sp, 0, nullptr); }

namespace {

uint8_t* RunFast(VMExec* ctx, uint8_t* sp, int32_t entryDepth, const Places* from) {
  static const void* const kLabels[kOpKindCount] = {
      &&op_decode,       &&op_generic,      &&op_end,           &&op_push_const,    &&op_push_place,
      &&op_push_builtin, &&op_pop_place,    &&op_pop_null,      &&op_dup,           &&op_conv,
      &&op_arith,        &&op_compare,      &&op_branch,        &&op_branch_true,   &&op_branch_false,
      &&op_call_script,  &&op_return,       &&op_push_element,  &&op_pop_element,
      &&op_as_0,         &&op_as_1,         &&op_as_2,          &&op_as_3,
      &&op_ap_0,         &&op_ap_1,         &&op_ap_2,          &&op_ap_3,
      &&op_cb_1_0,       &&op_cb_1_1,       &&op_cb_2_0,        &&op_cb_2_1,        &&op_cb_3_0,
      &&op_cb_3_1,       &&op_cb_4_0,       &&op_cb_4_1,        &&op_cb_5_0,        &&op_cb_5_1,
      &&op_cb_6_0,       &&op_cb_6_1,
      &&op_ase_0,        &&op_ase_1,        &&op_ase_2,         &&op_ase_3,
      &&op_ape_0,        &&op_ape_1,        &&op_ape_2,         &&op_ape_3,
      &&op_cbe_1_0,      &&op_cbe_1_1,      &&op_cbe_2_0,       &&op_cbe_2_1,       &&op_cbe_3_0,
      &&op_cbe_3_1,      &&op_cbe_4_0,      &&op_cbe_4_1,       &&op_cbe_5_0,       &&op_cbe_5_1,
      &&op_cbe_6_0,      &&op_cbe_6_1,
      &&op_move,         &&op_store_element, &&op_count_down,    &&op_return_value,  &&op_arith_return,
      &&op_call_builtin,
      &&op_push_env,     &&op_pop_env,       &&op_pop_element_at, &&op_push_target,   &&op_pop_target,
      &&op_pop_builtin,
      &&op_light,
      &&op_push_string,
      &&op_divide,       &&op_divide_store,  &&op_divide_push,
      &&op_bitwise,      &&op_neg,           &&op_not,           &&op_shift,
      &&op_property,     &&op_property,
  };
  VMBuffer* buffer = nullptr;
  VMDecoded* decoded = nullptr;
  const VMOp* ops = kNoCode;
  const VMFused* fused = nullptr;
  const VMOp* ip = ops;
  const uint8_t* low = nullptr;       // stack + low-water mark
  const uint8_t* roomy = nullptr;     // stack + room for a sequence
  const uint8_t* frame = nullptr;
  Places places;
  int32_t pc = 0;
  if (from) {
    places = *from;
    low = ctx->stack + kVMStackLowWater;
    roomy = ctx->stack + kSequenceRoom;
    goto enter;
  }

#define QZ_PC() (static_cast<int32_t>(ip - ops) * 4)
// The record at a byte offset from another.
#define QZ_AT(base, bytes) reinterpret_cast<const VMOp*>(reinterpret_cast<const char*>(base) + (bytes))
// A branch instruction at pc counts; the pump may run code that decodes
// more words (moving the sequence records) or changes the arguments.
#define QZ_COUNT_BRANCH(pc, next)                                  \
  do {                                                             \
    if ((++g_vmBranchCount & kBranchPumpMask) == 0) [[unlikely]] { \
      PumpMessages(ctx, pc, next);                                 \
      if (ctx->failed) goto reload;                                \
      fused = decoded->fused.data();                               \
      places.Load(ctx, decoded);                                     \
    }                                                              \
  } while (0)
#define QZ_DISPATCH() goto* kLabels[ip->kind]
// On to a branch's next record; a backward one may run the loop there as
// native code (vm_jit.h).
#define QZ_GO(next_)                                  \
  do {                                                \
    const VMOp* to_ = (next_);                        \
    const bool back_ = to_ <= ip;                     \
    ip = to_;                                         \
    if (back_ && g_vmJit && decoded->jitSkip != static_cast<int32_t>(ip - ops)) [[unlikely]] goto jit_enter; \
    QZ_DISPATCH();                                    \
  } while (0)
#define QZ_NEXT()             \
  do {                        \
    ip = QZ_AT(ip, ip->step); \
    QZ_DISPATCH();            \
  } while (0)
// After a push: grow the stack when the push went below the low-water mark.
#define QZ_GROW_AND_NEXT()                \
  do {                                    \
    if (sp < low) [[unlikely]] goto grow; \
    QZ_NEXT();                            \
  } while (0)
#define QZ_SINGLE() goto* kLabels[ip->single]
// After a store sequence: on to the next record, or through the b
// instruction that follows the sequence, which counts as it does alone.
#define QZ_AFTER_STORE()                                                                          \
  do {                                                                                            \
    if (ip->target >= 0) {                                                                        \
      const int32_t branchPc = QZ_PC() + static_cast<int32_t>(ip->span / sizeof(VMOp)) * 4;       \
      QZ_COUNT_BRANCH(branchPc, branchPc + 4);                                                    \
      QZ_GO(QZ_AT(ops, ip->target));                                                              \
    } else {                                                                                      \
      ip = QZ_AT(ip, ip->span);                                                                   \
    }                                                                                             \
    QZ_DISPATCH();                                                                                \
  } while (0)

reload:
  // The code, the stack and the frame may all have changed.
  if (ctx->callDepth < entryDepth) [[unlikely]] return sp;
  if (ctx->codeBuffer != buffer || !decoded || decoded->words != ctx->codeBase || decoded->length != ctx->codeEnd) {
    buffer = ctx->codeBuffer;
    decoded = buffer ? buffer->decoded : nullptr;
    if (!decoded || decoded->words != ctx->codeBase || decoded->length != ctx->codeEnd) {
      decoded = ctx->codeBase && ctx->codeEnd > 0 ? VM_Decoded(buffer) : nullptr;
      if (decoded && (decoded->words != ctx->codeBase || decoded->length != ctx->codeEnd)) decoded = nullptr;
    }
    ops = decoded ? decoded->ops : kNoCode;
  }
  fused = decoded ? decoded->fused.data() : nullptr;
  low = ctx->stack + kVMStackLowWater;
  roomy = ctx->stack + kSequenceRoom;
  frame = ctx->frame;
  places.Load(ctx, decoded);
  pc = ctx->pc;
  if (pc >= ctx->codeEnd) goto at_end;
  // Only the reference step reports an instruction outside the code.
  if ((static_cast<uint32_t>(pc) & 0x80000003u) != 0 || !decoded) goto step_at_pc;
  ip = ops + pc / 4;
  QZ_DISPATCH();

enter:
  // After a call or a return: the code, the frame and the call changed; the
  // stack did not move.
  if (ctx->callDepth < entryDepth) [[unlikely]] return sp;
  buffer = ctx->codeBuffer;
  decoded = buffer ? buffer->decoded : nullptr;
  if (!decoded || decoded->words != ctx->codeBase || decoded->length != ctx->codeEnd) goto reload;
  ops = decoded->ops;
  fused = decoded->fused.data();
  frame = ctx->frame;
  places.LoadCall(ctx, decoded);
  pc = ctx->pc;
  if (static_cast<uint32_t>(pc) >= static_cast<uint32_t>(ctx->codeEnd) || (pc & 3) != 0) goto reload;
  ip = ops + static_cast<uint32_t>(pc) / 4;
  QZ_DISPATCH();

op_decode:
  VM_DecodeAt(decoded, static_cast<int32_t>(ip - ops));
  fused = decoded->fused.data();
  places.Load(ctx, decoded);
  QZ_DISPATCH();

jit_enter: {
  // A backward branch went to ip: the loop there as native code, which
  // leaves at the record the plain loop goes on at.
  static_assert(sizeof(Places::Kind) == 16, "native code reads the places as pairs of 16 bytes");
  VMJitState state{places.kinds, sp, roomy, low, frame, 0, 0, 0.0, ctx, decoded, 0};
  state.scope = places.kinds;
  const uint32_t out = VM_JitRun(decoded, static_cast<int32_t>(ip - ops), &state);
  if (out == kVMJitNone) QZ_DISPATCH();
  sp = state.sp;
  // A call of native code that did not come back as a return does.
  if (out == kVMJitReload) [[unlikely]] goto reload;
  // The native code's calls may have decoded more of this code, which
  // moves the sequence records (and the constants with them).
  fused = decoded->fused.data();
  places.SetConstants(fused);
  // A store of native code reported an error: the run ends.
  if (ctx->failed) [[unlikely]] goto reload;
  ip = QZ_AT(ops, out & ~kVMJitPump);
  if (out & kVMJitPump) {
    PumpMessages(ctx, state.pumpPc, state.pumpNext);
    if (ctx->failed) [[unlikely]] goto reload;
    fused = decoded->fused.data();
    places.Load(ctx, decoded);
  }
  QZ_DISPATCH();
}

op_generic:
  pc = QZ_PC();
step_at_pc:
  // The reference loop's step (vm_loop.cpp).
  {
    const int32_t end = ctx->codeEnd;
    ctx->instructionPc = pc;
    if ((static_cast<uint32_t>(pc) & 0x80000003u) != 0 || end - pc < 4) {
      VM_Fail(ctx, "Execution Error - instruction at %d lies outside the code", pc);
      goto at_end;
    }
    const uint8_t* at = ctx->codeBase + pc;
    uint32_t word;
    std::memcpy(&word, at, 4);
    const int32_t next = pc + 4 + (VM_HasOperand(word) ? kVMOperandSize[VM_Type1(word)] : 0);
    if (next > end) {
      VM_Fail(ctx, "Execution Error - the operand at %d runs past the end of the code", pc);
      goto at_end;
    }
    ctx->pc = next;
    sp = kVMHandlers[VM_Slot(word)](word, sp, at + 4, ctx);
  }
  goto reload;

grow:
  // After the push of the instruction at ip.
  ctx->instructionPc = QZ_PC();
  ctx->pc = QZ_PC() + VMOp_Words(*ip) * 4;
  sp = VM_GrowStackNow(sp, ctx);
  goto reload;

op_end:
  ctx->pc = QZ_PC();
at_end:
  if (ctx->callDepth > 0) {
    sp = VM_PopFrame(sp, ctx);
    // After an error every open call returns at once.
    if (ctx->failed) ctx->pc = ctx->codeEnd;
    goto reload;
  }
  return sp;

op_push_const:
  sp -= 8;
  Stack_PutI64(sp, VMOp_Constant(*ip));
  QZ_GROW_AND_NEXT();

op_push_place: {
  const RValue* place = places.Slot(ip->aux, ip->a);
  if (!place) goto op_generic;
  if (!VM_IsPlainKind(place->kind) && place->kind != VALUE_OBJECT) {
    // A string is shared: one more reference to it. (An object is the
    // collector's: a copy is its pointer.)
    if (place->kind != VALUE_STRING) goto op_generic;
    if (place->str) place->str->refCount++;
  }
  sp -= 16;
  std::memcpy(sp, place, 16);
  QZ_GROW_AND_NEXT();
}

op_push_string:
  // The name of the property of the object in a place read or stored right
  // after it (o["k"]): taken at once, without pushing the name, when the
  // object mode's route takes it.
  if (const VMOp* conv = QZ_AT(ip, ip->step); conv->kind == kOpConv && conv->aux == kTypeString &&
                                               conv->a == kTypeVariable) {
    const VMOp* push = QZ_AT(conv, conv->step);
    if (push->kind == kOpPushPlace) {
      const VMOp* property = QZ_AT(push, push->step);
      const bool store = property->kind == kOpPopProperty;
      const RValue* place = places.Slot(push->aux, push->a);
      if ((store || property->kind == kOpPushProperty) && property->aux == 1 && place &&
          (!store || sp + 16 <= frame) &&
          g_vmObjectMode.fastNamed(place, decoded->names[static_cast<size_t>(property->b)].get(),
                                   static_cast<uint32_t>(ip->a), Stack_Value(store ? sp : sp - 16), store)) {
        ip = property;
        if (store) {
          sp += 16;
          QZ_NEXT();
        }
        sp -= 16;
        QZ_GROW_AND_NEXT();
      }
    }
  }
  sp -= 8;
  Stack_PutString(sp, VM_PushStringConstant(static_cast<uint32_t>(ip->a)));
  QZ_GROW_AND_NEXT();

op_pop_place: {
  const int type = ip->b & 0xFF;
  const int size = VM_ItemSize(type);
  if (type == kTypeVariable && sp + 16 <= frame && Stack_Value(sp)->kind == VALUE_STRING) {
    if (!StoreString(ip->aux, places.Slot(ip->aux, ip->a), Stack_Value(sp), (ip->b & 0x100) != 0)) goto op_generic;
    sp += 16;
    QZ_NEXT();
  }
  if (sp + size > frame) goto op_generic;
  RValue* slot = places.Slot(ip->aux, ip->a);
  RValue value;
  if (type == kTypeVariable) {
    const RValue* v = Stack_Value(sp);
    // An object is the collector's: its pointer is copied, and one held by
    // the slot is overwritten without a release.
    if (v->kind == VALUE_OBJECT) {
      if (!VM_HoldsNothing(slot->Kind()) && slot->Kind() != VALUE_OBJECT) goto op_generic;
    } else if (!VM_IsPlainKind(v->kind) || !VM_HoldsNothing(slot->Kind())) {
      goto op_generic;
    }
    value = *v;
    if (ip->b & 0x100) value.flags &= ~kDeletableFlag;
  } else {
    if (!VM_HoldsNothing(slot->Kind())) goto op_generic;
    PutReal(&value, type == kTypeReal    ? Stack_Real(sp)
                    : type == kTypeInt32 ? Stack_I32(sp)
                                         : static_cast<double>(Stack_I64(sp)));
  }
  PutValue(ip->aux, slot, value);
  sp += size;
  QZ_NEXT();
}

op_pop_null: {
  const int type = ip->aux;
  const int size = VM_ItemSize(type);
  if (sp + size > frame) goto op_generic;
  if (type == kTypeString) goto op_generic;
  if (type == kTypeVariable) {
    const uint32_t kind = Stack_Value(sp)->Kind();
    if (kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR || kind == VALUE_UNSET) goto op_generic;
  }
  sp += size;
  QZ_NEXT();
}

op_dup:
  // One 8-byte item, with room below it that the handler would not grow.
  if (sp + 8 > frame || sp - 8 < low) goto op_generic;
  std::memcpy(sp - 8, sp, 8);
  sp -= 8;
  QZ_NEXT();

op_conv:
  if (sp + VM_ItemSize(ip->aux) > frame || !FastConv(ip->aux, ip->a, sp)) goto op_generic;
  QZ_GROW_AND_NEXT();

op_arith: {
  const uint32_t word = static_cast<uint32_t>(ip->a);
  if (!Op_FastArith(static_cast<ArithOp>(ip->aux), word, sp, frame) &&
      (ip->aux != kArithAdd || !JoinStrings(word, sp, frame))) {
    goto op_generic;
  }
  QZ_NEXT();
}

op_compare: {
  const uint32_t word = static_cast<uint32_t>(ip->a);
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  const int size = VM_ItemSize(rt) + VM_ItemSize(lt);
  bool answer;
  if (sp + size > frame) goto op_generic;
  if (!Op_FastCompare(ip->aux, word, sp, &answer) && !CompareStrings(ip->aux, rt, lt, sp, &answer)) goto op_generic;
  sp += size - 8;
  Stack_PutI32(sp, answer ? 1 : 0);
  QZ_NEXT();
}

op_branch:
  QZ_COUNT_BRANCH(QZ_PC(), QZ_PC() + VMOp_Words(*ip) * 4);
  QZ_GO(QZ_AT(ops, ip->target));

op_branch_true:
  if (sp + 8 > frame) goto op_generic;
  QZ_COUNT_BRANCH(QZ_PC(), QZ_PC() + VMOp_Words(*ip) * 4);
  sp += 8;
  QZ_GO(Stack_I32(sp - 8) != 0 ? QZ_AT(ops, ip->target) : QZ_AT(ip, ip->step));

op_branch_false:
  if (sp + 8 > frame) goto op_generic;
  QZ_COUNT_BRANCH(QZ_PC(), QZ_PC() + VMOp_Words(*ip) * 4);
  sp += 8;
  QZ_GO(Stack_I32(sp - 8) == 0 ? QZ_AT(ops, ip->target) : QZ_AT(ip, ip->step));

op_call_script: {
  const int argc = ip->b;
  if (sp + 16 * argc > frame) goto op_generic;
  // The record keeps the call's pc; the call is two words.
  pc = ip->target;
  ctx->instructionPc = pc;
  ctx->pc = pc + 8;
  CScript* script = Script_At(ip->a);
  CCode* code = script ? script->GetCode() : nullptr;
  VMBuffer* callee = code ? code->code : nullptr;
  auto* args = reinterpret_cast<RValue*>(sp);
  if (!callee || !callee->words || g_startupSettings.trace) [[unlikely]] {
    // The handler's messages and results for the other cases.
    sp = VM_CallScript(script, argc, args, ctx, nullptr, nullptr);
    sp = VM_GrowStack(sp, ctx);
    goto reload;
  }
  if (g_vmJit && g_vmNativeDepth < kVMNativeCallDepth && !g_javaScriptMode && !ProfilingFlag &&
      sp - sizeof(VMFrame) >= low) {
    // A callee with native code runs on the C stack and comes back here as
    // it returns.
    VMDecoded* calleeDecoded = callee->decoded;
    const uint32_t start = code->start;
    VMJitEntry entry;
    if (calleeDecoded && calleeDecoded->words == callee->words && calleeDecoded->length == callee->length &&
        start < static_cast<uint32_t>(callee->length) && (start & 3) == 0 &&
        (entry = EntryOf(calleeDecoded, start)) != nullptr) {
      sp = CallEntry(ctx, places, decoded, sp, *ip, code, calleeDecoded, entry, roomy, low);
      if (reinterpret_cast<uintptr_t>(sp) & 1) [[unlikely]] {
        sp -= 1;
        goto reload;
      }
      if (ctx->stack + kSequenceRoom != roomy) [[unlikely]] {
        frame = ctx->frame;
        low = ctx->stack + kVMStackLowWater;
        roomy = ctx->stack + kSequenceRoom;
      }
      // A deeper run of the same code may have decoded more of it, which
      // moves the sequence records (and the constants with them).
      fused = decoded->fused.data();
      places.SetConstants(fused);
      QZ_NEXT();
    }
  }
  sp = VM_PushFrame(ctx, code, argc, args, nullptr, nullptr);
  if (sp < low) [[unlikely]] {
    sp = VM_GrowStackNow(sp, ctx);
    goto reload;
  }
  {
    // Straight into the callee's decoded form when it has one for its words
    // (what enter finds from the context).
    VMDecoded* calleeDecoded = callee->decoded;
    const uint32_t start = code->start;
    if (!calleeDecoded || calleeDecoded->words != callee->words || calleeDecoded->length != callee->length ||
        start >= static_cast<uint32_t>(callee->length) || (start & 3) != 0) [[unlikely]] {
      goto enter;
    }
    buffer = callee;
    decoded = calleeDecoded;
    ops = decoded->ops;
    fused = decoded->fused.data();
    frame = sp;
    places.LoadCall(ctx, decoded);
    ip = ops + start / 4;
    QZ_DISPATCH();
  }
}

op_return: {
  // At depth 0 the run's result is made by the handler.
  if (ctx->callDepth == 0 || sp + 16 > frame) goto op_generic;
  ctx->instructionPc = ip->b;
  RValue value;
  RValue_MoveBits(&value, Stack_Value(sp));
  RValue* slot = VM_LeaveFrame(ctx);
  *slot = value;
  Stack_Disown(slot);
  sp = reinterpret_cast<uint8_t*>(slot);
  goto enter;
}

op_push_element: {
  if (sp + 8 > frame) goto op_generic;
  RValue* array = places.Slot(ip->aux, ip->a);
  RValue number;
  const RValue* place = array ? ElementToRead(array, Stack_I32(sp), &number) : nullptr;
  if (!place) goto op_generic;
  sp -= 8;
  std::memcpy(sp, place, 16);
  QZ_GROW_AND_NEXT();
}

op_pop_element: {
  const int type = ip->b & 0xFF;
  const int size = VM_ItemSize(type);
  if (sp + 8 + size > frame) goto op_generic;
  const RValue* v = Stack_Value(sp + 8);
  if (type == kTypeVariable && !VM_IsPlainKind(v->kind)) goto op_generic;
  RValue* array = places.Slot(ip->aux, ip->a);
  RValue value;
  if (type == kTypeVariable) {
    value = *v;
    if (ip->b & 0x100) value.flags &= ~kDeletableFlag;
  } else {
    PutReal(&value, type == kTypeReal    ? Stack_Real(sp + 8)
                    : type == kTypeInt32 ? Stack_I32(sp + 8)
                                         : static_cast<double>(Stack_I64(sp + 8)));
  }
  if (!array || !ElementToWrite(array, Stack_I32(sp), value)) goto op_generic;
  sp += 8 + size;
  QZ_NEXT();
}

// push x, push y, operator O, pop into a place.
#define QZ_ARITH_STORE(O, L, W)                                                                       \
  L##O : {                                                                                            \
    const VMFused& f = fused[ip->fused];                                                              \
    double a, b;                                                                                      \
    if (sp < roomy || !places.Real<W>(f.x, &a) || !places.Real<W>(f.y, &b)) QZ_SINGLE();             \
    RValue* slot = places.Store(f.dest.place, f.dest.slot);                                           \
    if (!slot) QZ_SINGLE();                                                                           \
    RValue value;                                                                                     \
    PutReal(&value, Op_FusedApply<O>(a, b));                                                          \
    PutValue(f.dest.place, slot, value);                                                              \
    QZ_AFTER_STORE();                                                                                 \
  }
  QZ_ARITH_STORE(0, op_as_, true)
  QZ_ARITH_STORE(1, op_as_, true)
  QZ_ARITH_STORE(2, op_as_, true)
  QZ_ARITH_STORE(3, op_as_, true)
  QZ_ARITH_STORE(0, op_ase_, false)
  QZ_ARITH_STORE(1, op_ase_, false)
  QZ_ARITH_STORE(2, op_ase_, false)
  QZ_ARITH_STORE(3, op_ase_, false)
#undef QZ_ARITH_STORE

// push x, push y, operator O.
#define QZ_ARITH_PUSH(O, L, W)                                                          \
  L##O : {                                                                              \
    const VMFused& f = fused[ip->fused];                                                \
    double a, b;                                                                        \
    if (sp < roomy || !places.Real<W>(f.x, &a) || !places.Real<W>(f.y, &b)) QZ_SINGLE(); \
    sp -= 16;                                                                           \
    PutReal(Stack_Value(sp), Op_FusedApply<O>(a, b));                                   \
    ip = QZ_AT(ip, ip->span);                                                           \
    QZ_DISPATCH();                                                                      \
  }
  QZ_ARITH_PUSH(0, op_ap_, true)
  QZ_ARITH_PUSH(1, op_ap_, true)
  QZ_ARITH_PUSH(2, op_ap_, true)
  QZ_ARITH_PUSH(3, op_ap_, true)
  QZ_ARITH_PUSH(0, op_ape_, false)
  QZ_ARITH_PUSH(1, op_ape_, false)
  QZ_ARITH_PUSH(2, op_ape_, false)
  QZ_ARITH_PUSH(3, op_ape_, false)
#undef QZ_ARITH_PUSH

// push x, push y, set (relation R), then bt (S 1) or bf (S 0).
#define QZ_COMPARE_BRANCH(R, S, L, W)                                                                   \
  L##R##_##S : {                                                                                        \
    const VMFused& f = fused[ip->fused];                                                                \
    double a, b;                                                                                        \
    if (sp < roomy || !places.Real<W>(f.x, &a) || !places.Real<W>(f.y, &b)) QZ_SINGLE();               \
    const VMOp* next = Op_AnswerFor<R>(a - b) == (S != 0) ? QZ_AT(ops, ip->target) : QZ_AT(ip, ip->span); \
    QZ_COUNT_BRANCH(f.lastPc, QZ_PC() + static_cast<int32_t>(ip->span / sizeof(VMOp)) * 4);            \
    QZ_GO(next);                                                                                        \
  }
  QZ_COMPARE_BRANCH(1, 0, op_cb_, true)
  QZ_COMPARE_BRANCH(1, 1, op_cb_, true)
  QZ_COMPARE_BRANCH(2, 0, op_cb_, true)
  QZ_COMPARE_BRANCH(2, 1, op_cb_, true)
  QZ_COMPARE_BRANCH(3, 0, op_cb_, true)
  QZ_COMPARE_BRANCH(3, 1, op_cb_, true)
  QZ_COMPARE_BRANCH(4, 0, op_cb_, true)
  QZ_COMPARE_BRANCH(4, 1, op_cb_, true)
  QZ_COMPARE_BRANCH(5, 0, op_cb_, true)
  QZ_COMPARE_BRANCH(5, 1, op_cb_, true)
  QZ_COMPARE_BRANCH(6, 0, op_cb_, true)
  QZ_COMPARE_BRANCH(6, 1, op_cb_, true)
  QZ_COMPARE_BRANCH(1, 0, op_cbe_, false)
  QZ_COMPARE_BRANCH(1, 1, op_cbe_, false)
  QZ_COMPARE_BRANCH(2, 0, op_cbe_, false)
  QZ_COMPARE_BRANCH(2, 1, op_cbe_, false)
  QZ_COMPARE_BRANCH(3, 0, op_cbe_, false)
  QZ_COMPARE_BRANCH(3, 1, op_cbe_, false)
  QZ_COMPARE_BRANCH(4, 0, op_cbe_, false)
  QZ_COMPARE_BRANCH(4, 1, op_cbe_, false)
  QZ_COMPARE_BRANCH(5, 0, op_cbe_, false)
  QZ_COMPARE_BRANCH(5, 1, op_cbe_, false)
  QZ_COMPARE_BRANCH(6, 0, op_cbe_, false)
  QZ_COMPARE_BRANCH(6, 1, op_cbe_, false)
#undef QZ_COMPARE_BRANCH

op_move: {
  // push x, pop into a place.
  const VMFused& f = fused[ip->fused];
  const RValue* v = places.Value(f.x);
  RValue* slot = places.Store(f.dest.place, f.dest.slot);
  if (sp < roomy || !v || !slot) {
    if (sp >= roomy && !f.x.element && f.x.place != kPlaceConst &&
        MoveString(f.dest.place, places.Slot(f.dest.place, f.dest.slot), places.Slot(f.x.place, f.x.slot),
                   f.clearDeletable != 0)) {
      QZ_AFTER_STORE();
    }
    QZ_SINGLE();
  }
  RValue value = *v;
  if (f.clearDeletable) value.flags &= ~kDeletableFlag;
  PutValue(f.dest.place, slot, value);
  QZ_AFTER_STORE();
}

op_store_element: {
  // push x, [index], pop into an element.
  const VMFused& f = fused[ip->fused];
  const RValue* v = places.Value(f.x);
  if (sp < roomy || !v) QZ_SINGLE();
  RValue value = *v;
  if (f.clearDeletable) value.flags &= ~kDeletableFlag;
  if (!places.StoreElement(f.dest, value)) QZ_SINGLE();
  QZ_AFTER_STORE();
}

op_count_down: {
  // push 1, sub.i.i, dup.i 0, conv.i.b, bt: the count on the stack goes
  // down by one, and the loop goes on while it is 1 or more.
  if (sp < roomy || sp + 8 > frame) QZ_SINGLE();
  const int32_t count = Op_Sub32(Stack_I32(sp), 1);
  Stack_PutI32(sp, count);
  const VMOp* next = count >= 1 ? QZ_AT(ops, ip->target) : QZ_AT(ip, ip->span);
  QZ_COUNT_BRANCH(ip->b, QZ_PC() + static_cast<int32_t>(ip->span / sizeof(VMOp)) * 4);
  QZ_GO(next);
}

op_return_value: {
  // push x; ret.v from a called script (at depth 0 the handler makes the
  // run's result).
  const VMFused& f = fused[ip->fused];
  const RValue* v = places.Value(f.x);
  if (!v || ctx->callDepth == 0 || sp < roomy) QZ_SINGLE();
  const RValue value = *v;
  ctx->instructionPc = f.lastPc;
  RValue* slot = VM_LeaveFrame(ctx);
  *slot = value;
  Stack_Disown(slot);
  sp = reinterpret_cast<uint8_t*>(slot);
  goto enter;
}

op_arith_return: {
  // push x; push y; operator; ret.v from a called script.
  const VMFused& f = fused[ip->fused];
  double a, b;
  if (sp < roomy || ctx->callDepth == 0 || !places.Real(f.x, &a) || !places.Real(f.y, &b)) QZ_SINGLE();
  double result;
  switch (f.op) {
    case kFusedAdd: result = Op_FusedApply<kFusedAdd>(a, b); break;
    case kFusedSub: result = Op_FusedApply<kFusedSub>(a, b); break;
    case kFusedMul: result = Op_FusedApply<kFusedMul>(a, b); break;
    default: result = Op_FusedApply<kFusedDiv>(a, b); break;
  }
  ctx->instructionPc = f.lastPc;
  RValue* slot = VM_LeaveFrame(ctx);
  PutReal(slot, result);
  sp = reinterpret_cast<uint8_t*>(slot);
  goto enter;
}

op_call_builtin: {
  // call.i of a built-in function: the handler's call without its decoding
  // and checks; whatever the function did to the run (an error, an
  // exception, a nested run that moved things) goes on through the reload.
  const int argc = ip->b;
  if (ip->aux != kPureNone && sp + 16 * argc <= frame) {
    // A computation on numbers (or a string's length), worked out in place
    // when its arguments are finite reals (or a string): nothing else in
    // the run changes.
    if (uint8_t* out = VM_PureBuiltinCall(ip->a, ip->aux, argc, sp)) {
      sp = out;
      QZ_NEXT();
    }
  }
  if (sp + 16 * argc > frame || ProfilingFlag || ip->a >= Function_Count()) goto op_generic;
  const FunctionEntry* entry = &g_functions[ip->a];
  if (!entry->handler) goto op_generic;
  pc = QZ_PC();
  const int32_t next = pc + VMOp_Words(*ip) * 4;
  ctx->instructionPc = pc;
  ctx->pc = next;
  sp = VM_CallBuiltin(entry, argc, sp, ctx);
  if (JS_Unwinding()) [[unlikely]] goto reload;
  if (sp < low || ctx->pc != next || ctx->codeBuffer != buffer || buffer->decoded != decoded || ctx->frame != frame ||
      low != ctx->stack + kVMStackLowWater) [[unlikely]] {
    sp = VM_GrowStack(sp, ctx);
    goto reload;
  }
  fused = decoded->fused.data();
  places.Refresh(ctx, decoded);
  QZ_NEXT();
}

op_push_env:
  // The handler gathers the instances; only self and other change.
  if (g_javaScriptMode) goto op_generic;
  goto with_handler;

op_pop_env: {
  // The next instance of the block, or the end of the block: self and
  // other back as they were.
  if (ip->aux != 0 || sp + kVMWithRecordBytes > frame) goto with_handler;
  if (auto** array = static_cast<CInstance**>(Stack_Pointer(sp + 8))) {
    // The queue form: the cursor steps back to the queue's first word,
    // which marks the end.
    auto** cursor = static_cast<CInstance**>(Stack_Pointer(sp)) - 1;
    if (CInstance* next = *cursor) {
      Stack_PutPointer(sp, cursor);
      ctx->self = next;
      ip = QZ_AT(ops, ip->target);
      places.StepSelf(ctx, decoded);
      // The block's body is a loop: with enough instances left, its native
      // code steps on by itself.
      if (cursor - array > kWithNativeLeast && g_vmJit && decoded->jitSkip != static_cast<int32_t>(ip - ops)) {
        goto jit_enter;
      }
      QZ_DISPATCH();
    }
    VM_FreeWithQueue(array);
  } else if (auto* next = static_cast<CInstance*>(Stack_Pointer(sp))) {
    Stack_PutPointer(sp, nullptr);
    ctx->self = next;
    ip = QZ_AT(ops, ip->target);
    places.StepSelf(ctx, decoded);
    QZ_DISPATCH();
  }
  ctx->other = static_cast<CInstance*>(Stack_Pointer(sp + 16));
  ctx->self = static_cast<CInstance*>(Stack_Pointer(sp + 24));
  sp += kVMWithRecordBytes;
  places.Rebase(ctx, decoded);
  QZ_NEXT();
}

with_handler: {
  // pushenv and popenv by their handlers; when the code goes on where it
  // may (the stack did not move, no error), only self and other reload.
  pc = QZ_PC();
  const int32_t end = ctx->codeEnd;
  if (end - pc < 4) goto op_generic;
  const uint8_t* at = ctx->codeBase + pc;
  uint32_t word;
  std::memcpy(&word, at, 4);
  ctx->instructionPc = pc;
  ctx->pc = pc + VMOp_Words(*ip) * 4;
  const uint8_t* stack = ctx->stack;
  sp = kVMHandlers[VM_Slot(word)](word, sp, at + 4, ctx);
  const int32_t next = ctx->pc;
  if (ctx->stack != stack || ctx->failed || next >= end || (next & 3) != 0 || next < 0) goto reload;
  ip = ops + next / 4;
  places.Rebase(ctx, decoded);
  QZ_DISPATCH();
}

op_property: {
  // A property of an ordinary object's own data, by the record's cache;
  // the handler for everything else (getters, setters, prototypes, errors).
  uint8_t* to = g_vmObjectMode.fastProperty(sp, frame, ip, ip->aux == 1 ? decoded->names[static_cast<size_t>(ip->b)].get() : nullptr);
  if (!to) goto op_generic;
  sp = to;
  QZ_NEXT();
}

op_light: {
  // The handler of a push or pop of a built-in variable; when it leaves the
  // code, the stack, the call and self and other as they were (no error, no
  // code run that decoded more words), the places need no reload.
  pc = QZ_PC();
  if (g_javaScriptMode || ctx->codeEnd - pc < 4) goto op_generic;
  const uint8_t* at = ctx->codeBase + pc;
  uint32_t word;
  std::memcpy(&word, at, 4);
  const int32_t next = pc + VMOp_Words(*ip) * 4;
  if (next > ctx->codeEnd) goto op_generic;
  ctx->instructionPc = pc;
  ctx->pc = next;
  const uint8_t* stack = ctx->stack;
  const CInstance* self = ctx->self;
  const CInstance* other = ctx->other;
  const QZObjectBase* locals = ctx->locals;
  const RValue* arguments = g_currentArguments;
  const int32_t argumentCount = g_currentArgumentCount;
  sp = kVMHandlers[VM_Slot(word)](word, sp, at + 4, ctx);
  if (ctx->pc != next || ctx->stack != stack || ctx->failed || ctx->self != self || ctx->other != other ||
      ctx->locals != locals || g_currentArguments != arguments || g_currentArgumentCount != argumentCount ||
      ctx->codeBuffer != buffer || decoded->fused.data() != fused) [[unlikely]] {
    goto reload;
  }
  ip = QZ_AT(ip, ip->step);
  QZ_DISPATCH();
}

op_push_builtin: {
  if (!(ip->aux & kBuiltinDirect)) goto op_light;
  uint8_t* to = PushBuiltin(ctx, sp, frame, *ip);
  if (!to) goto op_generic;
  sp = to;
  QZ_GROW_AND_NEXT();
}

op_pop_builtin: {
  if (!(ip->aux & kBuiltinDirect)) goto op_light;
  uint8_t* to = PopBuiltin(ctx, sp, frame, *ip, QZ_PC());
  if (!to) goto op_generic;
  sp = to;
  if (ctx->failed) [[unlikely]] goto reload;
  QZ_NEXT();
}

op_pop_element_at: {
  // [index], pop the value on the stack into an element.
  const VMFused& f = fused[ip->fused];
  const int type = f.op;
  const int size = VM_ItemSize(type);
  if (sp < roomy || sp + size > frame) QZ_SINGLE();
  RValue value;
  if (type == kTypeVariable) {
    const RValue* v = Stack_Value(sp);
    if (!VM_IsPlainKind(v->kind)) QZ_SINGLE();
    value = *v;
    if (f.clearDeletable) value.flags &= ~kDeletableFlag;
  } else {
    PutReal(&value, type == kTypeReal    ? Stack_Real(sp)
                    : type == kTypeInt32 ? Stack_I32(sp)
                                         : static_cast<double>(Stack_I64(sp)));
  }
  if (!places.StoreElement(f.dest, value)) QZ_SINGLE();
  sp += size;
  QZ_AFTER_STORE();
}

op_push_target: {
  uint8_t* to = PushTarget(sp, frame, *ip);
  if (!to) goto op_generic;
  sp = to;
  QZ_GROW_AND_NEXT();
}

op_pop_target: {
  uint8_t* to = PopTarget(sp, frame, *ip);
  if (!to) goto op_generic;
  sp = to;
  QZ_NEXT();
}

op_divide: {
  // div, rem or mod alone.
  const uint32_t word = static_cast<uint32_t>(ip->a);
  if (!Op_FastDivide(ip->aux, word, sp, frame)) goto op_generic;
  QZ_NEXT();
}

op_bitwise: {
  // and, or, xor alone.
  const uint32_t word = static_cast<uint32_t>(ip->a);
  if (!Op_FastBitwise(ip->aux, word, sp, frame)) goto op_generic;
  QZ_NEXT();
}

op_neg:
  if (!Op_FastNeg(ip->aux, sp, frame)) goto op_generic;
  QZ_NEXT();

op_not:
  if (!Op_FastNot(ip->aux, sp, frame)) goto op_generic;
  QZ_NEXT();

op_shift: {
  // shl, shr alone.
  const uint32_t word = static_cast<uint32_t>(ip->a);
  if (!Op_FastShift(ip->aux == 0, word, sp, frame)) goto op_generic;
  QZ_NEXT();
}

op_divide_store: {
  // push x, push y, rem or mod, pop into a place.
  const VMFused& f = fused[ip->fused];
  double a, b, v;
  if (sp < roomy || !places.Real(f.x, &a) || !places.Real(f.y, &b) || !Op_DivideReals(f.op, a, b, &v)) QZ_SINGLE();
  RValue* slot = places.Store(f.dest.place, f.dest.slot);
  if (!slot) QZ_SINGLE();
  RValue value;
  PutReal(&value, v);
  PutValue(f.dest.place, slot, value);
  QZ_AFTER_STORE();
}

op_divide_push: {
  // push x, push y, rem or mod.
  const VMFused& f = fused[ip->fused];
  double a, b, v;
  if (sp < roomy || !places.Real(f.x, &a) || !places.Real(f.y, &b) || !Op_DivideReals(f.op, a, b, &v)) QZ_SINGLE();
  sp -= 16;
  PutReal(Stack_Value(sp), v);
  ip = QZ_AT(ip, ip->span);
  QZ_DISPATCH();
}

#undef QZ_PC
#undef QZ_AT
#undef QZ_COUNT_BRANCH
#undef QZ_DISPATCH
#undef QZ_GO
#undef QZ_NEXT
#undef QZ_GROW_AND_NEXT
#undef QZ_SINGLE
#undef QZ_AFTER_STORE
}

}  // namespace
