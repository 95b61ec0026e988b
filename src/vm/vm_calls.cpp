// Calls from bytecode (built-in functions, scripts, script_execute, extension
// functions), the call frames that script calls lay on the value stack, the
// returns, the growth of the value stack, and Function_CallByIndex.
#include <cstdlib>
#include <vector>

#include "core/args.h"
#include "vm/builtin_variables.h"
#include "vm/code.h"
#include "vm/code_record.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "vm/script.h"
#include "core/stack_trace.h"
#include "vm/vm_internal.h"
#include "core/console.h"
#include "core/section_marks.h"
#include "io/extension.h"
#include "core/startup_settings.h"
#include "core/watch_guard.h"
#include "world/object_base.h"

namespace {

inline void SetRealZero(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

// The slot that takes a call's result: that of the last argument, or a new
// one pushed when there are none.
inline RValue* ResultSlot(uint8_t* sp, int argumentCount) {
  return argumentCount > 0 ? Stack_Value(sp) + (argumentCount - 1) : Stack_Value(sp - 16);
}

uint8_t* CallBuiltin(int32_t id, int argc, uint8_t* sp, VMExec* ctx) {
  if (id >= Function_Count() || !Function_Entry(id)->handler) {
    VM_ReleaseArguments(Stack_Value(sp), argc);
    VM_Fail(ctx, "DoCall :: Execution Error - no built-in function %d", id);
    return sp;
  }
  return VM_CallBuiltin(&g_functions[id], argc, sp, ctx);
}

uint8_t* CallExtension(int32_t index, int argc, uint8_t* sp, VMExec* ctx) {
  RValue result;
  SetRealZero(&result);
  RValue* args = Stack_Value(sp);
  Extension_CallFunction(index, argc, args, &result);
  VM_CurrentContext = ctx;
  VM_ReleaseArguments(args, argc);
  RValue* slot = ResultSlot(sp, argc);
  RValue_MoveBits(slot, &result);
  Stack_Disown(slot);
  return reinterpret_cast<uint8_t*>(slot);
}

// A watch's call of a built-in costs a step, and the steps of reading the
// texts it is handed (a handful of calls can scan a long text many times);
// past the budget the built-in is not called.
bool WatchMayCallBuiltin(int argc, const RValue* args) {
  uint64_t bytes = 0;
  for (int i = 0; i < argc; ++i) {
    if (args[i].Kind() == VALUE_STRING && args[i].str) bytes += args[i].str->size;
  }
  return WatchGuard_ChargeSteps(1 + bytes / kWatchBytesPerStep);
}

}  // namespace

uint8_t* VM_CallBuiltin(const FunctionEntry* entry, int argc, uint8_t* sp, VMExec* ctx) {
  GC_CollectIfDue();
  const int32_t id = static_cast<int32_t>(entry - g_functions);
  g_currentFunction = entry;
  if (ProfilingFlag) Profiler_Begin(PROFILE_BUILTIN, id);
  RValue result;
  SetRealZero(&result);
  RValue* args = Stack_Value(sp);
  if (!WatchGuard_Active() || WatchMayCallBuiltin(argc, args)) [[likely]] {
    StackTraceFrame trace(entry->name, -1);
    entry->handler(&result, ctx->self, ctx->other, argc, args);
  }
  VM_CurrentContext = ctx;
  if (ProfilingFlag) Profiler_End();
  VM_ReleaseArguments(args, argc);
  if (JS_Unwinding()) [[unlikely]] {
    // A script exception leaves the call without a result.
    RValue_Free(&result);
    return VM_AfterScript(ctx, sp);
  }
  RValue* slot = ResultSlot(sp, argc);
  RValue_MoveBits(slot, &result);
  Stack_Disown(slot);
  return reinterpret_cast<uint8_t*>(slot);
}

VMFrameLocals g_vmFrameLocals;

QZObjectBase* VM_NewFrameLocals(int slotCount) {
  // Not registered: frame locals never reach the object table.
  auto* locals = new QZObjectBase(slotCount < 0 ? 0 : slotCount, VALUE_UNSET);
  locals->scopeLink = nullptr;
  return locals;
}

void VM_DrainFrameLocals() {
  while (QZObjectBase* locals = g_vmFrameLocals.head) {
    g_vmFrameLocals.head = locals->poolLink;
    delete locals;
  }
  g_vmFrameLocals.count = 0;
}

QZObjectBase* VM_MakeLocals(VMExec* ctx) {
  ctx->locals = Locals_Create(ctx->code ? static_cast<int>(ctx->code->localCount) : 0);
  ctx->localsGiven = false;
  return ctx->locals;
}

uint8_t* VM_CallScript(CScript* script, int argc, RValue* args, VMExec* ctx, QZObjectBase* locals,
                       QZObjectBase* thisValue) {
  auto* sp = reinterpret_cast<uint8_t*>(args);
  if (!script) {
    VM_ReleaseArguments(args, argc);
    VM_Fail(ctx, "call to non-existent script\n");
    return sp;
  }
  CCode* code = script->GetCode();
  if (!code || !code->code || !code->code->words) {
    VM_ReleaseArguments(args, argc);
    RValue* slot = ResultSlot(sp, argc);
    SetRealZero(slot);
    return reinterpret_cast<uint8_t*>(slot);
  }
  if (g_startupSettings.trace) DebugConsole->Output("script call = %s\n", script->name ? script->name : "");

  return VM_PushFrame(ctx, code, argc, args, locals, thisValue);
}

QZ_VM_HANDLER(DoCall) {
  if (VM_Type1(word) == kTypeVariable) return VM_CallValue(word, sp, ctx);
  if (VM_Type1(word) != kTypeInt32 || !VM_HasOperand(word)) {
    VM_Fail(ctx, "DoCall :: Execution Engine type error");
    return sp;
  }
  int argc = static_cast<int>(word & 0xFFFF);
  if (!VM_StackHolds(ctx, sp, 16 * static_cast<size_t>(argc), "DoCall")) return sp;
  int32_t id = Stack_I32(operand);
  RValue* args = Stack_Value(sp);
  if (id < 0) {
    VM_ReleaseArguments(args, argc);
    VM_Fail(ctx, "DoCall :: Execution Error - no function %d", id);
    return sp;
  }
  if (id < kScriptFunctionIdBase) {
    sp = CallBuiltin(id, argc, sp, ctx);
    if (JS_Unwinding()) [[unlikely]] return sp;
  } else if (id >= kExtensionFunctionIdBase) {
    sp = CallExtension(id - kExtensionFunctionIdBase, argc, sp, ctx);
  } else {
    if (id == kScriptExecuteFunctionId) {
      // The first argument names the script; the rest are its arguments.
      const int32_t index = argc > 0 ? Arg_GetInt32(args, 0) : -1;
      if (argc > 0) {
        RValue_Free(&args[0]);
        RValue_MarkEmpty(&args[0]);
        args += 1;
        argc -= 1;
      }
      id = index < 0 ? -1 : kScriptFunctionIdBase + index;
    }
    CScript* script = id >= kScriptFunctionIdBase ? Script_Get(id - kScriptFunctionIdBase) : nullptr;
    sp = VM_CallScript(script, argc, args, ctx, nullptr, nullptr);
  }
  return VM_GrowStack(sp, ctx);
}

QZ_VM_HANDLER(DoRet) {
  (void)operand;
  const int type = VM_Type1(word);
  if (type == kTypeExtended) {
    sp -= 16;
    RValue_MarkEmpty(Stack_Value(sp));
  }
  const size_t size = type == kTypeExtended ? 16 : static_cast<size_t>(VM_ItemSize(type));
  // What the code returns always becomes a whole value.
  RValue value;
  if (size == 0 || sp + size > ctx->frame) {
    RValue_MarkEmpty(&value);
  } else {
    VM_StackValueToRValue(&value, type == kTypeExtended ? kTypeVariable : type, sp);
    sp += size;
  }
  if (ctx->callDepth == 0) {
    sp -= 16;
    *Stack_Value(sp) = value;
    ctx->returned = true;
    ctx->pc = ctx->codeEnd;
    return sp;
  }
  RValue* slot = VM_LeaveFrame(ctx);
  *slot = value;
  Stack_Disown(slot);
  return reinterpret_cast<uint8_t*>(slot);
}

QZ_VM_HANDLER(DoExit) {
  (void)word;
  (void)operand;
  if (ctx->callDepth == 0) {
    ctx->pc = ctx->codeEnd;
    return sp;
  }
  return VM_PopFrame(sp, ctx);
}

uint8_t* VM_PopFrame(uint8_t*, VMExec* ctx) {
  RValue* slot = VM_LeaveFrame(ctx);
  SetRealZero(slot);
  return reinterpret_cast<uint8_t*>(slot);
}

namespace {

// Value stacks of the first size that runs gave back, for the next runs: an
// event's run takes one and gives it back, many times a frame. The stack's
// contents need no clearing: nothing reads an item that was not pushed in
// the same run (every read is checked against the frame), and every frame
// record is written whole when it is pushed.
constexpr int kKeptStacks = 8;
thread_local uint8_t* t_keptStacks[kKeptStacks];
thread_local int t_keptCount = 0;

}  // namespace

uint8_t* VM_TakeStack(int32_t size) {
  if (size == kVMInitialStackSize && t_keptCount > 0) return t_keptStacks[--t_keptCount];
  // (Not cleared, as a kept one is not: see above.)
  void* block = std::malloc(static_cast<size_t>(size));
  if (!block) Memory_OutOfMemory(static_cast<size_t>(size));
  return static_cast<uint8_t*>(block);
}

void VM_GiveBackStack(uint8_t* stack, int32_t size) {
  if (!stack) return;
  if (size == kVMInitialStackSize && t_keptCount < kKeptStacks) {
    t_keptStacks[t_keptCount++] = stack;
    return;
  }
  std::free(stack);
}

void VM_FreeKeptStacks() {
  while (t_keptCount > 0) std::free(t_keptStacks[--t_keptCount]);
}

int32_t g_vmMostStackBytes = kVMMaxStackSize;

uint8_t* VM_GrowStackNow(uint8_t* sp, VMExec* ctx, bool pushed) {
  if (sp - ctx->stack >= kVMStackLowWater) return sp;
  // Growing by a fixed step copies the whole stack each time: a deep
  // recursion would take minutes. Beyond the first steps it grows by half.
  // Whole steps keep the values on the stack aligned.
  const int32_t half = ctx->stackSize / 2 / kVMStackGrowth * kVMStackGrowth;
  const int32_t step = half > kVMStackGrowth ? half : kVMStackGrowth;
  int64_t grown = static_cast<int64_t>(ctx->stackSize) + step;
  const int32_t most = g_vmMostStackBytes;
  if (grown > most && ctx->stackSize < most) grown = most;
  if (grown > most) {
    if (!ctx->failed) {
      ctx->between = pushed;
      VM_Fail(ctx, "Stack overflow...\n%s: the value stack passed %d bytes", VM_CodeName(ctx) ? VM_CodeName(ctx) : "",
              most);
    }
    return sp;
  }
  uint8_t* old = ctx->stack;
  auto* block = VM_TakeStack(static_cast<int32_t>(grown));
  const int64_t added = grown - ctx->stackSize;
  std::memcpy(block + added, old, static_cast<size_t>(ctx->stackSize));
  const ptrdiff_t delta = block + added - old;
  auto* args = reinterpret_cast<uint8_t*>(g_currentArguments);
  if (args >= old && args <= old + ctx->stackSize) g_currentArguments = reinterpret_cast<RValue*>(args + delta);
  sp += delta;
  ctx->frame += delta;
  ctx->stack = block;
  VM_GiveBackStack(old, ctx->stackSize);
  ctx->stackSize = static_cast<int32_t>(grown);
  return sp;
}

RValue* Function_CallByIndex(CInstance* self, CInstance* other, RValue* result, int argc, int index,
                             RValue** arguments) {
  if (index < 0 || index >= Function_Count() || !Function_Entry(index)->handler) return result;
  const FunctionEntry* entry = &g_functions[index];
  g_currentFunction = entry;
  RValue_Free(result);
  RValue_MarkEmpty(result);
  if (argc < 0) argc = 0;
  std::vector<RValue> copies(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) std::memcpy(static_cast<void*>(&copies[i]), arguments[i], sizeof(RValue));
  entry->handler(result, self, other, argc, copies.data());
  return result;
}
