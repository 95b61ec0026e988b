// A game that asks for a new window size and prints, frame by frame, what
// the window reports and whether a surface made before the request is still
// there: the size arrives with the device reset that removes the surfaces.
#include "core/console.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/game_commands.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Call;
using native_game::Game;

namespace {

double g_surface = -1;
int g_frame = 0;

void AskForTheSize(CInstance* self, CInstance*) {
  g_surface = Call("surface_create", self, self, {16, 16});
  OutputConsole->Output("before %.0f x %.0f, surface %.0f\n", Call("window_get_width", self, self, {}),
                        Call("window_get_height", self, self, {}), Call("surface_exists", self, self, {g_surface}));
  Call("window_set_size", self, self, {400, 300});
}

void Watch(CInstance* self, CInstance*) {
  ++g_frame;
  OutputConsole->Output("frame %d: %.0f x %.0f, surface %.0f\n", g_frame, Call("window_get_width", self, self, {}),
                        Call("window_get_height", self, self, {}), Call("surface_exists", self, self, {g_surface}));
  if (g_frame == 12) Game_End();
}

}  // namespace

NATIVE_GAME(window_resize) {
  Game g;
  g.name = "Window Resize";
  g.windowWidth = 160;
  g.windowHeight = 120;
  g.functions = {"surface_create", "surface_exists", "window_set_size", "window_get_width", "window_get_height"};
  g.objects = {{.name = "obj_resize",
                .events = {{EVENT_CREATE, 0, AskForTheSize}, {EVENT_STEP, STEP_NORMAL, Watch}}}};
  g.rooms = {{.name = "room_resize", .speed = 60, .width = 160, .height = 120, .instances = {{.object = 0}}}};
  return g;
}

}  // namespace QZ_UNITY_ID
