// Games whose native code calls the script functions of the "Resource.."
// group: script_execute runs the game's own scripts by index.
#include "core/value.h"
#include "core/console.h"
#include "support/native_game.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Argument;
using native_game::Game;

namespace {

// scr_sum: argument count × 1000 + the sum of the arguments.
void ScriptSum(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
  double sum = 0.0;
  for (int i = 0; i < argc; ++i) sum += args[i]->real;
  RValue_SetReal(result, argc * 1000.0 + sum);
}

void RoomCode(CInstance* self, CInstance* other) {
  const double three = native_game::Call("script_execute", self, other, {0, 1, 2, 3});
  const double many = native_game::Call("script_execute", self, other,
                                        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
  OutputConsole->Output("three %g\nmany %g\n", three, many);
  const double missing = native_game::Call("script_execute", self, other, {5, 1});
  OutputConsole->Output("missing %g\n", missing);
  OutputConsole->Output("name %s exists %g %g type %s\n",
                        native_game::CallText("script_get_name", self, other, {Argument(0)}).c_str(),
                        native_game::Call("script_exists", self, other, {0}),
                        native_game::Call("script_exists", self, other, {5}),
                        native_game::CallText("asset_get_type", self, other, {Argument("scr_sum")}).c_str());
}

}  // namespace

NATIVE_GAME(resource_script_execute) {
  Game g;
  g.scripts = {{.name = "scr_sum", .code = ScriptSum}};
  g.rooms = {{.name = "rm_scripts", .creationCode = RoomCode}};
  g.functions = {"script_execute", "script_get_name", "script_exists", "asset_get_type"};
  return g;
}

}  // namespace QZ_UNITY_ID
