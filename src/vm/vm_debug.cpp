#include "vm/vm_debug.h"

#include "debug/debug_link.h"
#include "platform/clock.h"
#include "vm/breakpoints.h"

namespace {
constexpr uint32_t kPollEveryInstructions = 20000;
constexpr int64_t kPollIntervalMicros = 500000;
}  // namespace

void VMDebug_Reset() { g_vmDebug = VMDebugState{}; }

bool VMDebug_IsActive() { return Debug_IsConnected(); }

bool VMDebug_ShouldStop(VMExec* ctx) {
  if (!Debug_IsConnected()) return false;
  // Long-running code still answers the debugger, at most every 20001
  // instructions and only when the last poll is half a second old.
  if (++g_vmDebug.instructionCounter > kPollEveryInstructions) {
    g_vmDebug.instructionCounter = 0;
    const int64_t now = Platform_GetTimeMicros();
    if (now - Debug_LastPollTime() > kPollIntervalMicros) {
      g_vmDebug.lastPoll = now;
      Debug_Tick();
    }
  }
  return VM_ShouldStepStop(ctx);
}
