/*
 * Collects the posed polygons of the slots that show a bounding box and tells which one a point or
 * segment meets. Update must run again after each change of pose, because the queries read only
 * the stored polygons. Polygons and boxes are filled in step, so one index serves both, and the
 * first hit in slot order is returned.
 */
#include "skeleton/bounds.h"

#include <algorithm>

namespace skel {

namespace {

// Twice the signed area of (a, b, c): positive when c lies left of a->b.
double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool Within(double a, double b, double v) { return v >= std::min(a, b) && v <= std::max(a, b); }

}  // namespace

bool Polygon_ContainsPoint(const std::vector<float>& polygon, float x, float y) {
  // For an empty polygon n - 1 wraps round, but the loop body never runs.
  const size_t n = polygon.size() / 2;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = polygon[i * 2];
    const float yi = polygon[i * 2 + 1];
    const float xj = polygon[j * 2];
    const float yj = polygon[j * 2 + 1];
    // Counts the edges crossed to the right of the point: (5, 5) in a square from 0 to 10 crosses
    // one, so it is inside. The first test also rules out level edges, which would divide by zero.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

bool Segments_Intersect(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
  const double d1 = Cross(cx, cy, dx, dy, ax, ay);
  const double d2 = Cross(cx, cy, dx, dy, bx, by);
  const double d3 = Cross(ax, ay, bx, by, cx, cy);
  const double d4 = Cross(ax, ay, bx, by, dx, dy);
  // A proper crossing needs the ends of each segment strictly on opposite sides of the other.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  // Touching: an end lies on the other segment.
  if (d1 == 0 && Within(cx, dx, ax) && Within(cy, dy, ay)) return true;
  // Zero only puts the end on the endless line through the other segment; the two range tests
  // confine it to the segment.
  if (d2 == 0 && Within(cx, dx, bx) && Within(cy, dy, by)) return true;
  if (d3 == 0 && Within(ax, bx, cx) && Within(ay, by, cy)) return true;
  if (d4 == 0 && Within(ax, bx, dx) && Within(ay, by, dy)) return true;
  return false;
}

// Only edges count, so a segment wholly inside the polygon gives false.
bool Polygon_IntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2, float y2) {
  const size_t n = polygon.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    if (Segments_Intersect(polygon[i * 2], polygon[i * 2 + 1], polygon[j * 2], polygon[j * 2 + 1], x1, y1, x2, y2)) {
      return true;
    }
  }
  return false;
}

void SkeletonBounds::Update(const Skeleton& skeleton, bool updateBox) {
  polygons.clear();
  boxes.clear();
  for (const Slot& slot : skeleton.slots) {
    if (!slot.attachment || slot.attachment->kind != AttachmentKind::kBoundingBox) continue;
    std::vector<float> polygon;
    skeleton.ComputeWorldVertices(slot, *slot.attachment, &polygon);
    polygons.push_back(std::move(polygon));
    boxes.push_back(slot.attachment);
  }
  // Without updateBox the box keeps the values of an earlier update.
  if (!updateBox) return;
  minX = minY = maxX = maxY = 0.0f;
  bool first = true;
  for (const std::vector<float>& polygon : polygons) {
    for (size_t i = 0; i + 1 < polygon.size(); i += 2) {
      // Starting from the first vertex keeps the zeros above from stretching the box toward the
      // origin.
      if (first) {
        minX = maxX = polygon[i];
        minY = maxY = polygon[i + 1];
        first = false;
      }
      minX = std::min(minX, polygon[i]);
      maxX = std::max(maxX, polygon[i]);
      minY = std::min(minY, polygon[i + 1]);
      maxY = std::max(maxY, polygon[i + 1]);
    }
  }
}

// The enclosing box is not consulted, so this also works after an Update without updateBox.
const Attachment* SkeletonBounds::ContainsPoint(float x, float y) const {
  for (size_t i = 0; i < polygons.size(); ++i) {
    if (Polygon_ContainsPoint(polygons[i], x, y)) return boxes[i];
  }
  return nullptr;
}

const Attachment* SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
  for (size_t i = 0; i < polygons.size(); ++i) {
    if (Polygon_IntersectsSegment(polygons[i], x1, y1, x2, y2)) return boxes[i];
  }
  return nullptr;
}

}  // namespace skel
