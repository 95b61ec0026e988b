// The step of one frame: every stage over the current room's instances in a
// fixed order (the order in which a game sees its events within a frame),
// the changes the stage's events queued applied after each one, and the step
// left at once when a room change is pending.
#pragma once

#include <cstdint>

#include "world/run_state.h"

void DoAStep();

// After every stage: the queued object changes, then the depth changes, then
// the activation changes.
void UpdateActiveLists();
// Empties the queued object and depth changes (start-up).
void ActiveList_Reset();
// The movement stage: friction, gravity, paths and speeds, or the physics
// world's step in a room that has one (then true).
bool HandleInstanceMovement(bool anyPath);

// Microseconds from the start of the previous step to the start of this one
// (delta_time).

// Set when an instance was activated or deactivated during the stage.
