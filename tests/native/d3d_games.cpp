// Games that draw in 3D through the "3D.." functions, called by index through
// the function table as a linked game calls them, and save the screen; and
// one whose code misuses a matrix function.
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/console.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/instance.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Game;

namespace {

using Arg = native_game::Argument;

double Call(CInstance* self, const char* name, std::initializer_list<Arg> args) {
  return native_game::CallMixed(self, name, args);
}

constexpr int kRed = 0x0000FF;  // script colours
constexpr int kGreen = 0x00FF01;  // its own vertex colour keeps red's low bit set
constexpr int kWhite = 0xFFFFFF;
constexpr int kTriangleList = 4;

int g_frames = 0;

// Four quarters over a dark blue room: top left a red block; top right a
// white block lit by a grey light along the view, bottom left one lit
// against it (the ambient colour black); bottom right, with culling on, a
// triangle wound counter-clockwise on the screen (hidden) and a clockwise
// one (drawn).
void DrawScene(CInstance* self, CInstance*) {
  Call(self, "d3d_start", {});
  Call(self, "d3d_set_projection_ortho", {0, 0, 64, 64, 0});
  Call(self, "d3d_set_lighting", {0});
  Call(self, "d3d_set_culling", {0});
  Call(self, "draw_set_colour", {kRed});
  Call(self, "d3d_draw_block", {4, 4, -8, 28, 28, 8, -1, 1, 1});

  Call(self, "draw_set_colour", {kWhite});
  Call(self, "d3d_light_define_ambient", {0});
  Call(self, "d3d_light_define_direction", {0, 0, 0, 1, 0x808080});
  Call(self, "d3d_light_enable", {0, 1});
  Call(self, "d3d_set_lighting", {1});
  Call(self, "d3d_draw_block", {36, 4, -8, 60, 28, 8, -1, 1, 1});
  Call(self, "d3d_light_define_direction", {0, 0, 0, -1, 0x808080});
  Call(self, "d3d_draw_block", {4, 36, -8, 28, 60, 8, -1, 1, 1});
  Call(self, "d3d_set_lighting", {0});

  Call(self, "d3d_set_culling", {1});
  Call(self, "d3d_primitive_begin", {kTriangleList});
  for (const auto& [x, y] : {std::pair{34, 34}, std::pair{34, 46}, std::pair{46, 34}}) {
    Call(self, "d3d_vertex_colour", {x, y, 0, kGreen, 1});
  }
  for (const auto& [x, y] : {std::pair{50, 50}, std::pair{62, 50}, std::pair{50, 62}}) {
    Call(self, "d3d_vertex_colour", {x, y, 0, kGreen, 1});
  }
  Call(self, "d3d_primitive_end", {});
  Call(self, "d3d_set_culling", {0});
}

void SaveAndEnd(CInstance* self, CInstance*) {
  if (++g_frames < 2) return;
  Call(self, "screen_save", {"shot.png"});
  Game_End();
}

void MisuseMatrix(CInstance* self, CInstance*) {
  OutputConsole->Output("%d before\n", g_runState.stepCounter + 1);
  Call(self, "matrix_get", {3});
  OutputConsole->Output("%d after\n", g_runState.stepCounter + 1);
}

}  // namespace

NATIVE_GAME(d3d_scene) {
  Game g;
  g.name = "D3D Scene";
  g.windowWidth = 64;
  g.windowHeight = 64;
  g.functions = {"d3d_start",          "d3d_set_projection_ortho", "d3d_set_lighting",
                 "d3d_set_culling",    "draw_set_colour",          "d3d_draw_block",
                 "d3d_light_define_ambient", "d3d_light_define_direction", "d3d_light_enable",
                 "d3d_primitive_begin", "d3d_vertex_colour",       "d3d_primitive_end",
                 "screen_save"};
  g.objects = {{.name = "painter",
                .events = {{EVENT_DRAW, DRAW_NORMAL, DrawScene}, {EVENT_DRAW, DRAW_GUI, SaveAndEnd}}}};
  g.rooms = {{.name = "stage", .speed = 60, .width = 64, .height = 64, .instances = {{.object = 0}},
              .colour = 0x400000}};
  return g;
}

NATIVE_GAME(d3d_matrix_type) {
  Game g;
  g.name = "D3D Matrix Type";
  g.objects = {{.name = "obj_matrix", .events = {{EVENT_STEP, STEP_NORMAL, MisuseMatrix}}}};
  g.rooms = {{.name = "only", .speed = 60, .instances = {{.object = 0}}}};
  g.functions = {"matrix_get"};
  return g;
}

}  // namespace QZ_UNITY_ID
