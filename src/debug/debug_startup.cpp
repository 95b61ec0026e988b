// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "debug/debug_startup.h"
#include "debug/profiler.h"

void Debug_InitRemoteInterface() {}
void Profiler_Finish() {}
void Profiler_Free() {}

namespace {
const char* g_debugOutputText = nullptr;
}  // namespace

bool Debug_IsConnected() { return false; }
int Debug_WaitWhilePaused() { return 0; }
void Debug_SetOutputText(const char* text) { g_debugOutputText = text; }
const char* Debug_GetOutputText() { return g_debugOutputText; }

// Profiling is never switched on until the profiler lands.
bool ProfilingFlag = false;
void Profiler_Begin(int, int) {}
void Profiler_End() {}
void Profiler_Init(const char*, int) {}
void Profiler_BeginFrame() {}
void Profiler_EndFrame() {}
void Profiler_BeginStep() {}
void Profiler_EndStep() {}
void Debug_Tick() {}
bool Debug_WaitForDebugger() { return false; }
