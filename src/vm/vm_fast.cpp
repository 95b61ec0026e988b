// The plain interpreter loop over the decoded form of the code (vm_decode.h):
// inline fast paths for the common instructions and sequences, each falling
// back to the instruction's handler, which the reference loop in vm_loop.cpp
// calls for every instruction.
#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "core/memory_manager.h"
#include "vm/script.h"
#include "vm/vm_decode.h"
#include "vm/vm_operands.h"
#include "world/command_line.h"
#include "world/runner.h"

namespace {

constexpr uint32_t kBranchPumpMask = 0xFFF;
// A sequence pushes at most this many bytes before it takes them off again;
// with this much room above the low-water mark none of its pushes would
// have grown the stack.
constexpr int32_t kSequenceRoom = kVMStackLowWater + 32;
constexpr uint32_t kDeletableFlag = 2;

// The one op record of a buffer without words: the end.
const VMOp kNoCode[1] = {{kOpEnd, kOpEnd, 0, sizeof(VMOp), 0, 0, 0, 0, 0}};

// The element (row * 32000 + column) of the array a local holds, when it
// exists and holds a plain kind: what a read of it copies; null for every
// other case. A read makes the local the array's owner when it has none.
inline const RValue* ElementToRead(RValue* local, int32_t index) {
  if (local->Kind() != VALUE_ARRAY || index < 0) return nullptr;
  RefArray* arr = local->arr;
  if (!arr) return nullptr;
  const int32_t row = index / kArrayRowStride, column = index % kArrayRowStride;
  if (row >= arr->rowCount || column >= arr->rows[row].length) return nullptr;
  const RValue* element = &arr->rows[row].items[column];
  if (!VM_IsPlainKind(element->kind)) return nullptr;
  if (!arr->owner) arr->owner = local;
  return element;
}

// The element a store writes, when the local owns its array, the row exists
// and the element exists and holds nothing to release, or is the next one
// and its block has room: null for every other case. The row grows by the
// element as the general store grows it.
inline RValue* ElementToWrite(RValue* local, int32_t index) {
  if (local->Kind() != VALUE_ARRAY || index < 0) return nullptr;
  RefArray* arr = local->arr;
  if (!arr || arr->owner != local) return nullptr;
  const int32_t row = index / kArrayRowStride, column = index % kArrayRowStride;
  if (row >= arr->rowCount) return nullptr;
  RefArrayRow& r = arr->rows[row];
  if (column < r.length) {
    RValue* element = &r.items[column];
    return VM_HoldsNothing(element->Kind()) ? element : nullptr;
  }
  if (column != r.length ||
      MemoryManager_GetSize(r.items) < sizeof(RValue) * (static_cast<size_t>(column) + 1)) {
    return nullptr;
  }
  r.length = column + 1;
  return &r.items[column];
}

// What the fast paths read of the current call, kept in registers between
// the instructions that can change it (calls, returns, handlers, growth).
struct CallView {
  RValue* locals = nullptr;  // slots of the locals object
  uint32_t localCount = 0;
  const RValue* args = nullptr;
  uint32_t argCount = 0;

  void Load(const VMExec* ctx) {
    const QZObjectBase* l = ctx->locals;
    locals = l && l->slots && l->slotCount > 0 ? l->slots : nullptr;
    localCount = locals ? static_cast<uint32_t>(l->slotCount) : 0;
    args = g_currentArguments;
    argCount = args && g_currentArgumentCount > 0 ? static_cast<uint32_t>(g_currentArgumentCount) : 0;
  }
  // The index that a sequence's element operand reads (the local it names
  // converted as conv.v.i converts it), or false when its instructions would
  // take their slow paths.
  bool Index(const VMSource& s, int32_t* index) const {
    if (static_cast<uint32_t>(s.from) >= localCount) return false;
    const RValue* v = &locals[s.from];
    if (v->kind != VALUE_REAL && v->kind != VALUE_BOOL) return false;
    *index = Op_Trunc32(v->real);
    return true;
  }
  // The value a sequence's variable operand would push (copied whole, a
  // plain kind), or null when its instructions would take their slow paths.
  template <int kSource>
  const RValue* Source(const VMSource& s) const {
    const RValue* v;
    if constexpr (kSource == kSourceLocal) {
      if (static_cast<uint32_t>(s.index) >= localCount) return nullptr;
      v = &locals[s.index];
    } else if constexpr (kSource == kSourceArg) {
      if (static_cast<uint32_t>(s.index) >= argCount) return nullptr;
      v = &args[s.index];
    } else {
      int32_t index;
      if (!Index(s, &index) || static_cast<uint32_t>(s.index) >= localCount) return nullptr;
      return ElementToRead(&locals[s.index], index);
    }
    return VM_IsPlainKind(v->kind) ? v : nullptr;
  }
  // Reads a sequence's operand as the operators' fast paths read the value
  // its instructions push; false when that would be something else.
  template <int kSource>
  bool Real(const VMSource& s, double* out) const {
    if constexpr (kSource == kSourceConst) {
      *out = s.constant;
      return true;
    } else {
      const RValue* v;
      if constexpr (kSource == kSourceLocal) {
        if (static_cast<uint32_t>(s.index) >= localCount) return false;
        v = &locals[s.index];
      } else if constexpr (kSource == kSourceArg) {
        if (static_cast<uint32_t>(s.index) >= argCount) return false;
        v = &args[s.index];
      } else {
        v = Source<kSource>(s);
        if (!v) return false;
      }
      if (v->kind != VALUE_REAL) return false;
      *out = v->real;
      return true;
    }
  }
  // The local slot that a fast store may overwrite, or null.
  RValue* Store(int32_t index) const {
    if (static_cast<uint32_t>(index) >= localCount) return nullptr;
    RValue* slot = &locals[index];
    return slot->kind == VALUE_REAL || VM_HoldsNothing(slot->Kind()) ? slot : nullptr;
  }
};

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

static_assert(kOpSingleCount == 19 && kOpKindCount == 19 + 6 * 2 * 12 + 6 * 12 + 4 + 3, "a label for every kind of record");

uint8_t* VM_InterpretFast(VMExec* ctx, uint8_t* sp) {
// The kinds of the two operands of a sequence: x * 4 + y.
#define QZ_PAIRS(M, P)                                                                                       \
  M(P, 0, 0) M(P, 0, 1) M(P, 0, 2) M(P, 0, 3) M(P, 1, 0) M(P, 1, 1) M(P, 1, 2) M(P, 1, 3) M(P, 2, 0) M(P, 2, 1) \
      M(P, 2, 2) M(P, 2, 3)
#define QZ_PAIRS2(M, R, S)                                                                                 \
  M(R, S, 0, 0) M(R, S, 0, 1) M(R, S, 0, 2) M(R, S, 0, 3) M(R, S, 1, 0) M(R, S, 1, 1) M(R, S, 1, 2) M(R, S, 1, 3) \
      M(R, S, 2, 0) M(R, S, 2, 1) M(R, S, 2, 2) M(R, S, 2, 3)
#define QZ_LABEL(P, X, Y) &&op_##P##_##X##_##Y,
#define QZ_CB_LABEL(R, S, X, Y) &&op_cb_##R##_##S##_##X##_##Y,
  static const void* const kLabels[kOpKindCount] = {
      &&op_decode,      &&op_generic,      &&op_end,          &&op_push_const,  &&op_push_local,   &&op_push_global,
      &&op_push_arg,    &&op_pop_local,    &&op_pop_null,     &&op_conv,        &&op_arith,        &&op_compare,
      &&op_branch,      &&op_branch_true,  &&op_branch_false, &&op_call_script, &&op_return,
      &&op_push_element, &&op_pop_element,
      QZ_PAIRS2(QZ_CB_LABEL, 1, 0) QZ_PAIRS2(QZ_CB_LABEL, 1, 1) QZ_PAIRS2(QZ_CB_LABEL, 2, 0)
      QZ_PAIRS2(QZ_CB_LABEL, 2, 1) QZ_PAIRS2(QZ_CB_LABEL, 3, 0) QZ_PAIRS2(QZ_CB_LABEL, 3, 1)
      QZ_PAIRS2(QZ_CB_LABEL, 4, 0) QZ_PAIRS2(QZ_CB_LABEL, 4, 1) QZ_PAIRS2(QZ_CB_LABEL, 5, 0)
      QZ_PAIRS2(QZ_CB_LABEL, 5, 1) QZ_PAIRS2(QZ_CB_LABEL, 6, 0) QZ_PAIRS2(QZ_CB_LABEL, 6, 1)
      QZ_PAIRS(QZ_LABEL, al0) QZ_PAIRS(QZ_LABEL, al1) QZ_PAIRS(QZ_LABEL, al2)
      QZ_PAIRS(QZ_LABEL, ap0) QZ_PAIRS(QZ_LABEL, ap1) QZ_PAIRS(QZ_LABEL, ap2)
      &&op_move_0,      &&op_move_1,       &&op_move_2,       &&op_move_3,
      &&op_store_element_0, &&op_store_element_1, &&op_store_element_2,
  };
#undef QZ_LABEL
#undef QZ_CB_LABEL
  VMBuffer* buffer = nullptr;
  VMDecoded* decoded = nullptr;
  const VMOp* ops = kNoCode;
  const VMFused* fused = nullptr;
  const VMOp* ip = ops;
  const uint8_t* low = nullptr;       // stack + low-water mark
  const uint8_t* roomy = nullptr;     // stack + room for a sequence
  const uint8_t* frame = nullptr;
  CallView view;
  int32_t pc = 0;

#define QZ_PC() (static_cast<int32_t>(ip - ops) * 4)
// The record at a byte offset from another.
#define QZ_AT(base, bytes) reinterpret_cast<const VMOp*>(reinterpret_cast<const char*>(base) + (bytes))
// A branch instruction at pc counts; the pump may run code that decodes
// more words (moving the sequence records) or changes the arguments.
#define QZ_COUNT_BRANCH(pc, next)                                  \
  do {                                                             \
    if ((++g_vmBranchCount & kBranchPumpMask) == 0) [[unlikely]] { \
      PumpMessages(ctx, pc, next);                                 \
      fused = decoded->fused.data();                               \
      view.Load(ctx);                                              \
    }                                                              \
  } while (0)
#define QZ_DISPATCH() goto* kLabels[ip->kind]
#define QZ_NEXT()        \
  do {                   \
    ip = QZ_AT(ip, ip->step); \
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
  view.Load(ctx);
  pc = ctx->pc;
  if (pc >= ctx->codeEnd) goto at_end;
  // Only the reference step reports an instruction outside the code.
  if ((static_cast<uint32_t>(pc) & 0x80000003u) != 0 || !decoded) goto step_at_pc;
  ip = ops + pc / 4;
  QZ_DISPATCH();

enter:
  // After a call or a return: the code, the frame and the call changed; the
  // stack did not move.
  buffer = ctx->codeBuffer;
  decoded = buffer ? buffer->decoded : nullptr;
  if (!decoded || decoded->words != ctx->codeBase || decoded->length != ctx->codeEnd) goto reload;
  ops = decoded->ops;
  fused = decoded->fused.data();
  frame = ctx->frame;
  view.Load(ctx);
  pc = ctx->pc;
  if (static_cast<uint32_t>(pc) >= static_cast<uint32_t>(ctx->codeEnd) || (pc & 3) != 0) goto reload;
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

op_push_local: {
  if (static_cast<uint32_t>(ip->a) >= view.localCount) goto op_generic;
  const RValue* place = &view.locals[ip->a];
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
  if (static_cast<uint32_t>(ip->a) >= view.argCount) goto op_generic;
  const RValue* place = &view.args[ip->a];
  if (!VM_IsPlainKind(place->kind)) goto op_generic;
  sp -= 16;
  std::memcpy(sp, place, 16);
  QZ_GROW_AND_NEXT();
}

op_pop_local: {
  const int type = ip->aux;
  const int size = VM_ItemSize(type);
  RValue* slot = view.Store(ip->a);
  if (sp + size > frame || !slot) goto op_generic;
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
  QZ_COUNT_BRANCH(QZ_PC(), QZ_PC() + VMOp_Words(*ip) * 4);
  ip = QZ_AT(ops, ip->target);
  QZ_DISPATCH();

op_branch_true:
  if (sp + 8 > frame) goto op_generic;
  QZ_COUNT_BRANCH(QZ_PC(), QZ_PC() + VMOp_Words(*ip) * 4);
  sp += 8;
  ip = Stack_I32(sp - 8) != 0 ? QZ_AT(ops, ip->target) : QZ_AT(ip, ip->step);
  QZ_DISPATCH();

op_branch_false:
  if (sp + 8 > frame) goto op_generic;
  QZ_COUNT_BRANCH(QZ_PC(), QZ_PC() + VMOp_Words(*ip) * 4);
  sp += 8;
  ip = Stack_I32(sp - 8) == 0 ? QZ_AT(ops, ip->target) : QZ_AT(ip, ip->step);
  QZ_DISPATCH();

op_call_script: {
  const int argc = ip->b;
  if (sp + 16 * argc > frame) goto op_generic;
  pc = QZ_PC();
  ctx->instructionPc = pc;
  ctx->pc = pc + VMOp_Words(*ip) * 4;
  CScript* script = Script_Get(ip->a);
  CCode* code = script ? script->GetCode() : nullptr;
  auto* args = reinterpret_cast<RValue*>(sp);
  if (!code || !code->code || !code->code->words || g_startupSettings.trace) {
    // The handler's messages and results for the other cases.
    sp = VM_CallScript(script, argc, args, ctx, nullptr, nullptr);
    sp = VM_GrowStack(sp, ctx);
    goto reload;
  }
  sp = VM_PushFrame(ctx, code, argc, args, nullptr, nullptr);
  if (sp < low) {
    sp = VM_GrowStackNow(sp, ctx);
    goto reload;
  }
  goto enter;
}

op_return: {
  // At depth 0 the run's result is made by the handler.
  if (ctx->callDepth == 0 || sp + 16 > frame) goto op_generic;
  ctx->instructionPc = ip->b;
  RValue value;
  std::memcpy(static_cast<void*>(&value), sp, 16);
  RValue* slot = VM_LeaveFrame(ctx);
  *slot = value;
  Stack_Disown(slot);
  sp = reinterpret_cast<uint8_t*>(slot);
  goto enter;
}

op_push_element: {
  if (sp + 8 > frame || static_cast<uint32_t>(ip->a) >= view.localCount) goto op_generic;
  const RValue* place = ElementToRead(&view.locals[ip->a], Stack_I32(sp));
  if (!place) goto op_generic;
  sp -= 8;
  std::memcpy(sp, place, 16);
  QZ_GROW_AND_NEXT();
}

op_pop_element: {
  const int type = ip->aux;
  const int size = VM_ItemSize(type);
  if (sp + 8 + size > frame || static_cast<uint32_t>(ip->a) >= view.localCount) goto op_generic;
  const RValue* value = Stack_Value(sp + 8);
  if (type == kTypeVariable && !VM_IsPlainKind(value->kind)) goto op_generic;
  RValue* element = ElementToWrite(&view.locals[ip->a], Stack_I32(sp));
  if (!element) goto op_generic;
  if (type == kTypeVariable) {
    *element = *value;
    if (ip->b) element->flags &= ~kDeletableFlag;
  } else {
    PutReal(element, type == kTypeReal ? Stack_Real(sp + 8) : Stack_I32(sp + 8));
  }
  sp += 8 + size;
  QZ_NEXT();
}

// push x, push y, set (relation R), then bt (S 1) or bf (S 0).
#define QZ_COMPARE_BRANCH(R, S, X, Y)                                                                \
  op_cb_##R##_##S##_##X##_##Y : {                                                                    \
    const VMFused& f = fused[ip->fused];                                                             \
    double a, b;                                                                                     \
    if (sp < roomy || !view.Real<X>(f.x, &a) || !view.Real<Y>(f.y, &b)) goto* kLabels[ip->single];  \
    const VMOp* next = Op_AnswerFor<R>(a - b) == (S != 0) ? QZ_AT(ops, ip->target) : QZ_AT(ip, ip->span); \
    QZ_COUNT_BRANCH(f.lastPc, QZ_PC() + static_cast<int32_t>(ip->span / sizeof(VMOp)) * 4);           \
    ip = next;                                                                                       \
    QZ_DISPATCH();                                                                                   \
  }
  QZ_PAIRS2(QZ_COMPARE_BRANCH, 1, 0)
  QZ_PAIRS2(QZ_COMPARE_BRANCH, 1, 1)
  QZ_PAIRS2(QZ_COMPARE_BRANCH, 2, 0)
  QZ_PAIRS2(QZ_COMPARE_BRANCH, 2, 1)
  QZ_PAIRS2(QZ_COMPARE_BRANCH, 3, 0)
  QZ_PAIRS2(QZ_COMPARE_BRANCH, 3, 1)
  QZ_PAIRS2(QZ_COMPARE_BRANCH, 4, 0)
  QZ_PAIRS2(QZ_COMPARE_BRANCH, 4, 1)
  QZ_PAIRS2(QZ_COMPARE_BRANCH, 5, 0)
  QZ_PAIRS2(QZ_COMPARE_BRANCH, 5, 1)
  QZ_PAIRS2(QZ_COMPARE_BRANCH, 6, 0)
  QZ_PAIRS2(QZ_COMPARE_BRANCH, 6, 1)
#undef QZ_COMPARE_BRANCH
#undef QZ_PAIRS2

// push x, push y, operator O, pop into a local.
#define QZ_ARITH_TO_LOCAL(O, X, Y)                                                              \
  op_al##O##_##X##_##Y : {                                                                      \
    const VMFused& f = fused[ip->fused];                                                        \
    double a, b;                                                                                \
    if (sp < roomy || !view.Real<X>(f.x, &a) || !view.Real<Y>(f.y, &b)) goto* kLabels[ip->single]; \
    RValue* slot = view.Store(f.dest);                                                          \
    if (!slot) goto* kLabels[ip->single];                                                       \
    PutReal(slot, Op_ApplyFor<O>(a, b));                                                        \
    ip = QZ_AT(ip, ip->span);                                                                              \
    QZ_DISPATCH();                                                                              \
  }
  QZ_PAIRS(QZ_ARITH_TO_LOCAL, 0)
  QZ_PAIRS(QZ_ARITH_TO_LOCAL, 1)
  QZ_PAIRS(QZ_ARITH_TO_LOCAL, 2)
#undef QZ_ARITH_TO_LOCAL

// push x, push y, operator O.
#define QZ_ARITH_PUSH(O, X, Y)                                                                  \
  op_ap##O##_##X##_##Y : {                                                                      \
    const VMFused& f = fused[ip->fused];                                                        \
    double a, b;                                                                                \
    if (sp < roomy || !view.Real<X>(f.x, &a) || !view.Real<Y>(f.y, &b)) goto* kLabels[ip->single]; \
    sp -= 16;                                                                                   \
    PutReal(Stack_Value(sp), Op_ApplyFor<O>(a, b));                                             \
    ip = QZ_AT(ip, ip->span);                                                                              \
    QZ_DISPATCH();                                                                              \
  }
  QZ_PAIRS(QZ_ARITH_PUSH, 0)
  QZ_PAIRS(QZ_ARITH_PUSH, 1)
  QZ_PAIRS(QZ_ARITH_PUSH, 2)
#undef QZ_ARITH_PUSH
#undef QZ_PAIRS

// push x, pop into a local.
#define QZ_MOVE(X)                                                       \
  op_move_##X : {                                                        \
    const VMFused& f = fused[ip->fused];                                 \
    const RValue* v = view.Source<X>(f.x);                               \
    RValue* slot = view.Store(f.dest);                                   \
    if (sp < roomy || !v || !slot) goto* kLabels[ip->single];            \
    *slot = *v;                                                          \
    if (f.clearDeletable) slot->flags &= ~kDeletableFlag;                \
    ip = QZ_AT(ip, ip->span);                                            \
    QZ_DISPATCH();                                                       \
  }
  QZ_MOVE(0)
  QZ_MOVE(1)
  QZ_MOVE(3)
#undef QZ_MOVE
op_move_2 : {
  const VMFused& f = fused[ip->fused];
  RValue* slot = view.Store(f.dest);
  if (sp < roomy || !slot) goto* kLabels[ip->single];
  PutReal(slot, f.x.constant);
  ip = QZ_AT(ip, ip->span);
  QZ_DISPATCH();
}

// push x, push.l.v i, conv.v.i, pop into a[] of a local.
#define QZ_STORE_ELEMENT(X)                                                            \
  op_store_element_##X : {                                                             \
    const VMFused& f = fused[ip->fused];                                               \
    int32_t index;                                                                     \
    if (sp < roomy || !view.Index(f.y, &index) ||                                      \
        static_cast<uint32_t>(f.y.index) >= view.localCount) {                         \
      goto* kLabels[ip->single];                                                       \
    }                                                                                  \
    RValue value;                                                                      \
    if constexpr (X == kSourceConst) {                                                 \
      PutReal(&value, f.x.constant);                                                   \
    } else {                                                                           \
      const RValue* v = view.Source<X>(f.x);                                           \
      if (!v) goto* kLabels[ip->single];                                               \
      value = *v;                                                                      \
      if (f.clearDeletable) value.flags &= ~kDeletableFlag;                            \
    }                                                                                  \
    RValue* element = ElementToWrite(&view.locals[f.y.index], index);                  \
    if (!element) goto* kLabels[ip->single];                                           \
    *element = value;                                                                  \
    ip = QZ_AT(ip, ip->span);                                                          \
    QZ_DISPATCH();                                                                     \
  }
  QZ_STORE_ELEMENT(0)
  QZ_STORE_ELEMENT(1)
  QZ_STORE_ELEMENT(2)
#undef QZ_STORE_ELEMENT

#undef QZ_PC
#undef QZ_AT
#undef QZ_COUNT_BRANCH
#undef QZ_DISPATCH
#undef QZ_NEXT
#undef QZ_GROW_AND_NEXT
}
