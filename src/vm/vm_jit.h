// Native code for the hot loops of a decoded code buffer (x86-64).
//
// When a backward branch of the plain loop (vm_fast.cpp) has gone to the
// same record often enough, the records reachable from there are compiled
// into machine code that does what the plain loop's fast paths do for them,
// with the same conditions. A record of a kind the compiler does not take,
// and every condition that does not hold, leaves the native code at that
// record: the plain loop goes on there and runs it as it would have, so
// results and messages are the plain loop's (and so the reference loop's).
//
// The code lives in mappings of its own that are written while they are
// read-write and then made read-execute: never writable and executable at
// once. It belongs to the decoded form and is freed with it.
#pragma once

#include <cstdint>

#include "vm/vm_decode.h"

class CCode;
class QZObjectBase;
struct RValue;

struct VMExec;

// Whether the plain loop runs native code (on unless the environment sets
// QZ_JIT=0); tests switch it.
extern bool g_vmJit;
// How many times a backward branch goes to a record before the loop there
// is compiled.
extern uint32_t g_vmJitThreshold;
constexpr uint32_t kVMJitDefaultThreshold = 200;

// What native code reads and hands back. The places are the plain loop's:
// for each kind of place the base of its values (every slot a decoded record
// names lies there) and their count. A call from native code (native) sets
// neither places, sp nor decoded: its places lie in its block after the
// state, and its code writes the others on its ways out and into C code
// that reads them.
struct VMJitState {
  const void* places;     // kPlaceCount records of {RValue* base; uint32_t count}
  uint8_t* sp;            // the value stack pointer, in and out
  const uint8_t* roomy;   // below this a sequence does not run
  const uint8_t* low;     // below this a push does not run
  const uint8_t* frame;   // the current call's frame record
  int32_t pumpPc;         // out: the branch that made the window pump due
  int32_t pumpNext;
  double epsilon;         // the compare epsilon (set by VM_JitRun)
  VMExec* ctx;            // the run (self and other, and its errors)
  const VMDecoded* decoded;  // the code the native code was made from
  int32_t depth;             // a callee's: the call depth of its caller
  // How many script calls run on the C stack while this code runs
  // (g_vmNativeDepth as native code's calls count it; its ways into C code
  // set g_vmNativeDepth from it).
  int32_t nativeDepth = 0;
  // A call from native code lays no frame record and leaves the context as
  // its caller's until something outside native code needs them (a call
  // out that may read them, or the plain loop taking over): then
  // VM_JitLayFrame lays them, its callers' first. Until then the callee's
  // frame record is room kept free on the value stack, and its locals are
  // its own.
  VMJitState* caller = nullptr;  // a callee's: its caller's state
  CCode* code = nullptr;         // a callee's code
  QZObjectBase* locals = nullptr;  // the declared locals taken for an unlaid call
  int32_t callPc = 0;            // the call's pc and argument count
  int32_t argc = 0;
  int32_t unlaid = 0;            // the call's frame is not laid yet
  int32_t native = 0;            // native code called the callee's code at its native way in
  // The caller's stack pointer's distance from the stack's end, kept as the
  // frame is laid (from then on a deeper call may grow the stack, which
  // moves it).
  int64_t spFromEnd = 0;
  // The places whose records of self, other and the global object hold:
  // the state's own, or, for a callee whose code names none of them, those
  // its caller's records are found in (callees copy them from here).
  const void* scope = nullptr;
};
// Lays the frame records of a state's call and its callers' that are not
// laid yet, oldest first, switching the context to the callee as a call does.
void VM_JitLayFrame(VMJitState* state);

// A result of VM_JitRun: the byte offset (from the first record) of the
// record the plain loop goes on at, with kVMJitPump when the window messages
// are due (as at the branch pumpPc, going on at pumpNext) before it does.
constexpr uint32_t kVMJitPump = 0x80000000u;
constexpr uint32_t kVMJitNone = 0xFFFFFFFFu;
// Native code that called a script whose run did not come back to it as a
// return does (an error ended the run): the plain loop reloads everything
// from the context, with the stack pointer state->sp.
constexpr uint32_t kVMJitReload = 0xFFFFFFFDu;

// A backward branch went to the record at index: runs the native code of
// the loop there when it has some (compiling it once the branch is hot);
// kVMJitNone when the plain loop goes on at that record itself.
uint32_t VM_JitRun(VMDecoded* decoded, int32_t index, VMJitState* state);
// A call went to the record at index (a script's start): the native code
// of the code from there to its returns, compiled once calls made it hot;
// null while there is none. It leaves at a return with kVMJitReturned (the
// value on top of its stack), else as a loop's code does.
using VMJitEntry = uint32_t (*)(VMJitState*);
VMJitEntry VM_JitEntry(VMDecoded* decoded, int32_t index);
constexpr uint32_t kVMJitReturned = 0xFFFFFFFCu;
// Runs an entry's code with state (the callee's, laid out in a call's block).
uint32_t VM_JitRunEntry(VMJitEntry entry, VMJitState* state);
// Frees the native code of a decoded form (once no native code runs, when
// some does).
void VM_JitFree(VMDecoded* decoded);
// What native code reads before each script call it makes itself, in one
// word: how many times the script table changed or a decoded form that
// native code calls was freed (low half, below 2^31), and
// whether the profiler, JavaScript mode or the trace is on (one byte each in
// the high half), any of which sends the call to the plain loop. Native code
// compiled against a count that has moved on leaves its calls to the plain
// loop too.
extern uint64_t g_vmNativeCalls;
// Reads the profiler's, JavaScript mode's and the trace's flags into the word
// again. Every run of native code does so on its way in; whatever changes one
// of them while native code may be running (the profiler, a game's loading)
// calls it after the change.
void VM_JitFlagsChanged();
// The script table changed, or a decoded form that native code calls went:
// native code's script calls compiled before leave to the plain loop.
void VM_JitScriptsChanged();

// Native code running on the C stack: code that it calls may free a decoded
// form, whose native code then waits until none runs.
extern int32_t g_vmNativeActive;
// How many script calls run on the C stack, and how many may (deeper calls
// go on in the plain loop, on the value stack only). It holds where C code
// runs: native code keeps its own count in its state and sets this one on
// every way into C code (a call of a C function, the way out), not on its
// calls of native code.
extern int32_t g_vmNativeDepth;
constexpr int32_t kVMNativeCallDepth = 160;

// The block of the C stack a call from native code lays out for its callee:
// the callee's state (at its start) and places.
extern const int32_t g_vmJitCallBlock;
// Where in the block the callee's places lie, and the places' fields that
// are not their kinds.
extern const int32_t g_vmJitCallPlaces;
extern const int32_t g_vmJitPlacesSize;
extern const int32_t g_vmJitPlacesChecked;
extern const int32_t g_vmJitPlacesAdjusted;
// A callee's declared locals (count of them) for an unlaid call: taken as
// the plain loop takes them, into the callee's state and places in block.
void VM_JitCallLocals(void* block, int32_t count);
// A returning callee's locals given back, and the arguments that hold
// something released (rare: native code checks first).
void VM_JitFreeLocals(QZObjectBase* locals);
void VM_JitReleaseArguments(RValue* args, int32_t count);
// After a call that returned: the caller's places found again, when self,
// other or the global object have new slots or the stack moved.
void VM_JitRefresh(VMJitState* caller);
// A call from native code whose callee's entry gave out elsewhere than at
// a plain return: the callee run on to its return in the plain loop (or the
// return made), the caller's places checked. The result's slot, the new
// stack pointer; + 1 when the run did not come back as a return does
// (native code then gives kVMJitReload).
uint8_t* VM_JitCallReturn(VMJitState* caller, void* block, uint32_t out);
// The native code of the loop at index (null: none), for tests.
const void* VM_JitCodeOf(const VMDecoded* decoded, int32_t index);

// The plain loop's element reads and writes (vm_fast.h): the element (row
// * 32000 + column) of the array a value holds when a fast read may take it
// (a row of numbers' as a real in scratch), null for every other case; the
// store of a plain value when a fast write may make it, false for every
// other case.
const RValue* VM_FastElementToRead(RValue* value, int32_t index, RValue* scratch);
bool VM_FastElementToWrite(RValue* value, int32_t index, const RValue& stored);

// The plain loop's reads and stores of built-in variables of self and other
// and of variables of instances by id or object (vm_fast.h), which native
// code calls for those records: the new stack pointer, or null when the
// plain loop is to run the record (nothing changed then). A built-in store
// that ended the run with an error gives the new stack pointer + 1.
uint8_t* VM_JitPushBuiltin(VMJitState* state, uint8_t* sp, const VMOp* op);
uint8_t* VM_JitPopBuiltin(VMJitState* state, uint8_t* sp, const VMOp* op, int32_t pc);
uint8_t* VM_JitPushTarget(VMJitState* state, uint8_t* sp, const VMOp* op);
uint8_t* VM_JitPopTarget(VMJitState* state, uint8_t* sp, const VMOp* op);
// The places of self found again after native code made the next instance
// of a with-block self, as the plain loop's step to it finds them.
void VM_JitStepSelf(VMJitState* state);
// The plain loop's compare of two string items (vm_fast.h): the bool item
// over them (both released), the new stack pointer; null when either is not
// a string (nothing changed then).
uint8_t* VM_JitCompareStrings(uint8_t* sp, uint32_t word, int relation);
// The same made for one relation and pair of item types alone (it ignores
// the word and the relation it is given): for word's types and relation,
// or VM_JitCompareStrings itself for any other.
using VMJitCompare = uint8_t* (*)(uint8_t* sp, uint32_t word, int relation);
VMJitCompare VM_JitCompareStringsOf(uint32_t word, int relation);
// The plain loop's store of a string variable item into a place's slot
// (how: the place | clear-deletable << 8); false when the slot holds
// something else that a store releases (nothing changed then).
bool VM_JitStoreString(RValue* slot, const RValue* item, uint32_t how);
// The same for push x; pop of a place's string x: the slot gains one more
// reference to it; false when x holds no string or the slot holds something
// else that a store releases (nothing changed then).
bool VM_JitMoveString(RValue* slot, const RValue* x, uint32_t how);
// An object literal's call of the object maker (function id, argc values,
// key/value pairs, on the stack at sp) made at once through the call site's
// cache, for the plain loop and native code: the new stack pointer (the
// object in the last argument's slot), or null with nothing changed when the
// call is to go the general way (another handler, the profiler or a watch
// on, keys that are not distinct plain strings).
struct VMLiteralCache;
uint8_t* VM_NewObjectAtOnce(int32_t id, int argc, uint8_t* sp, VMLiteralCache* cache);
// The plain loop's add of two string items: the joined string over them,
// the new stack pointer; null when either is not a string.
uint8_t* VM_JitJoinStrings(uint8_t* sp, const uint8_t* frame, uint32_t word);
