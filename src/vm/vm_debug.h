// The machine's side of the debugger link: the run control that the link sets
// and the machine reads (attached, the step and pause requests, the watch
// strings), the instruction counter that paces the link's polls while a
// debugger is attached, and the place in the loop where breakpoints and
// stepping decide to stop. The link stands higher up (debug/debug_link.h)
// and answers what the machine asks of it, installed by App_Wire
// (app/wiring.cpp); until then nothing is attached and a hold returns at once.
#pragma once

#include <atomic>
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

// True while a debugger is attached; the machine then runs its debugging loop.
extern bool DebuggerConnected;
bool Debug_IsConnected();

// The step the debugger asked for. kind: -1 none, 0 into, 1 over, 2 out;
// code: the source text of the code the step began in (identifies it), or
// null; line: the source line it began at, -1 none; depth: the call depth.
struct DebugStepRequestState {
  int32_t kind = -1;
  const char* code = nullptr;
  int32_t line = -1;
  int32_t depth = 0;
};
extern DebugStepRequestState DebugStepRequest;

// Set by the link (its commands or its poll thread) to make the machine stop
// at its next instruction; cleared by the stop.
extern std::atomic<uint8_t> DebugPauseRequest;

// The watch strings of the watch being evaluated (the ".ds" push takes
// entry n when n < DebugStringCount, else pushes null); empty otherwise.
extern const char* const* DebugStringTable;
extern uint32_t DebugStringCount;

// What the machine asks of the link: its per-frame work (also run from long
// runs), the time (microseconds) of its last poll, the hold at a stop until
// the debugger resumes (0) or asks for a step (1), and the hold at an error,
// whose text the debugger shows meanwhile. The debugger link's
// (debug/debug_link.h), installed by App_Wire (app/wiring.cpp), as is the stop
// hook (the profiler's); until then nothing can attach a debugger.
struct VMDebugLink {
  void (*tick)();
  int64_t (*lastPollTime)();
  int (*waitWhilePaused)();
  void (*holdOnError)(const char* text);
};
void VMDebug_SetLink(const VMDebugLink& link);
// Run at every stop before the hold (the profiler pauses its clock).
void VMDebug_SetStopHook(void (*onStop)());
// A stop: the stop hook, then the link's hold (0 resume, 1 step).
void VMDebug_Stopping();
int VMDebug_Hold();
// An error while a debugger is attached: the debugger shows its text and
// decides when the game goes on.
void VMDebug_HoldOnError(const char* text);
