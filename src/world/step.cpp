// The stages of the step land with the event dispatch; until then a step keeps
// the frame's bookkeeping: the step delta, removing destroyed instances,
// drawing and the step counter.
#include "world/step.h"

#include "gfx/gfx_startup.h"
#include "world/frame_tick.h"
#include "world/room.h"
#include "world/run_state.h"

int64_t g_deltaTime = 0;
bool g_activationChanged = false;

void DoAStep() {
  const int64_t now = Timing_Time();
  g_deltaTime = now - Timing_StepStart();
  Timing_SetStepStart(now);
  RunState& s = g_runState;
  if (s.currentRoom) s.currentRoom->RemoveDeadInstances();
  if (s.drawEnabled) DrawRoom();
  ++s.stepCounter;
}
