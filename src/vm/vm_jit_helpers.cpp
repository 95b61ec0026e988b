// Native code's run-time helpers (vm_jit.h): the plain loop's fast paths
// (vm_fast.h) that native code calls, and the frames, places and returns
// of script calls that run on the C stack, made by native code or by the
// plain loop.
#include "vm/vm_fast.h"

#include <array>
#include <cstring>

#include "vm/vm_jit.h"
#include "core/watch_guard.h"

namespace vm_fast {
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

// What a call from native code lays out on the C stack for its callee.
struct CallBlock {
  VMJitState state;  // first: the callee's native code is handed the block
  Places places;
};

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

// A state's places: those of a call from native code lie in its block after
// the state, where its caller does not note them.
Places& PlacesOf(VMJitState* state) {
  if (state->native) return reinterpret_cast<CallBlock*>(state)->places;
  return *reinterpret_cast<Places*>(const_cast<void*>(state->places));
}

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

}  // namespace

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

}  // namespace vm_fast

// The variables' reads and stores may read the context's call (the argument
// count, the running code) or end the run with an error: the frame first.
uint8_t* VM_NewObjectAtOnce(int32_t id, int argc, uint8_t* sp, VMLiteralCache* cache) {
  // The function is still the object maker, and nothing watches its calls.
  if (!g_vmObjectMode.newObject || id < 0 || id >= Function_Count() ||
      Function_Entry(id)->handler != g_vmObjectMode.newObjectHandler || ProfilingFlag || WatchGuard_Active()) {
    return nullptr;
  }
  return g_vmObjectMode.newObject(argc, sp, cache);
}

uint8_t* VM_JitPushBuiltin(VMJitState* state, uint8_t* sp, const VMOp* op) {
  if (state->unlaid) VM_JitLayFrame(state);
  return vm_fast::PushBuiltin(state->ctx, sp, state->frame, *op);
}
uint8_t* VM_JitPopBuiltin(VMJitState* state, uint8_t* sp, const VMOp* op, int32_t pc) {
  if (state->unlaid) VM_JitLayFrame(state);
  uint8_t* to = vm_fast::PopBuiltin(state->ctx, sp, state->frame, *op, pc);
  if (to && state->ctx->failed) [[unlikely]] return to + 1;
  return to;
}
uint8_t* VM_JitPushTarget(VMJitState* state, uint8_t* sp, const VMOp* op) {
  if (state->unlaid) VM_JitLayFrame(state);
  return vm_fast::PushTarget(sp, state->frame, *op);
}
uint8_t* VM_JitPopTarget(VMJitState* state, uint8_t* sp, const VMOp* op) {
  if (state->unlaid) VM_JitLayFrame(state);
  return vm_fast::PopTarget(sp, state->frame, *op);
}
const RValue* VM_FastElementToRead(RValue* value, int32_t index, RValue* scratch) {
  return vm_fast::ElementToRead(value, index, scratch);
}
bool VM_FastElementToWrite(RValue* value, int32_t index, const RValue& stored) {
  return vm_fast::ElementToWrite(value, index, stored);
}
uint8_t* VM_JitJoinStrings(uint8_t* sp, const uint8_t* frame, uint32_t word) {
  return vm_fast::JoinStrings(word, sp, frame) ? sp : nullptr;
}
bool VM_JitStoreString(RValue* slot, const RValue* item, uint32_t how) {
  return vm_fast::StoreString(how & 0xFF, slot, item, (how & 0x100) != 0);
}
bool VM_JitMoveString(RValue* slot, const RValue* x, uint32_t how) {
  return vm_fast::MoveString(how & 0xFF, slot, x, (how & 0x100) != 0);
}
uint8_t* VM_JitCompareStrings(uint8_t* sp, uint32_t word, int relation) {
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  bool answer;
  if (!vm_fast::CompareStrings(relation, rt, lt, sp, &answer)) return nullptr;
  sp += VM_ItemSize(rt) + VM_ItemSize(lt) - 8;
  Stack_PutI32(sp, answer ? 1 : 0);
  return sp;
}

VMJitCompare VM_JitCompareStringsOf(uint32_t word, int relation) {
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  const auto pair = [](int type) { return type == kTypeString ? 0 : type == kTypeVariable ? 1 : -1; };
  if (relation < 1 || relation > 6 || pair(rt) < 0 || pair(lt) < 0) return &VM_JitCompareStrings;
  return vm_fast::kCompareStrings[static_cast<size_t>(relation - 1)][static_cast<size_t>(pair(rt) * 2 + pair(lt))];
}

static_assert(std::is_standard_layout_v<vm_fast::Places> && offsetof(vm_fast::Places, kinds) == 0,
              "native code's places are those of a Places record");

const int32_t g_vmJitCallBlock = static_cast<int32_t>((sizeof(vm_fast::CallBlock) + 15) / 16 * 16);
const int32_t g_vmJitCallPlaces = static_cast<int32_t>(offsetof(vm_fast::CallBlock, places));
const int32_t g_vmJitPlacesSize = static_cast<int32_t>(sizeof(vm_fast::Places));
const int32_t g_vmJitPlacesChecked = static_cast<int32_t>(offsetof(vm_fast::Places, checked_));
const int32_t g_vmJitPlacesAdjusted = static_cast<int32_t>(offsetof(vm_fast::Places, adjusted_));

void VM_JitCallLocals(void* block, int32_t count) {
  auto* b = static_cast<vm_fast::CallBlock*>(block);
  b->state.locals = VM_TakeFrameLocals(count);
  vm_fast::Places::Of(b->state.locals, &b->places.kinds[kPlaceLocal]);
}

void VM_JitLayFrame(VMJitState* state) {
  if (state->caller && state->caller->unlaid) VM_JitLayFrame(state->caller);
  VMExec* ctx = state->ctx;
  state->depth = ctx->callDepth;
  ctx->instructionPc = state->callPc;
  ctx->pc = state->callPc + 8;
  auto* args = reinterpret_cast<RValue*>(const_cast<uint8_t*>(state->frame) + sizeof(VMFrame));
  state->spFromEnd = VM_StackEnd(ctx) - reinterpret_cast<uint8_t*>(args);
  vm_fast::Places::Kind& locals = vm_fast::PlacesOf(state).kinds[kPlaceLocal];
  if (!state->locals && locals.count > 0) {
    // Locals that lie in the call's block move into locals of their own,
    // which the callee's places name from now on.
    QZObjectBase* own = VM_TakeFrameLocals(static_cast<int>(locals.count));
    std::memcpy(static_cast<void*>(own->slots), locals.base, sizeof(RValue) * locals.count);
    vm_fast::Places::Of(own, &locals);
    state->locals = own;
  }
  VM_PushFrame(ctx, state->code, state->argc, args, nullptr, nullptr, state->locals);
  state->locals = nullptr;
  state->unlaid = 0;
}

void VM_JitStepSelf(VMJitState* state) { vm_fast::PlacesOf(state).StepSelf(state->ctx, state->decoded); }

void VM_JitFreeLocals(QZObjectBase* locals) { VM_FreeCallLocals(locals); }

void VM_JitReleaseArguments(RValue* args, int32_t count) { VM_ReleaseReturnedArguments(args, count); }

void VM_JitRefresh(VMJitState* caller) {
  VMExec* ctx = caller->ctx;
  vm_fast::PlacesOf(caller).Refresh(ctx, caller->decoded);
  caller->frame = ctx->frame;
  caller->roomy = ctx->stack + vm_fast::kSequenceRoom;
  caller->low = ctx->stack + kVMStackLowWater;
}

uint8_t* VM_JitCallReturn(VMJitState* caller, void* block, uint32_t out) {
  // The callee's call is still on the C stack until the call finishes.
  g_vmNativeDepth = caller->nativeDepth + 1;
  VMExec* ctx = caller->ctx;
  const uint8_t* stack = caller->low - kVMStackLowWater;
  auto* b = static_cast<vm_fast::CallBlock*>(block);
  if (b->state.unlaid) VM_JitLayFrame(&b->state);
  const int32_t depth = b->state.depth;
  uint8_t* sp = vm_fast::FinishCall(ctx, b, out);
  auto& places = vm_fast::PlacesOf(caller);
  if (!vm_fast::BackFromCall(ctx, depth, caller->decoded, stack, places)) [[unlikely]] return sp + 1;
  if (ctx->stack != stack) [[unlikely]] {
    caller->frame = ctx->frame;
    caller->roomy = ctx->stack + vm_fast::kSequenceRoom;
    caller->low = ctx->stack + kVMStackLowWater;
  }
  return sp;
}
