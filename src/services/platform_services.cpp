// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "services/platform_services.h"

void Ombu_Shutdown() {}
void Steam_Shutdown() {}
void InitSteamFunctions() {}
void InitPushFunctions() {}
void InitWin8Functions() {}
void Ombu_Tick() {}
void Steam_Tick() {}
void IAP_ProcessEvents() {}
// Nothing on this platform posts events of its own.
void PlatformEvents_Poll() {}
void Ombu_ProcessCallbacks() {}
// The screen orientation is the window's: nothing to lock on this platform.
void Platform_LockOrientation(bool, bool, bool, bool) {}

namespace {
bool g_pauseEvent = false;
}  // namespace

void PauseEvent_Signal() { g_pauseEvent = true; }

bool PauseEvent_Take() {
  const bool was = g_pauseEvent;
  g_pauseEvent = false;
  return was;
}
