// Cores of the commands that change one instance: its object, its place by
// simple rules. The script functions and actions convert their arguments and
// call these.
#pragma once

#include <cstdint>

class CInstance;

// Into another object: the destroy event (when perform and it has not run),
// the object change (finished at the end of the stage), the new object's
// create event (when perform). A missing object is reported (not fatal); the
// instance's own object changes nothing.
void Instance_Change(CInstance* inst, int32_t objectIndex, bool perform);
// The report of a change into an object that does not exist.
void Instance_ReportMissingChangeObject(int32_t objectIndex);
// Snaps x (hsnap > 0) and y (vsnap > 0) to the nearest multiple, halves to
// even.
void Instance_MoveSnap(CInstance* inst, float hsnap, float vsnap);
// Heads for the point: hspeed and vspeed towards it, then the speed.
void Instance_MoveTowardsPoint(CInstance* inst, float x, float y, float sp);
// An instance that has left the current room moving outwards (x < 0 with a
// negative hspeed, x at or past the width with a positive one; y and vspeed
// alike) comes in again at the far side, shifted by its sprite's scaled size
// (0 without a sprite).
void Instance_MoveWrap(CInstance* inst, bool horizontal, bool vertical);
// A free place at random inside the room (the bounding box kept inside),
// snapped down to the grid; at most tries draws, else it stays.
void Instance_MoveRandom(CInstance* inst, int32_t hsnap, int32_t vsnap, int tries);
// Whether x and y lie on the grids (a grid of 0 or less always matches).
bool Instance_PlaceSnapped(const CInstance* inst, double hsnap, double vsnap);
