// The instructions that move values between the value stack and where values
// live: constants, strings, variables of every scope, locals, globals and
// built-in variables; and those that discard, duplicate and reorder values.
#include <cstdio>
#include <cstring>
#include <vector>

#include "vm/vm_debug.h"
#include "vm/breakpoints.h"
#include "vm/builtin_variables.h"
#include "vm/code.h"
#include "vm/variable_list.h"
#include "vm/variables.h"
#include "vm/vm_errors.h"
#include "vm/vm_internal.h"
#include "io/game_data.h"
#include "world/instance.h"
#include "world/object.h"

namespace {

constexpr uint32_t kVmVariablesRefNoIndex = 0x80000000u;
constexpr uint32_t kVmVariablesRefRelative = 0x40000000u;
constexpr uint32_t kVmVariablesRefScopeInWord = 0x20000000u;
constexpr uint32_t kVmVariablesRefClearDeletable = 0x10000000u;
constexpr uint32_t kVmVariablesRefIdMask = 0x0FFFFFFFu;
constexpr uint32_t kVmVariablesDeletableFlag = 2;
// Sizes the bytecode's own arithmetic assumes for the rotate form.
constexpr uint8_t kCompiledItemSize[16] = {8, 4, 4, 8, 4, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};

inline void MarkUnset(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}

inline bool IsUnset(const RValue* v) { return v->Kind() == VALUE_UNSET; }

// A variable reference decoded, with the index and scope it popped.
struct VarRef {
  int32_t id;
  int32_t scope;
  int32_t index;
  uint32_t raw;
};

// Pops the index and scope that the reference asks for, from p; the position
// behind them, or null when the stack does not hold them.
inline uint8_t* DecodeRef(uint32_t word, const uint8_t* operand, uint8_t* p, VMExec* ctx, const char* who, VarRef* ref) {
  ref->raw = operand ? static_cast<uint32_t>(Stack_I32(operand)) : kVmVariablesRefNoIndex | kVmVariablesRefScopeInWord;
  ref->id = operand ? static_cast<int32_t>(ref->raw & kVmVariablesRefIdMask) : -1;
  ref->index = kArrayNoIndex;
  size_t need = 0;
  if (!(ref->raw & kVmVariablesRefNoIndex)) need += 8;
  if (!(ref->raw & kVmVariablesRefScopeInWord)) need += 8;
  if (need && !VM_StackHolds(ctx, p, need, who)) return nullptr;
  if (!(ref->raw & kVmVariablesRefNoIndex)) {
    ref->index = Stack_I32(p);
    p += 8;
  }
  const bool scopeOnStack = !(ref->raw & kVmVariablesRefScopeInWord);
  if (scopeOnStack) {
    ref->scope = Stack_I32(p);
    p += 8;
  } else {
    ref->scope = VM_Low16(word);
  }
  // A scope from the stack is the game's number: one past the largest id
  // wraps to a number below every scope and id, which names no instance.
  if (ref->raw & kVmVariablesRefRelative) {
    ref->scope = static_cast<int32_t>(static_cast<uint32_t>(ref->scope) + kInstanceIdBase);
  }
  // Code is checked on the word that a scope from the stack takes nothing
  // more off it: the scopes of script objects come only in the word.
  if (scopeOnStack && (ref->scope == kScopeStackTop || ref->scope == -10 || ref->scope == -13)) [[unlikely]] {
    VM_Fail(ctx, "%s :: Execution Error - scope %d from the stack", who, ref->scope);
    return nullptr;
  }
  return p;
}

const char* NameOf(VMExec* ctx, int32_t scope, int32_t id) {
  return Variable_GetNameById(VM_CodeName(ctx), scope, id);
}

const char* ObjectNameFor(VMExec* ctx, int32_t scope) {
  if (scope == kScopeSelf || scope == kScopeOther) {
    CInstance* inst = scope == kScopeSelf ? ctx->self : ctx->other;
    return inst ? Object_GetName(inst->objectIndex) : "<unknown_object>";
  }
  return Variable_GetObjectName(scope);
}

bool ReadLocal(QZObjectBase* locals, int32_t id, int32_t index, RValue* out) {
  if (!locals) return false;
  if (RValue* slot = VM_LocalSlot(locals, id)) return Array_GetElement(out, slot, index);
  if (locals->slots && locals->slotCount > 0) return false;
  return locals->properties->GetValue(id, index, out);
}

bool WriteLocal(QZObjectBase* locals, int32_t id, int32_t index, RValue* value) {
  if (!locals) return false;
  if (RValue* slot = VM_LocalSlot(locals, id)) {
    Array_SetElement(slot, value, index);
    return true;
  }
  if (locals->slots && locals->slotCount > 0) return false;
  locals->properties->SetValue(id, index, value);
  return true;
}

bool ReadLocalChain(QZObjectBase* level, int32_t id, int32_t index, RValue* out) {
  bool ok = false;
  for (; level; level = level->scopeLink) {
    if (RValue* slot = VM_LocalSlot(level, id)) {
      ok = Array_GetElement(out, slot, index);
    } else {
      ok = level->properties->GetValue(id, index, out);
    }
    if (!IsUnset(out)) return ok;
  }
  return ok;
}

bool WriteLocalChain(QZObjectBase* level, int32_t id, int32_t index, RValue* value) {
  QZObjectBase* innermost = level;
  for (; level; level = level->scopeLink) {
    RValue* slot = VM_LocalSlot(level, id);
    if (slot && !IsUnset(slot)) {
      Array_SetElement(slot, value, index);
      return true;
    }
    if (VariableNode* node = level->properties->FindById(id)) {
      Array_SetElement(&node->value, value, index);
      return true;
    }
  }
  return WriteLocal(innermost, id, index, value);
}

bool ReadVariable(VMExec* ctx, const VarRef& r, RValue* out) {
  switch (r.scope) {
    case kScopeSelf:
      return Variable_GetValue(ctx->self, r.id, r.index, out);
    case kScopeOther:
      return Variable_GetValue(ctx->other, r.id, r.index, out);
    case kScopeNoone:
      InstanceNotFound = 1;
      return false;
    case kScopeGlobal:
      return Variable_GetGlobal(r.id, r.index, out);
    case kScopeBuiltin:
      return Variable_GetFlag(r.id) ? Variable_GetGlobal(r.id, r.index, out)
                                    : Variable_GetValue(ctx->self, r.id, r.index, out);
    case kScopeLocal:
      return ReadLocal(VM_Locals(ctx), r.id, r.index, out);
    case -8:
      if (VM_LocalSlot(VM_Locals(ctx), r.id)) return ReadLocal(ctx->locals, r.id, r.index, out);
      return Variable_GetValue(ctx->self, r.id, r.index, out);
    case kScopeChain:
      return Variable_GetInScope(r.id, r.index, out);
    case kScopeLocalChain:
      return ReadLocalChain(VM_Locals(ctx), r.id, r.index, out);
    case -14:
      return true;
    default:
      if (r.scope == kScopeAll || r.scope >= 0) return Variable_GetOnTarget(r.scope, r.id, r.index, out);
      return false;
  }
}

// Stores a popped value by the reference; false when the store failed.
bool WriteVariable(VMExec* ctx, const VarRef& r, RValue* value, bool* invalidScope) {
  *invalidScope = false;
  switch (r.scope) {
    case kScopeSelf:
      return Variable_SetValue(ctx->self, r.id, r.index, value);
    case kScopeOther:
      return Variable_SetValue(ctx->other, r.id, r.index, value);
    case kScopeGlobal:
      return Variable_SetGlobal(r.id, r.index, value);
    case kScopeBuiltin:
      return Variable_GetFlag(r.id) ? Variable_SetGlobal(r.id, r.index, value)
                                    : Variable_SetValue(ctx->self, r.id, r.index, value);
    case kScopeLocal:
      return WriteLocal(VM_Locals(ctx), r.id, r.index, value);
    case -8:
      if (VM_Locals(ctx)) return WriteLocal(ctx->locals, r.id, r.index, value);
      if (ctx->self) return Variable_SetValue(ctx->self, r.id, r.index, value);
      return true;
    case kScopeChain:
      Variable_SetInScope(r.id, r.index, value);
      return true;
    case kScopeLocalChain:
      return WriteLocalChain(VM_Locals(ctx), r.id, r.index, value);
    default:
      if (r.scope >= 0) return Variable_SetOnTarget(r.scope, r.id, r.index, value);
      *invalidScope = true;
      return false;
  }
}

bool IsScriptObjectScope(int32_t scope) { return scope == kScopeStackTop || scope == -10 || scope == -13; }

uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  VarRef r;
  uint8_t* p = DecodeRef(word, operand, sp, ctx, "Push", &r);
  if (!p) return sp;
  if (IsScriptObjectScope(r.scope)) return VM_PushObjectScope(ctx, r.scope, r.id, r.index, p);
  p -= 16;
  RValue* slot = Stack_Value(p);
  MarkUnset(slot);
  ArrayIndexError.set = false;
  InstanceNotFound = 0;
  const bool ok = ReadVariable(ctx, r, slot);
  Stack_Disown(slot);
  if (!ok) {
    // What a failed read left in the slot goes with the run.
    RValue_Free(slot);
    MarkUnset(slot);
    const char* name = NameOf(ctx, r.scope, r.id);
    if (ArrayIndexError.set) {
      const ArrayIndexErrorRecord& e = ArrayIndexError;
      VM_Fail(ctx, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", e.row,
              e.column, e.rowCount, e.rowLength, r.scope, name, r.id, r.index);
    } else if (InstanceNotFound) {
      VM_Fail(ctx, "Unable to find any instance for object index '%d' name '%s'", r.scope, Object_GetName(r.scope));
    } else {
      const int32_t where = r.scope == kScopeSelf && ctx->self ? ctx->self->id : r.scope;
      VM_Fail(ctx, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", where, name, r.id, r.index);
    }
    return p;
  }
  if (!g_javaScriptMode && IsUnset(slot) && r.scope != -14) {
    VM_Fail(ctx, "Variable %s.%s(%d, %d) not set before reading it.", ObjectNameFor(ctx, r.scope),
            NameOf(ctx, r.scope, r.id), r.id, r.index);
    return p;
  }
  return p;
}

// The string values of the string table's entries that code has pushed, each
// holding one reference of its own. A game loaded later may have other texts
// at the same entries, so a kept value is checked against the entry's text.
// The list itself is never destroyed, so that the values stay reachable to
// the end of the process unless the machine's shutdown released them.
}  // namespace

std::vector<RefString*>& g_stringConstants = *new std::vector<RefString*>();
// The string table's stamp (g_gameDataStringsStamp) under which each kept
// value was last found to match its entry.
std::vector<uint32_t>& g_stringConstantStamps = *new std::vector<uint32_t>();

uint32_t g_stringConstantsEpoch = 0;

void VM_FreeStringConstants() {
  ++g_stringConstantsEpoch;
  for (RefString*& kept : g_stringConstants) {
    RefString_Release(kept);
    kept = nullptr;
  }
  g_stringConstants.clear();
  g_stringConstantStamps.clear();
}

// The text of a string-table entry as a string value (shared by every push
// of the entry), or null.
RefString* VM_StringConstant(uint32_t index) {
  // Found to match under the table read now: the entry is still there and
  // its text unchanged.
  if (index < g_stringConstants.size() && g_stringConstantStamps[index] == g_gameDataStringsStamp &&
      g_gameData.stringTable && index < g_gameData.stringCount) {
    if (RefString* kept = g_stringConstants[index]) {
      kept->refCount++;
      return kept;
    }
  }
  const char* text = GameData_GetStringByIndex(index);
  if (!text) return nullptr;
  if (index >= g_stringConstants.size()) {
    if (index >= (1u << 20)) return RefString_New(text);
    g_stringConstants.resize(static_cast<size_t>(index) + 1, nullptr);
    g_stringConstantStamps.resize(g_stringConstants.size(), 0);
  }
  RefString*& kept = g_stringConstants[index];
  if (!kept || std::strcmp(kept->text, text) != 0) {
    RefString_Release(kept);
    if (text[0] == 0 || text[1] == 0) {
      // The empty and one-byte texts are the shared values the string
      // functions hand out, so that a character compared with a constant
      // is found equal by reference.
      kept = RefString_Byte(static_cast<unsigned char>(text[0]));
    } else {
      kept = RefString_New(text);
      // Measured once here rather than by each function or join that uses it.
      RefString_Chars(kept);
    }
  }
  g_stringConstantStamps[index] = g_gameDataStringsStamp;
  kept->refCount++;
  return kept;
}

RefString* VM_KeptStringConstant(uint32_t index) {
  RefString* s = VM_StringConstant(index);
  if (!s) return nullptr;
  VM_ReleaseString(s);
  return index < g_stringConstants.size() && g_stringConstants[index] == s && s->text ? s : nullptr;
}

namespace {

uint8_t* RotateForm(uint32_t word, uint8_t* sp, VMExec* ctx) {
  const int type = VM_Type2(word);
  const size_t size = static_cast<size_t>(VM_ItemSize(type));
  const int compiledSize = kCompiledItemSize[type];
  const int distance = static_cast<int8_t>(word & 0xFF) * 4;
  if (size == 0 || compiledSize == 0 || distance < compiledSize) return sp;
  // The distance counts values of the compiled sizes: move the top value down
  // past that many values.
  const size_t past = static_cast<size_t>(distance / compiledSize) * size;
  if (!VM_StackHolds(ctx, sp, size + past, "Pop")) return sp;
  uint8_t top[16];
  std::memcpy(top, sp, size);
  std::memmove(sp, sp + size, past);
  std::memcpy(sp + past, top, size);
  return sp;
}

}  // namespace

QZ_VM_HANDLER(Push) {
  switch (VM_Type1(word)) {
    case kTypeReal:
    case kTypeInt64:
      sp -= 8;
      std::memcpy(sp, operand, 8);
      break;
    case kTypeFloat:
      sp -= 8;
      Stack_PutFloat(sp, Stack_Float(operand));
      break;
    case kTypeInt32:
    case kTypeBool:
      sp -= 8;
      Stack_PutI32(sp, Stack_I32(operand));
      break;
    case kTypeVariable:
      sp = PushVariable(word, sp, operand, ctx);
      break;
    case kTypeString:
      sp -= 8;
      Stack_PutString(sp, VM_PushStringConstant(static_cast<uint32_t>(Stack_I32(operand))));
      break;
    case kTypeDebugString: {
      // The strings of the watch being evaluated; a missing entry is null.
      const uint32_t index = static_cast<uint32_t>(Stack_I32(operand));
      const char* text = (DebugStringTable && index < DebugStringCount) ? DebugStringTable[index] : nullptr;
      sp -= 8;
      Stack_PutString(sp, text ? RefString_New(text) : nullptr);
      break;
    }
    case kTypeExtended:
      sp -= 8;
      Stack_PutI32(sp, VM_Low16(word));
      break;
    default:
      break;
  }
  return VM_GrowStack(sp, ctx);
}

namespace {

uint8_t* PushSlot(uint8_t* sp, const uint8_t* operand, VMExec* ctx, QZObjectBase* object, int32_t scope,
                  const char* format) {
  const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(Stack_I32(operand)) & kVmVariablesRefIdMask);
  sp -= 16;
  RValue* slot = Stack_Value(sp);
  if (const RValue* place = VM_LocalSlot(object, id); place && VM_IsPlainKind(place->kind)) {
    *slot = *place;
    return VM_GrowStack(sp, ctx);
  }
  MarkUnset(slot);
  if (object) {
    if (RValue* place = VM_LocalSlot(object, id)) {
      RValue_Copy(slot, place);
    } else if (!object->slots || object->slotCount == 0) {
      object->properties->GetValue(id, kArrayNoIndex, slot);
    }
  }
  Stack_Disown(slot);
  if (IsUnset(slot)) {
    VM_Fail(ctx, format, NameOf(ctx, scope, id), id, kArrayNoIndex);
    return sp;
  }
  return VM_GrowStack(sp, ctx);
}

}  // namespace

QZ_VM_HANDLER(DoPushLocal) {
  (void)word;
  return PushSlot(sp, operand, ctx, VM_Locals(ctx), kScopeLocal, "local variable %s(%d, %d) not set before reading it.");
}

QZ_VM_HANDLER(DoPushGlobal) {
  (void)word;
  return PushSlot(sp, operand, ctx, g_globalObject, kScopeGlobal,
                  "global variable %s(%d, %d) not set before reading it.");
}

QZ_VM_HANDLER(DoPushBuiltin) {
  (void)word;
  sp -= 16;
  RValue* slot = Stack_Value(sp);
  slot->v64 = 0;
  slot->flags = 0;
  slot->kind = VALUE_REAL;
  const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(Stack_I32(operand)) & kVmVariablesRefIdMask);
  if (id >= g_builtinVariableCount || !g_builtinVariables[id].getter) {
    VM_Fail(ctx, "DoPushBuiltin :: variable index is out of range %d max is %d", id, g_builtinVariableCount);
    return sp;
  }
  g_builtinVariables[id].getter(nullptr, kArrayNoIndex, slot);
  Stack_Disown(slot);
  return VM_GrowStack(sp, ctx);
}

namespace {

// The common store into a local slot of the current call: a whole value (no
// index), the scope in the word, a real, 32-bit integer or plain-kind value.
// Stores exactly as the general path does; false when it does not apply.
inline bool FastPopLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx, uint8_t** after) {
  const uint32_t raw = static_cast<uint32_t>(Stack_I32(operand));
  if ((raw & (kVmVariablesRefNoIndex | kVmVariablesRefRelative | kVmVariablesRefScopeInWord)) != (kVmVariablesRefNoIndex | kVmVariablesRefScopeInWord) ||
      VM_Low16(word) != kScopeLocal) {
    return false;
  }
  const int type = VM_Type2(word);
  const size_t size = static_cast<size_t>(VM_ItemSize(type));
  if (size == 0 || sp + size > ctx->frame) return false;
  RValue* slot = VM_LocalSlot(VM_Locals(ctx), static_cast<int32_t>(raw & kVmVariablesRefIdMask));
  if (!slot) return false;
  // An object is the collector's: its pointer is copied over a slot that
  // holds nothing to release or another object.
  const bool objectOverObject =
      type == kTypeVariable && Stack_Value(sp)->kind == VALUE_OBJECT && slot->Kind() == VALUE_OBJECT;
  if (!objectOverObject && !VM_HoldsNothing(slot->Kind())) return false;
  switch (type) {
    case kTypeReal:
      slot->real = Stack_Real(sp);
      slot->flags = 0;
      slot->kind = VALUE_REAL;
      break;
    case kTypeInt32:
      slot->real = Stack_I32(sp);
      slot->flags = 0;
      slot->kind = VALUE_REAL;
      break;
    case kTypeVariable: {
      const RValue* v = Stack_Value(sp);
      if (!VM_IsPlainKind(v->kind) && v->kind != VALUE_OBJECT) return false;
      *slot = *v;
      if (raw & kVmVariablesRefClearDeletable) slot->flags &= ~kVmVariablesDeletableFlag;
      break;
    }
    default:
      return false;
  }
  *after = sp + size;
  return true;
}

}  // namespace

QZ_VM_HANDLER(Pop) {
  const int first = VM_Type1(word);
  uint8_t* stored;
  if (first == kTypeVariable && VM_HasOperand(word) && FastPopLocal(word, sp, operand, ctx, &stored)) return stored;
  if (first == kTypeExtended) return RotateForm(word, sp, ctx);
  if (first != kTypeInt32 && first != kTypeVariable) {
    VM_Fail(ctx, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  const int second = VM_Type2(word);
  const size_t valueSize = static_cast<size_t>(VM_ItemSize(second));
  if (g_javaScriptMode && first == kTypeVariable && (second == 8 || second == 9)) {
    VarRef d;
    uint8_t* refEnd = DecodeRef(word, VM_HasOperand(word) ? operand : nullptr, sp, ctx, "Pop", &d);
    if (!refEnd) return sp;
    return VM_DeleteForm(ctx, second, d.scope, d.id, d.index, sp, refEnd);
  }
  if (valueSize == 0 || second == kTypeFloat) {
    VM_Fail(ctx, "Pop :: Execution Engine");
    return sp;
  }
  // .i: the value on top, the index and scope below it; .v: the other way.
  uint8_t* valueAt = sp;
  uint8_t* refAt = sp;
  if (first == kTypeInt32) {
    if (!VM_StackHolds(ctx, sp, valueSize, "Pop")) return sp;
    refAt = sp + valueSize;
  }
  VarRef r;
  uint8_t* after = DecodeRef(word, VM_HasOperand(word) ? operand : nullptr, refAt, ctx, "Pop", &r);
  if (!after) {
    // The value goes with the run that ends (the reference holds numbers).
    if (first == kTypeVariable) {
      const uint32_t raw = VM_HasOperand(word) ? static_cast<uint32_t>(Stack_I32(operand)) : kVmVariablesRefNoIndex | kVmVariablesRefScopeInWord;
      valueAt = sp + ((raw & kVmVariablesRefNoIndex) ? 0 : 8) + ((raw & kVmVariablesRefScopeInWord) ? 0 : 8);
    }
    if (ctx->failed && valueAt + valueSize <= ctx->frame) {
      Stack_ReleaseItem(second, valueAt);
      Stack_ClearItem(second, valueAt);
    }
    return sp;
  }
  if (IsScriptObjectScope(r.scope)) return VM_PopObjectScope(ctx, first, second, r.scope, r.id, r.index, sp, after);
  if (first == kTypeVariable) {
    valueAt = after;
    if (!VM_StackHolds(ctx, valueAt, valueSize, "Pop")) return sp;
    after = valueAt + valueSize;
  }
  RValue value;
  VM_StackValueToRValue(&value, second, valueAt);
  if (second == kTypeInt64) value.real = static_cast<double>(Stack_I64(valueAt));
  if (g_javaScriptMode && IsUnset(&value)) {
    char message[192];
    std::snprintf(message, sizeof message, "Attempting to set variable %s to an invalid value",
                  NameOf(ctx, r.scope, r.id));
    g_vmObjectMode.throwReferenceError(message);
    return VM_AfterScript(ctx, after);
  }
  if (r.raw & kVmVariablesRefClearDeletable) value.flags &= ~kVmVariablesDeletableFlag;
  ArrayIndexError.set = false;
  bool invalidScope = false;
  const bool ok = WriteVariable(ctx, r, &value, &invalidScope);
  if (invalidScope) {
    VM_Fail(ctx, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.scope,
            NameOf(ctx, r.scope, r.id));
  } else if (!ok || ArrayIndexError.set) {
    VM_ReportStoreFailure(ctx, r.scope, r.id, r.index);
  }
  RValue_Free(&value);
  return after;
}

void VM_ReportStoreFailure(VMExec* ctx, int32_t scope, int32_t id, int32_t index) {
  const char* name = NameOf(ctx, scope, id);
  if (ArrayIndexError.set) {
    const ArrayIndexErrorRecord& e = ArrayIndexError;
    VM_Fail(ctx, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", e.row,
            e.column, e.rowCount, e.rowLength, scope, name, id, index);
  } else {
    VM_Fail(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?", name);
  }
}

QZ_VM_HANDLER(DoDup) {
  (void)operand;
  const int typeByte = static_cast<int>((word >> 16) & 0xFF);
  if ((word & 0xFF00) != 0) {
    if (typeByte != kTypeVariable) {
      if (typeByte <= kTypeBool || typeByte == kTypeString) {
        Runtime_Error("Argument type %d currently unhandled by DoDup swap mode", typeByte);
      }
      return sp;
    }
    const size_t top = ((word >> 4) & 0xF) * 16;
    const size_t below = (word & 0xF) * 16;
    if (!VM_StackHolds(ctx, sp, top + below, "DoDup")) return sp;
    uint8_t held[15 * 16];
    std::memcpy(held, sp, top);
    std::memmove(sp, sp + top, below);
    std::memcpy(sp + below, held, top);
    return sp;
  }
  if (typeByte > kTypeString) return sp;
  const size_t size = static_cast<size_t>(VM_ItemSize(typeByte));
  const size_t count = (word & 0xFF) + 1;
  const size_t bytes = size * count;
  if (!VM_StackHolds(ctx, sp, bytes, "DoDup")) return sp;
  while (static_cast<size_t>(sp - ctx->stack) < bytes + kVMStackLowWater) {
    uint8_t* grown = VM_GrowStack(sp, ctx, false);
    if (grown == sp) break;
    sp = grown;
  }
  if (static_cast<size_t>(sp - ctx->stack) < bytes) return sp;
  uint8_t* dest = sp - bytes;
  if (typeByte == kTypeVariable) {
    for (size_t i = 0; i < count; ++i) {
      RValue* copy = Stack_Value(dest) + i;
      RValue_Copy(copy, Stack_Value(sp) + i);
      Stack_Disown(copy);
    }
  } else {
    std::memcpy(dest, sp, bytes);
    // A duplicated string is one more reference to the same record.
    if (typeByte == kTypeString) {
      for (size_t i = 0; i < count; ++i) {
        if (RefString* s = Stack_String(dest + 8 * i)) s->refCount++;
      }
    }
  }
  return VM_GrowStack(dest, ctx);
}

QZ_VM_HANDLER(DoPopNull) {
  if (VM_Opcode(word) == 0xFF) return VM_Break(static_cast<int32_t>(word & 0xFFFF), word, sp, operand, ctx, true);
  const int type = VM_Type1(word);
  const size_t size = static_cast<size_t>(VM_ItemSize(type));
  if (size == 0) return sp;
  if (!VM_StackHolds(ctx, sp, size, "DoPopNull")) return sp;
  if (type == kTypeVariable) {
    RValue* v = Stack_Value(sp);
    if (g_javaScriptMode && IsUnset(v)) {
      g_vmObjectMode.throwReferenceError("DoPopNull : Could not find variable");
      RValue_MarkEmpty(v);
      return VM_AfterScript(ctx, sp + size);
    }
    RValue_Free(v);
    RValue_MarkEmpty(v);
  } else if (type == kTypeString) {
    RefString_Release(Stack_String(sp));
  }
  return sp + size;
}
