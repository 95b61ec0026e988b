// The "Game.." block of script functions, registered in its order.
#include "gameplay/gameplay_startup.h"
#include "gameplay/instance_functions.h"
#include "gameplay/motion_functions.h"
#include "gameplay/mp_grid_functions.h"
#include "gameplay/path_functions.h"

void InitGameFunctions() {
  // Moving, places, positions, collisions, distances and point tests; the
  // instance, room and game functions; then paths and motion planning.
  Motion_RegisterFunctions();
  Instance_RegisterFunctions();
  Path_RegisterGameFunctions();
  InitMPGridFunctions();
}
