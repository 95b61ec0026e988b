// Games that show instances moving and colliding: each writes what it reads of
// its own variables to the output console as "<step> <object> ...", so a test
// reads back positions, speeds, alarms and which collision events ran.
#include <cmath>

#include "vm/variables.h"
#include "core/console.h"
#include "draw/sprite.h"
#include "world/path.h"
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
using native_game::Set;

namespace {

// Steps count from 1; the counter moves on at the end of each step.
int StepNumber() { return g_runState.stepCounter + 1; }

const char* Name(const CInstance* self) { return self && self->object ? self->object->name : "-"; }

// To four decimals: gravity straight down leaves an hspeed of a few
// billionths (the cosine of 270 degrees with pi in single precision), which
// is not what these games show.
double Shown(double v) { return std::round(v * 10000.0) / 10000.0 + 0.0; }

// Position and both forms of the motion, as the game reads them.
void SayMotion(CInstance* self, CInstance*) {
  OutputConsole->Output("%d %s x=%g y=%g hspeed=%g vspeed=%g speed=%g direction=%g\n", StepNumber(), Name(self),
                        Shown(Get(self, "x")), Shown(Get(self, "y")), Shown(Get(self, "hspeed")),
                        Shown(Get(self, "vspeed")), Shown(Get(self, "speed")), Shown(Get(self, "direction")));
}

void EndAfter(int step) {
  if (StepNumber() == step) Game_End();
}

void MoverCreate(CInstance* self, CInstance*) {
  Set(self, "direction", 90);
  Set(self, "speed", 2);
}
void FallerCreate(CInstance* self, CInstance*) {
  Set(self, "gravity_direction", 270);
  Set(self, "gravity", 0.5);
}
void SliderCreate(CInstance* self, CInstance*) {
  Set(self, "hspeed", 2);
  Set(self, "friction", 0.5);
}
// Friction stops it every step, and gravity starts it again.
void SledCreate(CInstance* self, CInstance*) {
  Set(self, "friction", 1);
  Set(self, "gravity_direction", 0);
  Set(self, "gravity", 0.25);
}
void PusherCreate(CInstance* self, CInstance* other) {
  Call("motion_add", self, other, {0, 3});
  Call("motion_add", self, other, {90, 4});
}
void SayMotionThenEndAtFour(CInstance* self, CInstance* other) {
  SayMotion(self, other);
  EndAfter(4);
}

std::vector<Event> Moving(NativeEventFunction create, NativeEventFunction endStep = SayMotion) {
  return {{EVENT_CREATE, 0, create}, {EVENT_STEP, STEP_END, endStep}};
}

}  // namespace

// Speed and direction, gravity, friction, hspeed and motion_add: four steps of
// each, read in the end step.
NATIVE_GAME(motion) {
  Game g;
  g.objects = {{.name = "mover", .events = Moving(MoverCreate)},
               {.name = "faller", .events = Moving(FallerCreate)},
               {.name = "slider", .events = Moving(SliderCreate)},
               {.name = "sled", .events = Moving(SledCreate)},
               {.name = "pusher", .events = Moving(PusherCreate, SayMotionThenEndAtFour)}};
  g.rooms = {{.name = "only",
              .speed = 60,
              .instances = {{.x = 100, .y = 100, .object = 0},
                            {.x = 200, .y = 100, .object = 1},
                            {.x = 300, .y = 100, .object = 2},
                            {.x = 400, .y = 100, .object = 3},
                            {.x = 500, .y = 100, .object = 4}}}};
  g.functions = {"motion_add"};
  return g;
}

namespace {

void ClockCreate(CInstance* self, CInstance*) {
  Set(self, "alarm", 3, 0);
  Set(self, "alarm", 0, 1);
}
// Sets itself again: a clock that ticks every third step.
void ClockAlarm0(CInstance* self, CInstance*) {
  OutputConsole->Output("%d alarm 0\n", StepNumber());
  Set(self, "alarm", 3, 0);
}
void ClockAlarm1(CInstance*, CInstance*) { OutputConsole->Output("%d alarm 1\n", StepNumber()); }
void ClockEndStep(CInstance* self, CInstance*) {
  OutputConsole->Output("%d alarm[0]=%g alarm[1]=%g\n", StepNumber(), Get(self, "alarm", 0), Get(self, "alarm", 1));
  EndAfter(7);
}

}  // namespace

// alarm[0] = 3 that sets itself again when it fires; alarm[1] = 0.
NATIVE_GAME(alarm_clock) {
  Game g;
  g.objects = {{.name = "clock",
                .events = {{EVENT_CREATE, 0, ClockCreate},
                           {EVENT_ALARM, 0, ClockAlarm0},
                           {EVENT_ALARM, 1, ClockAlarm1},
                           {EVENT_STEP, STEP_END, ClockEndStep}}}};
  g.rooms = {{.name = "only", .speed = 60, .instances = {{.object = 0}}}};
  return g;
}

namespace {

// A straight open path 40 pixels to the right of (100, 100), made by the
// game's code the first time it is asked for.
int32_t Rail() {
  static int32_t rail = -1;
  if (rail < 0) {
    rail = Path_Add();
    CPath* p = Path_Get(rail);
    p->SetKind(kPathKindStraight);
    p->SetClosed(false);
    p->AddPoint(100, 100, 100);
    p->AddPoint(140, 100, 100);
  }
  return rail;
}

// Along the rail from its start at 5 pixels a step, stopping at its end.
void TrainCreate(CInstance* self, CInstance*) { self->StartPath(Rail(), 5, 1, 0, false, 0); }
// Along a copy of the rail that starts where it stands, at 10 pixels a step,
// turning back at each end.
void ShuttleCreate(CInstance* self, CInstance*) { self->StartPath(Rail(), 10, 1, 0, true, 3); }
void SayPath(CInstance* self, CInstance*) {
  OutputConsole->Output("%d %s x=%g y=%g direction=%g path_index=%g path_position=%g path_speed=%g\n", StepNumber(),
                        Name(self), Get(self, "x"), Get(self, "y"), Get(self, "direction"), Get(self, "path_index"),
                        Shown(Get(self, "path_position")), Get(self, "path_speed"));
}
void SayPathThenEndAtTen(CInstance* self, CInstance* other) {
  SayPath(self, other);
  EndAfter(10);
}
void EndOfPath(CInstance* self, CInstance*) { OutputConsole->Output("%d %s end of path\n", StepNumber(), Name(self)); }

}  // namespace

// Two instances on one path: one stops at its end, one shuttles to and fro.
NATIVE_GAME(paths) {
  Game g;
  g.objects = {{.name = "train",
                .events = {{EVENT_CREATE, 0, TrainCreate},
                           {EVENT_OTHER, OTHER_END_OF_PATH, EndOfPath},
                           {EVENT_STEP, STEP_END, SayPath}}},
               {.name = "shuttle",
                .events = {{EVENT_CREATE, 0, ShuttleCreate},
                           {EVENT_OTHER, OTHER_END_OF_PATH, EndOfPath},
                           {EVENT_STEP, STEP_END, SayPathThenEndAtTen}}}};
  g.rooms = {{.name = "only",
              .speed = 60,
              .instances = {{.x = 0, .y = 0, .object = 0}, {.x = 300, .y = 200, .object = 1}}}};
  return g;
}

namespace {

// A 16 x 16 sprite with its origin at the top left, made by the game's code
// the first time it is asked for; its box decides collisions.
int32_t Block() {
  static int32_t block = -1;
  if (block < 0) {
    block = Sprite_New();
    CSprite* s = Sprite_Get(block);
    s->frameCount = 1;
    s->width = 16;
    s->height = 16;
    s->bboxRight = 15;
    s->bboxBottom = 15;
  }
  return block;
}

constexpr int kWall = 0;
constexpr int kBall = 1;
constexpr int kCoin = 2;

void BlockCreate(CInstance* self, CInstance*) { Set(self, "sprite_index", Block()); }
void BallCreate(CInstance* self, CInstance* other) {
  BlockCreate(self, other);
  Set(self, "hspeed", 20);
}
// What the ball sees ahead before it moves.
void BallStep(CInstance* self, CInstance* other) {
  const double x = Get(self, "x");
  const double y = Get(self, "y");
  const double ahead = x + Get(self, "hspeed");
  OutputConsole->Output("%d ball at %g: place_meeting ahead %g, place_free ahead %g, instance_place ahead %g\n",
                        StepNumber(), x, Call("place_meeting", self, other, {ahead, y, kWall}),
                        Call("place_free", self, other, {ahead, y}),
                        Call("instance_place", self, other, {ahead, y, kWall}));
}
void BallHitsWall(CInstance* self, CInstance* other) {
  OutputConsole->Output("%d ball hits %s %d at x=%g\n", StepNumber(), Name(other), other->id, Get(self, "x"));
  Call("move_bounce_solid", self, other, {0});
}
void BallMeetsCoin(CInstance* self, CInstance* other) {
  OutputConsole->Output("%d ball meets coin at x=%g\n", StepNumber(), Get(self, "x"));
  // A point of the coin that the ball does not cover.
  Call("position_destroy", self, other, {Get(other, "x") + 13, Get(other, "y") + 8});
}
void CoinDestroy(CInstance*, CInstance*) { OutputConsole->Output("%d coin destroyed\n", StepNumber()); }
// The queries of a room with the wall at 200..215 and the coin at 140..155.
void BallEndStep(CInstance* self, CInstance* other) {
  const double x = Get(self, "x");
  const double y = Get(self, "y");
  OutputConsole->Output(
      "%d ball x=%g bbox %g..%g: instance_position(185,105,all) %g, collision_rectangle(0,0,150,110,coin) %g, "
      "collision_line 40 ahead (wall) %g, distance_to_object(wall) %g\n",
      StepNumber(), x, Get(self, "bbox_left"), Get(self, "bbox_right"),
      Call("instance_position", self, other, {185, 105, kScopeAll}),
      Call("collision_rectangle", self, other, {0, 0, 150, 110, kCoin, 0, 0}),
      Call("collision_line", self, other, {x, y + 8, x + 40, y + 8, kWall, 0, 1}),
      Call("distance_to_object", self, other, {kWall}));
  EndAfter(6);
}

}  // namespace

// A ball rolls right at 20 pixels a step over a coin towards a solid wall:
// it destroys the coin it meets, bounces off the wall (put back to where it
// was before the move that touched it, then move_bounce_solid), and asks the
// place and collision queries on the way.
NATIVE_GAME(collisions) {
  Game g;
  g.objects = {{.name = "wall", .solid = true, .events = {{EVENT_CREATE, 0, BlockCreate}}},
               {.name = "ball",
                .events = {{EVENT_CREATE, 0, BallCreate},
                           {EVENT_STEP, STEP_NORMAL, BallStep},
                           {EVENT_COLLISION, kWall, BallHitsWall},
                           {EVENT_COLLISION, kCoin, BallMeetsCoin},
                           {EVENT_STEP, STEP_END, BallEndStep}}},
               {.name = "coin", .events = {{EVENT_CREATE, 0, BlockCreate}, {EVENT_DESTROY, 0, CoinDestroy}}}};
  g.rooms = {{.name = "only",
              .speed = 60,
              .instances = {{.x = 200, .y = 100, .object = kWall, .id = 100001},
                            {.x = 90, .y = 100, .object = kBall, .id = 100002},
                            {.x = 140, .y = 100, .object = kCoin, .id = 100003}}}};
  g.functions = {"place_meeting",       "place_free",     "instance_place",     "position_destroy", "instance_position",
                 "collision_rectangle", "collision_line", "distance_to_object", "move_bounce_solid"};
  return g;
}

namespace {

void SayX(CInstance* self, const char* what) {
  OutputConsole->Output("%d %s %s x=%g\n", StepNumber(), Name(self), what, Get(self, "x"));
}
// 50 pixels towards the wall, then as far as it can go.
void FeelerCreate(CInstance* self, CInstance* other) {
  BlockCreate(self, other);
  Call("move_contact_solid", self, other, {0, 50});
  SayX(self, "move_contact_solid(0, 50)");
  Call("move_contact_solid", self, other, {0, -1});
  SayX(self, "move_contact_solid(0, -1)");
}
// Starts inside the wall and backs out to the left.
void StuckCreate(CInstance* self, CInstance* other) {
  BlockCreate(self, other);
  Call("move_outside_solid", self, other, {180, 100});
  SayX(self, "move_outside_solid(180, 100)");
  Game_End();
}

}  // namespace

// Moving into contact with a solid wall at 200..215, and out of it.
NATIVE_GAME(contact) {
  Game g;
  g.objects = {{.name = "wall", .solid = true, .events = {{EVENT_CREATE, 0, BlockCreate}}},
               {.name = "feeler", .events = {{EVENT_CREATE, 0, FeelerCreate}}},
               {.name = "stuck", .events = {{EVENT_CREATE, 0, StuckCreate}}}};
  g.rooms = {{.name = "only",
              .speed = 60,
              .instances = {{.x = 200, .y = 100, .object = 0},
                            {.x = 100, .y = 100, .object = 1},
                            {.x = 205, .y = 100, .object = 2}}}};
  g.functions = {"move_contact_solid", "move_outside_solid"};
  return g;
}

namespace {

constexpr int kCrate = 1;
constexpr int kAsker = 2;

// Prints one answer of a query as "<what> <answer>".
void Answer(const char* what, double answer) { OutputConsole->Output("%s %g\n", what, answer); }

// The asker (a 16 x 16 box at 10, 10, made last) asks about a solid wall at
// 100..115 and two crates at 200..215 and 300..315, all on the rows 100..115.
void AskerCreate(CInstance* self, CInstance* other) {
  BlockCreate(self, other);
  auto ask = [&](const char* name, std::initializer_list<double> args) {
    return Call(name, self, other, args);
  };
  // A box's right edge: right + 0.99 is in, right + 1 is out.
  Answer("collision_point(115.99,105)", ask("collision_point", {115.99, 105, kScopeAll, 0, 0}));
  Answer("collision_point(116,105)", ask("collision_point", {116, 105, kScopeAll, 0, 0}));
  // Between the wall and the first crate, corners in either order.
  Answer("collision_rectangle(116,90,199,120)", ask("collision_rectangle", {116, 90, 199, 120, kScopeAll, 0, 0}));
  Answer("collision_rectangle(199,120,116,90)", ask("collision_rectangle", {199, 120, 116, 90, kScopeAll, 0, 0}));
  Answer("collision_rectangle(150,90,200,120,crate)", ask("collision_rectangle", {150, 90, 200, 120, kCrate, 0, 0}));
  // The circle's square ends just short of the wall, then reaches it.
  Answer("collision_circle(150,108,34)", ask("collision_circle", {150, 108, 34, kScopeAll, 0, 0}));
  Answer("collision_circle(150,108,35)", ask("collision_circle", {150, 108, 35, kScopeAll, 0, 0}));
  // Off the wall's corner: the ellipse must hold a corner of the box.
  Answer("collision_rectangle(110,110,150,150)", ask("collision_rectangle", {110, 110, 150, 150, kScopeAll, 0, 0}));
  Answer("collision_ellipse(110,110,150,150)", ask("collision_ellipse", {110, 110, 150, 150, kScopeAll, 0, 0}));
  Answer("collision_ellipse(105,105,145,145)", ask("collision_ellipse", {105, 105, 145, 145, kScopeAll, 0, 0}));
  Answer("collision_line(50,108,250,108,crate)", ask("collision_line", {50, 108, 250, 108, kCrate, 0, 1}));
  Answer("collision_line(250,108,50,108,crate)", ask("collision_line", {250, 108, 50, 108, kCrate, 0, 1}));
  Answer("instance_position(305,105,crate)", ask("instance_position", {305, 105, kCrate}));
  Answer("instance_nearest(260,100,crate)", ask("instance_nearest", {260, 100, kCrate}));
  Answer("instance_furthest(260,100,crate)", ask("instance_furthest", {260, 100, kCrate}));
  Answer("instance_nearest(250,100,crate)", ask("instance_nearest", {250, 100, kCrate}));
  Answer("instance_number(crate)", ask("instance_number", {kCrate}));
  Answer("instance_number(all)", ask("instance_number", {kScopeAll}));
  // The asker's own box tried at other places: the crate is not solid.
  Answer("place_empty(195,100)", ask("place_empty", {195, 100}));
  Answer("place_free(195,100)", ask("place_free", {195, 100}));
  Answer("place_free(90,100)", ask("place_free", {90, 100}));
  Answer("place_meeting(195,100,crate)", ask("place_meeting", {195, 100, kCrate}));
  Answer("place_meeting(10,10,self)", ask("place_meeting", {10, 10, kScopeSelf}));
  Answer("position_meeting(205,105,crate)", ask("position_meeting", {205, 105, kCrate}));
  Answer("position_empty(150,105)", ask("position_empty", {150, 105}));
  Answer("position_empty(105,105)", ask("position_empty", {105, 105}));
  OutputConsole->Output("asker at %g,%g\n", Get(self, "x"), Get(self, "y"));
  Game_End();
}

}  // namespace

// The collision and place queries answered by the boxes of a few 16 x 16
// instances.
NATIVE_GAME(shape_queries) {
  Game g;
  g.objects = {{.name = "wall", .solid = true, .events = {{EVENT_CREATE, 0, BlockCreate}}},
               {.name = "crate", .events = {{EVENT_CREATE, 0, BlockCreate}}},
               {.name = "asker", .events = {{EVENT_CREATE, 0, AskerCreate}}}};
  g.rooms = {{.name = "only",
              .speed = 60,
              .instances = {{.x = 100, .y = 100, .object = kWall, .id = 100001},
                            {.x = 200, .y = 100, .object = kCrate, .id = 100002},
                            {.x = 300, .y = 100, .object = kCrate, .id = 100003},
                            {.x = 10, .y = 10, .object = kAsker, .id = 100004}}}};
  g.functions = {"collision_point",   "collision_rectangle", "collision_circle", "collision_ellipse",
                 "collision_line",    "instance_position",   "instance_nearest", "instance_furthest",
                 "instance_number",   "place_empty",         "place_free",       "place_meeting",
                 "position_meeting",  "position_empty"};
  return g;
}

}  // namespace QZ_UNITY_ID
