// The machine's side of the debugger link: the instruction counter that paces
// the link's polls while a debugger is attached, and the place in the loop
// where breakpoints and stepping decide to stop.
#pragma once

#include <cstdint>

struct VMExec;

struct VMDebugState {
  uint32_t instructionCounter = 0;
  int64_t lastPoll = 0;
};
extern VMDebugState g_vmDebug;

// Clears the counter (start-up).
void VMDebug_Reset();
// Whether runs go through the debugging loop.
bool VMDebug_IsActive();
// Called before each instruction of the debugging loop; true replaces the
// instruction by a break.
bool VMDebug_ShouldStop(VMExec* ctx);
