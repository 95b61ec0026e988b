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
// names lies there) and their count.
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
};

// A result of VM_JitRun: the byte offset (from the first record) of the
// record the plain loop goes on at, with kVMJitPump when the window messages
// are due (as at the branch pumpPc, going on at pumpNext) before it does.
constexpr uint32_t kVMJitPump = 0x80000000u;
constexpr uint32_t kVMJitNone = 0xFFFFFFFFu;

// A backward branch went to the record at index: runs the native code of
// the loop there when it has some (compiling it once the branch is hot);
// kVMJitNone when the plain loop goes on at that record itself.
uint32_t VM_JitRun(VMDecoded* decoded, int32_t index, VMJitState* state);
// Frees the native code of a decoded form.
void VM_JitFree(VMDecoded* decoded);
// The native code of the loop at index (null: none), for tests.
const void* VM_JitCodeOf(const VMDecoded* decoded, int32_t index);

// The plain loop's element reads and writes (vm_fast.cpp), which native code
// calls: the element (row * 32000 + column) of the array a value holds, when
// a fast read (or write) may take it; null for every other case.
const RValue* VM_FastElementToRead(RValue* value, int32_t index);
RValue* VM_FastElementToWrite(RValue* value, int32_t index);

// The plain loop's reads and stores of built-in variables of self and other
// and of variables of instances by id or object (vm_fast.cpp), which native
// code calls for those records: the new stack pointer, or null when the
// plain loop is to run the record (nothing changed then). A built-in store
// that ended the run with an error gives the new stack pointer + 1.
uint8_t* VM_JitPushBuiltin(VMJitState* state, uint8_t* sp, const VMOp* op);
uint8_t* VM_JitPopBuiltin(VMJitState* state, uint8_t* sp, const VMOp* op, int32_t pc);
uint8_t* VM_JitPushTarget(VMJitState* state, uint8_t* sp, const VMOp* op);
uint8_t* VM_JitPopTarget(VMJitState* state, uint8_t* sp, const VMOp* op);
// The plain loop's compare of two string items (vm_fast.cpp): the bool item
// over them (both released), the new stack pointer; null when either is not
// a string (nothing changed then).
uint8_t* VM_JitCompareStrings(uint8_t* sp, uint32_t word, int relation);
// The plain loop's store of a string variable item into a place's slot
// (how: the place | clear-deletable << 8); false when the slot holds
// something else that a store releases (nothing changed then).
bool VM_JitStoreString(RValue* slot, const RValue* item, uint32_t how);
// The plain loop's add of two string items: the joined string over them,
// the new stack pointer; null when either is not a string.
uint8_t* VM_JitJoinStrings(uint8_t* sp, const uint8_t* frame, uint32_t word);
