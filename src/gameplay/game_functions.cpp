// The "Game.." block of script functions, registered in its order.
#include "gameplay/gameplay_startup.h"
#include "gameplay/motion_functions.h"

void InitGameFunctions() {
  // Moving, places, positions, collisions, distances and point tests; the
  // instance, room and game functions follow them.
  Motion_RegisterFunctions();
}
