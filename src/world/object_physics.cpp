/*
 * Turns an object's shape points into fixture data for one instance, handling circles and outlines
 * separately. Shape data it cannot use is reported on screen and returned with made still false,
 * so the caller must test that flag first.
 */
#include "world/object_physics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "world/error_report.h"
#include "world/instance.h"
#include "world/world_hooks.h"

namespace {

void ShowShapeError(const char* format, const CObject& object) {
  char text[512];
  std::snprintf(text, sizeof text, format, object.name ? object.name : "");
  Error_Show(text, false);
}

}  // namespace

PhysicsFixtureShape Object_PhysicsShape(const CObject& object, const CInstance& instance, float pixelsToMetres) {
  PhysicsFixtureShape out;
  const float xs = instance.imageXScale, ys = instance.imageYScale;
  if (object.shape == 0) {
    // The first point is the centre, the x of the second the radius.
    if (object.pointCount < 2 || !object.points) {
      ShowShapeError("Corrupt shape data for %s\n", object);
      return out;
    }
    // Unequal scales are reported but still give a fixture: scales 2 and 3 fall back to 1.
    float s = xs;
    if (std::fabs(xs - ys) >= 0.0001f) {
      ShowShapeError("Image scale for physics object using circle collision should not vary across axes: %s\n",
                     object);
      s = 1.0f;
    }
    out.made = true;
    out.circle = true;
    // A stored radius of 16 at 0.1 metres per pixel and scale 2 gives 3.2.
    out.radius = object.points[1].x * pixelsToMetres * s;
    out.offsetX = -object.points[0].x * s;
    out.offsetY = -object.points[0].y * s;
    return out;
  }
  if (object.shape != 1 && object.shape != 2) {
    ShowShapeError("Corrupt shape data for %s\n", object);
    return out;
  }
  out.made = true;
  // Points are scaled per axis, so unlike a circle an outline may be stretched unevenly.
  for (int32_t i = 0; i < object.pointCount; ++i) {
    out.points.push_back({object.points[i].x * pixelsToMetres * xs, object.points[i].y * pixelsToMetres * ys});
  }
  // A mirrored instance would turn the outline inside out.
  if (xs * ys < 0.0f) std::reverse(out.points.begin(), out.points.end());
  return out;
}

void CInstance::CreatePhysicsBody(CRoom* room) { g_worldPhysicsHooks.makeBody(this, room); }
