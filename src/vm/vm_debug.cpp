#include "vm/vm_debug.h"

#include "core/watch_guard.h"
#include "platform/clock.h"
#include "vm/breakpoints.h"

namespace {
constexpr uint32_t kPollEveryInstructions = 20000;
constexpr int64_t kPollIntervalMicros = 500000;

int64_t NoPoll() { return 0; }
void NoTick() {}
int NoHold() { return 0; }
void NoErrorHold(const char*) {}
void NoStop() {}

constinit VMDebugLink g_link{&NoTick, &NoPoll, &NoHold, &NoErrorHold};
using StopHook = void (*)();
constinit StopHook g_onStop = &NoStop;

}  // namespace

bool DebuggerConnected = false;
DebugStepRequestState DebugStepRequest;
std::atomic<uint8_t> DebugPauseRequest{0};
const char* const* DebugStringTable = nullptr;
uint32_t DebugStringCount = 0;

bool Debug_IsConnected() { return DebuggerConnected; }

void VMDebug_SetLink(const VMDebugLink& link) { g_link = link; }
void VMDebug_SetStopHook(void (*onStop)()) { g_onStop = onStop ? onStop : &NoStop; }
void VMDebug_Stopping() { g_onStop(); }
int VMDebug_Hold() { return g_link.waitWhilePaused(); }
void VMDebug_HoldOnError(const char* text) { g_link.holdOnError(text); }

void VMDebug_Reset() { g_vmDebug = VMDebugState{}; }

bool VMDebug_IsActive() { return Debug_IsConnected(); }

bool VMDebug_ShouldStop(VMExec* ctx) {
  if (!Debug_IsConnected()) return false;
  // Long-running code still answers the debugger, at most every 20001
  // instructions and only when the last poll is half a second old; a watch,
  // which its budget keeps short, is the link's own answer and never polls.
  if (++g_vmDebug.instructionCounter > kPollEveryInstructions && !WatchGuard_Active()) {
    g_vmDebug.instructionCounter = 0;
    const int64_t now = Platform_GetTimeMicros();
    if (now - g_link.lastPollTime() > kPollIntervalMicros) {
      g_vmDebug.lastPoll = now;
      g_link.tick();
    }
  }
  return VM_ShouldStepStop(ctx);
}
