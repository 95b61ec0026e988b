// Calls from bytecode (built-in functions, scripts, script_execute, extension
// functions), the call frames that script calls lay on the value stack, the
// returns, the growth of the value stack, and Function_CallByIndex.
#include <vector>

#include "core/args.h"
#include "core/builtin_variables.h"
#include "core/code.h"
#include "core/code_record.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "core/script.h"
#include "core/stack_trace.h"
#include "core/vm_internal.h"
#include "debug/console.h"
#include "debug/profiler.h"
#include "io/extension.h"
#include "world/command_line.h"
#include "world/object_base.h"

namespace {

// Distances inside the stack are zero or more, so a negative number can mark a pointer that lies
// elsewhere.
constexpr int64_t kOutsideStack = -1;

// Clearing the 64-bit payload also makes the real read as 0.0. Nothing is released, so the slot
// must not own anything when this is called.
inline void SetRealZero(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

// Positions are measured from the high end because VM_GrowStackNow adds its space at the low end.
// In a 4096-byte stack offset 4000 is distance 96; after growth to 8192 the same item is at offset
// 8096, still at distance 96. The end itself counts as inside, at distance 0.
int64_t DistanceFromEnd(const VMExec* ctx, const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  if (b < ctx->stack || b > VM_StackEnd(ctx)) return kOutsideStack;
  return VM_StackEnd(ctx) - b;
}

// Marking the slots empty after freeing them lets a result be written over one without another
// release.
void ReleaseArguments(RValue* args, int count) {
  for (int i = 0; i < count; ++i) {
    RValue_Free(&args[i]);
    RValue_MarkEmpty(&args[i]);
  }
}

// The slot that takes a call's result: that of the last argument, or a new
// one pushed when there are none.
inline RValue* ResultSlot(uint8_t* sp, int argumentCount) {
  return argumentCount > 0 ? Stack_Value(sp) + (argumentCount - 1) : Stack_Value(sp - 16);
}

uint8_t* CallBuiltin(int32_t id, int argc, uint8_t* sp, VMExec* ctx) {
  // Negative ids are already refused by DoCall, so only the upper bound is tested here.
  if (id >= Function_Count() || !Function_Table()[id].handler) {
    VM_Fail(ctx, "DoCall :: Execution Error - no built-in function %d", id);
    return sp;
  }
  const FunctionEntry* entry = &Function_Table()[id];
  g_currentFunction = entry;
  if (ProfilingFlag) Profiler_Begin(PROFILE_BUILTIN, id);
  RValue result;
  // A handler that sets no result returns real 0.
  SetRealZero(&result);
  RValue* args = Stack_Value(sp);
  {
    StackTraceFrame trace(entry->name, -1);
    entry->handler(&result, ctx->self, ctx->other, argc, args);
  }
  // Makes this context current again in case the handler changed it.
  VM_CurrentContext = ctx;
  if (ProfilingFlag) Profiler_End();
  // Must follow the handler, which reads the arguments, and precede the store, which reuses the
  // last argument's slot.
  ReleaseArguments(args, argc);
  RValue* slot = ResultSlot(sp, argc);
  *slot = result;
  Stack_Disown(slot);
  return reinterpret_cast<uint8_t*>(slot);
}

uint8_t* CallExtension(int32_t index, int argc, uint8_t* sp, VMExec* ctx) {
  RValue result;
  SetRealZero(&result);
  RValue* args = Stack_Value(sp);
  Extension_CallFunction(index, argc, args, &result);
  VM_CurrentContext = ctx;
  ReleaseArguments(args, argc);
  RValue* slot = ResultSlot(sp, argc);
  *slot = result;
  Stack_Disown(slot);
  return reinterpret_cast<uint8_t*>(slot);
}

// Returns from the current frame: restores the caller's state, releases the
// callee's arguments and locals; the result slot of the call.
RValue* LeaveFrame(VMExec* ctx) {
  // Taken as a copy because the record's memory is about to be reused: for a call without
  // arguments the returned slot is the 16 bytes just below them, the tail of this record.
  const VMFrame f = *VM_Frame(ctx);
  uint8_t* end = VM_StackEnd(ctx);
  auto* calleeArgs = reinterpret_cast<RValue*>(ctx->frame + sizeof(VMFrame));
  const int calleeCount = f.calleeArgumentCount;
  ctx->callDepth -= 1;
  if (f.profiled) Profiler_End();
  ctx->self = f.savedSelf;
  ctx->other = f.savedOther;
  ctx->pc = f.returnPc;
  ctx->code = f.savedCode;
  ctx->codeBuffer = f.savedCodeBuffer;
  ctx->lineTable = f.savedLineTable;
  ctx->source = f.savedSource;
  ctx->codeName = f.savedCodeName;
  ctx->codeBase = f.savedCodeBuffer ? f.savedCodeBuffer->words : nullptr;
  ctx->codeEnd = f.savedCodeBuffer && f.savedCodeBuffer->words ? f.savedCodeBuffer->length : 0;
  ctx->frame = end - f.previousFrame;
  // Has to run before the next two lines, while locals and localsGiven still describe the callee.
  // Locals lent by the caller are not freed.
  if (!ctx->localsGiven && ctx->locals) QZObjectBase::Free(ctx->locals);
  ctx->locals = f.savedLocals;
  ctx->localsGiven = f.savedLocalsGiven != 0;
  ReleaseArguments(calleeArgs, calleeCount);
  // Turns the saved distance back into a pointer using the present stack end, so it stays right if
  // the stack was moved during the call.
  g_currentArguments = f.savedArguments == kOutsideStack ? f.savedArgumentsOutside
                                                          : reinterpret_cast<RValue*>(end - f.savedArguments);
  g_currentArgumentCount = f.savedArgumentCount;
  return calleeArgs + calleeCount - 1;
}

}  // namespace

// Creates the locals that VM_CallScript left out for code that declares none. The old pointer is
// overwritten without being freed, so call this only when there are none. LeaveFrame frees them
// later.
QZObjectBase* VM_MakeLocals(VMExec* ctx) {
  ctx->locals = Locals_Create(ctx->code ? static_cast<int>(ctx->code->localCount) : 0);
  ctx->localsGiven = false;
  return ctx->locals;
}

// Switches the context to the script but runs nothing itself: execution goes on from ctx->pc. The
// frame record is laid directly below the arguments, and LeaveFrame finds them again by stepping
// over it.
uint8_t* VM_CallScript(CScript* script, int argc, RValue* args, VMExec* ctx, QZObjectBase* locals,
                       QZObjectBase* thisValue) {
  auto* sp = reinterpret_cast<uint8_t*>(args);
  if (!script) {
    VM_Fail(ctx, "call to non-existent script\n");
    return sp;
  }
  CCode* code = script->GetCode();
  // A script without code takes no frame; the call is finished here with real 0 as its result.
  if (!code || !code->code || !code->code->words) {
    ReleaseArguments(args, argc);
    RValue* slot = ResultSlot(sp, argc);
    SetRealZero(slot);
    return reinterpret_cast<uint8_t*>(slot);
  }
  if (g_startupSettings.trace) DebugConsole->Output("script call = %s\n", script->name ? script->name : "");

  // The record is written before any growth check, relying on the room that VM_GrowStack keeps
  // below sp.
  auto* frame = reinterpret_cast<VMFrame*>(sp - sizeof(VMFrame));
  VMFrame& f = *frame;
  f.returnPc = ctx->pc;
  f.savedArgumentCount = g_currentArgumentCount;
  f.previousFrame = VM_StackEnd(ctx) - ctx->frame;
  f.savedSelf = ctx->self;
  f.savedOther = ctx->other;
  f.thisValue = thisValue;
  f.savedCodeBuffer = ctx->codeBuffer;
  f.savedLineTable = ctx->lineTable;
  f.savedSource = ctx->source;
  f.savedCodeName = ctx->codeName;
  f.tryHandlers = nullptr;
  f.savedLocals = ctx->locals;
  f.savedCode = ctx->code;
  // Must be saved before g_currentArguments is pointed at the new arguments below.
  f.savedArguments = DistanceFromEnd(ctx, g_currentArguments);
  f.savedArgumentsOutside = f.savedArguments == kOutsideStack ? g_currentArguments : nullptr;
  f.savedLocalsGiven = ctx->localsGiven ? 1 : 0;
  f.calleeArgumentCount = argc;
  f.profiled = 0;

  ctx->pc = static_cast<int32_t>(code->start);
  ctx->code = code;
  ctx->codeBuffer = code->code;
  ctx->codeBase = code->code->words;
  ctx->codeEnd = code->code->length;
  ctx->lineTable = code->lineTable;
  ctx->source = code->source;
  ctx->codeName = code->name;
  // The callee starts with sp equal to its frame, so an item reaching past ctx->frame is not one
  // of its own.
  ctx->frame = reinterpret_cast<uint8_t*>(frame);
  g_currentArguments = args;
  g_currentArgumentCount = argc;

  if (locals) {
    ctx->locals = locals;
    ctx->localsGiven = true;
  } else {
    // In JavaScript mode locals always exist, which the access to their slots below depends on.
    ctx->locals = code->localCount > 0 || g_javaScriptMode ? Locals_Create(static_cast<int>(code->localCount)) : nullptr;
    ctx->localsGiven = false;
  }
  if (g_javaScriptMode && ctx->locals->slotCount > 0 && thisValue) {
    RValue_Free(&ctx->locals->slots[0]);
    ctx->locals->slots[0].obj = thisValue;
    ctx->locals->slots[0].flags = 5;
    ctx->locals->slots[0].kind = VALUE_OBJECT;
  }
  ctx->callDepth += 1;
  if (ProfilingFlag) {
    Profiler_Begin(PROFILE_CODE, code->codeIndex);
    // Recorded per frame so that LeaveFrame ends only a measurement that was begun, even if
    // profiling is switched during the call.
    f.profiled = 1;
  }
  return reinterpret_cast<uint8_t*>(frame);
}

QZ_VM_HANDLER(DoCall) {
  if (VM_Type1(word) == kTypeVariable) {
    VM_ObjectModeUnavailable(ctx, "DoCall");
    return sp;
  }
  if (VM_Type1(word) != kTypeInt32 || !VM_HasOperand(word)) {
    VM_Fail(ctx, "DoCall :: Execution Engine type error");
    return sp;
  }
  int argc = static_cast<int>(word & 0xFFFF);
  if (!VM_StackHolds(ctx, sp, 16 * static_cast<size_t>(argc), "DoCall")) return sp;
  int32_t id = Stack_I32(operand);
  RValue* args = Stack_Value(sp);
  if (id < 0) {
    VM_Fail(ctx, "DoCall :: Execution Error - no function %d", id);
    return sp;
  }
  if (id < kScriptFunctionIdBase) {
    sp = CallBuiltin(id, argc, sp, ctx);
  } else if (id >= kExtensionFunctionIdBase) {
    sp = CallExtension(id - kExtensionFunctionIdBase, argc, sp, ctx);
  } else {
    if (id == kScriptExecuteFunctionId) {
      // The first argument names the script; the rest are its arguments.
      const int32_t index = argc > 0 ? Arg_GetInt32(args, 0) : -1;
      // Dropping the first argument just moves args up one slot. With a script and the arguments 7
      // and 8, argc goes from 3 to 2, args points at 7 and the result lands in the slot of 8. With
      // the script alone, the result takes the freed slot.
      if (argc > 0) {
        RValue_Free(&args[0]);
        RValue_MarkEmpty(&args[0]);
        args += 1;
        argc -= 1;
      }
      // A negative index becomes id -1, so no script is looked up and VM_CallScript reports the
      // error.
      id = index < 0 ? -1 : kScriptFunctionIdBase + index;
    }
    CScript* script = id >= kScriptFunctionIdBase ? Script_Get(id - kScriptFunctionIdBase) : nullptr;
    sp = VM_CallScript(script, argc, args, ctx, nullptr, nullptr);
  }
  // The stack may move here, so pointers into it taken earlier must not be used afterwards.
  return VM_GrowStack(sp, ctx);
}

QZ_VM_HANDLER(DoRet) {
  (void)operand;
  const int type = VM_Type1(word);
  if (type == kTypeExtended) {
    // This form has no operand on the stack; an empty value is pushed so the code below can treat
    // it like any other.
    sp -= 16;
    RValue_MarkEmpty(Stack_Value(sp));
  }
  const size_t size = type == kTypeExtended ? 16 : static_cast<size_t>(VM_ItemSize(type));
  // What the code returns always becomes a whole value.
  RValue value;
  if (size == 0 || sp + size > ctx->frame) {
    RValue_MarkEmpty(&value);
  } else {
    // The value has to be read before LeaveFrame, which moves ctx->frame back to the caller and
    // releases the arguments.
    VM_StackValueToRValue(&value, type == kTypeExtended ? kTypeVariable : type, sp);
    sp += size;
  }
  // At the outermost level there is no record to leave: the value stays on the stack and moving pc
  // to the end of the code stops the run.
  if (ctx->callDepth == 0) {
    sp -= 16;
    *Stack_Value(sp) = value;
    ctx->returned = true;
    ctx->pc = ctx->codeEnd;
    return sp;
  }
  RValue* slot = LeaveFrame(ctx);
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

// The incoming sp is ignored: the result slot follows from the frame, so whatever the callee left
// on its stack is discarded.
uint8_t* VM_PopFrame(uint8_t*, VMExec* ctx) {
  RValue* slot = LeaveFrame(ctx);
  SetRealZero(slot);
  return reinterpret_cast<uint8_t*>(slot);
}

uint8_t* VM_GrowStackNow(uint8_t* sp, VMExec* ctx) {
  if (sp - ctx->stack >= kVMStackLowWater) return sp;
  // Growing by a fixed step copies the whole stack each time: a deep
  // recursion would take minutes. Beyond the first steps it grows by half.
  // Whole steps keep the values on the stack aligned.
  const int32_t half = ctx->stackSize / 2 / kVMStackGrowth * kVMStackGrowth;
  const int32_t step = half > kVMStackGrowth ? half : kVMStackGrowth;
  int64_t grown = static_cast<int64_t>(ctx->stackSize) + step;
  // The last growth lands exactly on the maximum. Only a stack already of that size goes on to the
  // overflow error.
  if (grown > kVMMaxStackSize && ctx->stackSize < kVMMaxStackSize) grown = kVMMaxStackSize;
  if (grown > kVMMaxStackSize) {
    if (!ctx->failed) {
      VM_Fail(ctx, "Stack overflow...\n%s: the value stack passed %d bytes", ctx->codeName ? ctx->codeName : "",
              kVMMaxStackSize);
    }
    return sp;
  }
  uint8_t* old = ctx->stack;
  auto* block = static_cast<uint8_t*>(QZ_ALLOC_ZERO(static_cast<size_t>(grown)));
  // The old contents go to the high end of the new block, which keeps each item's distance from
  // the end and opens the free space below sp.
  const int64_t added = grown - ctx->stackSize;
  std::memcpy(block + added, old, static_cast<size_t>(ctx->stackSize));
  const ptrdiff_t delta = block + added - old;
  auto* args = reinterpret_cast<uint8_t*>(g_currentArguments);
  // Only raw pointers need moving; the positions saved in frames are distances. Arguments outside
  // the stack are left alone.
  if (args >= old && args <= old + ctx->stackSize) g_currentArguments = reinterpret_cast<RValue*>(args + delta);
  sp += delta;
  ctx->frame += delta;
  ctx->stack = block;
  ctx->stackSize = static_cast<int32_t>(grown);
  MemoryManager_Free(old);
  return sp;
}

RValue* Function_CallByIndex(CInstance* self, CInstance* other, RValue* result, int argc, int index,
                             RValue** arguments) {
  // An unknown index returns the result untouched and reports nothing.
  if (index < 0 || index >= Function_Count() || !Function_Table()[index].handler) return result;
  const FunctionEntry* entry = &Function_Table()[index];
  g_currentFunction = entry;
  RValue_Free(result);
  RValue_MarkEmpty(result);
  if (argc < 0) argc = 0;
  std::vector<RValue> copies(static_cast<size_t>(argc));
  // Handlers expect the arguments side by side, not through pointers. The copies are bitwise and
  // take no references here.
  for (int i = 0; i < argc; ++i) std::memcpy(static_cast<void*>(&copies[i]), arguments[i], sizeof(RValue));
  entry->handler(result, self, other, argc, copies.data());
  return result;
}
