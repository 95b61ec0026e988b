// A game whose link record mixes built-in and own variable names and names a
// function that does not exist: the load resolves them, and the game's code
// shows what it was given.
#include "core/function_table.h"
#include "vm/function_lookup.h"
#include "core/value.h"
#include "vm/variables.h"
#include "core/console.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/instance.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Game;

namespace {

void Say(const char* what, int value) { OutputConsole->Output("%s %d\n", what, value); }

// Own variables live in self's slots by slot number: slot 1 is the second own
// name, whose id is 100001, and reading that id finds what the slot holds.
void ProbeCreate(CInstance* self, CInstance*) {
  Say("x builtin", native_game::VariableId("x") >= 0 && native_game::VariableId("x") < 10000);
  Say("y builtin", native_game::VariableId("y") >= 0 && native_game::VariableId("y") < 10000);
  Say("vector_x", native_game::VariableId("vector_x"));
  Say("vector_y", native_game::VariableId("vector_y"));
  int found = -1;
  Function_Find("place_meeting", &found);
  Say("place_meeting found", native_game::FunctionIndex("place_meeting") == found && found >= 0);
  Say("no_such_function", native_game::FunctionIndex("no_such_function"));
  RValue_SetReal(&self->slots[1], 42);
  RValue read;
  RValue_MarkEmpty(&read);
  Variable_GetValue(self, native_game::VariableId("vector_y"), kArrayNoIndex, &read);
  Say("vector_y read by id", static_cast<int>(read.real));
  RValue_Clear(&read);
  Game_End();
}

}  // namespace

NATIVE_GAME(link_names) {
  Game g;
  g.objects = {{.name = "probe", .events = {{EVENT_CREATE, 0, ProbeCreate}}}};
  g.rooms = {{.name = "only", .instances = {{.object = 0}}}};
  g.variables = {"x", "vector_x", "y", "vector_y"};
  g.functions = {"place_meeting", "no_such_function"};
  return g;
}

}  // namespace QZ_UNITY_ID
