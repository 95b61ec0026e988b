// The plain interpreter loop over the decoded form of the code (vm_decode.h):
// inline fast paths for the common instructions and sequences, each falling
// back to the instruction's handler, which the reference loop in vm_loop.cpp
// calls for every instruction.
#include "core/builtin_variables.h"
#include "core/code_record.h"
#include "core/script.h"
#include "core/vm_decode.h"
#include "core/vm_operands.h"
#include "world/runner.h"

namespace {

constexpr uint32_t kBranchPumpMask = 0xFFF;
// A sequence pushes at most this many bytes before it takes them off again;
// with this much room above the low-water mark none of its pushes would
// have grown the stack.
constexpr int32_t kSequenceRoom = kVMStackLowWater + 32;
constexpr uint32_t kDeletableFlag = 2;

// The one op record of a buffer without words: the end.
const VMOp kNoCode[1] = {{kOpEnd, kOpEnd, 0, 1, 0, 0, 0}};

// Reads a sequence's operand as a real, as the operators' fast paths read the
// value its instruction pushes; false when that instruction would push
// something else (or take its slow path).
inline bool SourceReal(const VMSource& s, const VMExec* ctx, double* out) {
  if (s.kind == kSourceConst) {
    *out = s.constant;
    return true;
  }
  const RValue* v;
  if (s.kind == kSourceLocal) {
    const QZObjectBase* locals = ctx->locals;
    if (!locals || !locals->slots || static_cast<uint32_t>(s.index) >= static_cast<uint32_t>(locals->slotCount)) {
      return false;
    }
    v = &locals->slots[s.index];
  } else {
    if (!g_currentArguments || s.index >= g_currentArgumentCount) return false;
    v = &g_currentArguments[s.index];
  }
  if (v->kind != VALUE_REAL) return false;
  *out = v->real;
  return true;
}

// The value a sequence's variable operand pushes when it is a plain kind
// (copied whole), or null.
inline const RValue* SourcePlain(const VMSource& s, const VMExec* ctx) {
  const RValue* v;
  if (s.kind == kSourceLocal) {
    const QZObjectBase* locals = ctx->locals;
    if (!locals || !locals->slots || static_cast<uint32_t>(s.index) >= static_cast<uint32_t>(locals->slotCount)) {
      return nullptr;
    }
    v = &locals->slots[s.index];
  } else {
    if (!g_currentArguments || s.index >= g_currentArgumentCount) return nullptr;
    v = &g_currentArguments[s.index];
  }
  return VM_IsPlainKind(v->kind) ? v : nullptr;
}

// The local slot that a fast store may overwrite, or null.
inline RValue* StoreSlot(const VMExec* ctx, int32_t index) {
  const QZObjectBase* locals = ctx->locals;
  if (!locals || !locals->slots || static_cast<uint32_t>(index) >= static_cast<uint32_t>(locals->slotCount)) {
    return nullptr;
  }
  RValue* slot = &locals->slots[index];
  return VM_HoldsNothing(slot->Kind()) ? slot : nullptr;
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
}

inline void CountBranch(VMExec* ctx, int32_t pc, int32_t next) {
  if ((++g_vmBranchCount & kBranchPumpMask) == 0) [[unlikely]] PumpMessages(ctx, pc, next);
}

// The conversions of HasFastConv (vm_decode.cpp); false when the source
// is a variable of another kind.
inline bool FastConv(int source, int target, uint8_t*& sp) {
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

}  // namespace

static_assert(kOpKindCount == 20, "a label for every kind of record");

uint8_t* VM_InterpretFast(VMExec* ctx, uint8_t* sp) {
  static const void* const kLabels[kOpKindCount] = {
      &&op_decode,      &&op_generic,       &&op_end,           &&op_push_const,   &&op_push_local,
      &&op_push_global, &&op_push_arg,      &&op_pop_local,     &&op_pop_null,     &&op_conv,
      &&op_arith,       &&op_compare,       &&op_branch,        &&op_branch_true,  &&op_branch_false,
      &&op_call_script, &&op_compare_branch, &&op_arith_to_local, &&op_arith_push, &&op_move,
  };
  VMBuffer* buffer = nullptr;
  VMDecoded* decoded = nullptr;
  const VMOp* ops = kNoCode;
  const VMFused* fused = nullptr;
  const VMOp* ip = ops;
  const uint8_t* low = nullptr;       // stack + low-water mark
  const uint8_t* roomy = nullptr;     // stack + room for a sequence
  const uint8_t* frame = nullptr;
  int32_t pc = 0;

#define QZ_PC() (static_cast<int32_t>(ip - ops) * 4)
#define QZ_DISPATCH() goto* kLabels[ip->kind]
#define QZ_NEXT()        \
  do {                   \
    ip += ip->words;     \
    QZ_DISPATCH();       \
  } while (0)
// After a push: grow the stack when the push went below the low-water mark.
#define QZ_GROW_AND_NEXT()                       \
  do {                                           \
    if (sp < low) [[unlikely]] goto grow;        \
    QZ_NEXT();                                   \
  } while (0)

reload:
  // The code, the stack and the frame may all have changed.
  if (ctx->codeBuffer != buffer || !decoded || decoded->words != ctx->codeBase || decoded->length != ctx->codeEnd) {
    buffer = ctx->codeBuffer;
    decoded = ctx->codeBase && ctx->codeEnd > 0 ? VM_Decoded(buffer) : nullptr;
    if (decoded && (decoded->words != ctx->codeBase || decoded->length != ctx->codeEnd)) decoded = nullptr;
    ops = decoded ? decoded->ops : kNoCode;
  }
  fused = decoded ? decoded->fused.data() : nullptr;
  low = ctx->stack + kVMStackLowWater;
  roomy = ctx->stack + kSequenceRoom;
  frame = ctx->frame;
  pc = ctx->pc;
  if (pc >= ctx->codeEnd) goto at_end;
  // Only the reference step reports an instruction outside the code.
  if ((static_cast<uint32_t>(pc) & 0x80000003u) != 0 || !decoded) goto step_at_pc;
  ip = ops + pc / 4;
  QZ_DISPATCH();

op_decode:
  VM_DecodeAt(decoded, static_cast<int32_t>(ip - ops));
  fused = decoded->fused.data();
  QZ_DISPATCH();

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
  ctx->pc = QZ_PC() + ip->words * 4;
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

op_push_local: {
  const QZObjectBase* locals = ctx->locals;
  if (!locals || !locals->slots || static_cast<uint32_t>(ip->a) >= static_cast<uint32_t>(locals->slotCount)) {
    goto op_generic;
  }
  const RValue* place = &locals->slots[ip->a];
  if (!VM_IsPlainKind(place->kind)) goto op_generic;
  sp -= 16;
  std::memcpy(sp, place, 16);
  QZ_GROW_AND_NEXT();
}

op_push_global: {
  const QZObjectBase* globals = g_globalObject;
  if (!globals || !globals->slots || static_cast<uint32_t>(ip->a) >= static_cast<uint32_t>(globals->slotCount)) {
    goto op_generic;
  }
  const RValue* place = &globals->slots[ip->a];
  if (!VM_IsPlainKind(place->kind)) goto op_generic;
  sp -= 16;
  std::memcpy(sp, place, 16);
  QZ_GROW_AND_NEXT();
}

op_push_arg: {
  if (!g_currentArguments || ip->a >= g_currentArgumentCount) goto op_generic;
  const RValue* place = &g_currentArguments[ip->a];
  if (!VM_IsPlainKind(place->kind)) goto op_generic;
  sp -= 16;
  std::memcpy(sp, place, 16);
  QZ_GROW_AND_NEXT();
}

op_pop_local: {
  const int type = ip->aux;
  const int size = VM_ItemSize(type);
  if (sp + size > frame) goto op_generic;
  const QZObjectBase* locals = ctx->locals;
  if (!locals || !locals->slots || static_cast<uint32_t>(ip->a) >= static_cast<uint32_t>(locals->slotCount)) {
    goto op_generic;
  }
  RValue* slot = &locals->slots[ip->a];
  if (!VM_HoldsNothing(slot->Kind())) goto op_generic;
  if (type == kTypeVariable) {
    const RValue* v = Stack_Value(sp);
    if (!VM_IsPlainKind(v->kind)) goto op_generic;
    *slot = *v;
    if (ip->b) slot->flags &= ~kDeletableFlag;
  } else {
    PutReal(slot, type == kTypeReal ? Stack_Real(sp) : Stack_I32(sp));
  }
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

op_conv:
  if (sp + VM_ItemSize(ip->aux) > frame || !FastConv(ip->aux, ip->a, sp)) goto op_generic;
  QZ_GROW_AND_NEXT();

op_arith: {
  const uint32_t word = static_cast<uint32_t>(ip->a);
  if (!Op_FastArith(static_cast<ArithOp>(ip->aux), word, sp, frame)) goto op_generic;
  QZ_NEXT();
}

op_compare: {
  const uint32_t word = static_cast<uint32_t>(ip->a);
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  const int size = VM_ItemSize(rt) + VM_ItemSize(lt);
  bool answer;
  if (sp + size > frame || !Op_FastCompare(ip->aux, word, sp, &answer)) goto op_generic;
  sp += size - 8;
  Stack_PutI32(sp, answer ? 1 : 0);
  QZ_NEXT();
}

op_branch:
  pc = QZ_PC();
  CountBranch(ctx, pc, pc + ip->words * 4);
  ip = ops + ip->a;
  QZ_DISPATCH();

op_branch_true:
  if (sp + 8 > frame) goto op_generic;
  pc = QZ_PC();
  CountBranch(ctx, pc, pc + ip->words * 4);
  sp += 8;
  ip = Stack_I32(sp - 8) != 0 ? ops + ip->a : ip + ip->words;
  QZ_DISPATCH();

op_branch_false:
  if (sp + 8 > frame) goto op_generic;
  pc = QZ_PC();
  CountBranch(ctx, pc, pc + ip->words * 4);
  sp += 8;
  ip = Stack_I32(sp - 8) == 0 ? ops + ip->a : ip + ip->words;
  QZ_DISPATCH();

op_call_script: {
  const int argc = ip->b;
  if (sp + 16 * argc > frame) goto op_generic;
  pc = QZ_PC();
  ctx->instructionPc = pc;
  ctx->pc = pc + ip->words * 4;
  sp = VM_CallScript(Script_Get(ip->a), argc, Stack_Value(sp), ctx, nullptr, nullptr);
  sp = VM_GrowStack(sp, ctx);
  goto reload;
}

op_compare_branch: {
  const VMFused& f = fused[ip->fused];
  double a, b;
  if (sp < roomy || !SourceReal(f.x, ctx, &a) || !SourceReal(f.y, ctx, &b)) goto* kLabels[ip->single];
  const bool answer = Op_Answer(f.op, a - b);
  // The pump may run code that decodes more words (and moves the records).
  const VMOp* next = answer == (f.jumpWhen != 0) ? ops + f.target : ip + f.words;
  CountBranch(ctx, f.lastPc, QZ_PC() + f.words * 4);
  fused = decoded->fused.data();
  ip = next;
  QZ_DISPATCH();
}

op_arith_to_local: {
  const VMFused& f = fused[ip->fused];
  double a, b;
  if (sp < roomy || !SourceReal(f.x, ctx, &a) || !SourceReal(f.y, ctx, &b)) goto* kLabels[ip->single];
  RValue* slot = StoreSlot(ctx, f.dest);
  if (!slot) goto* kLabels[ip->single];
  PutReal(slot, Op_Apply(static_cast<ArithOp>(f.op), a, b));
  ip += f.words;
  QZ_DISPATCH();
}

op_arith_push: {
  const VMFused& f = fused[ip->fused];
  double a, b;
  if (sp < roomy || !SourceReal(f.x, ctx, &a) || !SourceReal(f.y, ctx, &b)) goto* kLabels[ip->single];
  sp -= 16;
  PutReal(Stack_Value(sp), Op_Apply(static_cast<ArithOp>(f.op), a, b));
  ip += f.words;
  QZ_DISPATCH();
}

op_move: {
  const VMFused& f = fused[ip->fused];
  if (sp < roomy) goto* kLabels[ip->single];
  RValue* slot = StoreSlot(ctx, f.dest);
  if (!slot) goto* kLabels[ip->single];
  if (f.x.kind == kSourceConst) {
    PutReal(slot, f.x.constant);
  } else {
    const RValue* v = SourcePlain(f.x, ctx);
    if (!v) goto* kLabels[ip->single];
    *slot = *v;
    if (f.clearDeletable) slot->flags &= ~kDeletableFlag;
  }
  ip += f.words;
  QZ_DISPATCH();
}

#undef QZ_PC
#undef QZ_DISPATCH
#undef QZ_NEXT
#undef QZ_GROW_AND_NEXT
}
