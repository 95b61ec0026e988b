// Games that show the step of a frame from outside: each event writes
// "<step> <event> <object>" to the output console, so a test reads back which
// events ran, in which step and in what order.
#include <string>

#include "vm/builtin_variables.h"
#include "core/console.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/room.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Event;
using native_game::Game;
using native_game::Moment;
using native_game::TimeLine;

namespace {

// Steps count from 1; the counter moves on at the end of each step.
int StepNumber() { return g_runState.stepCounter + 1; }

void Log(const char* what, CInstance* self) {
  OutputConsole->Output("%d %s %s\n", StepNumber(), what, self && self->object ? self->object->name : "-");
}

void BeginStep(CInstance* self, CInstance*) { Log("begin step", self); }
void Alarm0(CInstance* self, CInstance*) { Log("alarm 0", self); }
void Alarm1(CInstance* self, CInstance*) { Log("alarm 1", self); }
void Step(CInstance* self, CInstance*) { Log("step", self); }
void EndStep(CInstance* self, CInstance*) { Log("end step", self); }
void Draw(CInstance* self, CInstance*) { Log("draw", self); }
void RoomEnd(CInstance* self, CInstance*) { Log("room end", self); }

// Ends the game in the end step of step 2.
void EndStepThenEnd(CInstance* self, CInstance* other) {
  EndStep(self, other);
  if (StepNumber() == 2) Game_End();
}

void AlarmInOne(CInstance* self, CInstance*) { self->alarm[0] = 1; }

std::vector<Event> Staged() {
  return {{EVENT_CREATE, 0, AlarmInOne},
          {EVENT_STEP, STEP_BEGIN, BeginStep},
          {EVENT_ALARM, 0, Alarm0},
          {EVENT_STEP, STEP_NORMAL, Step},
          {EVENT_STEP, STEP_END, EndStep},
          {EVENT_DRAW, 0, Draw},
          {EVENT_OTHER, OTHER_ROOM_END, RoomEnd}};
}

}  // namespace

// Two objects with the stage events: the order of a frame across instances,
// for two steps; the second ends the game in its end step.
NATIVE_GAME(stage_order) {
  std::vector<Event> last = Staged();
  last[4].code = EndStepThenEnd;
  Game g;
  g.objects = {{.name = "A", .events = Staged()}, {.name = "B", .events = last}};
  g.rooms = {{.name = "only", .speed = 60, .instances = {{.object = 0}, {.object = 1}}}};
  return g;
}

namespace {

void SetAlarms(CInstance* self, CInstance*) {
  self->alarm[0] = 3;
  self->alarm[1] = 0;
}
void StepThenEndAtFive(CInstance* self, CInstance* other) {
  Step(self, other);
  if (StepNumber() == 5) Game_End();
}

}  // namespace

// alarm[0] = 3 and alarm[1] = 0 set in the create event.
NATIVE_GAME(alarms) {
  Game g;
  g.objects = {{.name = "clock",
                .events = {{EVENT_CREATE, 0, SetAlarms},
                           {EVENT_ALARM, 0, Alarm0},
                           {EVENT_ALARM, 1, Alarm1},
                           {EVENT_STEP, STEP_NORMAL, StepThenEndAtFive}}}};
  g.rooms = {{.name = "only", .speed = 60, .instances = {{.object = 0}}}};
  return g;
}

namespace {

void Moment0(CInstance* self, CInstance*) { Log("moment 0", self); }
void Moment5(CInstance* self, CInstance*) {
  const HeldVariableState& c = g_heldVariables;
  OutputConsole->Output("%d moment 5 %s (event_type %d, event_number %d, event_object %d)\n", StepNumber(),
                        self->object->name, c.eventType, c.eventNumber, c.eventObject);
}
void StartTimeLine(CInstance* self, CInstance*) {
  self->timelineIndex = 0;
  self->timelineRunning = 1;
}
void StepThenEndAtEight(CInstance* self, CInstance* other) {
  Step(self, other);
  if (StepNumber() == 8) Game_End();
}

}  // namespace

// A time line with moments at 0 and 5, started in the create event.
NATIVE_GAME(time_line) {
  Game g;
  g.objects = {{.name = "runner",
                .events = {{EVENT_CREATE, 0, StartTimeLine}, {EVENT_STEP, STEP_NORMAL, StepThenEndAtEight}}}};
  g.rooms = {{.name = "only", .speed = 60, .instances = {{.object = 0}}}};
  g.timeLines = {{.name = "tl_two", .moments = {{0, Moment0}, {5, Moment5}}}};
  return g;
}

namespace {

void GoToNextRoom(CInstance* self, CInstance*) {
  Log("begin step", self);
  g_runState.pendingRoomCode = 1;
}
void RoomStart(CInstance* self, CInstance*) { Log("room start", self); }
void BeginStepThenEnd(CInstance* self, CInstance*) {
  Log("begin step", self);
  Game_End();
}

}  // namespace

// A room change asked for in the begin step: the rest of that step does not
// run in the old room.
NATIVE_GAME(room_change_in_begin_step) {
  Game g;
  g.objects = {{.name = "leaver",
                .events = {{EVENT_STEP, STEP_BEGIN, GoToNextRoom},
                           {EVENT_ALARM, 0, Alarm0},
                           {EVENT_STEP, STEP_NORMAL, Step},
                           {EVENT_STEP, STEP_END, EndStep},
                           {EVENT_DRAW, 0, Draw},
                           {EVENT_CREATE, 0, AlarmInOne},
                           {EVENT_OTHER, OTHER_ROOM_END, RoomEnd}}},
               {.name = "arriver",
                .events = {{EVENT_OTHER, OTHER_ROOM_START, RoomStart}, {EVENT_STEP, STEP_BEGIN, BeginStepThenEnd}}}};
  g.rooms = {{.name = "first", .speed = 60, .instances = {{.object = 0}}},
             {.name = "second", .speed = 60, .instances = {{.object = 1}}}};
  return g;
}

namespace {

using native_game::Call;
using native_game::Set;

constexpr double kAll = -3;
constexpr double kNoone = -4;

// The room's instances as instance_find(all, n) gives them, by object name.
void SayOrder(CInstance* self, CInstance* other) {
  std::string order;
  for (int n = 0;; ++n) {
    const double id = Call("instance_find", self, other, {kAll, static_cast<double>(n)});
    if (id == kNoone) break;
    const CInstance* inst = Instance_FindById(static_cast<int>(id));
    order += " ";
    order += inst && inst->object ? inst->object->name : "?";
  }
  OutputConsole->Output("%d order%s\n", StepNumber(), order.c_str());
}

constexpr int kSleeperId = 100003;

// Becomes an instance of "changed" in the begin step of step 1.
void ShifterBeginStep(CInstance* self, CInstance* other) {
  BeginStep(self, other);
  if (StepNumber() == 1) Call("instance_change", self, other, {2, 0});
}
// Goes to the front in the begin step of step 1.
void SinkerBeginStep(CInstance* self, CInstance* other) {
  BeginStep(self, other);
  if (StepNumber() == 1) Set(self, "depth", -10);
  SayOrder(self, other);
}
void SinkerStep(CInstance* self, CInstance* other) {
  Step(self, other);
  SayOrder(self, other);
}
// Puts the sleeper away in step 1; in step 2 wakes it and sends it to the
// very front in the same event.
void DirectorBeginStep(CInstance* self, CInstance* other) {
  BeginStep(self, other);
  if (StepNumber() == 1) Call("instance_deactivate_object", self, other, {3});
  if (StepNumber() == 2) {
    Call("instance_activate_object", self, other, {3});
    Set(Instance_FindById(kSleeperId), "depth", -20);
  }
}

}  // namespace

// Object, depth and activation changes made in the begin step take effect
// once the stage is over, before the step stage.
NATIVE_GAME(queued_changes) {
  Game g;
  g.objects = {{.name = "shifter",
                .events = {{EVENT_STEP, STEP_BEGIN, ShifterBeginStep}, {EVENT_STEP, STEP_NORMAL, Step}}},
               {.name = "sinker",
                .events = {{EVENT_STEP, STEP_BEGIN, SinkerBeginStep}, {EVENT_STEP, STEP_NORMAL, SinkerStep}}},
               {.name = "changed", .events = {{EVENT_STEP, STEP_BEGIN, BeginStep}, {EVENT_STEP, STEP_NORMAL, Step}}},
               {.name = "sleeper", .events = {{EVENT_STEP, STEP_BEGIN, BeginStep}, {EVENT_STEP, STEP_NORMAL, Step}}},
               {.name = "director",
                .events = {{EVENT_STEP, STEP_BEGIN, DirectorBeginStep}, {EVENT_STEP, STEP_END, EndStepThenEnd}}}};
  g.rooms = {{.name = "only",
              .speed = 60,
              .instances = {{.object = 0}, {.object = 1}, {.object = 3, .id = kSleeperId}, {.object = 4}}}};
  g.functions = {"instance_find", "instance_change", "instance_deactivate_object", "instance_activate_object"};
  return g;
}

namespace {

int g_visits = 0;

// Puts the sleeper away and leaves the persistent room on the first visit;
// ends the game on the next.
void SwitcherStep(CInstance* self, CInstance* other) {
  Step(self, other);
  if (g_visits++ > 0) {
    Game_End();
    return;
  }
  Call("instance_deactivate_object", self, other, {0});
  Call("room_goto", self, other, {1});
}
// Wakes the sleeper while the room ends.
void SwitcherRoomEnd(CInstance* self, CInstance* other) {
  RoomEnd(self, other);
  Call("instance_activate_object", self, other, {0});
}
// Awake on the way back, it ends the game.
void SleeperStep(CInstance* self, CInstance* other) {
  Step(self, other);
  if (g_visits > 0) Game_End();
}
// In the other room the sleeper is nowhere to be found; then back.
void WatcherStep(CInstance* self, CInstance* other) {
  OutputConsole->Output("%d watcher: instance_exists(sleeper) %g, instance_number(sleeper) %g\n", StepNumber(),
                        Call("instance_exists", self, other, {0}), Call("instance_number", self, other, {0}));
  Call("room_goto", self, other, {0});
}

}  // namespace

// An instance woken in the Room End event of a persistent room stays with
// that room: it is awake when the game comes back to it, and not anywhere
// before.
NATIVE_GAME(activation_at_room_end) {
  Game g;
  g.objects = {{.name = "sleeper", .events = {{EVENT_STEP, STEP_NORMAL, SleeperStep}}},
               {.name = "switcher",
                .events = {{EVENT_STEP, STEP_NORMAL, SwitcherStep}, {EVENT_OTHER, OTHER_ROOM_END, SwitcherRoomEnd}}},
               {.name = "watcher", .events = {{EVENT_STEP, STEP_NORMAL, WatcherStep}}}};
  g.rooms = {{.name = "kept", .speed = 60, .persistent = true, .instances = {{.object = 0}, {.object = 1}}},
             {.name = "other", .speed = 60, .instances = {{.object = 2}}}};
  g.functions = {"instance_deactivate_object", "instance_activate_object", "instance_exists", "instance_number",
                 "room_goto"};
  return g;
}

}  // namespace QZ_UNITY_ID
