// Entries whose subjects are not built yet do the least the boot sequence
// needs; each moves to its own file as its subject lands.
#include "world/world_startup.h"

#include "world/run_state.h"

void ActiveList_Reset() {}
void Room_Goto(int room) { g_runState.pendingRoomCode = room; }

