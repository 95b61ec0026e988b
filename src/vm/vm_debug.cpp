#include "vm/vm_debug.h"

#include "debug/debug_startup.h"
#include "platform/clock.h"

namespace {
constexpr uint32_t kPollEveryInstructions = 20000;
constexpr int64_t kPollIntervalMicros = 500000;
}  // namespace

void VMDebug_Reset() { g_vmDebug = VMDebugState{}; }

bool VMDebug_IsActive() { return Debug_IsConnected(); }

bool VMDebug_ShouldStop(VMExec*) {
  if (!Debug_IsConnected()) return false;
  if (++g_vmDebug.instructionCounter > kPollEveryInstructions) {
    g_vmDebug.instructionCounter = 0;
    const int64_t now = Platform_GetTimeMicros();
    // The link's own poll runs from the frame tick; here only its clock is kept.
    if (now - g_vmDebug.lastPoll > kPollIntervalMicros) g_vmDebug.lastPoll = now;
  }
  // Breakpoints and stepping come with the debugger link.
  return false;
}
