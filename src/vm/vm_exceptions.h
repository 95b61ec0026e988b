// The machine's side of script exceptions (JavaScript mode): the handler
// records of the call frames, the search for the handler of an exception
// across frames and nested runs, and the jump into it.
#pragma once

#include <cstdint>

#include "core/value.h"

// The exception in flight: set by the script object runtime's throw, read by
// the machine as it unwinds to the handler.
struct JSThrowState {
  RValue value;               // the exception in flight
  bool inFlight = false;
  bool unwinding = false;     // on its way to a handler
  void* handlingContext = nullptr;  // the VMExec that takes it
  int64_t frameDistance = 0;  // of the handling frame, from the stack's end
  int64_t stackDistance = 0;  // where the handler's stack starts, from the stack's end
  int32_t resume = 0;         // code address of the handler
};
extern JSThrowState g_jsThrow;
inline bool JS_Unwinding() { return g_jsThrow.unwinding; }

// The exception handlers that the check of the loaded game's code proved:
// the call instruction (its address in the game's code) of each, with the
// addresses it names. A handler is set only by its own call instruction and
// only with those addresses, so an exception never goes on at a place the
// check did not walk.
void VM_ClearTryHandlerSites();
void VM_AddTryHandlerSite(const uint8_t* call, int32_t catchAddress, int32_t finallyAddress);
// Whether the instruction that the running code executes is the call of a
// proven handler with these addresses.
bool VM_IsProvenTryHandler(int32_t catchAddress, int32_t finallyAddress);

// Pushes a handler record on the running call frame; argsEnd is just past
// the arguments of the call that pushed it (the stack position the handler
// starts from). False when no code is running or the handler is not proven.
bool VM_PushTryHandler(int32_t catchAddress, int32_t finallyAddress, const RValue* argsEnd);
// Pops the running call frame's top record, when it has one.
void VM_PopTryHandler();
// Frees a chain of records (a frame that returns).
void VM_FreeTryHandlers(void* first);

// Where an exception goes: the run, the frame and the stack position of the
// handler and its code address.
struct VMHandlerTarget {
  void* context;
  int64_t frameDistance;
  int64_t stackDistance;
  int32_t resume;
};
// Ends a run as an error does, without a report: its calls unwind and what
// they hold on the stack is released.
struct VMExec;
void VM_EndRun(VMExec* ctx);

// Searches from the running call frame outward, through the runs that called
// it, for the first handler record with a catch or finally address; takes that
// record off its frame. False when no handler takes the exception.
bool VM_FindExceptionHandler(VMHandlerTarget* target);
