#include "debug/debug_link.h"

#include "debug/debug_startup.h"

bool DebuggerConnected = false;
DebugWaitFlagsState DebugWaitFlags;
DebugStepRequestState DebugStepRequest;
std::atomic<uint8_t> DebugPauseRequest{0};
const char* const* DebugStringTable = nullptr;
uint32_t DebugStringCount = 0;

namespace {
const char* g_outputText = nullptr;
bool g_paused = false;
int64_t g_lastPollTime = 0;
}  // namespace

void Debug_InitRemoteInterface() {}
bool Debug_IsConnected() { return DebuggerConnected; }
bool Debug_IsPaused() { return g_paused; }
void Debug_SetPaused(bool paused) {
  g_paused = paused;
  DebugStepRequest.line = -1;
  DebugStepRequest.code = nullptr;
}
void Debug_Tick() {}
int64_t Debug_LastPollTime() { return g_lastPollTime; }
int Debug_WaitWhilePaused() { return 0; }
bool Debug_WaitForDebugger() { return DebugWaitFlags.waitForDebugger; }
void Debug_SetOutputText(const char* text) { g_outputText = text; }
const char* Debug_GetOutputText() { return g_outputText; }
