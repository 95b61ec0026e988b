// Games with a physics world: the controller makes the world and the bodies
// through the physics functions, and the collision events write what they read
// of the contact ("<step> <object> points=<n> x2=<x>") to the output console;
// the debug-drawing game writes the pixels it reads back after drawing.
#include <cmath>
#include <string>

#include "core/console.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Call;
using native_game::Event;
using native_game::Game;
using native_game::Get;

namespace {

const std::vector<std::string> kFunctions = {
    "physics_world_create",    "physics_world_update_speed", "physics_fixture_create",
    "physics_fixture_set_box_shape", "physics_fixture_set_density", "physics_fixture_set_sensor",
    "physics_fixture_bind",    "physics_fixture_delete",     "physics_world_draw_debug",
    "physics_joint_distance_create", "instance_create",      "draw_clear",
    "draw_getpixel",
};

enum { kController, kGround, kBox, kPost };

int StepNumber() { return g_runState.stepCounter + 1; }
const char* Name(const CInstance* self) { return self && self->object ? self->object->name : "-"; }

// The controller's id lies apart from those instance_create hands out.
// The game's settings: update speed as a multiple of the room speed, a
// sensor ground, the box's height above the ground, and the debug flags.
int g_speedFactor = 1;
bool g_sensorGround = false;
double g_boxDrop = 0.0;
int g_debugFlags = -1;
int g_lastStep = 10;

void Bind(CInstance* self, double halfWidth, double halfHeight, double density, bool sensor) {
  const double f = Call("physics_fixture_create", self, nullptr, {});
  Call("physics_fixture_set_box_shape", self, nullptr, {f, halfWidth, halfHeight});
  Call("physics_fixture_set_density", self, nullptr, {f, density});
  if (sensor) Call("physics_fixture_set_sensor", self, nullptr, {f, 1});
  Call("physics_fixture_bind", self, nullptr, {f, static_cast<double>(self->id)});
  Call("physics_fixture_delete", self, nullptr, {f});
}

void ControllerCreate(CInstance* self, CInstance*) {
  Call("physics_world_create", self, nullptr, {0.1});
  Call("physics_world_update_speed", self, nullptr, {30.0 * g_speedFactor});
  Call("instance_create", self, nullptr, {320, 400, kGround});
  Call("instance_create", self, nullptr, {320, 390 - g_boxDrop, kBox});
}

void GroundCreate(CInstance* self, CInstance*) { Bind(self, 100, 5, 0, g_sensorGround); }
void BoxCreate(CInstance* self, CInstance*) { Bind(self, 5, 5, 1, false); }

void SayContact(CInstance* self, CInstance*) {
  const double points = Get(self, "phy_collision_points");
  OutputConsole->Output("%d %s points=%g", StepNumber(), Name(self), points);
  if (points > 2) OutputConsole->Output(" x2=%g", std::round(Get(self, "phy_collision_x", 2)));
  OutputConsole->Output("\n");
}

void EndAtLastStep(CInstance*, CInstance*) {


  if (StepNumber() == g_lastStep) Game_End();
}

Game PhysicsGame(const char* name) {
  Game g;
  g.name = name;
  g.functions = kFunctions;
  g.objects = {{.name = "obj_controller",
                .events = {{EVENT_CREATE, 0, ControllerCreate}, {EVENT_STEP, STEP_END, EndAtLastStep}}},
               {.name = "obj_ground", .events = {{EVENT_CREATE, 0, GroundCreate}, {EVENT_COLLISION, kBox, SayContact}}},
               {.name = "obj_box", .events = {{EVENT_CREATE, 0, BoxCreate}, {EVENT_COLLISION, kGround, SayContact}}}};
  g.rooms = {{.name = "rm_physics", .speed = 30, .instances = {{.object = kController, .id = 150000}}}};
  return g;
}

Game RestingBoxes(int factor) {
  g_speedFactor = factor;
  return PhysicsGame("Resting Boxes");
}

// Two posts joined by a distance joint above the ground; the draw event has
// the engine draw them and reads three pixels: inside the ground, on the
// joint's line, and empty floor.
void PostCreate(CInstance* self, CInstance*) { Bind(self, 10, 10, 0, false); }

void DebugController(CInstance* self, CInstance* other) {
  ControllerCreate(self, other);
  const double a = Call("instance_create", self, nullptr, {100, 100, kPost});
  const double b = Call("instance_create", self, nullptr, {300, 100, kPost});
  Call("physics_joint_distance_create", self, nullptr, {a, b, 100, 100, 300, 100, 0});
}

void DebugDraw(CInstance* self, CInstance*) {
  Call("draw_clear", self, nullptr, {0});
  Call("physics_world_draw_debug", self, nullptr, {static_cast<double>(g_debugFlags)});
  if (StepNumber() != 2) return;
  double joint = 0;
  for (int y = 98; y <= 102; ++y) joint = std::fmax(joint, Call("draw_getpixel", self, nullptr, {200, static_cast<double>(y)}));
  OutputConsole->Output("ground=%.0f joint=%.0f floor=%.0f\n", Call("draw_getpixel", self, nullptr, {320, 400}), joint,
                        Call("draw_getpixel", self, nullptr, {500, 300}));
  Game_End();
}

Game DebugDrawing(int flags) {
  g_debugFlags = flags;
  Game g = PhysicsGame("Physics Debug Drawing");
  g.objects[kController].events = {{EVENT_CREATE, 0, DebugController}, {EVENT_DRAW, DRAW_NORMAL, DebugDraw}};
  g.objects.push_back({.name = "obj_post", .events = {{EVENT_CREATE, 0, PostCreate}}});
  return g;
}

}  // namespace

NATIVE_GAME(physics_rest_1x) { return RestingBoxes(1); }
NATIVE_GAME(physics_rest_3x) { return RestingBoxes(3); }
NATIVE_GAME(physics_rest_9x) { return RestingBoxes(9); }
NATIVE_GAME(physics_sensor) {
  g_sensorGround = true;
  g_boxDrop = 60;
  g_lastStep = 40;
  return PhysicsGame("Physics Sensor");
}
NATIVE_GAME(physics_debug_3) { return DebugDrawing(3); }
NATIVE_GAME(physics_debug_16) { return DebugDrawing(16); }
NATIVE_GAME(physics_debug_32) { return DebugDrawing(32); }

}  // namespace QZ_UNITY_ID
