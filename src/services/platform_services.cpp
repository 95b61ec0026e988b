// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "services/platform_services.h"

// Nothing on this platform posts events of its own.
void PlatformEvents_Poll() {}
// The screen orientation is the window's: nothing to lock on this platform.
void Platform_LockOrientation(bool, bool, bool, bool) {}
