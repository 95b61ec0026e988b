// A game whose instances collide through a precise mask: an 8 x 8 sprite with
// one solid pixel at (3, 3), its origin at (2, 3) and its box the whole
// image. The probe instance prints what place_meeting and collision_point
// find as the instances are moved, mirrored, turned and scaled to nothing.
#include "core/console.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/instance.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Call;
using native_game::Game;
using native_game::Set;

namespace {

constexpr int kMarked = 0;  // object of the sprite
constexpr int kAll = -3;

CInstance* g_marked[3] = {nullptr, nullptr, nullptr};
int g_count = 0;

void Remember(CInstance* self, CInstance*) {
  if (g_count < 3) g_marked[g_count++] = self;
}

void Say(const char* what, double answer) { OutputConsole->Output("%s %.0f\n", what, answer); }

// The point probes look at the first instance, at (20, 20); the other two
// sit at (40, 40).
double PointAt(CInstance* self, double x, double y) {
  return Call("collision_point", self, self, {x, y, kMarked, 1, 0}) >= 100000 ? 1 : 0;
}

void Probe(CInstance* self, CInstance*) {
  CInstance* first = g_marked[0];
  CInstance* third = g_marked[2];
  // Two instances of the frame, one pixel apart and in one place: their boxes
  // overlap both times.
  Say("apart", Call("place_meeting", third, third, {40, 41, kMarked}));
  Say("together", Call("place_meeting", third, third, {40, 40, kMarked}));
  // The solid pixel lies one to the right of the origin.
  Say("right", PointAt(self, 21, 20));
  Say("above", PointAt(self, 20, 19));
  Set(first, "image_xscale", -1);
  Say("mirrored left", PointAt(self, 19, 20));
  Say("mirrored right", PointAt(self, 21, 20));
  Set(first, "image_xscale", 1);
  Set(first, "image_angle", 90);
  Say("turned above", PointAt(self, 20, 19));
  Say("turned right", PointAt(self, 21, 20));
  Set(first, "image_angle", 0);
  // Scaled to nothing: no pixel of the frame is found anywhere.
  Set(first, "image_xscale", 0);
  double found = 0;
  for (int y = 10; y <= 30; ++y) {
    for (int x = 10; x <= 30; ++x) found += PointAt(self, x, y);
  }
  Say("scaled to nothing", found);
  Say("scaled to nothing meets", Call("place_meeting", third, third, {20, 20, kMarked}));
  Set(first, "image_yscale", 0);
  Set(first, "image_angle", 45);
  Say("scaled and turned meets", Call("place_meeting", third, third, {20, 20, kAll}));
  Game_End();
}

}  // namespace

NATIVE_GAME(mask_one_pixel) {
  Game g;
  g.name = "Mask One Pixel";
  g.windowWidth = 64;
  g.windowHeight = 64;
  g.functions = {"collision_point", "place_meeting"};
  mkgame::SpriteFields marked;
  marked.name = "spr_marked";
  marked.originX = 2;
  marked.originY = 3;
  mkgame::ImageRGBA frame;
  frame.width = frame.height = 8;
  frame.rgba.assign(8 * 8 * 4, 0);
  for (int c = 0; c < 4; ++c) frame.rgba[(3 * 8 + 3) * 4 + c] = 255;
  marked.frames = {frame};
  marked.masks = mkgame::MaskKind::kSeparate;
  marked.precise = true;
  marked.bboxMode = 1;
  marked.box = {0, 0, 7, 7};
  g.sprites = {marked};
  g.objects = {{.name = "obj_marked", .sprite = 0, .events = {{EVENT_CREATE, 0, Remember}}},
               {.name = "obj_probe", .events = {{EVENT_STEP, STEP_NORMAL, Probe}}}};
  g.rooms = {{.name = "room_masks",
              .speed = 60,
              .width = 64,
              .height = 64,
              .instances = {{.x = 20, .y = 20, .object = 0},
                            {.x = 40, .y = 40, .object = 0},
                            {.x = 40, .y = 40, .object = 0},
                            {.object = 1}}}};
  return g;
}

}  // namespace QZ_UNITY_ID
