// Games of vector sprites (the hand-written data of support/vector_fixture.h,
// stored as SPRT kind-1 entries or added from ".qzs" files): solid,
// gradient and clipped art drawn by the real runner, frames wrapped, colour
// transforms, anti-aliasing fringes, and data that cannot be read.
#include <cstdio>
#include <string>

#include "core/console.h"
#include "gfx/render_state.h"
#include "support/native_game.h"
#include "support/vector_fixture.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/instance.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Call;
using native_game::CallText;
using native_game::Game;

namespace {

using vector_fixture::DisplayItem;
using vector_fixture::Fill;
using vector_fixture::Frame;
using vector_fixture::Item;

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kWhite = 0xFFFFFFFF;

enum : int { kTriangle, kFrames, kMultiply, kClip, kGradient, kFringe };

const std::vector<std::string> kFunctions = {"draw_sprite", "draw_sprite_ext", "draw_sprite_stretched",
                                             "screen_save", "sprite_add", "draw_enable_swf_aa",
                                             "sprite_get_width", "sprite_get_height", "sprite_get_number"};

int g_frames = 0;

void Say(const std::string& text) { OutputConsole->Output("%s\n", text.c_str()); }

std::vector<uint8_t> TriangleData() {
  vector_fixture::Sprite s;
  s.items = {vector_fixture::SolidTriangle(1, kRed, {0, 0}, {40, 0}, {0, 40})};
  s.frames = {Frame{{DisplayItem{}}}};
  s.bounds[1] = s.bounds[3] = 800;
  return vector_fixture::Encode(s);
}

// Three frames of a 16 x 16 square: red, green, blue.
std::vector<uint8_t> FramesData() {
  vector_fixture::Sprite s;
  for (const uint32_t c : {kRed, kGreen, kBlue}) {
    s.items.push_back(vector_fixture::Rectangle(static_cast<uint32_t>(s.items.size()), vector_fixture::Solid(c), 0,
                                                0, 16, 16));
    DisplayItem d;
    d.item = static_cast<uint32_t>(s.items.size() - 1);
    s.frames.push_back(Frame{{d}});
  }
  s.bounds[1] = s.bounds[3] = 320;
  return vector_fixture::Encode(s);
}

std::vector<uint8_t> MultiplyData() {
  vector_fixture::Sprite s;
  s.items = {vector_fixture::Rectangle(1, vector_fixture::Solid(kRed), 0, 0, 16, 16)};
  DisplayItem d;
  for (int32_t& m : d.multiply) m = 128;
  s.frames = {Frame{{d}}};
  s.bounds[1] = s.bounds[3] = 320;
  return vector_fixture::Encode(s);
}

// A clipping layer over the left half (0..16 x 0..40) up to depth 3: a green
// square (depth 2) and a blue lower strip (depth 3) are clipped to it, a red
// top strip (depth 4) is not.
std::vector<uint8_t> ClipData() {
  vector_fixture::Sprite s;
  s.items = {vector_fixture::Rectangle(0, vector_fixture::Solid(kWhite), 0, 0, 16, 40),
             vector_fixture::Rectangle(1, vector_fixture::Solid(kGreen), 0, 0, 32, 32),
             vector_fixture::Rectangle(2, vector_fixture::Solid(kBlue), 0, 16, 32, 32),
             vector_fixture::Rectangle(3, vector_fixture::Solid(kRed), 0, 0, 32, 8)};
  DisplayItem clip, green, blue, red;
  clip.item = 0;
  clip.depth = 1;
  clip.clipDepth = 3;
  green.item = 1;
  green.depth = 2;
  blue.item = 2;
  blue.depth = 3;
  red.item = 3;
  red.depth = 4;
  s.frames = {Frame{{clip, green, blue, red}}};
  s.bounds[1] = s.bounds[3] = 800;
  return vector_fixture::Encode(s);
}

// Two strips from -20 to 20 pixels: the upper one (0..10) with the gradient
// square at its own size (ratio 128 just right of x = 0), the lower one
// (10..20) squeezed 100 times so that its ends clamp to black and white.
std::vector<uint8_t> GradientData() {
  vector_fixture::Sprite s;
  Fill g;
  g.kind = 2;
  g.records = {{0, 0x000000FF}, {255, 0xFFFFFFFF}};
  Fill wide = g;
  wide.matrix[0] = 100;
  s.items = {vector_fixture::Rectangle(0, g, -20, 0, 20, 10), vector_fixture::Rectangle(1, wide, -20, 10, 20, 20)};
  DisplayItem upper, lower;
  lower.item = 1;
  lower.depth = 2;
  s.frames = {Frame{{upper, lower}}};
  s.bounds[1] = s.bounds[3] = 400;
  return vector_fixture::Encode(s);
}

// A white square 8..24 whose left edge (0, 3) carries an outward fringe.
std::vector<uint8_t> FringeData() {
  vector_fixture::Sprite s;
  Item square = vector_fixture::Rectangle(0, vector_fixture::Solid(kWhite), 8, 8, 24, 24);
  square.subshapes[0].fillFringeEdges = {3, 0};
  square.subshapes[0].fillFringeVectors = {{-1, 0}, {0, 0}, {0, 0}, {-1, 0}};
  s.items = {square};
  s.frames = {Frame{{DisplayItem{}}}};
  s.bounds[1] = s.bounds[3] = 640;
  return vector_fixture::Encode(s);
}

mkgame::SpriteFields VectorSprite(const char* name, std::vector<uint8_t> data, int originX = 0, int originY = 0) {
  mkgame::SpriteFields f;
  f.name = name;
  f.vectorData = std::move(data);
  f.originX = originX;
  f.originY = originY;
  return f;
}

void SaveSecondFrame(CInstance* self, CInstance*) {
  if (++g_frames < 2) return;
  CallText("screen_save", self, self, {"shot.png"});
  Game_End();
}

Game VectorGame(const char* name, NativeEventFunction draw, NativeEventFunction create = nullptr) {
  Game g;
  g.name = name;
  g.windowWidth = 128;
  g.windowHeight = 128;
  g.functions = kFunctions;
  g.sprites = {VectorSprite("spr_triangle", TriangleData()), VectorSprite("spr_frames", FramesData()),
               VectorSprite("spr_multiply", MultiplyData()), VectorSprite("spr_clip", ClipData()),
               VectorSprite("spr_gradient", GradientData()), VectorSprite("spr_fringe", FringeData())};
  native_game::Object painter{.name = "obj_painter",
                              .events = {{EVENT_DRAW, DRAW_NORMAL, draw}, {EVENT_DRAW, DRAW_GUI, SaveSecondFrame}}};
  if (create) painter.events.push_back({EVENT_CREATE, 0, create});
  g.objects = {painter};
  g.rooms = {{.name = "room_vector", .width = 128, .height = 128, .instances = {{.object = 0}}, .colour = 0}};
  return g;
}

void WithoutBlending(CInstance* self, int sprite, double x, double y) {
  RenderState_Set(RS_ALPHA_BLEND, 0);
  Call("draw_sprite", self, self, {static_cast<double>(sprite), 0, x, y});
  RenderState_Set(RS_ALPHA_BLEND, 1);
}

void DrawAll(CInstance* self, CInstance*) {
  Call("draw_sprite", self, self, {kTriangle, 0, 0, 0});
  Call("draw_sprite", self, self, {kFrames, 4, 48, 0});   // frame 1: green
  Call("draw_sprite", self, self, {kFrames, 5, 72, 0});   // frame 2: blue
  WithoutBlending(self, kMultiply, 96, 0);
  Call("draw_sprite", self, self, {kClip, 0, 0, 64});
  WithoutBlending(self, kGradient, 80, 64);
  // Stretched to twice its size: the 16 x 16 frame covers 96..128 x 96..128.
  Call("draw_sprite_stretched", self, self, {kFrames, 0, 96, 96, 32, 32});
}

void DrawFringes(CInstance* self, CInstance*) {
  Call("draw_sprite", self, self, {kFringe, 0, 0, 0});
  Call("draw_enable_swf_aa", self, self, {1});
  Call("draw_sprite", self, self, {kFringe, 0, 0, 64});
  Call("draw_enable_swf_aa", self, self, {0});
}

// Adds tri.qzs (written by the test into the save area) and a broken one,
// draws the first at (20, 20) with its origin (10, 10).
int g_added = -1;

void AddFiles(CInstance* self, CInstance*) {
  g_added = static_cast<int>(std::stod(CallText("sprite_add", self, self, {"TRI.QZS", 1, 0, 0, 10, 10})));
  Say("added " + std::to_string(g_added >= 0 ? 1 : 0));
  Say("size " + CallText("sprite_get_width", self, self, {g_added}) + " " +
      CallText("sprite_get_height", self, self, {g_added}) + " frames " +
      CallText("sprite_get_number", self, self, {g_added}));
  Say("broken " + CallText("sprite_add", self, self, {"broken.qzs", 1, 0, 0, 0, 0}));
  Say("missing " + CallText("sprite_add", self, self, {"missing.qzs", 1, 0, 0, 0, 0}));
}

void DrawAdded(CInstance* self, CInstance*) {
  if (g_added >= 0) Call("draw_sprite", self, self, {static_cast<double>(g_added), 0, 20, 20});
}

}  // namespace

NATIVE_GAME(vector_draw) { return VectorGame("Vector Draw", DrawAll); }

NATIVE_GAME(vector_fringe) { return VectorGame("Vector Fringe", DrawFringes); }

NATIVE_GAME(vector_files) { return VectorGame("Vector Files", DrawAdded, AddFiles); }

NATIVE_GAME(vector_broken_entry) {
  Game g = VectorGame("Vector Broken Entry", DrawAll);
  vector_fixture::Sprite s;
  s.items = {vector_fixture::SolidTriangle(1, kRed, {0, 0}, {4, 0}, {0, 4})};
  s.items[0].subshapes[0].fillTriangles[2] = 3;  // past the three vertices
  s.frames = {Frame{{DisplayItem{}}}};
  g.sprites[kClip].vectorData = vector_fixture::Encode(s);
  return g;
}

}  // namespace QZ_UNITY_ID
