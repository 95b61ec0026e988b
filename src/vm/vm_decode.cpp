// Decoding of code words into the records that the plain interpreter loop
// runs, and the recognition of the sequences it runs at once.
#include "vm/vm_decode.h"

#include <cstring>

#include "core/function_table.h"
#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "vm/vm_decode_words.h"
#include "vm/vm_internal.h"
#include "vm/vm_operands.h"
#include "vm/vm_pure_builtins.h"

using vm_decode::DecodeSingle;

namespace {

constexpr uint32_t kRefNoIndex = 0x80000000u;
constexpr uint32_t kRefRelative = 0x40000000u;
constexpr uint32_t kRefScopeInWord = 0x20000000u;
constexpr uint32_t kRefClearDeletable = 0x10000000u;
constexpr uint32_t kRefIdMask = 0x0FFFFFFFu;
constexpr uint32_t kRefForm = kRefNoIndex | kRefScopeInWord | kRefRelative;

// The slot of a variable id of the game (id - 100000), or -1.
int32_t SlotOfId(uint32_t id) {
  return id >= static_cast<uint32_t>(kVariableIdBase) ? static_cast<int32_t>(id) - kVariableIdBase : -1;
}

// argumentN of a built-in id, or -1.
int ArgumentNumber(int32_t id) {
  static const BuiltinGetter kGetters[16] = {
      GV_GetArgument0,  GV_GetArgument1,  GV_GetArgument2,  GV_GetArgument3, GV_GetArgument4,  GV_GetArgument5,
      GV_GetArgument6,  GV_GetArgument7,  GV_GetArgument8,  GV_GetArgument9, GV_GetArgument10, GV_GetArgument11,
      GV_GetArgument12, GV_GetArgument13, GV_GetArgument14, GV_GetArgument15};
  if (id < 0 || id >= g_builtinVariableCount) return -1;
  for (int n = 0; n < 16; ++n) {
    if (g_builtinVariables[id].getter == kGetters[n]) return n;
  }
  return -1;
}

// The "argument" array of a built-in id.
bool IsArgumentArray(int32_t id) {
  return id >= 0 && id < g_builtinVariableCount && g_builtinVariables[id].getter == GV_GetArgument;
}

// The place that a scope names for a game variable, or false (instances by
// id or object, all, noone and the script object scopes take the handler).
bool PlaceOfScope(int32_t scope, uint8_t* place) {
  switch (scope) {
    case kScopeLocal: *place = kPlaceLocal; return true;
    case kScopeSelf: *place = kPlaceSelf; return true;
    case kScopeOther: *place = kPlaceOther; return true;
    case kScopeGlobal: *place = kPlaceGlobal; return true;
    case kScopeBuiltin: *place = kPlaceSelfOrGlobal; return true;
    default: return false;
  }
}

// How a record reaches a built-in variable of the scope (kBuiltin... bits of
// the record's aux): directly through its getter and setter when it is one of
// an instance's own (not a global one, whose handler the plain loop runs) and
// the scope is self, other, or the built-in scope, which names self for every
// built-in variable; 0 for every other case.
uint8_t BuiltinForm(int32_t scope, int32_t id) {
  if (id < 0 || id >= kInstanceBlockVariableCount || id >= g_builtinVariableCount || !g_builtinVariables[id].getter) {
    return 0;
  }
  if (scope == kScopeSelf || scope == kScopeBuiltin) return kBuiltinDirect;
  if (scope == kScopeOther) return kBuiltinDirect | kBuiltinOther;
  return 0;
}

// The form bits of a built-in variable of an instance by id.
uint8_t BuiltinTargetForm(int32_t id, bool onStack) {
  const uint8_t form = BuiltinForm(kScopeSelf, id);
  if (!(form & kBuiltinDirect)) return 0;
  return form | kBuiltinTarget | (onStack ? kBuiltinTargetOnStack : 0);
}

// A record of a built-in variable id in a form: a read takes the variable's
// field (b its offset), a store writes it (fused its offset) when its setter
// only stores it.
void SetBuiltin(VMOp* op, uint8_t form, int32_t id, bool store) {
  op->aux = form;
  op->a = id;
  if (!(form & kBuiltinDirect)) return;
  const BuiltinField field = BuiltinVariable_Field(id);
  // An element (the index on the stack) of an array field, or a field whole.
  if (field.offset < 0 || ((form & kBuiltinIndexed) != 0) != (field.elements != 0)) return;
  if (!store) {
    op->aux |= kBuiltinField;
    op->b = field.offset;
    return;
  }
  if (field.write == kBuiltinFieldOwnSetter) return;
  op->aux |= kBuiltinField | (field.write == kBuiltinFieldPositionX   ? kBuiltinPositionX
                              : field.write == kBuiltinFieldPositionY ? kBuiltinPositionY
                                                                      : 0);
  op->fused = static_cast<uint32_t>(field.offset);
}

void SetConstant(VMOp* op, int64_t bytes) {
  op->a = static_cast<int32_t>(static_cast<uint64_t>(bytes));
  op->b = static_cast<int32_t>(static_cast<uint64_t>(bytes) >> 32);
}

// A variable reference with the scope in the word and the index on the
// stack, of a game variable in a place: the element form.
bool ElementOf(uint32_t word, uint32_t raw, uint8_t* place, int32_t* slot) {
  if ((raw & kRefForm) != kRefScopeInWord) return false;
  *slot = SlotOfId(raw & kRefIdMask);
  return *slot >= 0 && PlaceOfScope(VM_Low16(word), place);
}

// The object mode's add (both forms), sub and mul, taken on two numbers by
// the fast paths when the runtime says they give what those give.
bool IsObjectArith(uint32_t word) {
  if (!g_vmObjectMode.numbers) return false;
  const int mode = VM_Mode(word);
  return mode == 1 || (mode == 2 && VM_Slot(word) == 12);
}

// A game variable that the scope chain may find in the global object's slot
// (not one of the runtime's internal names, which the chain never finds).
bool IsChainVariable(uint32_t word, uint32_t raw) {
  if ((raw & (kRefForm | kRefClearDeletable)) != (kRefNoIndex | kRefScopeInWord) || VM_Low16(word) != kScopeChain) {
    return false;
  }
  const int32_t id = static_cast<int32_t>(raw & kRefIdMask);
  if (SlotOfId(id) < 0) return false;
  const char* name = Variable_GetNameById(nullptr, kScopeChain, id);
  return name && !(name[0] == '[' && name[1] == '[');
}

// A push.v of a variable: its fast form, or false.
bool DecodePushVariable(uint32_t word, uint32_t raw, VMOp* op) {
  uint8_t place;
  int32_t slot;
  if (ElementOf(word, raw, &place, &slot)) {
    op->kind = kOpPushElement;
    op->aux = place;
    op->a = slot;
    return true;
  }
  if ((raw & kRefForm) == kRefScopeInWord) {
    // An element of a built-in variable of an instance (alarm[n]), the index
    // on the stack.
    const int32_t id = static_cast<int32_t>(raw & kRefIdMask);
    const uint8_t form = BuiltinForm(VM_Low16(word), id);
    if (!(form & kBuiltinDirect)) return false;
    op->kind = kOpPushBuiltin;
    SetBuiltin(op, form | kBuiltinIndexed, id, false);
    return true;
  }
  if ((raw & kRefForm) == kRefNoIndex && SlotOfId(raw & kRefIdMask) < 0) {
    // A built-in variable of an instance whose id is on the stack.
    const int32_t id = static_cast<int32_t>(raw & kRefIdMask);
    const uint8_t form = BuiltinTargetForm(id, true);
    if (!form) return false;
    op->kind = kOpPushBuiltin;
    SetBuiltin(op, form, id, false);
    return true;
  }
  if ((raw & kRefForm) == kRefNoIndex && SlotOfId(raw & kRefIdMask) >= 0) {
    // The scope on the stack: an instance id or an object when it is one.
    op->kind = kOpPushTarget;
    op->aux = 1;
    op->a = SlotOfId(raw & kRefIdMask);
    return true;
  }
  if ((raw & ~kRefRelative & kRefForm) != (kRefNoIndex | kRefScopeInWord)) return false;
  if (IsChainVariable(word, raw)) {
    op->kind = kOpPushChain;
    op->aux = 0;
    op->a = SlotOfId(raw & kRefIdMask);
    return true;
  }
  const int32_t scope = VM_Low16(word);
  const uint32_t id = raw & kRefIdMask;
  slot = SlotOfId(id);
  if (!(raw & kRefRelative) && (scope == kScopeStackTop || scope == kScopeStackTop - 1)) {
    // A property of the object on the stack, by variable (its slot) or by
    // the key under it.
    op->kind = kOpPushProperty;
    op->aux = scope == kScopeStackTop ? 0 : 1;
    op->a = slot;
    return true;
  }
  if ((raw & kRefRelative) && scope >= 0 && slot < 0) {
    // A built-in variable of an instance by id (scope + 100000).
    const uint8_t form = BuiltinTargetForm(static_cast<int32_t>(id), false);
    if (!form) return false;
    op->kind = kOpPushBuiltin;
    op->target = scope + kInstanceIdBase;
    SetBuiltin(op, form, static_cast<int32_t>(id), false);
    return true;
  }
  if ((raw & kRefRelative) && (scope < 0 || slot < 0)) return false;
  if (slot < 0) {
    // The argument variables do not depend on the instance.
    if (scope != kScopeSelf && scope != kScopeOther && scope != kScopeBuiltin) return false;
    const int n = ArgumentNumber(static_cast<int32_t>(id));
    if (n < 0) {
      op->kind = kOpPushBuiltin;
      SetBuiltin(op, BuiltinForm(scope, static_cast<int32_t>(id)), static_cast<int32_t>(id), false);
      return true;
    }
    op->kind = kOpPushPlace;
    op->aux = kPlaceArg;
    op->a = n;
    return true;
  }
  if (scope >= 0 && slot >= 0) {
    // An object's first instance, or an instance by id (scope + 100000).
    op->kind = kOpPushTarget;
    op->a = slot;
    op->b = (raw & kRefRelative) ? scope + kInstanceIdBase : scope;
    return true;
  }
  if (!PlaceOfScope(scope, &place)) return false;
  op->kind = kOpPushPlace;
  op->aux = place;
  op->a = slot;
  return true;
}

// Conversions with an inline form: reals, 32-bit integers and bools among
// item types and variables (other sources take the handler).
bool HasFastConv(int source, int target) {
  const bool fromOk = source == kTypeReal || source == kTypeInt32 || source == kTypeBool || source == kTypeVariable;
  const bool toOk = target == kTypeReal || target == kTypeInt32 || target == kTypeBool || target == kTypeVariable;
  // A string becomes a variable holding it, without a conversion.
  if (source == kTypeString && target == kTypeVariable) return true;
  return fromOk && toOk && source != target;
}

// Second types of a store that the fast stores read: a whole value, or a
// number item stored as a real.
bool IsFastStoreType(int type) {
  return type == kTypeReal || type == kTypeInt32 || type == kTypeInt64 || type == kTypeVariable;
}

// The one instruction at pc, as a single record (never a sequence).
}  // namespace

namespace vm_decode {

void DecodeSingle(const uint8_t* base, int32_t end, int32_t pc, VMOp* op) {
  *op = VMOp{};
  op->kind = kOpGeneric;
  op->step = sizeof(VMOp);
  if (end - pc < 4) return;
  uint32_t word;
  std::memcpy(&word, base + pc, 4);
  const int32_t size = 4 + (VM_HasOperand(word) ? kVMOperandSize[VM_Type1(word)] : 0);
  if (size > end - pc) return;
  op->step = static_cast<uint8_t>(size / 4 * sizeof(VMOp));
  const uint8_t* operand = base + pc + 4;
  const bool hasOperand = VM_HasOperand(word);
  const int t1 = VM_Type1(word);
  const int t2 = VM_Type2(word);
  const uint32_t raw = hasOperand && size >= 8 ? static_cast<uint32_t>(Stack_I32(operand)) : 0;
  switch (VM_Slot(word)) {
    case 0:  // push
      switch (t1) {
        case kTypeReal:
        case kTypeInt64:
          if (!hasOperand) return;
          op->kind = kOpPushConst;
          SetConstant(op, Stack_I64(operand));
          op->aux = static_cast<uint8_t>(t1);
          return;
        case kTypeInt32:
        case kTypeBool:
          if (!hasOperand) return;
          op->kind = kOpPushConst;
          SetConstant(op, Stack_I32(operand));
          op->aux = static_cast<uint8_t>(t1);
          return;
        case kTypeExtended:
          op->kind = kOpPushConst;
          SetConstant(op, VM_Low16(word));
          op->aux = kTypeInt32;
          return;
        case kTypeVariable:
          if (hasOperand) DecodePushVariable(word, raw, op);
          return;
        case kTypeString:
          if (!hasOperand || size < 8) return;
          op->kind = kOpPushString;
          op->a = static_cast<int32_t>(raw);
          return;
        default:
          return;
      }
    case 1:  // push.l
    case 2:  // push.g
      if (!hasOperand || size < 8) return;
      op->a = SlotOfId(raw & kRefIdMask);
      if (op->a < 0) return;
      op->kind = kOpPushPlace;
      op->aux = VM_Slot(word) == 1 ? kPlaceLocal : kPlaceGlobal;
      return;
    case 4:  // push.i
      op->kind = kOpPushConst;
      SetConstant(op, VM_Low16(word));
      op->aux = kTypeInt32;
      return;
    case 5: {  // pop
      if (t1 == kTypeVariable && hasOperand && (raw & kRefForm) == (kRefNoIndex | kRefScopeInWord) &&
          SlotOfId(raw & kRefIdMask) < 0 &&
          (VM_Low16(word) == kScopeSelf || VM_Low16(word) == kScopeOther || VM_Low16(word) == kScopeBuiltin)) {
        op->kind = kOpPopBuiltin;
        const int32_t id = static_cast<int32_t>(raw & kRefIdMask);
        op->b = t2 | ((raw & kRefClearDeletable) ? 0x100 : 0);
        op->target = VM_Low16(word);
        // The direct store takes the item types whose value it makes as the
        // handler makes it.
        SetBuiltin(op, IsFastStoreType(t2) ? BuiltinForm(VM_Low16(word), id) : 0, id, true);
        return;
      }
      if (t1 == kTypeVariable && hasOperand && IsFastStoreType(t2) && SlotOfId(raw & kRefIdMask) < 0 &&
          ((raw & kRefForm) == kRefNoIndex ||
           ((raw & kRefForm) == (kRefNoIndex | kRefScopeInWord | kRefRelative) && VM_Low16(word) >= 0))) {
        // A store into a built-in variable of an instance by id, the id on
        // the stack (above the value) or in the word.
        const int32_t id = static_cast<int32_t>(raw & kRefIdMask);
        const bool onStack = !(raw & kRefScopeInWord);
        if (const uint8_t form = BuiltinTargetForm(id, onStack)) {
          op->kind = kOpPopBuiltin;
          op->b = t2 | ((raw & kRefClearDeletable) ? 0x100 : 0);
          op->target = onStack ? 0 : VM_Low16(word) + kInstanceIdBase;
          SetBuiltin(op, form, id, true);
          return;
        }
      }
      if (t1 == kTypeVariable && hasOperand && (raw & kRefForm) == kRefScopeInWord && IsFastStoreType(t2)) {
        const int32_t id = static_cast<int32_t>(raw & kRefIdMask);
        if (const uint8_t form = BuiltinForm(VM_Low16(word), id); form & kBuiltinDirect) {
          // A store into an element of a built-in variable (alarm[n] = v).
          op->kind = kOpPopBuiltin;
          op->b = t2 | ((raw & kRefClearDeletable) ? 0x100 : 0);
          op->target = VM_Low16(word);
          SetBuiltin(op, form | kBuiltinIndexed, id, true);
          return;
        }
      }
      if (t1 != kTypeVariable || !hasOperand || !IsFastStoreType(t2)) return;
      const int32_t flags = t2 | ((raw & kRefClearDeletable) ? 0x100 : 0);
      uint8_t place;
      int32_t slot;
      if (ElementOf(word, raw, &place, &slot)) {
        op->kind = kOpPopElement;
      } else if (const int32_t s = SlotOfId(raw & kRefIdMask); s >= 0 && ((raw & kRefForm) == kRefNoIndex ||
                 ((raw & kRefForm) == (kRefNoIndex | kRefScopeInWord | kRefRelative) && VM_Low16(word) >= 0))) {
        // An instance by id, the scope in the word (relative) or on the stack.
        op->kind = kOpPopTarget;
        op->aux = (raw & kRefScopeInWord) ? 0 : 1;
        op->a = s;
        op->b = flags;
        op->target = (raw & kRefScopeInWord) ? VM_Low16(word) + kInstanceIdBase : 0;
        return;
      } else if ((raw & kRefForm) == (kRefNoIndex | kRefScopeInWord) && t2 == kTypeVariable &&
                 (VM_Low16(word) == kScopeStackTop || VM_Low16(word) == kScopeStackTop - 1)) {
        op->kind = kOpPopProperty;
        op->aux = VM_Low16(word) == kScopeStackTop ? 0 : 1;
        op->a = SlotOfId(raw & kRefIdMask);
        return;
      } else if (t2 == kTypeVariable && IsChainVariable(word, raw)) {
        op->kind = kOpPopChain;
        op->aux = 1;
        op->a = SlotOfId(raw & kRefIdMask);
        return;
      } else {
        if ((raw & kRefForm) != (kRefNoIndex | kRefScopeInWord) || !PlaceOfScope(VM_Low16(word), &place)) return;
        slot = SlotOfId(raw & kRefIdMask);
        if (slot < 0) return;
        op->kind = kOpPopPlace;
      }
      op->aux = place;
      op->a = slot;
      op->b = flags;
      return;
    }
    case 6:  // dup
      if ((word & 0xFFFF) != 0 || ((word >> 16) & 0xFF) > kTypeBool) return;
      op->kind = kOpDup;
      return;
    case 7:  // conv
      if ((VM_Mode(word) & 3) != 0 || !HasFastConv(t1, t2)) return;
      op->kind = kOpConv;
      op->aux = static_cast<uint8_t>(t1);
      op->a = t2;
      return;
    case 8:   // mul
    case 12:  // add
    case 13:  // sub
      op->aux = VM_Slot(word) == 12 ? kArithAdd : VM_Slot(word) == 13 ? kArithSub : kArithMul;
      op->a = static_cast<int32_t>(word);
      if (VM_Mode(word) == 0) {
        op->kind = kOpArith;
      } else if (IsObjectArith(word)) {
        op->kind = kOpObjectArith;
      }
      return;
    case 9:   // div
    case 10:  // rem
    case 11:  // mod
      if (VM_Mode(word) != 0) return;
      op->kind = kOpDivide;
      op->aux = static_cast<uint8_t>(VM_Slot(word) - 9);
      op->a = static_cast<int32_t>(word);
      return;
    case 14:  // and
    case 15:  // or
    case 16:  // xor
      if (VM_Mode(word) != 0) return;
      op->kind = kOpBitwise;
      op->aux = static_cast<uint8_t>(VM_Slot(word) - 14);
      op->a = static_cast<int32_t>(word);
      return;
    case 17:  // neg
    case 18:  // not
      if (VM_Mode(word) != 0) return;
      op->kind = VM_Slot(word) == 17 ? kOpNeg : kOpNot;
      op->aux = static_cast<uint8_t>(t1);
      return;
    case 19:  // shl
    case 20:  // shr
      if (VM_Mode(word) != 0) return;
      op->kind = kOpShift;
      op->aux = static_cast<uint8_t>(VM_Slot(word) - 19);
      op->a = static_cast<int32_t>(word);
      return;
    case 21:  // set
      op->aux = static_cast<uint8_t>(VM_Mode(word));
      op->a = static_cast<int32_t>(word);
      if (VM_Mode(word) < 7) {
        op->kind = kOpCompare;
      } else if (NativeRelationOf(VM_Mode(word)) != 0 && g_vmObjectMode.numbers) {
        op->kind = kOpObjectCompare;
      }
      return;
    case 22:  // b
    case 23:  // bt
    case 24: {  // bf
      const int64_t target = static_cast<int64_t>(pc) + VM_BranchOffset(word);
      if (target < 0 || target > end) return;
      op->a = static_cast<int32_t>(target / 4);
      op->target = op->a * static_cast<int32_t>(sizeof(VMOp));
      op->kind = VM_Slot(word) == 22 ? kOpBranch : VM_Slot(word) == 23 ? kOpBranchTrue : kOpBranchFalse;
      return;
    }
    case 25: {  // call
      if (t1 != kTypeInt32 || !hasOperand) return;
      const int32_t id = static_cast<int32_t>(raw);
      if (id >= 0 && id < kScriptFunctionIdBase) {
        op->kind = kOpCallBuiltin;
        op->a = id;
        op->b = static_cast<int32_t>(word & 0xFFFF);
        if (id < Function_Count()) op->aux = VM_PureBuiltinOf(Function_Entry(id)->handler, op->b);
        return;
      }
      if (id < kScriptFunctionIdBase || id >= kScriptExecuteFunctionId) return;
      op->kind = kOpCallScript;
      op->a = id - kScriptFunctionIdBase;
      op->b = static_cast<int32_t>(word & 0xFFFF);
      op->target = pc;  // where the call returns to lies 8 bytes on
      return;
    }
    case 26:  // pushenv
      op->kind = kOpPushEnv;
      return;
    case 27: {  // popenv
      const int64_t target = static_cast<int64_t>(pc) + VM_BranchOffset(word);
      if (target < 0 || target >= end) return;
      op->kind = kOpPopEnv;
      op->aux = ((word >> 16) & 0xFF) == 0xF0 ? 1 : 0;
      op->a = static_cast<int32_t>(target / 4);
      op->target = op->a * static_cast<int32_t>(sizeof(VMOp));
      return;
    }
    case 28:  // ret
      if (t1 != kTypeVariable) return;
      op->kind = kOpReturn;
      op->b = pc;
      return;
    case 30:  // popz
    case 31:
      if (VM_Opcode(word) == 0xFF || VM_ItemSize(t1) == 0) return;
      op->kind = kOpPopNull;
      op->aux = static_cast<uint8_t>(t1);
      return;
    default:
      return;
  }
}

}  // namespace vm_decode

namespace {

uint32_t WordAt(const uint8_t* base, int32_t pc) {
  uint32_t word;
  std::memcpy(&word, base + pc, 4);
  return word;
}

// Reads the instructions of a sequence one after another.
struct Reader {
  const uint8_t* base;
  int32_t end;
  int32_t pc;         // of the next instruction
  uint32_t span = 0;  // bytes of records read

  VMOp Next() {
    VMOp op;
    DecodeSingle(base, end, pc, &op);
    pc += VMOp_Words(op) * 4;
    span += op.step;
    return op;
  }
  VMOp Peek() const {
    VMOp op;
    DecodeSingle(base, end, pc, &op);
    return op;
  }
  uint32_t Word() const { return end - pc >= 4 ? WordAt(base, pc) : 0; }
  uint32_t Operand() const { return end - pc >= 8 ? WordAt(base, pc + 4) : 0; }
};

// Adds a constant to the sequence's record; its operand.
class Constants {
 public:
  Constants(VMFused* f, uint32_t record) : f_(f), record_(record) {}
  bool Add(double value, int type, VMOperand* o) {
    if (used_ >= 3) return false;
    RValue& v = f_->constants[used_];
    v.v64 = 0;
    v.real = value;
    v.flags = 0;
    v.kind = VALUE_REAL;
    o->place = kPlaceConst;
    o->type = static_cast<uint8_t>(type);
    o->slot = static_cast<int32_t>(record_) * kFusedValues + used_;
    ++used_;
    return true;
  }
  // Takes back the constants added since a mark.
  int Mark() const { return used_; }
  void Reset(int mark) { used_ = mark; }

 private:
  VMFused* f_;
  uint32_t record_;
  int used_ = 0;
};

// A number constant that a sequence reads as a real: real, 32-bit and 64-bit
// integer items.
bool ConstantOf(const VMOp& op, double* value) {
  if (op.kind != kOpPushConst) return false;
  const int64_t bytes = VMOp_Constant(op);
  switch (op.aux) {
    case kTypeInt32: *value = static_cast<int32_t>(bytes); return true;
    case kTypeInt64: *value = static_cast<double>(bytes); return true;
    case kTypeReal: std::memcpy(value, &bytes, 8); return true;
    default: return false;
  }
}

// One index term: a 32-bit integer constant, or a place's value converted by
// conv.v.i. Reads its instructions; false when they are neither.
bool ParseIndexTerm(Reader& r, Constants& k, uint8_t* place, int32_t* slot, int32_t* offset = nullptr) {
  const VMOp first = r.Next();
  if (first.kind == kOpPushConst && first.aux == kTypeInt32) {
    VMOperand c;
    if (!k.Add(static_cast<int32_t>(VMOp_Constant(first)), kTypeInt32, &c)) return false;
    *place = c.place;
    *slot = c.slot;
    return true;
  }
  if (first.kind != kOpPushPlace) return false;
  VMOp conv = r.Next();
  if (offset) *offset = 0;
  if (offset && conv.kind == kOpPushConst && conv.aux == kTypeInt32) {
    // push j; push n; add.i.v or sub.i.v; conv.v.i
    const auto n = static_cast<int32_t>(VMOp_Constant(conv));
    const uint32_t word = r.Word();
    const VMOp arith = r.Next();
    if (arith.kind != kOpArith || (arith.aux != kArithAdd && arith.aux != kArithSub) ||
        VM_Type1(word) != kTypeInt32 || VM_Type2(word) != kTypeVariable || n == INT32_MIN) {
      return false;
    }
    *offset = arith.aux == kArithAdd ? n : -n;
    conv = r.Next();
  }
  if (conv.kind != kOpConv || conv.aux != kTypeVariable || conv.a != kTypeInt32) return false;
  *place = first.aux;
  *slot = first.a;
  return true;
}

// An integer arithmetic instruction on two 32-bit items.
bool IsIntArith(const Reader& r, uint8_t op) {
  const uint32_t word = r.Word();
  const VMOp o = r.Peek();
  return o.kind == kOpArith && o.aux == op && ((word >> 16) & 0xFF) == 0x22;
}

// The index of an element: one term, or the two-index form that the
// compiler lays out as row; push 32000; mul.i.i; column; add.i.i. Reads its
// instructions; false when they are neither. Sets element to 1 or 2.
bool ParseIndex(Reader& r, Constants& k, VMOperand* o) {
  if (!ParseIndexTerm(r, k, &o->indexPlace, &o->index, &o->indexOffset)) return false;
  o->element = 1;
  if (o->indexOffset != 0) return true;
  const VMOp stride = r.Peek();
  if (stride.kind != kOpPushConst || stride.aux != kTypeInt32 || VMOp_Constant(stride) != kArrayRowStride) {
    return true;
  }
  Reader after = r;
  after.Next();
  if (!IsIntArith(after, kArithMul)) return true;
  after.Next();
  const int mark = k.Mark();
  uint8_t place;
  int32_t slot;
  if (!ParseIndexTerm(after, k, &place, &slot) || !IsIntArith(after, kArithAdd)) {
    k.Reset(mark);
    return true;
  }
  after.Next();
  r = after;
  o->rowPlace = o->indexPlace;
  o->row = o->index;
  o->indexPlace = place;
  o->index = slot;
  o->element = 2;
  return true;
}

// The operand that the instructions at the reader push when a sequence can
// read it without running them. Reads its instructions.
bool ParseOperand(Reader& r, Constants& k, VMOperand* o) {
  *o = VMOperand{};
  const VMOp first = r.Peek();
  double value;
  if (ConstantOf(first, &value)) {
    // A 32-bit integer constant may also be the scope of the next push, or
    // the index of an element.
    if (first.aux == kTypeInt32) {
      Reader after = r;
      after.Next();
      const uint32_t word = after.Word(), raw = after.Operand();
      const int32_t n = static_cast<int32_t>(VMOp_Constant(first));
      if (VM_Opcode(word) == 0xC0 && VM_Type1(word) == kTypeVariable) {
        const int32_t slot = SlotOfId(raw & kRefIdMask);
        uint8_t place;
        if ((raw & kRefForm) == kRefNoIndex && slot >= 0 && PlaceOfScope(n, &place)) {
          // push.i.e scope; push.v x stackscope
          after.Next();
          r = after;
          o->place = place;
          o->type = kTypeVariable;
          o->slot = slot;
          return true;
        }
        if ((raw & kRefForm) == kRefScopeInWord && slot < 0 && n >= 0 && IsArgumentArray(raw & kRefIdMask) &&
            (VM_Low16(word) == kScopeSelf || VM_Low16(word) == kScopeOther)) {
          // argument[n]
          after.Next();
          r = after;
          o->place = kPlaceArg;
          o->type = kTypeVariable;
          o->slot = n;
          return true;
        }
      }
    }
    r.Next();
    // push.d c; conv.d.v: the real as a variable.
    const uint32_t convWord = r.Word();
    if (first.aux == kTypeReal && VM_Slot(convWord) == 7 && VM_Mode(convWord) == 0 &&
        VM_Type1(convWord) == kTypeReal && VM_Type2(convWord) == kTypeVariable && r.Peek().kind == kOpConv) {
      r.Next();
      return k.Add(value, kTypeVariable, o);
    }
    return k.Add(value, first.aux, o);
  }
  if (first.kind == kOpPushPlace) {
    // A place, or the index of an element: push x; conv.v.i; push.v a[]
    Reader after = r;
    VMOperand index;
    const int mark = k.Mark();
    if (ParseIndex(after, k, &index)) {
      const VMOp element = after.Next();
      if (element.kind == kOpPushElement) {
        r = after;
        *o = index;
        o->place = element.aux;
        o->slot = element.a;
        o->type = kTypeVariable;
        return true;
      }
    }
    k.Reset(mark);
    r.Next();
    o->place = first.aux;
    o->slot = first.a;
    o->type = kTypeVariable;
    return true;
  }
  return false;
}

// A constant index followed by the element's push: push.i.e n; push.v a[].
bool ParseConstantElement(Reader& r, Constants& k, VMOperand* o) {
  Reader after = r;
  VMOperand index;
  const int mark = k.Mark();
  if (!ParseIndex(after, k, &index) || index.indexPlace != kPlaceConst) {
    k.Reset(mark);
    return false;
  }
  const VMOp element = after.Next();
  if (element.kind != kOpPushElement) {
    k.Reset(mark);
    return false;
  }
  r = after;
  *o = index;
  o->place = element.aux;
  o->slot = element.a;
  o->type = kTypeVariable;
  return true;
}

// The operator's word types match what the two operands push, and at least
// one of them is a variable (so the result is a variable and the fast real
// paths of the operator apply to every pair the sequence accepts).
bool OperandsMatch(uint32_t word, const VMOperand& x, const VMOperand& y) {
  return VM_Type2(word) == x.type && VM_Type1(word) == y.type &&
         (x.type == kTypeVariable || y.type == kTypeVariable);
}

// A store's second type agrees with what the operand pushes.
bool StoreTakes(const VMOp& store, const VMOperand& x) { return (store.b & 0xFF) == x.type; }

// A store into a place, as a kOpPopPlace record: a pop whose scope is in its
// word, or one whose scope is a constant pushed right before it (push.i.e
// scope; pop.v.x x stackscope), which stores where the first form with that
// scope does. Reads its instructions.
bool ParseStore(Reader& r, VMOp* store) {
  const VMOp first = r.Peek();
  if (first.kind == kOpPopPlace) {
    r.Next();
    *store = first;
    return true;
  }
  if (first.kind != kOpPushConst || first.aux != kTypeInt32) return false;
  Reader after = r;
  after.Next();
  const uint32_t word = after.Word(), raw = after.Operand();
  if (VM_Slot(word) != 5 || VM_Type1(word) != kTypeVariable || !VM_HasOperand(word) ||
      !IsFastStoreType(VM_Type2(word)) || (raw & kRefForm) != kRefNoIndex) {
    return false;
  }
  const int32_t slot = SlotOfId(raw & kRefIdMask);
  uint8_t place;
  if (slot < 0 || !PlaceOfScope(static_cast<int32_t>(VMOp_Constant(first)), &place)) return false;
  const VMOp pop = after.Next();
  if (pop.step != 2 * sizeof(VMOp)) return false;
  r = after;
  *store = VMOp{};
  store->kind = kOpPopPlace;
  store->aux = place;
  store->a = slot;
  store->b = VM_Type2(word) | ((raw & kRefClearDeletable) ? 0x100 : 0);
  return true;
}

void DestOf(const VMOp& store, VMFused* f) {
  f->dest.place = store.aux;
  f->dest.slot = store.a;
  f->clearDeletable = (store.b & 0x100) ? 1 : 0;
}

// push 1; sub.i.i; dup.i 0; conv.i.b; bt: the tail of a repeat loop.
bool DecodeCountDown(Reader r, VMOp* op) {
  const VMOp one = r.Next();
  if (one.kind != kOpPushConst || one.aux != kTypeInt32 || VMOp_Constant(one) != 1) return false;
  const uint32_t subWord = r.Word();
  const VMOp sub = r.Next();
  if (sub.kind != kOpArith || sub.aux != kArithSub || ((subWord >> 16) & 0xFF) != 0x22) return false;
  const uint32_t dupWord = r.Word();
  if (r.Next().kind != kOpDup || ((dupWord >> 16) & 0xFF) != kTypeInt32) return false;
  const VMOp conv = r.Next();
  if (conv.kind != kOpConv || conv.aux != kTypeInt32 || conv.a != kTypeBool) return false;
  const int32_t branchPc = r.pc;
  const VMOp branch = r.Next();
  if (branch.kind != kOpBranchTrue) return false;
  op->kind = kOpCountDown;
  op->target = branch.target;
  op->b = branchPc;
  op->span = r.span;
  return true;
}

// The sequence that starts at pc, or false.
}  // namespace

namespace vm_decode {

bool DecodeSequence(const uint8_t* base, int32_t end, int32_t pc, VMOp* op, VMFused* f, uint32_t record) {
  *f = VMFused{};
  if (DecodeCountDown(Reader{base, end, pc}, op)) return true;
  Reader r{base, end, pc};
  Constants k(f, record);
  {
    // [index]; pop the value on the stack into an element
    Reader after = r;
    VMOperand index;
    if (ParseIndex(after, k, &index)) {
      const VMOp store = after.Next();
      if (store.kind == kOpPopElement) {
        DestOf(store, f);
        f->dest.element = index.element;
        f->dest.indexPlace = index.indexPlace;
        f->dest.index = index.index;
        f->dest.indexOffset = index.indexOffset;
        f->dest.rowPlace = index.rowPlace;
        f->dest.row = index.row;
        f->op = static_cast<uint8_t>(store.b & 0xFF);
        op->kind = kOpPopElementAt;
        op->span = after.span;
        return true;
      }
    }
    k.Reset(0);
  }
  Reader start = r;
  if (!ParseConstantElement(r, k, &f->x) && !ParseOperand(r, k, &f->x)) return false;
  if (r.span == start.span) return false;
  if (f->x.type == kTypeVariable && r.Peek().kind == kOpReturn) {
    // push x; ret.v
    f->lastPc = r.pc;
    r.Next();
    op->kind = kOpReturnValue;
    op->span = r.span;
    return true;
  }
  {
    // push x; pop into a place: the pop reads the value by its own type.
    Reader after = r;
    VMOp store;
    if (ParseStore(after, &store)) {
      if (!StoreTakes(store, f->x)) return false;
      r = after;
      DestOf(store, f);
      op->kind = kOpMove;
      op->span = r.span;
      return true;
    }
  }
  {
    // push x; [index]; pop into an element
    Reader after = r;
    VMOperand index;
    const int mark = k.Mark();
    if (ParseIndex(after, k, &index)) {
      const VMOp store = after.Next();
      if (store.kind == kOpPopElement && StoreTakes(store, f->x)) {
        DestOf(store, f);
        f->dest.element = index.element;
        f->dest.indexPlace = index.indexPlace;
        f->dest.index = index.index;
        f->dest.indexOffset = index.indexOffset;
        f->dest.rowPlace = index.rowPlace;
        f->dest.row = index.row;
        op->kind = kOpStoreElement;
        op->span = after.span;
        return true;
      }
    }
    k.Reset(mark);
  }
  if (!ParseConstantElement(r, k, &f->y) && !ParseOperand(r, k, &f->y)) return false;
  const uint32_t word = r.Word();
  const VMOp third = r.Next();
  if (!OperandsMatch(word, f->x, f->y)) return false;
  const int elements = f->x.element || f->y.element ? kOpArithStoreElements - kOpArithStore : 0;
  if (third.kind == kOpCompare || third.kind == kOpObjectCompare) {
    if (third.kind == kOpObjectCompare) {
      f->op = NativeRelationOf(third.aux);
      f->exact = 1;
    } else {
      f->op = third.aux;
    }
    if (f->op < 1 || f->op > 6) return false;
    f->lastPc = r.pc;
    const VMOp fourth = r.Next();
    if (fourth.kind != kOpBranchTrue && fourth.kind != kOpBranchFalse) return false;
    const int sense = fourth.kind == kOpBranchTrue ? 1 : 0;
    op->kind = static_cast<uint8_t>(kOpCompareBranch + (f->op - 1) * 2 + sense + elements);
    op->target = fourth.target;
    op->span = r.span;
    return true;
  }
  if (third.kind == kOpDivide && third.aux != kDivideDiv) {
    // push x; push y; rem or mod; then a store into a place, or the result
    // left on the stack. rem truncates a 64-bit integer operand exactly,
    // which the constants (kept as reals) do not.
    if (third.aux == kDivideRem && (f->x.type == kTypeInt64 || f->y.type == kTypeInt64)) return false;
    f->op = third.aux;
    Reader after = r;
    VMOp fourth;
    if (ParseStore(after, &fourth) && (fourth.b & 0xFF) == kTypeVariable) {
      r = after;
      DestOf(fourth, f);
      op->kind = kOpDivideStore;
    } else {
      op->kind = kOpDividePush;
    }
    op->span = r.span;
    return true;
  }
  if (third.kind == kOpArith || third.kind == kOpObjectArith) {
    f->op = third.aux == kArithAdd ? kFusedAdd : third.aux == kArithSub ? kFusedSub : kFusedMul;
  } else if (VM_Slot(word) == 9 && VM_Mode(word) == 0) {
    f->op = kFusedDiv;
  } else {
    return false;
  }
  Reader after = r;
  VMOp fourth;
  if (ParseStore(after, &fourth) && (fourth.b & 0xFF) == kTypeVariable) {
    r = after;
    DestOf(fourth, f);
    op->kind = static_cast<uint8_t>(kOpArithStore + f->op + elements);
    op->span = r.span;
    return true;
  }
  if (r.Peek().kind == kOpReturn) {
    // push x; push y; operator; ret.v
    f->lastPc = r.pc;
    r.Next();
    op->kind = kOpArithReturn;
    op->span = r.span;
    return true;
  }
  op->kind = static_cast<uint8_t>(kOpArithPush + f->op + elements);
  op->span = r.span;
  return true;
}

}  // namespace vm_decode
