// The plain interpreter loop over the decoded form of the code (vm_decode.h):
// inline fast paths for the common instructions and sequences, each falling
// back to the instruction's handler, which the reference loop in vm_loop.cpp
// calls for every instruction.
#include "vm/vm_fast.h"

#include <vector>

#include "core/function_table.h"
#include "core/memory_manager.h"
#include "core/startup_settings.h"
#include "io/message_pump.h"
#include "vm/code_record.h"
#include "vm/script.h"
#include "vm/vm_pure_builtins.h"
#include "vm/vm_scope_chain.h"

namespace vm_fast {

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

__attribute__((noinline)) void PumpMessages(VMExec* ctx, int32_t pc, int32_t next) {
  ctx->instructionPc = pc;
  ctx->pc = next;
  Window_ProcessMessages();
  if (g_vmPumpHook) g_vmPumpHook(ctx);
}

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

namespace {

constexpr uint32_t kBranchPumpMask = 0xFFF;

// The one op record of a buffer without words: the end.
const VMOp kNoCode[1] = {{kOpEnd, kOpEnd, 0, sizeof(VMOp), 0, 0, 0, 0, 0}};

// A with-block's body runs as native code from the next instance on when
// more than this many are left: for fewer, going in and out costs about what
// the native steps save.
constexpr ptrdiff_t kWithNativeLeast = 4;

// The native code of a callee's start, counting the call.
QZ_INLINE VMJitEntry EntryOf(VMDecoded* decoded, uint32_t start) {
  const int32_t index = static_cast<int32_t>(start / 4);
  if (decoded->entryAt == index && decoded->entryTried) return decoded->entry;
  return VM_JitEntry(decoded, index);
}

}  // namespace

static_assert(kOpKindCount == kOpArithStore + 2 * (4 + 4 + 12) + 6 + 8 + 13, "a label for every kind of record");

}  // namespace vm_fast

uint8_t* VM_InterpretFast(VMExec* ctx, uint8_t* sp) { return vm_fast::RunFast(ctx, sp, 0, nullptr); }

namespace vm_fast {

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
      &&op_object_arith, &&op_object_compare, &&op_push_chain,    &&op_pop_chain,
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
    const bool yes = f.exact ? Op_ExactAnswerFor<R>(a, b) : Op_AnswerFor<R>(a - b);                     \
    const VMOp* next = yes == (S != 0) ? QZ_AT(ops, ip->target) : QZ_AT(ip, ip->span);                 \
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
  if (static_cast<uint32_t>(ip->target) < decoded->literals.size() && sp + 16 * argc <= frame) {
    // An object literal: made at once through its keys' cache.
    if (uint8_t* out = VM_NewObjectAtOnce(ip->a, argc, sp, decoded->literals[static_cast<size_t>(ip->target)].get())) {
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

op_object_arith: {
  // The object mode's operator on two numbers; the handler for the rest.
  if (!Op_FastObjectArith(static_cast<ArithOp>(ip->aux), static_cast<uint32_t>(ip->a), sp, frame)) goto op_generic;
  QZ_GROW_AND_NEXT();
}

op_object_compare: {
  const uint32_t word = static_cast<uint32_t>(ip->a);
  bool answer;
  if (!Op_FastObjectCompare(ip->aux, word, sp, frame, &answer)) goto op_generic;
  sp += VM_ItemSize(VM_Type1(word)) + VM_ItemSize(VM_Type2(word)) - 8;
  Stack_PutI32(sp, answer ? 1 : 0);
  QZ_NEXT();
}

op_push_chain:
  // A variable along the scope chain that the global object holds.
  if (!VM_ChainPush(ip->a, sp)) goto op_generic;
  sp -= 16;
  QZ_GROW_AND_NEXT();

op_pop_chain:
  if (sp + 16 > frame || !VM_ChainPop(ip->a, sp)) goto op_generic;
  sp += 16;
  QZ_NEXT();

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

}  // namespace vm_fast
