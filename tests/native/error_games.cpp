// Games whose code runs into the run-time's fatal errors: each event writes
// "<step> <event> <object>" to the output console, where the error reports
// land too, so a test reads back what ran before and after the report.
#include "core/console.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Call;
using native_game::Event;
using native_game::Game;

namespace {

// Steps count from 1; the counter moves on at the end of each step.
int StepNumber() { return g_runState.stepCounter + 1; }

void Log(const char* what, CInstance* self) {
  OutputConsole->Output("%d %s %s\n", StepNumber(), what, self && self->object ? self->object->name : "-");
}

void Step(CInstance* self, CInstance*) { Log("step", self); }
void EndStep(CInstance* self, CInstance*) { Log("end step", self); }
void RoomEnd(CInstance* self, CInstance*) { Log("room end", self); }

// The code goes on after the report; the game stops at the end of the frame.
void LeapStep(CInstance* self, CInstance* other) {
  Log("step", self);
  Call("room_goto", self, other, {99});
  Log("after room_goto", self);
}

}  // namespace

// room_goto of a room that does not exist, in a step event.
NATIVE_GAME(room_goto_missing) {
  Game g;
  g.objects = {{.name = "obj_leaper",
                .events = {{EVENT_STEP, STEP_NORMAL, LeapStep},
                           {EVENT_STEP, STEP_END, EndStep},
                           {EVENT_OTHER, OTHER_ROOM_END, RoomEnd}}},
               {.name = "obj_later", .events = {{EVENT_STEP, STEP_NORMAL, Step}}}};
  g.rooms = {{.name = "only", .speed = 60, .instances = {{.object = 0}, {.object = 1}}}};
  g.functions = {"room_goto"};
  return g;
}

namespace {

int g_level = 0;

// A step event that performs itself again, without end.
void LoopStep(CInstance* self, CInstance* other) {
  ++g_level;
  OutputConsole->Output("%d level %d\n", StepNumber(), g_level);
  Call("event_perform", self, other, {EVENT_STEP, STEP_NORMAL});
  --g_level;
}

}  // namespace

NATIVE_GAME(event_recursion) {
  Game g;
  g.objects = {{.name = "obj_loop", .events = {{EVENT_STEP, STEP_NORMAL, LoopStep}, {EVENT_STEP, STEP_END, EndStep}}}};
  g.rooms = {{.name = "only", .speed = 60, .instances = {{.object = 0}}}};
  g.functions = {"event_perform"};
  return g;
}

}  // namespace QZ_UNITY_ID
