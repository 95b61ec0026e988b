// A game that sets the program's priority to each level and prints whether
// the game's thread stays in the ordinary scheduling class.
#include <sched.h>

#include "core/console.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/game_commands.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Call;
using native_game::Game;

namespace {

void SetEachLevel(CInstance* self, CInstance*) {
  for (const double level : {2.6, 3.0, -3.0, 7.0}) {
    Call("set_program_priority", self, self, {level});
    const int policy = sched_getscheduler(0);
    OutputConsole->Output("%g: %s\n", level, policy == SCHED_OTHER ? "ordinary" : "another class");
  }
  Call("set_program_priority", self, self, {0});
  Game_End();
}

}  // namespace

NATIVE_GAME(program_priority) {
  Game g;
  g.name = "Program Priority";
  g.functions = {"set_program_priority"};
  g.objects = {{.name = "obj_priority", .events = {{EVENT_CREATE, 0, SetEachLevel}}}};
  g.rooms = {{.name = "room_priority", .instances = {{.object = 0}}}};
  return g;
}

}  // namespace QZ_UNITY_ID
