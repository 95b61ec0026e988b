// Entries whose subjects are not built yet do the least the boot sequence
// needs; each moves to its own file as its subject lands.
#include "world/world_startup.h"

bool Game_ProcessQueuedLoad() { return false; }

