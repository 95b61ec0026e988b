// Cores of the commands that ask which instance is at a place, whether a
// place is free, that move an instance to or out of contact or bounce it,
// and that act on every instance at a point.
//
// Targets: -3 (all) is every instance of the current room's active list; 100000
// and above one instance by id; anything else an object index, whose
// instances (and its descendants') are the candidates, in the order they
// joined. Candidates marked for destruction or deactivated are skipped; the
// first that passes the test is the answer (null when none).
#pragma once

#include <cstdint>

#include "vm/variables.h"

class CInstance;

// notme skips self (an id target naming self finds nothing).
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme);
// The ellipse inside the rectangle.
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notme);
// The first instance whose shape holds the point (precise).
CInstance* Command_InstancePosition(float x, float y, int32_t target);
// Live instances of the target; an object also counts the instances that
// changed into exactly it during this stage and have not joined its lists.
int32_t Command_InstanceNumber(int32_t target);
// By the squared distance to the instance's position; the first wins ties;
// an id target gives null.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
// With self moved to (x, y) for the test and back afterwards: the first
// candidate that collides with it (precise).
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target);
bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
// No instance of the active list (PlaceFree: no solid one) collides with self
// moved to (x, y).
bool Command_PlaceEmpty(CInstance* self, float x, float y);
bool Command_PlaceFree(CInstance* self, float x, float y);
bool Command_PositionMeeting(float x, float y, int32_t target);
// Every instance of the active list whose shape holds the point and whose
// destroy event has not run: that event, then marked for destruction.
void Command_PositionDestroy(float x, float y);
// Every instance of the active list whose shape holds the point changes into
// the object (Instance_Change); a missing object is reported.
void Command_PositionChange(float x, float y, int32_t objectIndex, bool perform);
// Steps of one pixel along dir, at most maxdist (rounded; 1000 for 0 or
// less), while the next place is free (all: of every instance, else of solid
// ones); nothing when the current place is not free. The last test's answer.
bool Command_MoveContact(CInstance* self, float dir, float maxdist, bool all);
// Steps of one pixel along dir until the place is free; nothing when it is.
bool Command_MoveOutside(CInstance* self, float dir, float maxdist, bool all);
// Back to the previous position when stuck; then the plain bounce reverses
// hspeed and/or vspeed by three free tests, the advanced one looks for free
// directions either side of the motion in steps of 10 degrees.
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
