// The posed polygons of a skeleton's bounding-box attachments, their
// enclosing box, and the point and segment tests against them.
#pragma once

#include <vector>

#include "skeleton/skeleton.h"

namespace skel {

// Even-odd rule over (x, y) pairs.
bool Polygon_ContainsPoint(const std::vector<float>& polygon, float x, float y);
// Whether any edge (the last vertex joined to the first) meets the segment.
bool Polygon_IntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2, float y2);
// Whether two segments meet, touching included.
bool Segments_Intersect(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy);

class SkeletonBounds {
 public:
  // Takes the polygons of every slot that shows a bounding box, in slot
  // order; with updateBox also their box (all 0 without polygons).
  void Update(const Skeleton& skeleton, bool updateBox);
  // The first bounding box whose polygon holds the point, or null.
  const Attachment* ContainsPoint(float x, float y) const;
  // The first bounding box whose polygon an edge of meets the segment, or null.
  const Attachment* IntersectsSegment(float x1, float y1, float x2, float y2) const;

  std::vector<std::vector<float>> polygons;
  std::vector<const Attachment*> boxes;
  float minX = 0.0f;
  float minY = 0.0f;
  float maxX = 0.0f;
  float maxY = 0.0f;
};

}  // namespace skel
