// The step of one frame: every stage over the current room's instances.
#pragma once

#include <cstdint>

void DoAStep();

// Microseconds from the start of the previous step to the start of this one
// (delta_time).
extern int64_t g_deltaTime;

// Set when an instance was activated or deactivated during the stage.
extern bool g_activationChanged;
