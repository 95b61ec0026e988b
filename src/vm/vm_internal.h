// What the virtual machine's own files share: the instruction word's fields,
// the value stack's items, the call frame record and the instruction handlers.
// Not for use outside src/core/vm*.cpp and src/core/script.cpp.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/function_table.h"
#include "io/game_data.h"
#include "vm/builtin_variables.h"
#include "vm/code.h"
#include "vm/code_record.h"
#include "core/value.h"
#include "vm/variable_list.h"
#include "vm/variables.h"
#include "vm/vm.h"
#include "vm/vm_exec.h"
#include "core/section_marks.h"
#include "vm/vm_exceptions.h"
#include "world/object_base.h"

class CScript;

// Type codes of the instruction word.
enum VMType : int {
  kTypeReal = 0,
  kTypeFloat = 1,
  kTypeInt32 = 2,
  kTypeInt64 = 3,
  kTypeBool = 4,
  kTypeVariable = 5,
  kTypeString = 6,
  kTypeDebugString = 7,
  kTypeUndefined = 9,
  kTypeExtended = 15,
};

constexpr uint32_t kBreakWord = 0xff0f0000u;
constexpr int32_t kVMInitialStackSize = 16384;
constexpr int32_t kVMStackGrowth = 16384;
constexpr int32_t kVMStackLowWater = 1024;
// The room above the low-water mark that a sequence of the plain loop (and
// its native code) needs to run.
constexpr int32_t kVMSequenceBytes = 32;
// A with-block's record on the value stack, from the top: the cursor into
// its queue array (or, without one, the next instance to visit), the queue
// array (null for none), the saved other and the saved self. Always the same
// size, so that the items of a verified call lie at fixed places.
constexpr int32_t kVMWithRecordBytes = 32;

inline int VM_Opcode(uint32_t word) { return static_cast<int>(word >> 24); }
inline int VM_Slot(uint32_t word) { return static_cast<int>((word >> 24) & 0x1F); }
inline int VM_Type1(uint32_t word) { return static_cast<int>((word >> 16) & 0xF); }
inline int VM_Type2(uint32_t word) { return static_cast<int>((word >> 20) & 0xF); }
inline int VM_Mode(uint32_t word) { return static_cast<int>((word >> 8) & 0xF); }
inline int32_t VM_Low16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
inline bool VM_HasOperand(uint32_t word) { return (word & 0x40000000u) != 0; }
// Signed 23-bit word offset of branches and with-blocks, in bytes.
inline int32_t VM_BranchOffset(uint32_t word) {
  return static_cast<int32_t>((word & 0x7FFFFFu) << 9) >> 9 << 2;
}

// Bytes of operand that follow a word, by its first type code.
extern const uint8_t kVMOperandSize[16];
// VM_TypeStackSize as a table.
extern const uint8_t kVMStackSize[16];
// VM_TypeStackSize of a type field of the word (four bits), without the call.
inline int VM_ItemSize(int type) { return kVMStackSize[type & 0xF]; }

// --- stack items (8-byte words; a variable is one 16-byte value) ---
inline int32_t Stack_I32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Stack_PutI32(uint8_t* p, int32_t v) {
  const int64_t w = v;
  std::memcpy(p, &w, 8);
}
inline int64_t Stack_I64(const uint8_t* p) {
  int64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Stack_PutI64(uint8_t* p, int64_t v) { std::memcpy(p, &v, 8); }
inline double Stack_Real(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Stack_PutReal(uint8_t* p, double v) { std::memcpy(p, &v, 8); }
inline float Stack_Float(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Stack_PutFloat(uint8_t* p, float v) {
  std::memset(p, 0, 8);
  std::memcpy(p, &v, 4);
}
inline RefString* Stack_String(const uint8_t* p) {
  RefString* s;
  std::memcpy(&s, p, sizeof s);
  return s;
}
inline void Stack_PutString(uint8_t* p, RefString* s) { std::memcpy(p, &s, sizeof s); }
inline void* Stack_Pointer(const uint8_t* p) {
  void* v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Stack_PutPointer(uint8_t* p, const void* v) { std::memcpy(p, &v, sizeof v); }
inline RValue* Stack_Value(uint8_t* p) { return reinterpret_cast<RValue*>(p); }

// A stack slot never stays the owner of an array: stack values move bitwise.
inline void Stack_Disown(RValue* slot) {
  if (slot->Kind() == VALUE_ARRAY && slot->arr && slot->arr->owner == slot) slot->arr->owner = nullptr;
}
// Kinds whose 8-byte payload is copied whole and that own nothing (the whole
// kind word: marks in its high byte make a value take the general paths).
inline bool VM_IsPlainKind(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT64 || kind == VALUE_BOOL; }
// What a store may overwrite without releasing anything.
inline bool VM_HoldsNothing(uint32_t kind) {
  return VM_IsPlainKind(kind) || kind == VALUE_INT32 || kind == VALUE_UNDEFINED || kind == VALUE_UNSET;
}
// The slot of a local id in a locals object (or of a global id in the global
// object), or null.
inline RValue* VM_LocalSlot(QZObjectBase* locals, int32_t id) {
  if (!locals || !locals->slots) return nullptr;
  const int64_t n = static_cast<int64_t>(id) - kVariableIdBase;
  if (n < 0 || n >= locals->slotCount) return nullptr;
  return &locals->slots[n];
}

// Releases what a stack item of the type holds.
void Stack_ReleaseItem(int type, uint8_t* p);
// Marks a released item as holding nothing.
inline void Stack_ClearItem(int type, uint8_t* p) {
  if (type == kTypeString) {
    Stack_PutString(p, nullptr);
  } else if (type == kTypeVariable) {
    RValue_MarkEmpty(Stack_Value(p));
  }
}
// A run ends on an error (or an exception that this frame does not catch):
// the items its calls leave on the value stack are released, by the kinds
// the check of the code finds there. The items of the failing instruction
// itself are its own to release; with between set the error came after an
// instruction finished (the stack is as the next one finds it). Frames up
// to and including until (all when null) are released; pc is the failing
// instruction's, or with between set the next one's.
void VM_ReleaseStackItems(VMExec* ctx, int32_t pc, bool between, const uint8_t* until);
// The string value that push.s of the string table's entry pushes (one more
// reference to it), or null when there is no such entry.
RefString* VM_StringConstant(uint32_t index);
// The kept values of the entries that push.s has pushed, and the string
// table's stamp under which each was last found to match its entry.
extern std::vector<RefString*>& g_stringConstants;
extern std::vector<uint32_t>& g_stringConstantStamps;
// VM_StringConstant with its common case inline: an entry kept under the
// string table read now.
inline RefString* VM_PushStringConstant(uint32_t index) {
  if (index < g_stringConstants.size() && g_stringConstantStamps[index] == g_gameDataStringsStamp &&
      g_gameData.stringTable && index < g_gameData.stringCount) [[likely]] {
    if (RefString* kept = g_stringConstants[index]) [[likely]] {
      kept->refCount++;
      return kept;
    }
  }
  return VM_StringConstant(index);
}
// For native code that pushes the entry's kept value itself: that value
// (made now if need be), or null when the entry has none. It stays the
// entry's while the string table's stamp and the epoch below are those of
// now.
RefString* VM_KeptStringConstant(uint32_t index);
// Counts the times the kept values were let go of (VM_FreeStringConstants).
extern uint32_t g_stringConstantsEpoch;
// Lets go of the kept string values of the string table (at shutdown).
void VM_FreeStringConstants();
// Gives back one reference to a string value.
inline void VM_ReleaseString(RefString* s) {
  if (s && s->refCount > 1) {
    s->refCount--;
  } else {
    RefString_Release(s);
  }
}

// The items of the current call lie between the stack pointer and its frame
// record: false (and an error reported) when fewer than bytes lie there.
bool VM_StackHolds(VMExec* ctx, const uint8_t* sp, size_t bytes, const char* who);

// --- call frames ---
// The caller's code buffer, line table, source and name are those of its
// code record (savedCode), which the context always runs.
struct VMFrame {
  int32_t returnPc;
  int32_t savedArgumentCount;
  int64_t previousFrame;   // distance from the stack's end; -1 for the root frame
  CInstance* savedSelf;
  CInstance* savedOther;
  QZObjectBase* thisValue;
  VMBuffer* savedCodeBuffer;  // null marks the root frame
  void* tryHandlers;
  QZObjectBase* savedLocals;
  CCode* savedCode;
  int64_t savedArguments;  // distance from the stack's end; -1: see the next field
  RValue* savedArgumentsOutside;
  int32_t calleeArgumentCount;  // the arguments lie right above the record
  uint8_t savedLocalsGiven;
  uint8_t profiled;             // a profiler section was opened for this call
  uint16_t unused;
};
static_assert(sizeof(VMFrame) % 8 == 0, "frames keep the stack aligned");

inline VMFrame* VM_Frame(VMExec* ctx) { return reinterpret_cast<VMFrame*>(ctx->frame); }
inline uint8_t* VM_StackEnd(const VMExec* ctx) { return ctx->stack + ctx->stackSize; }

// The locals of the current call. A script call that declares no locals gets
// none until its code first touches one (most calls never do).
QZObjectBase* VM_MakeLocals(VMExec* ctx);
inline QZObjectBase* VM_Locals(VMExec* ctx) { return ctx->locals ? ctx->locals : VM_MakeLocals(ctx); }

uint8_t* VM_CallScript(CScript* script, int argumentCount, RValue* arguments, VMExec* ctx, QZObjectBase* locals,
                       QZObjectBase* thisValue);
// Calls a built-in function (an entry of the function table with a handler)
// with the argc arguments at sp, as call.i does: the arguments are released
// and the result takes the last one's slot. The new stack pointer.
struct FunctionEntry;
uint8_t* VM_CallBuiltin(const FunctionEntry* entry, int argc, uint8_t* sp, VMExec* ctx);

// The declared locals of script calls outside JavaScript mode: objects that
// nothing but their call reaches, so they stay out of the object table (only
// the collector, which runs in JavaScript mode alone, walks it) and go back
// to a list of their own when the call returns, ready for the next call.
struct VMFrameLocals {
  QZObjectBase* head = nullptr;
  int32_t count = 0;
};
constexpr int32_t kVMFrameLocalsKept = 64;
extern VMFrameLocals g_vmFrameLocals;
QZObjectBase* VM_NewFrameLocals(int slotCount);
// Locals of slotCount unset slots for a call. Every slot of the kept ones is
// unset (made so when they were given back), up to their capacity.
inline QZObjectBase* VM_TakeFrameLocals(int slotCount) {
  QZObjectBase* locals = g_vmFrameLocals.head;
  if (!locals || slotCount > locals->slotCapacity) [[unlikely]] return VM_NewFrameLocals(slotCount);
  g_vmFrameLocals.head = locals->poolLink;
  g_vmFrameLocals.count -= 1;
  locals->poolLink = nullptr;
  locals->slotCount = slotCount;
  return locals;
}
// Frees the locals of a call that returns: frame locals back to their list
// while it has room, any other object as objects are freed.
inline void VM_FreeCallLocals(QZObjectBase* locals) {
  if (locals->tableIndex >= 0 || g_vmFrameLocals.count >= kVMFrameLocalsKept || locals->properties->count > 0 ||
      locals->kindFlag != kObjectKindPlain) [[unlikely]] {
    QZObjectBase::Free(locals);
    return;
  }
  for (int32_t i = 0; i < locals->slotCount; ++i) {
    RValue& slot = locals->slots[i];
    if (RValue_KindOwns(slot.kind)) RValue_Free(&slot);
    slot.v64 = 0;
    slot.flags = 0;
    slot.kind = VALUE_UNSET;
  }
  locals->scopeLink = nullptr;
  locals->poolLink = g_vmFrameLocals.head;
  g_vmFrameLocals.head = locals;
  g_vmFrameLocals.count += 1;
}
// Deletes the kept frame locals (at shutdown).
void VM_DrainFrameLocals();

// Lays the frame record of a script call directly below its arguments and
// switches the context to the script's code, which has bytecode; locals are
// the given ones or new ones (taken: the call's own, taken already). The new
// stack pointer: the frame record.
inline uint8_t* VM_PushFrame(VMExec* ctx, CCode* code, int argc, RValue* args, QZObjectBase* locals,
                             QZObjectBase* thisValue, QZObjectBase* taken = nullptr) {
  uint8_t* end = VM_StackEnd(ctx);
  auto* frame = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(args) - sizeof(VMFrame));
  VMFrame& f = *frame;
  auto* callerArgs = reinterpret_cast<uint8_t*>(g_currentArguments);
  const bool argsOnStack = callerArgs >= ctx->stack && callerArgs <= end;
  f.returnPc = ctx->pc;
  f.savedArgumentCount = g_currentArgumentCount;
  f.previousFrame = end - ctx->frame;
  f.savedSelf = ctx->self;
  f.savedOther = ctx->other;
  f.thisValue = thisValue;
  f.savedCodeBuffer = ctx->codeBuffer;
  f.tryHandlers = nullptr;
  f.savedLocals = ctx->locals;
  f.savedCode = ctx->code;
  f.savedArguments = argsOnStack ? end - callerArgs : -1;
  f.savedArgumentsOutside = argsOnStack ? nullptr : g_currentArguments;
  f.savedLocalsGiven = ctx->localsGiven ? 1 : 0;
  f.calleeArgumentCount = argc;
  f.profiled = 0;

  ctx->pc = static_cast<int32_t>(code->start);
  // Until its first instruction runs, the callee stands at its start.
  ctx->instructionPc = ctx->pc;
  ctx->code = code;
  ctx->codeBuffer = code->code;
  ctx->codeBase = code->code->words;
  ctx->codeEnd = code->code->length;
  ctx->frame = reinterpret_cast<uint8_t*>(frame);
  g_currentArguments = args;
  g_currentArgumentCount = argc;

  ctx->localsGiven = locals != nullptr;
  if (taken) [[unlikely]] {
    ctx->locals = taken;
  } else if (g_javaScriptMode) [[unlikely]] {
    ctx->locals = locals ? locals : Locals_Create(static_cast<int>(code->localCount));
    if (ctx->locals->slotCount > 0 && thisValue) {
      RValue_Free(&ctx->locals->slots[0]);
      ctx->locals->slots[0].obj = thisValue;
      ctx->locals->slots[0].flags = 5;
      ctx->locals->slots[0].kind = VALUE_OBJECT;
    }
  } else if (locals) {
    ctx->locals = locals;
  } else {
    ctx->locals = code->localCount > 0 ? VM_TakeFrameLocals(static_cast<int>(code->localCount)) : nullptr;
  }
  ctx->callDepth += 1;
  if (ProfilingFlag) {
    Profiler_Begin(PROFILE_CODE, code->codeIndex);
    f.profiled = 1;
  }
  return reinterpret_cast<uint8_t*>(frame);
}

// Releases a call's arguments and makes them undefined.
inline void VM_ReleaseArguments(RValue* args, int count) {
  for (int i = 0; i < count; ++i) {
    // Strings, arrays and pointers hold something to release.
    if (RValue_KindOwns(args[i].kind)) RValue_Free(&args[i]);
    RValue_MarkEmpty(&args[i]);
  }
}
// The same for the arguments of a call that returns: they lie below the
// stack pointer from now on (the last one's slot takes the result), so only
// those that hold something are released and marked.
inline void VM_ReleaseReturnedArguments(RValue* args, int count) {
  for (int i = 0; i < count; ++i) {
    if (RValue_KindOwns(args[i].kind)) [[unlikely]] {
      RValue_Free(&args[i]);
      RValue_MarkEmpty(&args[i]);
    }
  }
}

// Returns from the current frame: restores the caller's state, releases the
// callee's arguments and locals; the result slot of the call.
inline RValue* VM_LeaveFrame(VMExec* ctx) {
  const VMFrame& f = *VM_Frame(ctx);
  uint8_t* end = VM_StackEnd(ctx);
  auto* calleeArgs = reinterpret_cast<RValue*>(ctx->frame + sizeof(VMFrame));
  const int calleeCount = f.calleeArgumentCount;
  const int32_t savedCount = f.savedArgumentCount;
  RValue* savedArgs = f.savedArguments == -1 ? f.savedArgumentsOutside : reinterpret_cast<RValue*>(end - f.savedArguments);
  QZObjectBase* calleeLocals = ctx->locals;
  const bool calleeLocalsGiven = ctx->localsGiven;
  ctx->callDepth -= 1;
  if (f.profiled) Profiler_End();
  ctx->self = f.savedSelf;
  ctx->other = f.savedOther;
  ctx->pc = f.returnPc;
  CCode* code = f.savedCode;
  ctx->code = code;
  ctx->codeBuffer = f.savedCodeBuffer;
  ctx->codeBase = f.savedCodeBuffer ? f.savedCodeBuffer->words : nullptr;
  ctx->codeEnd = f.savedCodeBuffer && f.savedCodeBuffer->words ? f.savedCodeBuffer->length : 0;
  ctx->locals = f.savedLocals;
  ctx->localsGiven = f.savedLocalsGiven != 0;
  ctx->frame = end - f.previousFrame;
  if (f.tryHandlers) [[unlikely]] VM_FreeTryHandlers(f.tryHandlers);
  if (!calleeLocalsGiven && calleeLocals) VM_FreeCallLocals(calleeLocals);
  VM_ReleaseReturnedArguments(calleeArgs, calleeCount);
  g_currentArguments = savedArgs;
  g_currentArgumentCount = savedCount;
  return calleeArgs + calleeCount - 1;
}
uint8_t* VM_PopFrame(uint8_t* sp, VMExec* ctx);
// Grows the value stack (by 16384 bytes, or by half once it is larger) when
// fewer than 1024 bytes lie below the stack pointer; the stack pointer in the
// grown stack.
// A value stack of size bytes (zeroed when new), and giving one back when its
// run ends; a few of the first size are kept for the next runs.
uint8_t* VM_TakeStack(int32_t size);
void VM_GiveBackStack(uint8_t* stack, int32_t size);
void VM_FreeKeptStacks();
// pushed: the instruction has laid its items (an error then comes between
// instructions), or not yet.
uint8_t* VM_GrowStackNow(uint8_t* sp, VMExec* ctx, bool pushed = true);
inline uint8_t* VM_GrowStack(uint8_t* sp, VMExec* ctx, bool pushed = true) {
  if (sp - ctx->stack >= kVMStackLowWater) [[likely]] return sp;
  return VM_GrowStackNow(sp, ctx, pushed);
}

// Reports a store into a variable that failed (or left an index error), as
// pop does.
void VM_ReportStoreFailure(VMExec* ctx, int32_t scope, int32_t id, int32_t index);
// Reports an execution error of the running instruction and ends the run
// (its open calls are unwound), also when the report returns.
void VM_Fail(VMExec* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));

// JavaScript mode: after a path that can raise a script exception. While one
// is on its way to a handler, this run either jumps into the handler (when it
// holds it: the calls above the handler's frame return, the handler's stack
// takes the exception value) or ends, returning from every open call; the
// stack pointer to go on with.
uint8_t* VM_Unwind(VMExec* ctx, uint8_t* sp);
inline uint8_t* VM_AfterScript(VMExec* ctx, uint8_t* sp) {
  if (JS_Unwinding()) [[unlikely]] return VM_Unwind(ctx, sp);
  return sp;
}

// --- the object mode of the instructions ---
// The JavaScript-mode forms of the instructions work on script objects: the
// script object runtime supplies them (script/js_instructions.cpp) through
// these routes, installed by App_Wire (app/wiring.cpp).
struct VMOp;
struct JSNameCache;
struct VMPropertyCache;
struct VMLiteralCache;
enum VMObjectArith : int { kObjectAdd, kObjectAddNumbers, kObjectSub, kObjectMul, kObjectDiv, kObjectMod };
enum VMObjectBits : int { kObjectAnd, kObjectOr, kObjectXor, kObjectShl, kObjectShr };
struct VMObjectMode {
  uint8_t* (*arith)(VMObjectArith op, uint32_t word, uint8_t* sp, VMExec* ctx);
  uint8_t* (*bitwise)(VMObjectBits op, uint32_t word, uint8_t* sp, VMExec* ctx);
  uint8_t* (*unary)(bool isNot, int mode, uint32_t word, uint8_t* sp, VMExec* ctx);
  uint8_t* (*compare)(uint32_t word, uint8_t* sp, VMExec* ctx);
  uint8_t* (*conv)(uint32_t word, uint8_t* sp, VMExec* ctx);
  // Scopes -9, -10 and -13; p lies past the index and scope words.
  uint8_t* (*pushScope)(VMExec* ctx, int32_t scope, int32_t id, int32_t index, uint8_t* p);
  uint8_t* (*popScope)(VMExec* ctx, int first, int second, int32_t scope, int32_t id, int32_t index,
                       uint8_t* sp, uint8_t* refEnd);
  // The delete forms of "pop" (second type 8 and 9).
  uint8_t* (*deleteForm)(VMExec* ctx, int second, int32_t scope, int32_t id, int32_t index, uint8_t* sp,
                         uint8_t* refEnd);
  uint8_t* (*callValue)(uint32_t word, uint8_t* sp, VMExec* ctx);
  uint8_t* (*withObject)(uint8_t* sp, VMExec* ctx);
  // Whether a property value is an accessor record, and the calls of its
  // getter and setter on the object that holds it (a call status: 0 done).
  bool (*isAccessor)(const RValue* value);
  int (*callGetter)(QZObjectBase* object, RValue* out, const RValue* accessor);
  int (*callSetter)(QZObjectBase* object, const RValue* value, RValue* accessor);
  // The function object of a game script; false when none is made.
  bool (*makeScriptFunction)(RValue* out, int32_t scriptIndex);
  // Raises a ReferenceError with the message (a store of an unset value).
  void (*throwReferenceError)(const char* message);
  // A property read or write of an ordinary object (scopes -9 and -10) taken
  // at once: the new stack pointer, or null when the instruction's handler is
  // to run (nothing changed then); name: the record's cache (scope -10).
  uint8_t* (*fastProperty)(uint8_t* sp, const uint8_t* frame, const VMOp* op, JSNameCache* name);
  // Calls a function object with self as this (script_execute's first
  // argument); false, and nothing done, when the value is no callable object.
  bool (*callFunction)(CInstance* self, RValue* result, const RValue* function, int argc, RValue* args);
  // The property named by the string-table entry constant, of the object
  // held by the value at object, read into value or (store) given value,
  // whose reference moves into the property, as fastProperty takes a scope
  // -10 access whose key that entry pushed: false, nothing changed, when the
  // instructions are to run. name: the cache of the access.
  bool (*fastNamed)(const RValue* object, JSNameCache* name, uint32_t constant, RValue* value, bool store);
  // The same with the key the value at key (a name, or an element's number),
  // as fastProperty takes a scope -10 access whose key a place pushed.
  bool (*fastKeyed)(const RValue* object, const RValue* key, JSNameCache* name, RValue* value, bool store);
  // The object forms of add, sub, mul and of the relations (<, >, <=, >=,
  // ==, !=, ===, !==) give on two numbers what the machine's fast paths
  // give: the real result, the exact answer. Code decoded while it is set
  // takes them on numbers without the routes above.
  bool numbers = false;
  // Fills the cache of a property instruction (scope -9, or -10 with the
  // record's name cache) for the object on the stack at sp (its key under
  // it), when an access of that instruction to it would find its property
  // in a node of its list; false, the node left as it was, otherwise.
  bool (*cacheProperty)(const uint8_t* sp, const VMOp* op, JSNameCache* name, VMPropertyCache* cache) = nullptr;
  // The handler of the compiler's object maker (an object literal's call),
  // and its call taken at once: argc values (key/value pairs) on the stack at
  // sp become the new object, through the call site's cache; the new stack
  // pointer, or null when the handler is to be called (nothing changed then).
  TRoutine newObjectHandler = nullptr;
  uint8_t* (*newObject)(int argc, uint8_t* sp, VMLiteralCache* cache) = nullptr;
};
// The installed routes; until the runtime's are installed, the instructions
// fail the run, nothing is an accessor, no function object is made and a
// ReferenceError is a run-time error, no property is taken at once and no
// value is called as a function object.
extern VMObjectMode g_vmObjectMode;
void VM_SetObjectMode(const VMObjectMode& routes);

inline uint8_t* VM_ObjectArith(VMObjectArith op, uint32_t word, uint8_t* sp, VMExec* ctx) {
  return g_vmObjectMode.arith(op, word, sp, ctx);
}
inline uint8_t* VM_ObjectBitwise(VMObjectBits op, uint32_t word, uint8_t* sp, VMExec* ctx) {
  return g_vmObjectMode.bitwise(op, word, sp, ctx);
}
inline uint8_t* VM_ObjectUnary(bool isNot, int mode, uint32_t word, uint8_t* sp, VMExec* ctx) {
  return g_vmObjectMode.unary(isNot, mode, word, sp, ctx);
}
inline uint8_t* VM_ObjectCompare(uint32_t word, uint8_t* sp, VMExec* ctx) {
  return g_vmObjectMode.compare(word, sp, ctx);
}
inline uint8_t* VM_ObjectConv(uint32_t word, uint8_t* sp, VMExec* ctx) { return g_vmObjectMode.conv(word, sp, ctx); }
inline uint8_t* VM_PushObjectScope(VMExec* ctx, int32_t scope, int32_t id, int32_t index, uint8_t* p) {
  return g_vmObjectMode.pushScope(ctx, scope, id, index, p);
}
inline uint8_t* VM_PopObjectScope(VMExec* ctx, int first, int second, int32_t scope, int32_t id, int32_t index,
                                  uint8_t* sp, uint8_t* refEnd) {
  return g_vmObjectMode.popScope(ctx, first, second, scope, id, index, sp, refEnd);
}
inline uint8_t* VM_DeleteForm(VMExec* ctx, int second, int32_t scope, int32_t id, int32_t index, uint8_t* sp,
                              uint8_t* refEnd) {
  return g_vmObjectMode.deleteForm(ctx, second, scope, id, index, sp, refEnd);
}
inline uint8_t* VM_CallValue(uint32_t word, uint8_t* sp, VMExec* ctx) {
  return g_vmObjectMode.callValue(word, sp, ctx);
}
inline uint8_t* VM_WithObject(uint8_t* sp, VMExec* ctx) { return g_vmObjectMode.withObject(sp, ctx); }
// Frees the instance queue of a with-block that ends; frees those of the
// blocks a run left open when it ends.
void VM_FreeWithQueue(void* queue);
void VM_FreeOpenWithQueues(const VMExec* ctx);
// Frees the storage kept from ended with-blocks' queues (at shutdown).
void VM_FreeKeptWithQueues();

// --- instruction handlers: (word, stack pointer, operand, context) -> stack pointer ---
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx);

#define QZ_VM_HANDLER(name) uint8_t* name(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx)
QZ_VM_HANDLER(Push);
QZ_VM_HANDLER(DoPushLocal);
QZ_VM_HANDLER(DoPushGlobal);
QZ_VM_HANDLER(DoPushBuiltin);
QZ_VM_HANDLER(DoPushImmediate);
QZ_VM_HANDLER(Pop);
QZ_VM_HANDLER(DoDup);
QZ_VM_HANDLER(DoConv);
QZ_VM_HANDLER(DoMul);
QZ_VM_HANDLER(DoDiv);
QZ_VM_HANDLER(DoRem);
QZ_VM_HANDLER(DoMod);
QZ_VM_HANDLER(DoAdd);
QZ_VM_HANDLER(DoSub);
QZ_VM_HANDLER(DoAnd);
QZ_VM_HANDLER(DoOr);
QZ_VM_HANDLER(DoXor);
QZ_VM_HANDLER(DoNeg);
QZ_VM_HANDLER(DoNot);
QZ_VM_HANDLER(DoShl);
QZ_VM_HANDLER(DoShr);
QZ_VM_HANDLER(DoSet);
QZ_VM_HANDLER(DoBranch);
QZ_VM_HANDLER(DoBranchTrue);
QZ_VM_HANDLER(DoBranchFalse);
QZ_VM_HANDLER(DoCall);
QZ_VM_HANDLER(DoPushEnv);
QZ_VM_HANDLER(DoPopEnv);
QZ_VM_HANDLER(DoRet);
QZ_VM_HANDLER(DoExit);
QZ_VM_HANDLER(DoPopNull);

// The handler of each slot (opcode AND 0x1F).
extern const VMHandler kVMHandlers[32];

// Process-wide machine state.
extern uint32_t g_vmBranchCount;
template <typename T> struct PointerList;
// Scratch list that gathers the instances of a with-block.
extern PointerList<CInstance>* g_withInstanceList;

// The plain loop over the decoded form of the code (vm_fast.cpp); the stack
// pointer at the end of the run.
uint8_t* VM_InterpretFast(VMExec* ctx, uint8_t* sp);
// Makes the plain loop step through every instruction's handler as the
// debugging loop does, without the decoded form: the reference that the fast
// paths are checked against.
extern bool g_vmReferenceLoop;

void VM_Run(VMExec* ctx, RValue* result);
void VM_RunDebug(VMExec* ctx, RValue* result, bool freeLocals);
