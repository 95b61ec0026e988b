// Games over Fennel Road's own scripts and events: its nine objects with their
// native events, bound through the game's link lists, with sprites of the
// game's sizes and boxes, in small rooms of the test's making. A probe object
// (index 9) calls the scripts, drives the keys, and writes what it sees to the
// output console.
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "game/compiled.h"
#include "game/fennel.h"
#include "io/input_state.h"
#include "support/native_game.h"
#include "vm/variables.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Event;
using native_game::Game;
using native_game::Get;
using native_game::Set;
using namespace fennel;

namespace {

// Turns the zero-based stepCounter into a count from 1. The facing events subtract 1 again,
// because their phase arithmetic needs to start at 0.
int StepNumber() { return g_runState.stepCounter + 1; }

// A sprite of the game's size and origin, its frames filled in white, or only
// the given box when there is one (the dog's).
mkgame::SpriteFields Sprite(const char* name, int w, int h, int ox, int oy, int frames = 1, int left = -1,
                            int top = 0, int right = 0, int bottom = 0) {
  // A negative left means no box, so the other three bounds are ignored and each pixel is filled.
  // The frames all come out identical.
  mkgame::SpriteFields s;
  s.name = name;
  s.originX = ox;
  s.originY = oy;
  for (int f = 0; f < frames; ++f) {
    mkgame::ImageRGBA image;
    image.width = w;
    image.height = h;
    // Starts with all four bytes of each pixel at zero, so whatever the box leaves out stays fully
    // transparent.
    image.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The box bounds are inclusive on all four sides: left 4 and right 54 keep 51 columns, top
        // 2 and bottom 32 keep 31 rows.
        if (left >= 0 && (x < left || x > right || y < top || y > bottom)) continue;
        std::memset(&image.rgba[(static_cast<size_t>(y) * w + x) * 4], 0xFF, 4);
      }
    }
    s.frames.push_back(image);
  }
  return s;
}

// The game's objects and sprites; the probe comes tenth.
Game FennelGame(NativeEventFunction probeCreate, NativeEventFunction probeBeginStep, NativeEventFunction probeEndStep) {
  Game g;
  g.name = "Fennel Test";
  g.windowWidth = 1024;
  g.windowHeight = 768;
  // The position in this list is the object's index, which the rooms below use through the obj_
  // constants and the plain 9 for the probe. Inserting or reordering entries would make those
  // numbers, and the collision events' obj_player, point at other objects.
  g.objects = {
      {.name = "obj_control",
       .events = {{EVENT_CREATE, 0, twl_Object_obj_control_Create_0},
                  {EVENT_STEP, STEP_NORMAL, twl_Object_obj_control_Step_0},
                  {EVENT_DRAW, DRAW_GUI, twl_Object_obj_control_Draw_64}}},
      {.name = "obj_destination",
       .depth = 1,
       .sprite = spr_placeholder_box,
       .events = {{EVENT_CREATE, 0, twl_Object_obj_destination_Create_0},
                  {EVENT_DRAW, 0, twl_Object_obj_destination_Draw_0}}},
      {.name = "obj_enemy",
       .sprite = spr_head,
       .events = {{EVENT_CREATE, 0, twl_Object_obj_enemy_Create_0},
                  {EVENT_STEP, STEP_NORMAL, twl_Object_obj_enemy_Step_0},
                  {EVENT_DRAW, 0, twl_Object_obj_enemy_Draw_0}}},
      {.name = "obj_player",
       .sprite = spr_corgi,
       .events = {{EVENT_CREATE, 0, twl_Object_obj_player_Create_0},
                  {EVENT_STEP, STEP_NORMAL, twl_Object_obj_player_Step_0},
                  {EVENT_DRAW, 0, twl_Object_obj_player_Draw_0}}},
      {.name = "obj_snareball",
       .depth = -768,
       .sprite = spr_snareball,
       .events = {{EVENT_CREATE, 0, twl_Object_obj_snareball_Create_0},
                  {EVENT_STEP, STEP_NORMAL, twl_Object_obj_snareball_Step_0},
                  {EVENT_DRAW, 0, twl_Object_obj_snareball_Draw_0}}},
      {.name = "obj_title",
       .events = {{EVENT_CREATE, 0, twl_Object_obj_title_Create_0},
                  {EVENT_STEP, STEP_NORMAL, twl_Object_obj_title_Step_0},
                  {EVENT_DRAW, 0, twl_Object_obj_title_Draw_0}}},
      {.name = "obj_wall", .visible = false, .sprite = spr_wall},
      {.name = "obj_bone_drop",
       .sprite = spr_wall,
       .events = {{EVENT_CREATE, 0, twl_Object_obj_bone_drop_Create_0},
                  {EVENT_COLLISION, obj_player, twl_Object_obj_bone_drop_Collision_3},
                  {EVENT_DRAW, 0, twl_Object_obj_bone_drop_Draw_0}}},
      {.name = "obj_bone_spawn",
       .sprite = spr_wall_red,
       .events = {{EVENT_CREATE, 0, twl_Object_obj_bone_spawn_Create_0},
                  {EVENT_COLLISION, obj_player, twl_Object_obj_bone_spawn_Collision_3},
                  {EVENT_DRAW, 0, twl_Object_obj_bone_spawn_Draw_0}}},
      {.name = "probe", .depth = -10000, .sprite = spr_corgi},
  };
  // Relies on the probe being the last entry. A null handler adds no event at all, so each test's
  // probe takes part only in the events it asks for.
  native_game::Object& probe = g.objects.back();
  if (probeCreate) probe.events.push_back({EVENT_CREATE, 0, probeCreate});
  if (probeBeginStep) probe.events.push_back({EVENT_STEP, STEP_BEGIN, probeBeginStep});
  if (probeEndStep) probe.events.push_back({EVENT_STEP, STEP_END, probeEndStep});
  // The number after the origin is the frame count, 1 when left out. Only spr_corgi also passes a
  // box, so the other sprites are solid white over their whole size.
  g.sprites = {
      Sprite("spr_placeholder_box", 128, 128, 64, 64), Sprite("spr_wall", 32, 32, 0, 0),
      Sprite("spr_wall_red", 32, 32, 0, 0),            Sprite("spr_eyebrows", 35, 6, 17, 3),
      Sprite("spr_eyes", 36, 12, 18, 6),               Sprite("spr_hair", 64, 55, 32, 20, 5),
      Sprite("spr_head", 56, 45, 28, 22),              Sprite("spr_left_fist", 11, 10, 5, 5),
      Sprite("spr_mouth", 18, 5, 9, 2, 3),             Sprite("spr_nose", 10, 5, 5, 2, 3),
      Sprite("spr_pants", 30, 14, 15, 0),              Sprite("spr_pupils", 29, 5, 14, 2),
      Sprite("spr_right_fist", 11, 10, 5, 5),          Sprite("spr_shirt", 30, 13, 15, 0),
      Sprite("spr_snareball", 29, 29, 14, 14),         Sprite("spr_shadow", 29, 8, 14, 4),
      Sprite("spr_textbox", 743, 86, 0, 0),            Sprite("spr_corgi", 59, 36, 29, 18, 30, 4, 2, 54, 32),
      Sprite("spr_corgi_portrait", 128, 152, 64, 152), Sprite("spr_snarexplode", 61, 84, 30, 84),
      Sprite("spr_houses", 96, 128, 48, 96, 5),        Sprite("spr_bone", 34, 10, 16, 4),
  };
  // Hands the game's own link lists to the test game, so the names its native events and scripts
  // use are resolved when it loads. ScriptsCreate fetches the same record later to look at the
  // outcome.
  GameLinkRecord record;
  Fennel_GetLinkRecord(&record);
  g.linkVariables = record.variables;
  g.linkFunctions = record.functions;
  g.linkSlotCount = record.instanceSlotCount;
  return g;
}

// --- the scripts ---

double Script(NativeScriptFunction script, CInstance* self, Args& args) {
  // The script runs with no other instance and writes its return value into result. The number has
  // to be read out before RValue_Clear releases the value. Arguments come by non-const reference,
  // which is why each caller names its Args first.
  UnitResult result;
  script(self, nullptr, result.get(), args.count(), args.data());
  const double v = RealOf(result.get());
  RValue_Clear(result.get());
  return v;
}

// Runs all the script checks inside the probe's Create event, in a fixed order. The probe is also
// the instance the scripts act on, so each check that depends on a position sets x and y itself
// first.
void ScriptsCreate(CInstance* self, CInstance*) {
  {
    // The names resolved at load: built-in variables below 10000, the own
    // ones 100000 + their slot, every function found.
    GameLinkRecord record;
    Fennel_GetLinkRecord(&record);
    // Here own is both the count of the game's variables seen so far and the slot the next one
    // should have: the third must carry id 100002. The printed own and slotted counts agree only
    // if list order and slot order match throughout.
    int builtins = 0, own = 0, slotted = 0, functions = 0, found = 0;
    // Both lists are arrays of pointers ended by a null pointer. An id below 0 falls into the else
    // branch, where it raises own but not slotted and so shows up as a difference in the output.
    for (LinkVariableEntry** v = record.variables; *v; ++v) {
      if ((*v)->id >= 0 && (*v)->id < 10000) {
        ++builtins;
      } else {
        slotted += (*v)->id == 100000 + own;
        ++own;
      }
    }
    for (LinkFunctionEntry** f = record.functions; *f; ++f) {
      ++functions;
      // A negative index marks a function whose name was not found, so found falls short of
      // functions by the number of such names.
      found += (*f)->index >= 0;
    }
    OutputConsole->Output("names: %d built-in, %d own of which %d at 100000 + slot, %d of %d functions found\n",
                          builtins, own, slotted, found, functions);
  }
  for (double t : {0.5, 0.0, 1.0, 0.25}) {
    Args a{0, 32, 0, t, 0.8};
    OutputConsole->Output("arc t=%g: %.9g\n", t, Script(twl_Script_arc, self, a));
  }
  for (double t : {0.0, 0.3, 1.0}) {
    Args a{0.5, t};
    OutputConsole->Output("bias 0.5 t=%g: %.9g\n", t, Script(twl_Script_bias, self, a));
  }
  // The same colour in lower and upper case, a value with leading zeros, and a text whose last
  // character is no hexadecimal digit. Args is made anew on each pass, so it holds just the one
  // text.
  for (const char* text : {"f3d6a9", "F3D6A9", "000001", "f3d6aG"}) {
    Args a;
    a.Text(text);
    OutputConsole->Output("hexcol %s: %.9g\n", text, Script(twl_Script_hexcol, self, a));
  }
  {
    // A free spot: one ring, and the position is not even rounded.
    Set(self, "x", 100.4);
    Set(self, "y", 50.6);
    Args a{obj_wall, 2};
    const double ring = Script(twl_Script_wall_escape, self, a);
    OutputConsole->Output("wall_escape free: %g at %g,%g\n", ring, Get(self, "x"), Get(self, "y"));
  }
  {
    // On the wall at (200, 200): out in steps of 2 around the rounded spot.
    Set(self, "x", 215.3);
    // The wall's 32 x 32 sprite has its origin at its top left corner and covers 200..231 both
    // ways, so this spot starts inside it.
    Set(self, "y", 210.0);
    Args a{obj_wall, 2};
    const double ring = Script(twl_Script_wall_escape, self, a);
    // Built only after the escape, since the script moves the instance itself and x and y must be
    // read back. The test for a meeting is negated below, so a printed 1 means the new spot is
    // clear.
    Args m{Get(self, "x"), Get(self, "y"), obj_wall};
    OutputConsole->Output("wall_escape on a wall: ring %g, free %d\n", ring,
                          !Compiled_IsTrue(Script(twl_Script_place_meeting_round, self, m)));
  }
  {
    Args a{0, 10, 30, 1};
    // Called in its own statement because C++ leaves the order of evaluating a call's arguments
    // open: inside Output, c could be read before the script had run.
    const double r = Script(twl_Script_scr_velka_quin_ease_out, self, a);
    OutputConsole->Output("quin_ease_out: %g c=%g\n", r, OwnReal(self, slot::c));
  }
  {
    // Each call has its own list, so the unspecified order in which Output's arguments are
    // evaluated cannot mix their inputs. The last two begin with a value below zero.
    Args in{0.5, 0, 8, 1}, out{0.5, 0, 8, 1}, fade{-2, 0, 10, 4}, scale{-2, 0, 10, 4};
    OutputConsole->Output("cubic_ease_in: %g cubic_ease_out: %g linear_fade: %g linear_scale: %g\n",
                          Script(twl_Script_scr_velka_cubic_ease_in, self, in),
                          Script(twl_Script_scr_velka_cubic_ease_out, self, out),
                          Script(twl_Script_scr_velka_linear_fade, self, fade),
                          Script(twl_Script_scr_velka_linear_scale, self, scale));
  }
  {
    // One step of 5 towards a point to the right, then out of the wall it
    // walked into.
    Set(self, "x", 160);
    // The target is level with the start, so the whole distance of 240 lies along x.
    Set(self, "y", 216);
    Args a{400, 216, 5};
    Script(twl_Script_scr_path_step_towards, self, a);
    Args m{Get(self, "x"), Get(self, "y"), obj_wall};
    OutputConsole->Output("path step: vector %g,%g free %d\n", OwnReal(self, slot::vector_x),
                          OwnReal(self, slot::vector_y),
                          !Compiled_IsTrue(Script(twl_Script_place_meeting_round, self, m)));
  }
  Game_End();
}

}  // namespace

// The wall's place is part of the checks: the coordinates in ScriptsCreate are chosen around (200,
// 200), so the two must change together. The probe's own starting place does not matter there.
NATIVE_GAME(fennel_scripts) {
  Game g = FennelGame(ScriptsCreate, nullptr, nullptr);
  g.rooms = {{.name = "rm_probe",
              .width = 640,
              .height = 480,
              .instances = {{.x = 200, .y = 200, .object = obj_wall}, {.x = 100, .y = 50, .object = 9}}}};
  return g;
}

namespace {

// --- the player's facings ---

struct Facing {
  const char* name;
  // Virtual key codes held together; 0 means no second key.
  int keys[2];
};
// The order is the order of the run. Ten rows of 8 steps make 80 steps, and the game ends in step
// 81. The last two rows hold opposite keys down together.
constexpr Facing kFacings[] = {
    {"right", {'D', 0}},     {"left", {'A', 0}},     {"up", {'W', 0}},         {"down", {'S', 0}},
    {"up-right", {'D', 'W'}}, {"up-left", {'A', 'W'}}, {"down-left", {'A', 'S'}}, {"down-right", {'D', 'S'}},
    {"left then D too", {'A', 'D'}}, {"up then S too", {'W', 'S'}},
};
// Each facing is held for two steps, then all keys are up for six.
constexpr int kPhase = 8;

// Sets the keys in Begin Step, so they are in place when the player's Step event reads them. Step
// number 18 gives step 17, phase 2 and remainder 1: the second held step of "up".
void FacingBeginStep(CInstance*, CInstance*) {
  const int step = StepNumber() - 1;
  const int phase = step / kPhase;
  // Wipes the whole key state before the early return below, which is what releases the keys after
  // two steps. It also drops any real key press.
  std::memset(g_stepInput.keyDown, 0, sizeof g_stepInput.keyDown);
  // The phase is checked first, so the table is not read past its last row in the step where the
  // game ends.
  if (phase >= static_cast<int>(std::size(kFacings)) || step % kPhase >= 2) return;
  for (int key : kFacings[phase].keys) {
    if (key) g_stepInput.keyDown[key] = 1;
  }
}

// Reports from End Step, after the player's Step has acted on the keys set in the same step. It
// must derive step and phase just as FacingBeginStep does, or the lines would carry the wrong
// facing's name.
void FacingEndStep(CInstance*, CInstance*) {
  const int step = StepNumber() - 1;
  const int phase = step / kPhase;
  if (phase >= static_cast<int>(std::size(kFacings))) {
    Game_End();
    return;
  }
  CInstance* player = Instance_FindById(100001);
  if (!player) return;
  // Remainder 1 is the second and last step with the keys held.
  if (step % kPhase == 1) {
    OutputConsole->Output("%s: angle %g xscale %g spd %g\n", kFacings[phase].name, Get(player, "image_angle"),
                          Get(player, "image_xscale"), OwnReal(player, slot::spd));
  }
  // Remainder 7 is the last of the six steps without keys, just before the next facing begins.
  if (step % kPhase == 7) {
    // Standing again: the facing stays and the speed has fallen to 0.
    OutputConsole->Output("  standing: angle %g xscale %g spd %g\n", Get(player, "image_angle"),
                          Get(player, "image_xscale"), OwnReal(player, slot::spd));
  }
}

}  // namespace

// The fixed id 100001 is how FacingEndStep finds the player.
NATIVE_GAME(fennel_facings) {
  Game g = FennelGame(nullptr, FacingBeginStep, FacingEndStep);
  g.rooms = {{.name = "rm_probe",
              .width = 640,
              .height = 480,
              .instances = {{.x = 320, .y = 240, .object = obj_player, .id = 100001},
                            {.x = 0, .y = 0, .object = 9}}}};
  return g;
}

namespace {

// --- an enemy's wind-up and its snareball ---

int g_ball = 0;
// The step in which the ball was first seen; the ball's own steps are counted from it.
int g_ballStep = 0;
// Keeps the explosion line to a single print, though the timer may stay set for several steps.
bool g_exploded = false;

// Watches from End Step, after the Step events. It first waits for a snareball, then follows that
// one by its id until it is gone.
void WindUpEndStep(CInstance*, CInstance*) {
  const int step = StepNumber();
  CInstance* enemy = Instance_FindById(100001);
  CInstance* player = Instance_FindById(100002);
  if (!enemy || !player) return;
  OutputConsole->Output("%d behavior %g throw %g\n", step, OwnReal(enemy, slot::behavior),
                        OwnReal(enemy, slot::snareball_throw_timer));
  if (!g_ball) {
    // The first snareball, once there is one.
    CInstance* self = enemy;
    // With takes self and other as variables and points self at each snareball in turn, so these
    // are local copies and enemy itself stays unchanged.
    CInstance* other = nullptr;
    for (With w(self, other, obj_snareball); w.Next();) {
      // Only the first ball's id is kept; further ones are passed over while the loop runs to its
      // end.
      if (g_ball) continue;
      g_ball = self->id;
      g_ballStep = step;
      OutputConsole->Output("%d snareball thrown\n", step);
      // The player steps aside so that the ball lands on no one.
      Set(player, "x", Get(player, "x") + 300);
    }
  } else {
    // Looked up afresh by id in each step, since a pointer kept from an earlier step would dangle
    // once the ball is destroyed.
    CInstance* ball = Instance_FindById(g_ball);
    // A ball first seen in step 40 has own 1 in step 41. If it is missing in step 60, own is 20
    // and the line below reports 19, the last step it lived through.
    const int own = step - g_ballStep;  // the ball's own step number
    if (!ball) {
      OutputConsole->Output("snareball gone after its step %d\n", own - 1);
      Game_End();
      return;
    }
    if (!g_exploded && Compiled_IsTrue(OwnReal(ball, slot::draw_explosion_timer))) {
      g_exploded = true;
      OutputConsole->Output("snareball explodes in its step %d (timer %g, z %g)\n", own,
                            OwnReal(ball, slot::draw_explosion_timer), OwnReal(ball, slot::z));
    }
    // Printed by count, in the ball's step 15, whatever its height is then.
    if (own == 15) OutputConsole->Output("snareball landed: z %g\n", OwnReal(ball, slot::z));
  }
  // Bounds the run: a ball that is not thrown, or does not go away, still lets the game end in
  // step 201.
  if (step > 200) Game_End();
}

}  // namespace

// The ids must match those WindUpEndStep looks up. The player stands 120 pixels to the right of
// the enemy at the same height, and the room is wide enough for its later move of 300 pixels.
NATIVE_GAME(fennel_windup) {
  Game g = FennelGame(nullptr, nullptr, WindUpEndStep);
  g.rooms = {{.name = "rm_probe",
              .width = 1024,
              .height = 768,
              .instances = {{.x = 300, .y = 300, .object = obj_enemy, .id = 100001},
                            {.x = 420, .y = 300, .object = obj_player, .id = 100002},
                            {.x = 0, .y = 0, .object = 9, .id = 100010}}}};
  return g;
}

}  // namespace QZ_UNITY_ID
