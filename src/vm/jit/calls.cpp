// Native code's ways in and out, its calls of C code, and script calls
// from native code to native code with their frames and returns
// (compiler.h).
#include "vm/jit/compiler.h"

#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "vm/script.h"
#include "vm/variables.h"

namespace vm_jit {

namespace {

// Where in a call's block the caller keeps its places and the bases of r15
// and rbp while the callee runs; after them the block ends.
int32_t CallSaves(int32_t localCount) {
  return g_vmJitCallBlock + 16 + (localCount <= kInlineLocals ? 16 * localCount : 0);
}
// The bytes of the C stack a call takes for its callee's block.
int32_t CallBlockBytes(int32_t localCount) { return CallSaves(localCount) + 32; }

}  // namespace

// An entry's way in: out at the start, where the plain loop runs the
// call, unless every slot its records name exists in the callee's places
// (the arguments as many as the call passed, the locals as many as the
// code declares, the slots of self, other and the global object).
void Compiler::RequireSlots() {
  const Label start = ExitAt(loop_->head);
  for (int p : {int(kPlaceSelf), int(kPlaceOther), int(kPlaceGlobal)}) {
    const int32_t highest = d_->highest[p];
    if (highest < 0) continue;
    a_.cmp(x86::dword_ptr(kPlaces, p * kPlaceStride + 8), Imm(highest));
    a_.jbe(start);
  }
}

void Compiler::RequireOwnSlots() {
  const Label start = ExitAt(loop_->head);
  for (int p : {int(kPlaceLocal), int(kPlaceArg)}) {
    const int32_t highest = d_->highest[p];
    if (highest < 0) continue;
    a_.cmp(x86::dword_ptr(kPlaces, p * kPlaceStride + 8), Imm(highest));
    a_.jbe(start);
  }
}

// The branch count: the count at which the pump is next due (the next
// multiple of the pump's period) stays on the stack, and r14d counts up to
// it from below. Saving it writes the count back (ecx, rdx).
void Compiler::LoadCount() {
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_vmBranchCount)));
  a_.mov(x86::ecx, x86::dword_ptr(x86::rax));
  a_.mov(x86::edx, x86::ecx);
  a_.or_(x86::edx, Imm(kPumpMask));
  a_.add(x86::edx, 1);
  a_.mov(x86::dword_ptr(x86::rsp, kSpillCount), x86::edx);
  a_.mov(kCounter.r32(), x86::ecx);
  a_.sub(kCounter.r32(), x86::edx);
}

void Compiler::SaveCount(int32_t spill) {
  a_.mov(x86::ecx, x86::dword_ptr(x86::rsp, spill));
  a_.add(x86::ecx, kCounter.r32());
  a_.mov(x86::rdx, Imm(reinterpret_cast<uint64_t>(&g_vmBranchCount)));
  a_.mov(x86::dword_ptr(x86::rdx), x86::ecx);
}

// An entry's decoded form into its state, before C code that reads it: a
// native caller leaves it out.
void Compiler::OwnDecoded() {
  if (!loop_->entry) return;
  a_.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(d_)));
  a_.mov(x86::qword_ptr(kState, kStateDecoded), x86::rcx);
}

// A call out of native code to fn, its arguments already in place.
void Compiler::CallOut(const void* fn) {
  BeforeCall();
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(fn)));
  CallC(x86::rax);
  AfterCall();
}

// After a call whose frame was laid: the caller's stack pointer, at the
// distance from the stack's end kept as the frame was laid (a deeper call
// may have grown the stack, which moves it).
void Compiler::CallerSp() {
  StackEnd(kSp);
  a_.sub(kSp, x86::qword_ptr(x86::rsp, kStateSpFromEnd));
}

// reg: the value stack's end (rdx: the context).
void Compiler::StackEnd(const Gp& reg) {
  a_.mov(x86::rdx, x86::qword_ptr(kState, kStateCtx));
  a_.mov(reg, x86::qword_ptr(x86::rdx, Off(&VMExec::stack)));
  a_.movsxd(x86::r9, x86::dword_ptr(x86::rdx, Off(&VMExec::stackSize)));
  a_.add(reg, x86::r9);
}

// A native call's way in: the places of self, other and the global object
// from the caller's scope, those the code reads (all, and what the plain
// loop keeps beside them, when it calls scripts, whose calls copy them
// on). Code that names none of them copies nothing: its callees find them
// where it would have (its own places' records of them are marked as
// adjusted, so that the check after a laid call's return finds them all
// again).
void Compiler::CallerPlaces() {
  bool calls = false, names = false;
  for (int32_t i = 0; i < d_->count; ++i) calls |= d_->ops[i].kind == kOpCallScript;
  for (int p : {int(kPlaceSelf), int(kPlaceOther), int(kPlaceGlobal), int(kPlaceSelfOrGlobal)}) {
    names |= d_->highest[p] >= 0;
  }
  if (!calls && !names) return;
  a_.mov(x86::rax, x86::qword_ptr(kState, kStateCaller));
  a_.mov(x86::rax, x86::qword_ptr(x86::rax, kStateScope));
  a_.mov(x86::rcx, kPlaces);
  if (!names) {
    a_.mov(x86::qword_ptr(kState, kStateScope), x86::rax);
    a_.mov(x86::byte_ptr(x86::rcx, g_vmJitPlacesAdjusted), Imm(1));
    return;
  }
  for (int p : {int(kPlaceSelf), int(kPlaceOther), int(kPlaceGlobal), int(kPlaceSelfOrGlobal)}) {
    if (!calls && (p == kPlaceSelfOrGlobal || d_->highest[p] < 0)) continue;
    a_.movups(x86::xmm0, x86::ptr(x86::rax, p * kPlaceStride));
    a_.movups(x86::ptr(x86::rcx, p * kPlaceStride), x86::xmm0);
  }
  if (!calls) return;
  for (int32_t at = kPlaceCount * kPlaceStride; at < g_vmJitPlacesSize; at += 8) {
    a_.mov(x86::rdx, x86::qword_ptr(x86::rax, at));
    a_.mov(x86::qword_ptr(x86::rcx, at), x86::rdx);
  }
  a_.mov(x86::qword_ptr(x86::rcx, g_vmJitPlacesChecked), Imm(0));
  a_.mov(x86::qword_ptr(kState, kStateScope), x86::rcx);
}

// The callee's state and places in the block at rsp, for a call whose
// frame record is not laid (VM_JitLayFrame lays it when it is needed):
// its frame is the room below the arguments at kSp, self, other and the
// global object are the caller's, the locals, arguments and constants its
// own.
void Compiler::PushCallee(const VMOp& op, const Callee& call) {
  const Gp frame = x86::rdi;
  const int32_t argc = op.b;
  a_.lea(frame, x86::ptr(kSp, -static_cast<int32_t>(sizeof(VMFrame))));
  const int32_t places = g_vmJitCallPlaces;
  // (Not the places' address, its stack pointer nor its decoded form: the
  // places lie at a fixed distance in a native callee's block, and its
  // code writes the others on its ways out and into C code that reads
  // them.)
  a_.mov(x86::qword_ptr(x86::rsp, kStateFrameField), frame);
  static_assert(kStateLow == kStateRoomy + 8 && kStateCtx == kStateEpsilon + 8, "copied in pairs");
  for (int field : {kStateRoomy, kStateEpsilon}) {
    a_.movups(x86::xmm0, x86::ptr(kState, field));
    a_.movups(x86::ptr(x86::rsp, field), x86::xmm0);
  }
  a_.mov(x86::qword_ptr(x86::rsp, kStateCaller), kState);
  // The code, no locals taken, the call's pc and count, unlaid and native:
  // 32 bytes of data after the code, copied.
  static_assert(kStateLocals == kStateCode + 8 && kStateCallPc == kStateCode + 16 &&
                    kStateArgc == kStateCallPc + 4 && kStateUnlaid == kStateCode + 24 &&
                    kStateNative == kStateUnlaid + 4,
                "the call's fields are copied as one");
  const Label fields = a_.newLabel();
  callFields_.push_back({fields,
                         {reinterpret_cast<uint64_t>(call.code), 0,
                          static_cast<uint64_t>(static_cast<uint32_t>(argc)) << 32 | static_cast<uint32_t>(op.target),
                          uint64_t{1} << 32 | 1}});
  a_.movups(x86::xmm0, x86::ptr(fields));
  a_.movups(x86::ptr(x86::rsp, kStateCode), x86::xmm0);
  a_.movups(x86::xmm0, x86::ptr(fields, 16));
  a_.movups(x86::ptr(x86::rsp, kStateCallPc), x86::xmm0);
  // Its places: its own locals and arguments (the callee's way in copies
  // those of self, other and the global object that it needs; native code
  // holds its constants in its own code, and the plain loop finds its
  // places again from the context).
  const int32_t count = static_cast<int32_t>(call.code->localCount);
  if (count == 0) {
    a_.mov(x86::qword_ptr(x86::rsp, places + kPlaceLocal * kPlaceStride), Imm(0));
    a_.mov(x86::dword_ptr(x86::rsp, places + kPlaceLocal * kPlaceStride + 8), Imm(0));
  } else if (count <= kInlineLocals) {
    // Unset, in the block.
    a_.lea(x86::rax, x86::ptr(x86::rsp, g_vmJitCallBlock));
    a_.mov(x86::qword_ptr(x86::rsp, places + kPlaceLocal * kPlaceStride), x86::rax);
    a_.mov(x86::dword_ptr(x86::rsp, places + kPlaceLocal * kPlaceStride + 8), Imm(count));
    if (!unsetValue_.isValid()) unsetValue_ = a_.newLabel();
    a_.movups(x86::xmm0, x86::ptr(unsetValue_));
    for (int32_t i = 0; i < count; ++i) a_.movups(x86::ptr(x86::rsp, g_vmJitCallBlock + i * 16), x86::xmm0);
  }
  a_.mov(x86::qword_ptr(x86::rsp, places + kPlaceArg * kPlaceStride), kSp);
  a_.mov(x86::dword_ptr(x86::rsp, places + kPlaceArg * kPlaceStride + 8), Imm(argc));
  // One call more on the C stack (which the callee's own calls start from:
  // its code may call scripts that were not decoded yet here; its ways
  // into C code tell C code).
  a_.mov(x86::eax, x86::dword_ptr(kState, kStateNativeDepth));
  a_.add(x86::eax, 1);
  a_.mov(x86::dword_ptr(x86::rsp, kStateNativeDepth), x86::eax);
  if (count > kInlineLocals) {
    TakeLocals(count);
    // (The callee's way in takes the epsilon from xmm15.)
    a_.movsd(kEpsilon, x86::qword_ptr(kState, kStateEpsilon));
  }
}

// The callee's count declared locals (more than lie in the block), taken
// as the plain loop takes them, into the block's state and places.
void Compiler::TakeLocals(int32_t count) {
  a_.mov(x86::rdi, x86::rsp);
  a_.mov(x86::esi, Imm(count));
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_JitCallLocals)));
  CallC(x86::rax);
}

// The locals of an unlaid call given back, when they are more than lie in
// the block (those in the block the callee's return released), as
// VM_FreeCallLocals gives them back. rax kept; on to done.
void Compiler::GiveBackLocals(const Label& done) {
  a_.mov(x86::rdi, x86::qword_ptr(x86::rsp, kStateLocals));
  a_.mov(x86::qword_ptr(x86::rsp), x86::rax);
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_JitFreeLocals)));
  CallC(x86::rax);
  a_.mov(x86::rax, x86::qword_ptr(x86::rsp));
  a_.jmp(done);
}

// The return of a call whose frame was never laid: the callee's value
// (r8, r9; its return released the arguments) into the result's slot (the
// last argument's, or a new one), its locals given back. Nothing outside
// native code saw the call, so the caller's places hold. rax: the
// result's slot.
// pop: the store of the result that comes next, made here when the value
// is a plain one and the slot holds nothing (then on to popped, rax the
// result's slot, which the store popped).
// (With locals that lie in the block, the store's way on is made here:
// the block of block bytes given back, on to the record after next.)
void Compiler::LeaveUnlaid(int32_t argc, int32_t localCount, const Label& done, const VMOp* pop, const Label& popped,
                           int32_t block, int32_t next) {
  // The value is in r8 and r9, the arguments released (Return).
  a_.lea(x86::rax, x86::ptr(kSp, argc > 0 ? (argc - 1) * 16 : -16));
  auto rest = [&](const Label& to) {
    if (localCount > kInlineLocals) {
      GiveBackLocals(to);
    } else {
      a_.jmp(to);
    }
  };
  if (pop) {
    // (The caller's places hold, its bases are back.)
    Label onStack = a_.newLabel(), plain = a_.newLabel();
    a_.test(x86::r9, x86::r9);
    a_.jz(plain);
    a_.mov(x86::rcx, x86::r9);
    a_.shr(x86::rcx, 32);
    PlainKindTo(plain);
    a_.jmp(onStack);
    a_.bind(plain);
    a_.lea(x86::rdx, x86::ptr(Base(x86::rdx, pop->aux), pop->a * 16));
    RequireHoldsNothing(x86::rdx, onStack);
    if (pop->b & 0x100) a_.and_(x86::r9, Imm(static_cast<int32_t>(~kDeletable)));
    a_.mov(x86::qword_ptr(x86::rdx), x86::r8);
    a_.mov(x86::qword_ptr(x86::rdx, 8), x86::r9);
    if (localCount > kInlineLocals) {
      rest(popped);
    } else {
      a_.add(x86::rsp, block);
      ReloadKept(false);
      a_.lea(kSp, x86::ptr(x86::rax, 16));
      const Facts before = facts_;
      Stored(pop->aux, pop->a);
      Jump(next + VMOp_Words(*pop));
      facts_ = before;
    }
    a_.bind(onStack);
  }
  a_.mov(x86::qword_ptr(x86::rax), x86::r8);
  a_.mov(x86::qword_ptr(x86::rax, 8), x86::r9);
  rest(done);
}

// On to release when one of the argc arguments at kSp holds something
// (a string, an array or a pointer).
void Compiler::ReleaseCheck(int32_t argc, const Label& release) {
  for (int32_t i = 0; i < argc; ++i) {
    // (The caller's pushes wrote them not long ago.)
    LoadKindWhole(x86::rax, x86::dword_ptr(kSp, i * 16 + 12));
    a_.and_(x86::eax, Imm(kValueKindMask));
    a_.sub(x86::eax, 1);
    a_.cmp(x86::eax, 3);
    a_.jb(release);
  }
}

// The return of a call whose callee's native code left its value on top
// of its stack, as VM_LeaveFrame makes it (the frame at kSp - its size,
// pushed by PushFrame). rax: the result's slot. On to refresh (rax kept)
// when self, other or the global object have new slots or the stack
// moved; to slow (nothing done) when the callee left try handlers.
void Compiler::LeaveFrame(int32_t argc, const VMBuffer* buffer, const Label& refresh, const Label& slow) {
  const Gp ctx = x86::rdx, frame = x86::rdi, end = x86::r8;
  const auto* probe = reinterpret_cast<const char*>(buffer);
  const int32_t bufferWords = static_cast<int32_t>(reinterpret_cast<const char*>(&buffer->words) - probe);
  const int32_t bufferLength = static_cast<int32_t>(reinterpret_cast<const char*>(&buffer->length) - probe);
  // Try handlers the callee left to its frame: VM_LeaveFrame frees them.
  a_.cmp(x86::qword_ptr(kSp, static_cast<int32_t>(offsetof(VMFrame, tryHandlers)) -
                                 static_cast<int32_t>(sizeof(VMFrame))),
         Imm(0));
  a_.jne(slow);
  a_.mov(ctx, x86::qword_ptr(kState, kStateCtx));
  a_.mov(x86::eax, x86::dword_ptr(x86::rsp, kStatePumpPc));
  a_.mov(x86::dword_ptr(ctx, Off(&VMExec::instructionPc)), x86::eax);
  // The callee's locals go back.
  Label noLocals = a_.newLabel();
  a_.mov(x86::rdi, x86::qword_ptr(ctx, Off(&VMExec::locals)));
  a_.test(x86::rdi, x86::rdi);
  a_.jz(noLocals);
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_JitFreeLocals)));
  CallC(x86::rax);
  a_.mov(ctx, x86::qword_ptr(kState, kStateCtx));
  a_.bind(noLocals);
  // The arguments that hold something are released.
  Label release = a_.newLabel(), released = a_.newLabel();
  ReleaseCheck(argc, release);
  a_.bind(released);
  a_.lea(frame, x86::ptr(kSp, -static_cast<int32_t>(sizeof(VMFrame))));
  a_.mov(end, x86::qword_ptr(ctx, Off(&VMExec::stack)));
  a_.movsxd(x86::r9, x86::dword_ptr(ctx, Off(&VMExec::stackSize)));
  a_.add(end, x86::r9);
  a_.sub(x86::dword_ptr(ctx, Off(&VMExec::callDepth)), 1);
  a_.mov(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, savedSelf)));
  a_.mov(x86::qword_ptr(ctx, Off(&VMExec::self)), x86::rax);
  a_.mov(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, savedOther)));
  a_.mov(x86::qword_ptr(ctx, Off(&VMExec::other)), x86::rax);
  a_.mov(x86::eax, x86::dword_ptr(frame, offsetof(VMFrame, returnPc)));
  a_.mov(x86::dword_ptr(ctx, Off(&VMExec::pc)), x86::eax);
  a_.mov(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, savedCode)));
  a_.mov(x86::qword_ptr(ctx, Off(&VMExec::code)), x86::rax);
  Label noBuffer = a_.newLabel();
  a_.mov(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, savedCodeBuffer)));
  a_.mov(x86::qword_ptr(ctx, Off(&VMExec::codeBuffer)), x86::rax);
  a_.xor_(x86::ecx, x86::ecx);
  a_.xor_(x86::r9d, x86::r9d);
  a_.test(x86::rax, x86::rax);
  a_.jz(noBuffer);
  a_.mov(x86::rcx, x86::qword_ptr(x86::rax, bufferWords));
  a_.test(x86::rcx, x86::rcx);
  a_.jz(noBuffer);
  a_.mov(x86::r9d, x86::dword_ptr(x86::rax, bufferLength));
  a_.bind(noBuffer);
  a_.mov(x86::qword_ptr(ctx, Off(&VMExec::codeBase)), x86::rcx);
  a_.mov(x86::dword_ptr(ctx, Off(&VMExec::codeEnd)), x86::r9d);
  a_.mov(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, savedLocals)));
  a_.mov(x86::qword_ptr(ctx, Off(&VMExec::locals)), x86::rax);
  a_.movzx(x86::eax, x86::byte_ptr(frame, offsetof(VMFrame, savedLocalsGiven)));
  a_.mov(x86::byte_ptr(ctx, Off(&VMExec::localsGiven)), x86::al);
  a_.mov(x86::rax, end);
  a_.sub(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, previousFrame)));
  a_.mov(x86::qword_ptr(ctx, Off(&VMExec::frame)), x86::rax);
  // The caller's arguments.
  Label outside = a_.newLabel(), args = a_.newLabel();
  a_.mov(x86::rcx, x86::qword_ptr(frame, offsetof(VMFrame, savedArguments)));
  a_.cmp(x86::rcx, Imm(-1));
  a_.je(outside);
  a_.mov(x86::rax, end);
  a_.sub(x86::rax, x86::rcx);
  a_.jmp(args);
  a_.bind(outside);
  a_.mov(x86::rax, x86::qword_ptr(frame, offsetof(VMFrame, savedArgumentsOutside)));
  a_.bind(args);
  a_.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(&g_currentArguments)));
  a_.mov(x86::qword_ptr(x86::rcx), x86::rax);
  a_.mov(x86::eax, x86::dword_ptr(frame, offsetof(VMFrame, savedArgumentCount)));
  a_.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(&g_currentArgumentCount)));
  a_.mov(x86::dword_ptr(x86::rcx), x86::eax);
  // The value into the result's slot (the last argument's, or a new one).
  // (As two halves: the callee has just written them so, and a load across
  // both would wait for the stores to finish.)
  a_.mov(x86::rcx, x86::qword_ptr(x86::rsp, kStateSp));
  a_.mov(x86::r9, x86::qword_ptr(x86::rcx));
  a_.mov(x86::r10, x86::qword_ptr(x86::rcx, 8));
  a_.lea(x86::rax, x86::ptr(kSp, argc > 0 ? (argc - 1) * 16 : -16));
  a_.mov(x86::qword_ptr(x86::rax), x86::r9);
  a_.mov(x86::qword_ptr(x86::rax, 8), x86::r10);
  // The caller's places still hold: the same stack, and self, other and
  // the global object with the slots they had.
  a_.mov(x86::rcx, x86::qword_ptr(kState, kStateLow));
  a_.sub(x86::rcx, Imm(kVMStackLowWater));
  a_.cmp(x86::rcx, x86::qword_ptr(ctx, Off(&VMExec::stack)));
  a_.jne(refresh);
  static const BuiltinInstanceLayout layout = BuiltinVariable_InstanceLayout();
  for (int p : {int(kPlaceSelf), int(kPlaceOther), int(kPlaceGlobal)}) {
    if (p == kPlaceGlobal) {
      a_.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(&g_globalObject)));
      a_.mov(x86::rcx, x86::qword_ptr(x86::rcx));
    } else {
      a_.mov(x86::rcx, x86::qword_ptr(ctx, p == kPlaceSelf ? Off(&VMExec::self) : Off(&VMExec::other)));
    }
    // The slots and their count as they were found (none for no object;
    // an object with slots but no count is found again).
    Label none = a_.newLabel(), same = a_.newLabel();
    a_.test(x86::rcx, x86::rcx);
    a_.jz(none);
    a_.mov(x86::r9, x86::qword_ptr(x86::rcx, layout.slots));
    a_.cmp(x86::r9, x86::qword_ptr(kPlaces, p * kPlaceStride));
    a_.jne(refresh);
    a_.mov(x86::r10d, x86::dword_ptr(x86::rcx, layout.slotCount));
    a_.cmp(x86::r10d, x86::dword_ptr(kPlaces, p * kPlaceStride + 8));
    a_.jne(refresh);
    a_.jmp(same);
    a_.bind(none);
    a_.cmp(x86::qword_ptr(kPlaces, p * kPlaceStride), Imm(0));
    a_.jne(refresh);
    a_.bind(same);
  }
  // Places the plain loop adjusted are found again too.
  a_.cmp(x86::byte_ptr(kPlaces, g_vmJitPlacesAdjusted), Imm(0));
  a_.jne(refresh);
  Label done = a_.newLabel();
  a_.jmp(done);
  a_.bind(release);
  a_.lea(x86::rdi, x86::ptr(kSp));
  a_.mov(x86::esi, Imm(argc));
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_JitReleaseArguments)));
  CallC(x86::rax);
  a_.mov(ctx, x86::qword_ptr(kState, kStateCtx));
  a_.jmp(released);
  a_.bind(done);
}

// A script call whose callee has native code from its start: the frame
// and the callee's state and places laid out in a block of the C stack,
// the callee's native code called, the return made here when it left at
// a return (else by VM_JitCallReturn, which runs the call on in the plain
// loop). Any other call (a callee without native code, a script table or
// code changed since, the profiler or JavaScript mode on, too deep on the
// C stack, the stack too low) leaves to the plain loop.
bool Compiler::CallScript(const VMOp& op, int32_t next, const Label& out) {
  if (op.b < 0 || op.b > 0xFFFF) return false;
  CScript* script = Script_At(op.a);
  CCode* code = script ? script->GetCode() : nullptr;
  VMBuffer* buffer = code ? code->code : nullptr;
  VMDecoded* callee = buffer ? buffer->decoded : nullptr;
  if (!callee || !buffer->words || callee->words != buffer->words || callee->length != buffer->length ||
      code->start >= static_cast<uint32_t>(buffer->length) || (code->start & 3) != 0) {
    return false;
  }
  // The arguments and the locals that the callee's code names exist in
  // the call (else its native code would leave at its start): else the
  // plain loop makes it.
  if (op.b <= callee->highest[kPlaceArg] ||
      static_cast<int64_t>(code->localCount) <= static_cast<int64_t>(callee->highest[kPlaceLocal])) {
    return false;
  }
  const Callee call{code, buffer, callee};
  // x = f(...): the store that comes next, which an unlaid call's return
  // may make itself.
  const VMOp* pop = nullptr;
  if (next < d_->count) {
    const VMOp& p = d_->ops[next];
    if (p.kind == kOpPopPlace && (p.b & 0xFF) == kTypeVariable && SlotFits(p.a) && KeptAt(p.aux, p.a) < 0 &&
        (p.aux == kPlaceLocal || p.aux == kPlaceArg || p.aux == kPlaceSelf || p.aux == kPlaceOther)) {
      pop = &p;
    }
  }
  RequireItems(16 * op.b, out);
  if (room_ < static_cast<int32_t>(sizeof(VMFrame))) {
    a_.lea(x86::rcx, x86::ptr(kSp, -static_cast<int32_t>(sizeof(VMFrame))));
    a_.cmp(x86::rcx, x86::qword_ptr(kState, kStateLow));
    a_.jb(out);
  }
  // (The call may move the stack.)
  room_ = -1;
  a_.cmp(x86::dword_ptr(kState, kStateNativeDepth), Imm(kVMNativeCallDepth));
  a_.jge(out);
  // The script table as it was here, and no flag on: the script the
  // call names is still the one found above (the table changes only as a
  // whole, and its count with it).
  // Nor has the callee's decoded form gone since: it is its buffer's still.
  callee->nativeCallee = true;
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&g_vmNativeCalls)));
  a_.cmp(x86::qword_ptr(x86::rax), Imm(static_cast<int32_t>(g_vmNativeCalls & 0x7FFFFFFF)));
  a_.jne(out);
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&callee->entry)));
  a_.mov(x86::r11, x86::qword_ptr(x86::rax));
  a_.test(x86::r11, x86::r11);
  a_.jz(out);
  const int32_t localCount = static_cast<int32_t>(code->localCount);
  const int32_t block = CallBlockBytes(localCount), saves = CallSaves(localCount);
  BeforeCall();
  a_.sub(x86::rsp, block);
  PushCallee(op, call);
  // The places, their bases in r15 and rbp and the stack pointer, for the
  // return of a call whose frame was never laid.
  a_.mov(x86::qword_ptr(x86::rsp, saves), kPlaces);
  if (kept_[0] >= 0) a_.mov(x86::qword_ptr(x86::rsp, saves + 8), x86::r15);
  if (kept_[1] >= 0) a_.mov(x86::qword_ptr(x86::rsp, saves + 16), x86::rbp);
  a_.mov(x86::qword_ptr(x86::rsp, saves + 24), kSp);
  // The callee's native way in (r11: its code, unless the locals were
  // taken by a call), with the block, the arguments and the count's next
  // pump.
  if (localCount > kInlineLocals) {
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&callee->entry)));
    a_.mov(x86::r11, x86::qword_ptr(x86::rax));
  }
  a_.lea(x86::rax, x86::ptr(x86::r11, kNativeEntry));
  a_.mov(x86::rdi, x86::rsp);
  a_.mov(x86::rsi, kSp);
  a_.mov(x86::edx, x86::dword_ptr(x86::rsp, block + kSpillCount));
  a_.call(x86::rax);
  // The registers the callee used as its own, and the count's next pump
  // (the callee's calls may have moved it on).
  a_.mov(x86::dword_ptr(x86::rsp, block + kSpillCount), x86::edx);
  a_.mov(kState, x86::qword_ptr(x86::rsp, kStateCaller));
  a_.mov(kPlaces, x86::qword_ptr(x86::rsp, saves));
  Label slow = a_.newLabel(), back = a_.newLabel(), refresh = a_.newLabel(), laid = a_.newLabel(),
        exited = a_.newLabel(), joined = a_.newLabel(), unlaidBack = a_.newLabel(), popped = a_.newLabel(),
        other = a_.newLabel();
  a_.cmp(x86::eax, Imm(kReturnedUnlaid));
  a_.jne(other);
  // A return of a call whose frame was never laid: the stack cannot have
  // moved, and nothing else changed.
  a_.mov(kSp, x86::qword_ptr(x86::rsp, saves + 24));
  if (kept_[0] >= 0) a_.mov(x86::r15, x86::qword_ptr(x86::rsp, saves + 8));
  if (kept_[1] >= 0) a_.mov(x86::rbp, x86::qword_ptr(x86::rsp, saves + 16));
  LeaveUnlaid(op.b, localCount, unlaidBack, pop, popped, block, next);
  a_.bind(other);
  a_.cmp(x86::eax, Imm(kVMJitReturned));
  a_.jne(exited);
  a_.bind(laid);
  CallerSp();
  LeaveFrame(op.b, buffer, refresh, slow);
  a_.jmp(back);
  a_.bind(refresh);
  // Self, other or the global object have new slots, or the stack moved.
  a_.mov(x86::qword_ptr(x86::rsp), x86::rax);
  OwnDecoded();
  a_.mov(x86::rdi, kState);
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_JitRefresh)));
  CallC(x86::rax);
  a_.mov(x86::rax, x86::qword_ptr(x86::rsp));
  a_.jmp(back);
  a_.bind(slow);
  // A return that left try handlers: the count as it stands first.
  SaveCount(block + kSpillCount);
  a_.mov(x86::eax, Imm(kVMJitReturned));
  Label finish = a_.newLabel();
  a_.jmp(finish);
  a_.bind(exited);
  a_.bind(finish);
  // Out of the callee's native code elsewhere: the plain loop runs the
  // call on to its return (the count goes on from where the callee's
  // code left it).
  OwnDecoded();
  a_.mov(x86::rdi, kState);
  a_.mov(x86::rsi, x86::rsp);
  a_.mov(x86::edx, x86::eax);
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&VM_JitCallReturn)));
  CallC(x86::rax);
  a_.add(x86::rsp, block);
  a_.mov(x86::r8, x86::rax);
  LoadCount();
  a_.mov(x86::rax, x86::r8);
  a_.jmp(joined);
  a_.bind(back);
  a_.add(x86::rsp, block);
  a_.bind(joined);
  Label returned = a_.newLabel(), done = a_.newLabel();
  a_.test(x86::al, Imm(1));
  a_.jz(returned);
  // The run did not come back as a return does: the plain loop reloads;
  // the kept slots are where the call left them.
  a_.lea(kSp, x86::ptr(x86::rax, -1));
  a_.mov(x86::eax, Imm(kVMJitReload));
  a_.jmp(bare_);
  a_.bind(returned);
  LoadBases();
  AfterCall();
  RequireKeptReals(next);
  a_.jmp(done);
  // An unlaid call's return: the kept slots cannot have changed, and the
  // callee's code left the epsilon in xmm15 (unless the locals were given
  // back).
  const bool epsilon = localCount > kInlineLocals;
  a_.bind(unlaidBack);
  a_.add(x86::rsp, block);
  ReloadKept(epsilon);
  if (pop) {
    a_.jmp(done);
    a_.bind(popped);
    a_.add(x86::rsp, block);
    ReloadKept(epsilon);
    a_.lea(kSp, x86::ptr(x86::rax, 16));
    const Facts before = facts_;
    Stored(pop->aux, pop->a);
    Jump(next + VMOp_Words(*pop));
    facts_ = before;
  }
  a_.bind(done);
  a_.mov(kSp, x86::rax);
  Goto(next);
  return true;
}

// A return of an entry's code, as the plain loop's fast paths make it:
// the value on top of the stack, out with kVMJitReturned (the return's pc
// in pumpPc), for the caller to leave the frame.
bool Compiler::Return(const VMOp& op, const Label& out) {
  int32_t lastPc;
  // Whether the value is on top of the stack: the value of a return that
  // is not already there is pushed only on the ways that read it there
  // (the return of an unlaid call hands it back in registers).
  bool pushed = true;
  if (op.kind == kOpReturn) {
    // An array would need its owner moved: the plain loop returns it.
    RequireItems(16, out);
    LoadKindWhole(x86::rcx, x86::dword_ptr(kSp, 12));
    a_.and_(x86::ecx, Imm(kValueKindMask));
    a_.cmp(x86::ecx, Imm(VALUE_ARRAY));
    a_.je(out);
    a_.mov(x86::r8, x86::qword_ptr(kSp));
    a_.mov(x86::r9, x86::qword_ptr(kSp, 8));
    lastPc = op.b;
  } else {
    if (op.fused >= d_->fused.size()) return false;
    const VMFused& f = d_->fused[op.fused];
    RequireRoom(out);
    if (op.kind == kOpReturnValue) {
      Whole(f.x, false, out);
    } else {
      Reals(f, out);
      Apply(f.op);
      a_.movq(x86::r8, x86::xmm0);
      a_.xor_(x86::r9d, x86::r9d);
    }
    // (The room for it was checked.)
    pushed = false;
    lastPc = f.lastPc;
  }
  const auto push = [&] {
    if (pushed) return;
    a_.sub(kSp, 16);
    a_.mov(x86::qword_ptr(kSp), x86::r8);
    a_.mov(x86::qword_ptr(kSp, 8), x86::r9);
  };
  const Label toC = a_.newLabel(), laid = a_.newLabel();
  a_.cmp(x86::dword_ptr(kState, kStateNative), Imm(0));
  a_.je(toC);
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&d_->entryBackToNative)));
  a_.mov(x86::byte_ptr(x86::rax), Imm(1));
  // Back to native code: the count goes on in r14d (edx: its next pump),
  // the caller restores its registers.
  StoreKept(x86::rcx);
  if (loop_->entry) {
    // A call whose frame was never laid: the caller takes the value from
    // r8 and r9, and needs neither the pc nor the stack pointer.
    a_.cmp(x86::dword_ptr(kState, kStateUnlaid), Imm(0));
    a_.je(laid);
    ReleaseOwn(pushed ? 0 : -16);
    a_.mov(x86::eax, Imm(kReturnedUnlaid));
    a_.mov(x86::edx, x86::dword_ptr(x86::rsp, kSpillCount));
    a_.add(x86::rsp, 24 + kSavedRegs);
    a_.ret();
  }
  a_.bind(laid);
  push();
  a_.mov(x86::dword_ptr(kState, kStatePumpPc), Imm(lastPc));
  a_.mov(x86::eax, Imm(kVMJitReturned));
  a_.mov(x86::qword_ptr(kState, kStateSp), kSp);
  a_.mov(x86::edx, x86::dword_ptr(x86::rsp, kSpillCount));
  a_.add(x86::rsp, 24 + kSavedRegs);
  a_.ret();
  a_.bind(toC);
  push();
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(&d_->entryReturns)));
  a_.add(x86::dword_ptr(x86::rax), 1);
  a_.mov(x86::dword_ptr(kState, kStatePumpPc), Imm(lastPc));
  a_.mov(x86::eax, Imm(kVMJitReturned));
  a_.jmp(epilogue_);
  return true;
}

// At a return to native code of a call whose frame was never laid, the
// caller gives back none of the locals that lie in its block, nor releases
// the arguments: here the locals and the arguments that may hold something
// to release are released, when one does. A local may not when the facts
// know it to be unset or a real, an argument when it is a kept slot (a real
// on the way in, and only ever written as one); arguments beyond those the
// code names are only ever the caller's pushes. (No code outside native
// code reached them, and native code names no slot above the highest.)
// The value (r8, r9) and the epsilon are read again after a release,
// which may change them: the value from kSp + at (at < 0: it is written
// there first, below the stack, where the return checked the room).
void Compiler::ReleaseOwn(int32_t at) {
  std::vector<int32_t> locals, args;
  for (int32_t slot = 0; slot <= d_->highest[kPlaceLocal]; ++slot) {
    if (!facts_.count(slot) && KeptAt(kPlaceLocal, slot) < 0) locals.push_back(slot);
  }
  const int32_t named = d_->highest[kPlaceArg] + 1;
  for (int32_t slot = 0; slot < named; ++slot) {
    if (KeptAt(kPlaceArg, slot) < 0) args.push_back(slot);
  }
  const Label done = a_.newLabel(), releaseLocals = a_.newLabel(), localsDone = a_.newLabel(),
              releaseArgs = a_.newLabel(), beyond = a_.newLabel(), reload = a_.newLabel();
  auto check = [&](const std::vector<int32_t>& slots, const Label& release) {
    for (int32_t slot : slots) {
      LoadKindWhole(x86::rdx, x86::dword_ptr(x86::rcx, slot * 16 + 12));
      a_.and_(x86::edx, Imm(kValueKindMask));
      a_.sub(x86::edx, 1);
      a_.cmp(x86::edx, 3);
      a_.jb(release);
    }
  };
  if (!locals.empty()) {
    a_.mov(x86::rcx, x86::qword_ptr(kPlaces, kPlaceLocal * kPlaceStride));
    check(locals, releaseLocals);
  }
  a_.bind(localsDone);
  if (!args.empty()) {
    a_.mov(x86::rcx, x86::qword_ptr(kPlaces, kPlaceArg * kPlaceStride));
    check(args, releaseArgs);
  }
  a_.cmp(x86::dword_ptr(kPlaces, kPlaceArg * kPlaceStride + 8), Imm(named));
  a_.ja(beyond);
  a_.jmp(done);
  const void* release = reinterpret_cast<const void*>(&VM_JitReleaseArguments);
  const auto keep = [&] {
    if (at == 0) return;
    a_.mov(x86::qword_ptr(kSp, at), x86::r8);
    a_.mov(x86::qword_ptr(kSp, at + 8), x86::r9);
  };
  if (!locals.empty()) {
    a_.bind(releaseLocals);
    keep();
    a_.mov(x86::rdi, x86::rcx);
    a_.mov(x86::esi, Imm(d_->highest[kPlaceLocal] + 1));
    a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(release)));
    CallC(x86::rax);
    a_.mov(x86::r8, x86::qword_ptr(kSp, at));
    a_.mov(x86::r9, x86::qword_ptr(kSp, at + 8));
    a_.movsd(kEpsilon, x86::qword_ptr(kState, kStateEpsilon));
    a_.jmp(localsDone);
  }
  // All of them (those that hold nothing are passed over).
  a_.bind(releaseArgs);
  a_.mov(x86::rdi, x86::rcx);
  a_.mov(x86::esi, x86::dword_ptr(kPlaces, kPlaceArg * kPlaceStride + 8));
  a_.jmp(reload);
  a_.bind(beyond);
  a_.mov(x86::rcx, x86::qword_ptr(kPlaces, kPlaceArg * kPlaceStride));
  a_.lea(x86::rdi, x86::ptr(x86::rcx, named * 16));
  a_.mov(x86::esi, x86::dword_ptr(kPlaces, kPlaceArg * kPlaceStride + 8));
  a_.sub(x86::esi, Imm(named));
  a_.bind(reload);
  keep();
  a_.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(release)));
  CallC(x86::rax);
  a_.mov(x86::r8, x86::qword_ptr(kSp, at));
  a_.mov(x86::r9, x86::qword_ptr(kSp, at + 8));
  a_.movsd(kEpsilon, x86::qword_ptr(kState, kStateEpsilon));
  a_.bind(done);
}

}  // namespace vm_jit
