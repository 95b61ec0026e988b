// The step of one frame: every stage over the current room's instances.
#pragma once

void DoAStep();

// Set when an instance was activated or deactivated during the stage.
extern bool g_activationChanged;
