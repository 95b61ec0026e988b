// The machine's entry, its two interpreter loops, the branches, the value
// stack's item sizes and the process-wide machine state.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "vm/builtin_variables.h"
#include "vm/code.h"
#include "vm/code_record.h"
#include "core/memory_manager.h"
#include "core/pointer_list.h"
#include "vm/variables.h"
#include "vm/vm_errors.h"
#include "vm/vm_internal.h"
#include "vm/vm_debug.h"
#include "vm/vm_verify.h"
#include "vm/breakpoints.h"
#include "core/console.h"
#include "platform/clock.h"
#include "core/startup_settings.h"
#include "core/watch_guard.h"
#include "world/instance.h"
#include "io/message_pump.h"

// Runs a code buffer from its start to its end on a value stack of its own. VM_Execute builds the
// context, arguments and root frame, makes it the current run under its parent, and RunLoop picks
// the debugging, reference or fast loop and then gives back what the run owned. Handlers take the
// stack pointer and return the new one, while the pc travels in the context, so a branch is a
// store to ctx->pc. The stack grows downwards from the frame record. An error marks the context
// failed and puts pc at codeEnd, which makes the open calls return one after another.
VMExec* VM_CurrentContext = nullptr;

const char* VM_CodeName(const VMExec* ctx) { return ctx && ctx->code ? ctx->code->name : nullptr; }
VMBuffer* VM_LineTable(const VMExec* ctx) { return ctx && ctx->code ? ctx->code->lineTable : nullptr; }
const char* VM_Source(const VMExec* ctx) { return ctx && ctx->code ? ctx->code->source : nullptr; }
int g_vmMostLocals = 0;
// Unsigned and shared by all runs. Its wrap at 2^32 is a multiple of 4096, so the pump's rhythm
// survives it.
uint32_t g_vmBranchCount = 0;
void (*g_vmPumpHook)(VMExec* ctx) = nullptr;
bool g_vmReferenceLoop = false;
PointerList<CInstance>* g_withInstanceList = nullptr;
VMDebugState g_vmDebug;

// Bytes that follow an instruction word, indexed by its first type. Interpret adds them only when
// VM_HasOperand holds: a word at pc 100 with type 0 and an operand makes the next pc 112.
const uint8_t kVMOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kVMStackSize[16] = {8, 8, 8, 8, 8, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Interpret indexes this with VM_Slot(word) and no range check, so an entry's position is part of
// the instruction encoding and the table must stay full; slots 30 and 31 share a handler.
const VMHandler kVMHandlers[32] = {
    Push,          DoPushLocal,  DoPushGlobal,  DoPushBuiltin, DoPushImmediate, Pop,       DoDup,
    DoConv,        DoMul,        DoDiv,         DoRem,         DoMod,           DoAdd,     DoSub,
    DoAnd,         DoOr,         DoXor,         DoNeg,         DoNot,           DoShl,     DoShr,
    DoSet,         DoBranch,     DoBranchTrue,  DoBranchFalse, DoCall,          DoPushEnv, DoPopEnv,
    DoRet,         DoExit,       DoPopNull,     DoPopNull,
};

namespace {

// Number of windows-message pumps skipped between two (every 4096 branches).
constexpr uint32_t kVmLoopBranchPumpMask = 0xFFF;

void RunLoop(VMExec* ctx, RValue* result, bool debug, bool freeLocals);

}  // namespace

int VM_TypeStackSize(int type) { return type >= 0 && type < 16 ? kVMStackSize[type] : 0; }

// The numeric cases break to the shared tail, which tags the result as a real; the others set
// their own kind and return. Strings and variables are copied as bits with no reference added, so
// the stack item and out share one reference and only one of them may release it. The returned
// pointer is just past the item.
uint8_t* VM_StackValueToRValue(RValue* out, int type, uint8_t* p) {
  switch (type) {
    case kTypeReal:
      out->real = Stack_Real(p);
      break;
    case kTypeFloat:
      out->real = Stack_Float(p);
      break;
    case kTypeInt32:
      out->real = Stack_I32(p);
      break;
    case kTypeInt64:
      // Integers beyond 2^53 lose precision here: 9007199254740993 becomes 9007199254740992.
      out->real = static_cast<double>(Stack_I64(p));
      break;
    case kTypeBool:
      out->v64 = 0;
      out->real = Stack_I32(p) != 0 ? 1.0 : 0.0;
      out->flags = 0;
      out->kind = VALUE_BOOL;
      return p + 8;
    case kTypeVariable:
      std::memcpy(out, p, sizeof(RValue));
      return p + 16;
    case kTypeString:
      out->v64 = 0;
      out->str = Stack_String(p);
      out->flags = 0;
      out->kind = VALUE_STRING;
      return p + 8;
    case kTypeUndefined:
      out->v64 = 0;
      out->flags = 0;
      out->kind = VALUE_UNDEFINED;
      // Undefined has no bytes on the stack, so the pointer stays where it was.
      return p;
    default:
      // An unknown type leaves out untouched and consumes nothing.
      return p;
  }
  out->flags = 0;
  out->kind = VALUE_REAL;
  return p + 8;
}

// Other types hold no reference. The bytes stay as they are, so the caller must drop or overwrite
// the item afterwards.
void Stack_ReleaseItem(int type, uint8_t* p) {
  if (type == kTypeString) {
    RefString_Release(Stack_String(p));
  } else if (type == kTypeVariable) {
    RValue_Free(Stack_Value(p));
  }
}

bool VM_StackHolds(VMExec* ctx, const uint8_t* sp, size_t bytes, const char* who) {
  // The frame record bounds the call's own items from above: with sp 8 bytes below it, a request
  // for 16 would reach into the record and fails.
  if (sp + bytes <= ctx->frame) return true;
  VM_Fail(ctx, "%s :: Execution Error - stack underflow", who);
  return false;
}

void VM_Fail(VMExec* ctx, const char* format, ...) {
  char message[kVMErrorMessageMax];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // Both are read before VM_Error, so whatever that does to the context cannot change which depth
  // is restored or where the item check looks.
  const int32_t depth = ctx ? ctx->callDepth : 0;
  const int32_t next = ctx ? ctx->pc : 0;
  VM_Error(ctx, "%s", message);
  if (!ctx) return;
  // Whether the error was collected or the game is handing back to the one
  // that launched it, this run ends here; its open calls are unwound.
  ctx->callDepth = depth;
  // Ends the current code at once: the loop sees pc at the end and starts popping frames.
  ctx->pc = ctx->codeEnd;
  // Only the first error of a run releases the items; a second one while unwinding would release
  // them twice.
  if (!ctx->failed) {
    ctx->failed = true;
    VM_ReleaseStackItems(ctx, ctx->between ? next : ctx->instructionPc, ctx->between, nullptr);
  }
  ctx->between = false;
}

namespace {

// Empties the slot after the release, so that nothing looking at the stack later finds a dead
// reference.
void ReleaseItem(VMItemKind kind, uint8_t* p) {
  if (kind == VMItemKind::kText) {
    RefString_Release(Stack_String(p));
    Stack_PutString(p, nullptr);
  } else if (kind == VMItemKind::kValue) {
    RValue* v = Stack_Value(p);
    RValue_Free(v);
    RValue_MarkEmpty(v);
  }
}

}  // namespace

// Walks the frames from the innermost outwards. For each, the verifier works out from the code
// which kinds of items lie on the stack at that pc, and those holding references are released.
void VM_ReleaseStackItems(VMExec* ctx, int32_t pc, bool between, const uint8_t* until) {
  if (!ctx || !ctx->stack || !ctx->frame) return;
  // The check reads the code as the game has it, not the debugger's
  // breakpoints written over it.
  const bool armed = VM_BreakpointsArmed();
  if (armed) VM_DisarmBreakpoints();
  const VMVerifyRules game = VM_GameVerifyRules();
  VMVerifyRules watch;
  watch.watch = true;
  uint8_t* end = VM_StackEnd(ctx);
  const CCode* code = ctx->code;
  uint8_t* frame = ctx->frame;
  bool innermost = true;
  std::vector<VMItemKind> items;
  // A deep recursion has many frames of the same call: its code is checked
  // once.
  const CCode* lastCode = nullptr;
  // When code and pc repeat, items, lastTaken and lastFound are reused as they stand, so the loop
  // below must not change them.
  int32_t lastPc = -1, lastTaken = 0;
  bool lastFound = false;
  for (;;) {
    const VMBuffer* buffer = code ? code->code : nullptr;
    if (code != lastCode || pc != lastPc) {
      lastCode = code;
      lastPc = pc;
      lastFound = buffer && buffer->words && buffer->length > 0 &&
                  VM_VerifiedItemsAt(buffer->words, buffer->length, static_cast<int32_t>(code->start),
                                     buffer->words == g_vmUntrustedWords ? watch : game, pc, &items, &lastTaken);
    }
    const int32_t taken = lastTaken;
    if (lastFound) {
      // A caller's top item is the slot its call's result goes to, which
      // the return that unwinds the call fills.
      const size_t skip = innermost ? (between ? 0 : static_cast<size_t>(taken)) : 1;
      // The items run from the frame downwards, so the skipped ones are the newest. Five items
      // with two taken leave three; with fewer items than skip the count is 0 instead of wrapping.
      size_t n = items.size() > skip ? items.size() - skip : 0;
      uint8_t* at = frame;
      for (size_t i = 0; i < n; ++i) {
        at -= VM_ItemKindBytes(items[i]);
        if (at < ctx->stack) break;
        ReleaseItem(items[i], at);
      }
    }
    const VMFrame* f = reinterpret_cast<const VMFrame*>(frame);
    // Tested after the release, so the items of the frame until are released too. The root's
    // previousFrame of -1 ends the walk when until is null.
    if (frame == until || f->previousFrame < 0 || !f->savedCodeBuffer) break;
    code = f->savedCode;
    pc = f->returnPc;
    // Frames are linked by their distance from the stack's end, which stays valid when the stack
    // moves.
    frame = end - f->previousFrame;
    innermost = false;
  }
  if (armed) VM_ArmBreakpoints();
}

void VM_Init() {
  VMDebug_Reset();
  if (!g_withInstanceList) {
    // Made once; a repeated call only resets the debugger's state.
    g_withInstanceList = new PointerList<CInstance>();
    g_withInstanceList->Init(32);
  }
}

void VM_Shutdown() {
  VM_DrainFrameLocals();
  VM_FreeKeptStacks();
  VM_FreeStringConstants();
  VM_FreeKeptWithQueues();
  if (g_withInstanceList) {
    g_withInstanceList->Free();
    delete g_withInstanceList;
    // Cleared so that a later VM_Init makes a new list.
    g_withInstanceList = nullptr;
  }
}

QZObjectBase* Locals_Create(int slotCount) {
  QZObjectBase* locals = QZObjectBase::Alloc(slotCount < 0 ? 0 : slotCount, VALUE_UNSET);
  locals->scopeLink = nullptr;
  return locals;
}

// Every path returns true, refusals and errors included, so the return value does not tell whether
// the code ran. A result is written only when the run returned a value.
bool VM_Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, QZObjectBase* locals,
                int argumentCount, RValue* arguments, int flags, QZObjectBase* thisValue) {
  if (!code || !code->code) return true;
  // A watch runs its own code and nothing of the game's.
  if (!WatchGuard_MayEnter(code)) return true;
  if (g_startupSettings.trace) DebugConsole->Output("script = %s\n", code->name ? code->name : "");
  VMExec* parent = VM_CurrentContext;
  const int nesting = parent ? parent->nesting + 1 : 0;
  if (nesting >= kVMMaxNestedRuns) {
    // Reported against the parent, because the new run has no context yet.
    VM_Fail(parent, "Stack overflow...\n%s: runs nested deeper than %d", code->name ? code->name : "",
            kVMMaxNestedRuns);
    return true;
  }
  if (argumentCount < 0 || !arguments) argumentCount = 0;

  VMExec ctx;
  // Room for the top 16 bytes, the arguments, the root frame and the low-water reserve. Three
  // arguments take 16 + 48 = 64 bytes before the frame and the reserve.
  const size_t need = 16 + 16 * static_cast<size_t>(argumentCount) + sizeof(VMFrame) + kVMStackLowWater;
  int32_t size = kVMInitialStackSize;
  while (static_cast<size_t>(size) < need) size += kVMStackGrowth;
  ctx.stack = VM_TakeStack(size);
  ctx.stackSize = size;
  uint8_t* end = ctx.stack + size;
  RValue* args = reinterpret_cast<RValue*>(end - 16 - 16 * argumentCount);
  // A copy of bits: the references pass to the run, and RunLoop frees them at its end.
  if (argumentCount > 0) std::memcpy(args, arguments, 16 * static_cast<size_t>(argumentCount));

  RValue* savedArguments = g_currentArguments;
  const int32_t savedCount = g_currentArgumentCount;
  g_currentArguments = args;
  g_currentArgumentCount = argumentCount;

  // The record lies directly below the arguments; RunLoop finds them again at frame +
  // sizeof(VMFrame).
  auto* root = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(args) - sizeof(VMFrame));
  std::memset(root, 0, sizeof(VMFrame));
  root->previousFrame = -1;
  root->calleeArgumentCount = argumentCount;
  ctx.frame = reinterpret_cast<uint8_t*>(root);
  ctx.sp = ctx.frame;
  ctx.self = self;
  ctx.other = other;
  ctx.code = code;
  ctx.codeBuffer = code->code;
  ctx.codeBase = code->code->words;
  ctx.pc = static_cast<int32_t>(code->start);
  ctx.callDepth = 0;
  // A buffer without words gets an end of 0, so the loop has nothing to run.
  ctx.codeEnd = code->code->words ? code->code->length : 0;
  ctx.localsGiven = locals != nullptr;
  ctx.nesting = nesting;

  ctx.parent = parent;
  // ctx lives on the C stack, so this link and VM_CurrentContext must both be undone before
  // returning.
  if (parent) parent->child = &ctx;
  VM_CurrentContext = &ctx;

  // Outside JavaScript mode nothing but the run reaches its own locals, which
  // come from (and go back to) the list that script calls use.
  ctx.locals = locals ? locals : g_javaScriptMode ? Locals_Create(g_vmMostLocals) : VM_TakeFrameLocals(g_vmMostLocals);
  if (g_javaScriptMode && ctx.locals->slotCount > 0 && thisValue) {
    // Slot 0 of the locals holds this; its earlier value is released before being overwritten.
    RValue_Free(&ctx.locals->slots[0]);
    ctx.locals->slots[0].obj = thisValue;
    ctx.locals->slots[0].flags = 5;
    ctx.locals->slots[0].kind = VALUE_OBJECT;
  }
  QZObjectBase* savedScope = g_scopeHead;
  QZObjectBase* savedLink = nullptr;
  const bool linked = (flags & 1) && self;
  if (linked) {
    savedLink = self->scopeLink;
    self->scopeLink = g_scopeHead;
    g_scopeHead = self;
  }

  // A watch runs on the debugging loop, which counts its steps.
  RunLoop(&ctx, result, VMDebug_IsActive() || WatchGuard_Active(), false);

  // A script object's link goes back as it was: the collector follows the
  // links of script objects, and this one would outlive the chain it named.
  if (linked && self->kindFlag != kObjectKindInstance) self->scopeLink = savedLink;

  if (parent) parent->child = nullptr;
  VM_CurrentContext = parent;
  g_currentArguments = savedArguments;
  g_currentArgumentCount = savedCount;
  g_scopeHead = savedScope;
  // Reached with locals still set after a debugging run, since freeLocals was false. The other
  // loops' runs have freed them already and set the pointer to null.
  if (!ctx.localsGiven && ctx.locals) VM_FreeCallLocals(ctx.locals);
  return true;
}

void VM_Run(VMExec* ctx, RValue* result) { RunLoop(ctx, result, false, false); }

void VM_RunDebug(VMExec* ctx, RValue* result, bool freeLocals) { RunLoop(ctx, result, true, freeLocals); }

namespace {

// The debugger's checks are compiled into the loop only where they run.
template <bool kDebug>
uint8_t* Interpret(VMExec* ctx, uint8_t* sp) {
  // The inner loop runs instructions until pc reaches the code's end; the outer one then returns
  // to the caller's code, or ends the run at depth 0.
  for (;;) {
    for (;;) {
      const int32_t pc = ctx->pc;
      // Read again for each instruction, because a call or return can switch to another code
      // buffer.
      const int32_t end = ctx->codeEnd;
      if (pc >= end) break;
      // Kept apart from ctx->pc, which moves on before the handler runs: branch offsets and error
      // reports count from here.
      ctx->instructionPc = pc;
      // Negative, unaligned, or too close to the end for a word.
      if ((static_cast<uint32_t>(pc) & 0x80000003u) != 0 || end - pc < 4) [[unlikely]] {
        VM_Fail(ctx, "Execution Error - instruction at %d lies outside the code", pc);
        break;
      }
      // A watch past its budget, or that tried what a watch may not, stops
      // here, between instructions.
      if (kDebug && WatchGuard_Active() && !WatchGuard_ChargeSteps(1)) [[unlikely]] {
        // Tells VM_Fail that no instruction has begun, so no items count as taken and all of them
        // are released.
        ctx->between = true;
        VM_Fail(ctx, "Execution Error - the watch is past its budget or ran the game's code");
        break;
      }
      const uint8_t* at = ctx->codeBase + pc;
      uint32_t word;
      std::memcpy(&word, at, 4);
      if (kDebug && VMDebug_ShouldStop(ctx)) word = kBreakWord;
      const int32_t next = pc + 4 + (VM_HasOperand(word) ? kVMOperandSize[VM_Type1(word)] : 0);
      if (next > end) [[unlikely]] {
        VM_Fail(ctx, "Execution Error - the operand at %d runs past the end of the code", pc);
        break;
      }
      // Stored before the handler runs, so that a branch can overwrite it.
      ctx->pc = next;
      if (kDebug) VM_CurrentContext = ctx;
      sp = kVMHandlers[VM_Slot(word)](word, sp, at + 4, ctx);
      if (kDebug) VM_CurrentContext = ctx;
    }
    if (ctx->callDepth > 0) {
      sp = VM_PopFrame(sp, ctx);
      // After an error every open call returns at once.
      if (ctx->failed) ctx->pc = ctx->codeEnd;
      continue;
    }
    return sp;
  }
}

void RunLoop(VMExec* ctx, RValue* result, bool debug, bool freeLocals) {
  // Script calls may change the global count, so it is put back once the loop ends.
  const int32_t startCount = g_currentArgumentCount;
  uint8_t* sp = debug              ? Interpret<true>(ctx, ctx->sp)
                : g_vmReferenceLoop ? Interpret<false>(ctx, ctx->sp)
                                    : VM_InterpretFast(ctx, ctx->sp);
  g_currentArgumentCount = startCount;
  VM_FreeOpenWithQueues(ctx);
  // Needs a whole 16-byte value below the frame. The bits move out with their reference, so the
  // slot is not released here.
  if (result && ctx->returned && sp + 16 <= ctx->frame) std::memcpy(static_cast<void*>(result), sp, 16);
  if (void* handlers = VM_Frame(ctx)->tryHandlers) {
    VM_FreeTryHandlers(handlers);
    VM_Frame(ctx)->tryHandlers = nullptr;
  }
  // The run owns the arguments it was handed.
  auto* args = reinterpret_cast<RValue*>(ctx->frame + sizeof(VMFrame));
  for (int32_t i = 0; i < VM_Frame(ctx)->calleeArgumentCount; ++i) RValue_Free(&args[i]);
  VM_GiveBackStack(ctx->stack, ctx->stackSize);
  ctx->stack = nullptr;
  ctx->sp = nullptr;
  // Without debugging, only locals the run made itself are freed. With debugging, only given ones
  // are, and only on request; VM_Execute frees its own.
  const bool freeIt = debug ? (freeLocals && ctx->localsGiven) : !ctx->localsGiven;
  if (freeIt && ctx->locals) {
    VM_FreeCallLocals(ctx->locals);
    ctx->locals = nullptr;
  }
}

// Every 4096 branches of the process the window messages are pumped, so that
// a long-running loop keeps the window alive.
// False when the host ended the run there.
inline bool CountBranch(VMExec* ctx) {
  if ((++g_vmBranchCount & kVmLoopBranchPumpMask) == 0) [[unlikely]] {
    Window_ProcessMessages();
    if (g_vmPumpHook) g_vmPumpHook(ctx);
    // A failed run has its pc at the end of the code; the branch handlers skip Jump on false,
    // which would overwrite it.
    return !ctx->failed;
  }
  return true;
}

inline void Jump(uint32_t word, VMExec* ctx) {
  // Counted from the branch itself, in 64 bits so the sum cannot overflow: offset -16 at 40 gives
  // 24. A target equal to codeEnd is allowed and acts as a return.
  const int64_t target = static_cast<int64_t>(ctx->instructionPc) + VM_BranchOffset(word);
  if (target < 0 || target > ctx->codeEnd) {
    VM_Fail(ctx, "Execution Error - a branch at %d leaves the code", ctx->instructionPc);
    return;
  }
  ctx->pc = static_cast<int32_t>(target);
}

}  // namespace

QZ_VM_HANDLER(DoBranch) {
  (void)operand;
  if (CountBranch(ctx)) Jump(word, ctx);
  return sp;
}

QZ_VM_HANDLER(DoBranchTrue) {
  (void)operand;
  // On failure the condition is not popped, and the loop stops at the pc VM_Fail set.
  if (!CountBranch(ctx) || !VM_StackHolds(ctx, sp, 8, "DoBranchTrue")) return sp;
  if (Stack_I32(sp) != 0) Jump(word, ctx);
  // The condition is popped whether or not the branch is taken.
  return sp + 8;
}

QZ_VM_HANDLER(DoBranchFalse) {
  (void)operand;
  if (!CountBranch(ctx) || !VM_StackHolds(ctx, sp, 8, "DoBranchFalse")) return sp;
  if (Stack_I32(sp) == 0) Jump(word, ctx);
  return sp + 8;
}

QZ_VM_HANDLER(DoPushImmediate) {
  (void)operand;
  sp -= 8;
  Stack_PutI32(sp, VM_Low16(word));
  // Checked after the write. Growing may move the stack, so only the returned pointer holds from
  // here on.
  return VM_GrowStack(sp, ctx);
}
