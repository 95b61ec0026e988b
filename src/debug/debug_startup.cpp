// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "debug/debug_startup.h"

void Debug_InitRemoteInterface() {}

namespace {
const char* g_debugOutputText = nullptr;
}  // namespace

bool Debug_IsConnected() { return false; }
int Debug_WaitWhilePaused() { return 0; }
void Debug_SetOutputText(const char* text) { g_debugOutputText = text; }
const char* Debug_GetOutputText() { return g_debugOutputText; }

void Debug_Tick() {}
bool Debug_WaitForDebugger() { return false; }
