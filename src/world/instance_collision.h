// Collisions between instances, and the collision stage's handling of one
// pair. The tests of one instance against a point, rectangle, ellipse or line
// are CInstance::Collision* (instance.h).
#pragma once

#include "world/sprite_shape.h"

class CInstance;

// Whether the shapes of a and b overlap: false when a is b or either is
// marked for destruction; boxes first, then (precise, and a sprite with
// precise masks) the masks. An instance without a mask sprite with frames
// collides with nothing.
bool Collision_Instance(CInstance* a, CInstance* b, bool precise);

// Whether the point lies in the ellipse inscribed in the rectangle.
bool PointInEllipse(const IntRect& rect, int px, int py);

// The collision stage for one pair (a of the object that has the collision
// event, b of the other object; both already checked as live, active and
// older than the pass). When they touch (precise): a solid one among them
// sends both back to their previous positions and path positions; a gets the
// collision event with b's object and b as other, then b the one with a's
// object; then, if one of them is still solid, both step along their paths
// and move by their speeds, and go back again if they touch. True when they
// touched.
bool Collision_HandlePair(CInstance* a, CInstance* b);
