// Motion planning: stepping an instance towards a goal around obstacles, in
// a straight line or by trying directions either side of the goal's
// (potential field), and recording whole routes into paths. Obstacles are the
// instances of a target (collision_commands.h): -3 with all means every
// instance, -3 without all the solid ones.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

struct MPPotentialSettings {
  float maxRotation = 30.0f;  // degrees a step may turn; also the on-the-spot turn
  float rotationStep = 10.0f;
  float ahead = 3.0f;  // how many steps ahead a direction must be free
  bool onSpot = true;
};

extern MPPotentialSettings g_mpPotentialSettings;

bool MP_IsFree(CInstance* self, float x, float y, int32_t target, bool all);
// Degrees from the first point to the second (no snapping).
float Motion_PointDirection(float x1, float y1, float x2, float y2);
// True when the goal is reached (also when it lies within the step but is
// blocked: the instance then stays).
bool Command_MPLinearStep(CInstance* self, float gx, float gy, float step, int32_t target, bool all);
// Fills the path (straight, open, speed 100) with the linear steps to the
// goal; the instance ends where it began. False when a step is blocked.
bool Command_MPLinearPath(CInstance* self, CPath* path, float gx, float gy, float step, int32_t target, bool all);
// Numbers below 1 become 1.
void Command_MPPotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot);
// Turns to dir and steps when the turn is allowed and both the look-ahead
// place and the step's place are free.
bool MP_TryDirection(float dir, CInstance* self, float step, int32_t target, bool all);
bool Command_MPPotentialStep(CInstance* self, float gx, float gy, float step, int32_t target, bool all);
// As the linear path with potential steps; fails once the route is longer
// than factor times the straight distance or stalls for over 100 steps.
bool Command_MPPotentialPath(CInstance* self, CPath* path, float gx, float gy, float step, float factor,
                             int32_t target, bool all);
