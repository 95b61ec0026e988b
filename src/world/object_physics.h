// The physics fixture that an instance of a physics object is given: its shape
// from the object's points, scaled to metres and by the instance's image
// scale, and the offset of the body from the instance.
#pragma once

#include <vector>

#include "world/object.h"

class CInstance;

struct PhysicsFixtureShape {
  bool made = false;  // false: the object's shape data cannot make a fixture
  bool circle = false;
  float radius = 0.0f;
  std::vector<PhysicsPoint> points;  // in the order the fixture takes them
  float offsetX = 0.0f;
  float offsetY = 0.0f;
};

// Shape problems are shown as (non-fatal) errors.
PhysicsFixtureShape Object_PhysicsShape(const CObject& object, const CInstance& instance, float pixelsToMetres);
