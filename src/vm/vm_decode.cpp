// Decoding of code words into the records that the plain interpreter loop
// runs, and the recognition of the short sequences it runs at once.
#include "vm/vm_decode.h"

#include <new>

#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "core/function_table.h"
#include "vm/vm_operands.h"

namespace {

constexpr uint32_t kRefNoIndex = 0x80000000u;
constexpr uint32_t kRefRelative = 0x40000000u;
constexpr uint32_t kRefScopeInWord = 0x20000000u;
constexpr uint32_t kRefClearDeletable = 0x10000000u;
constexpr uint32_t kRefIdMask = 0x0FFFFFFFu;
constexpr size_t kMaxSequences = 0xFFFFFFFFu;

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

void SetConstant(VMOp* op, int64_t bytes) {
  op->a = static_cast<int32_t>(static_cast<uint64_t>(bytes));
  op->b = static_cast<int32_t>(static_cast<uint64_t>(bytes) >> 32);
}

// The slot of a local whose element the reference names (the index on the
// stack, the scope in the word), or -1.
int32_t ElementOfLocal(uint32_t word, uint32_t raw) {
  if ((raw & (kRefNoIndex | kRefScopeInWord | kRefRelative)) != kRefScopeInWord) return -1;
  if (VM_Low16(word) != kScopeLocal) return -1;
  return SlotOfId(raw & kRefIdMask);
}

// A push.v of a variable: its fast form, or false.
bool DecodePushVariable(uint32_t word, uint32_t raw, VMOp* op) {
  if (const int32_t element = ElementOfLocal(word, raw); element >= 0) {
    op->kind = kOpPushElement;
    op->a = element;
    return true;
  }
  if ((raw & (kRefNoIndex | kRefScopeInWord | kRefRelative)) != (kRefNoIndex | kRefScopeInWord)) return false;
  const int32_t scope = VM_Low16(word);
  const uint32_t id = raw & kRefIdMask;
  if (scope == kScopeLocal) {
    const int32_t slot = SlotOfId(id);
    if (slot < 0) return false;
    op->kind = kOpPushLocal;
    op->a = slot;
    return true;
  }
  if (scope == kScopeSelf || scope == kScopeOther) {
    // The argument variables do not depend on the instance.
    const int n = ArgumentNumber(static_cast<int32_t>(id));
    if (n < 0) return false;
    op->kind = kOpPushArg;
    op->a = n;
    return true;
  }
  return false;
}

// Conversions with an inline form: reals, 32-bit integers and bools among
// item types and variables (other sources take the handler).
bool HasFastConv(int source, int target) {
  const bool fromOk = source == kTypeReal || source == kTypeInt32 || source == kTypeBool || source == kTypeVariable;
  const bool toOk = target == kTypeReal || target == kTypeInt32 || target == kTypeBool || target == kTypeVariable;
  return fromOk && toOk && source != target;
}

// The one instruction at pc, as a single record (never a sequence).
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
        default:
          return;
      }
    case 1:  // push.l
    case 2:  // push.g
      if (!hasOperand || size < 8) return;
      op->a = SlotOfId(raw & kRefIdMask);
      if (op->a >= 0) op->kind = VM_Slot(word) == 1 ? kOpPushLocal : kOpPushGlobal;
      return;
    case 4:  // push.i
      op->kind = kOpPushConst;
      SetConstant(op, VM_Low16(word));
      op->aux = kTypeInt32;
      return;
    case 5:  // pop
      if (t1 != kTypeVariable || !hasOperand) return;
      if (t2 != kTypeReal && t2 != kTypeInt32 && t2 != kTypeVariable) return;
      if (const int32_t element = ElementOfLocal(word, raw); element >= 0) {
        op->kind = kOpPopElement;
        op->a = element;
        op->aux = static_cast<uint8_t>(t2);
        op->b = (raw & kRefClearDeletable) ? 1 : 0;
        return;
      }
      if ((raw & (kRefNoIndex | kRefRelative | kRefScopeInWord)) != (kRefNoIndex | kRefScopeInWord) ||
          VM_Low16(word) != kScopeLocal) {
        return;
      }
      op->a = SlotOfId(raw & kRefIdMask);
      if (op->a < 0) return;
      op->kind = kOpPopLocal;
      op->aux = static_cast<uint8_t>(t2);
      op->b = (raw & kRefClearDeletable) ? 1 : 0;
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
      if (VM_Mode(word) != 0) return;
      op->kind = kOpArith;
      op->aux = VM_Slot(word) == 12 ? kArithAdd : VM_Slot(word) == 13 ? kArithSub : kArithMul;
      op->a = static_cast<int32_t>(word);
      return;
    case 21:  // set
      if (VM_Mode(word) >= 7) return;
      op->kind = kOpCompare;
      op->aux = static_cast<uint8_t>(VM_Mode(word));
      op->a = static_cast<int32_t>(word);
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
      if (id < kScriptFunctionIdBase || id >= kScriptExecuteFunctionId) return;
      op->kind = kOpCallScript;
      op->a = id - kScriptFunctionIdBase;
      op->b = static_cast<int32_t>(word & 0xFFFF);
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

// What the instruction pushes when it is an operand of a sequence: a local,
// an argument, or a real or 32-bit integer constant.
bool AsSource(const VMOp& op, VMSource* src) {
  src->index = op.a;
  src->constant = 0.0;
  switch (op.kind) {
    case kOpPushLocal:
      src->kind = kSourceLocal;
      src->type = kTypeVariable;
      return true;
    case kOpPushArg:
      src->kind = kSourceArg;
      src->type = kTypeVariable;
      return true;
    case kOpPushConst: {
      const int64_t bytes = VMOp_Constant(op);
      src->kind = kSourceConst;
      src->type = op.aux;
      if (op.aux == kTypeInt32) {
        src->constant = static_cast<int32_t>(bytes);
        return true;
      }
      if (op.aux == kTypeReal) {
        std::memcpy(&src->constant, &bytes, 8);
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

// The operator's word types match what the two sources push, and at least
// one of them is a variable (so the result is a variable and the fast real
// paths of the operator apply to every pair the sequence accepts).
bool OperandsMatch(uint32_t word, const VMSource& x, const VMSource& y) {
  return VM_Type2(word) == x.type && VM_Type1(word) == y.type &&
         (x.type == kTypeVariable || y.type == kTypeVariable);
}

uint32_t WordAt(const uint8_t* base, int32_t pc) {
  uint32_t word;
  std::memcpy(&word, base + pc, 4);
  return word;
}

// The operand that the instructions at pc push when a sequence can read it
// without running them: a single push, or an element of a local array
// indexed by a local (push.l.v i; conv.v.i; push.v a[] scope=local). The
// bytes of records it covers, or 0.
uint32_t ParseSource(const uint8_t* base, int32_t end, int32_t pc, VMSource* src) {
  VMOp first;
  DecodeSingle(base, end, pc, &first);
  if (first.kind == kOpPushLocal) {
    VMOp conv, element;
    const int32_t at = pc + VMOp_Words(first) * 4;
    DecodeSingle(base, end, at, &conv);
    DecodeSingle(base, end, at + VMOp_Words(conv) * 4, &element);
    if (conv.kind == kOpConv && conv.aux == kTypeVariable && conv.a == kTypeInt32 && element.kind == kOpPushElement) {
      *src = VMSource{};
      src->kind = kSourceElement;
      src->type = kTypeVariable;
      src->index = element.a;
      src->from = first.a;
      return first.step + conv.step + element.step;
    }
  }
  return AsSource(first, src) ? first.step : 0;
}

// The sequence that starts at pc, or false.
bool DecodeSequence(const uint8_t* base, int32_t end, int32_t pc, VMOp* op, VMFused* f) {
  *f = VMFused{};
  uint32_t span = ParseSource(base, end, pc, &f->x);
  if (span == 0) return false;
  auto at = [&] { return pc + static_cast<int32_t>(span / sizeof(VMOp)) * 4; };
  VMOp next;
  DecodeSingle(base, end, at(), &next);
  if (next.kind == kOpPopLocal) {
    // push x; pop into a local: the pop reads the value by its own type.
    if (next.aux != f->x.type) return false;
    op->kind = static_cast<uint8_t>(kOpMove + f->x.kind);
    f->dest = next.a;
    f->clearDeletable = static_cast<uint8_t>(next.b);
    op->span = span + next.step;
    return true;
  }
  // No sequence takes an element as its left operand.
  if (f->x.kind == kSourceElement) return false;
  if (next.kind == kOpPushLocal) {
    // push x; push.l.v i; conv.v.i; pop.v a[] scope=local
    VMOp conv, store;
    const int32_t convAt = at() + VMOp_Words(next) * 4;
    DecodeSingle(base, end, convAt, &conv);
    DecodeSingle(base, end, convAt + VMOp_Words(conv) * 4, &store);
    if (conv.kind == kOpConv && conv.aux == kTypeVariable && conv.a == kTypeInt32 && store.kind == kOpPopElement &&
        store.aux == f->x.type) {
      op->kind = static_cast<uint8_t>(kOpStoreElement + f->x.kind);
      f->y = VMSource{};
      f->y.kind = kSourceElement;
      f->y.index = store.a;
      f->y.from = next.a;
      f->clearDeletable = static_cast<uint8_t>(store.b);
      op->span = span + next.step + conv.step + store.step;
      return true;
    }
  }
  const uint32_t second = ParseSource(base, end, at(), &f->y);
  if (second == 0) return false;
  span += second;
  VMOp third;
  DecodeSingle(base, end, at(), &third);
  if (third.kind != kOpCompare && third.kind != kOpArith) return false;
  const uint32_t word = WordAt(base, at());
  if (!OperandsMatch(word, f->x, f->y)) return false;
  f->op = third.aux;
  const int sources = f->x.kind * kSourceRightKinds + f->y.kind;
  span += third.step;
  VMOp fourth;
  DecodeSingle(base, end, at(), &fourth);
  if (third.kind == kOpCompare) {
    if (third.aux < 1 || third.aux > 6) return false;
    if (fourth.kind != kOpBranchTrue && fourth.kind != kOpBranchFalse) return false;
    const int sense = fourth.kind == kOpBranchTrue ? 1 : 0;
    op->kind = static_cast<uint8_t>(kOpCompareBranch + ((f->op - 1) * 2 + sense) * kSourcePairs + sources);
    op->target = fourth.target;
    f->lastPc = at();
    op->span = span + fourth.step;
    return true;
  }
  if (fourth.kind == kOpPopLocal && fourth.aux == kTypeVariable) {
    op->kind = static_cast<uint8_t>(kOpArithToLocal + f->op * kSourcePairs + sources);
    f->dest = fourth.a;
    f->clearDeletable = static_cast<uint8_t>(fourth.b);
    op->span = span + fourth.step;
    return true;
  }
  op->kind = static_cast<uint8_t>(kOpArithPush + f->op * kSourcePairs + sources);
  op->span = span;
  return true;
}

}  // namespace

VMDecoded* VM_Decoded(VMBuffer* buffer) {
  if (!buffer || !buffer->words || buffer->length <= 0) return nullptr;
  VMDecoded* d = buffer->decoded;
  if (d && d->words == buffer->words && d->length == buffer->length) return d;
  VM_FreeDecoded(d);
  d = new VMDecoded;
  d->words = buffer->words;
  d->length = buffer->length;
  // One record per word, a partial last word included, and the end record.
  d->count = (buffer->length + 3) / 4 + 1;
  d->ops = new VMOp[static_cast<size_t>(d->count)]();
  VMOp& last = d->ops[d->count - 1];
  last.kind = last.single = (buffer->length % 4 == 0) ? kOpEnd : kOpGeneric;
  buffer->decoded = d;
  return d;
}

void VM_DecodeAt(VMDecoded* d, int32_t index) {
  VMOp& op = d->ops[index];
  const int32_t pc = index * 4;
  DecodeSingle(d->words, d->length, pc, &op);
  op.single = op.kind;
  VMFused f;
  VMOp seq = op;
  if (op.kind != kOpGeneric && d->fused.size() < kMaxSequences && DecodeSequence(d->words, d->length, pc, &seq, &f)) {
    op.kind = seq.kind;
    op.span = seq.span;
    op.target = seq.target;
    op.fused = static_cast<uint32_t>(d->fused.size());
    d->fused.push_back(f);
  }
}

void VM_FreeDecoded(VMDecoded* decoded) {
  if (!decoded) return;
  delete[] decoded->ops;
  delete decoded;
}
