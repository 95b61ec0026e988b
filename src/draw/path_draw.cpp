#include "draw/path_draw.h"

#include <cmath>

#include "gfx/primitives.h"
#include "world/path.h"

namespace {

constexpr int kPathLineStrip = 3;
// A drawn path has a point every four pixels of its length.
constexpr float kPathDrawStep = 0.25f;

}  // namespace

void CPath::Draw(float x, float y, bool absolute) const {
  if (!std::isfinite(length_)) return;
  float sx, sy, speed;
  GetPosition(0.0f, &sx, &sy, &speed);
  const float ox = absolute ? x : x - sx;
  const float oy = absolute ? y : y - sy;
  const double n = std::nearbyint(static_cast<double>(length_ * kPathDrawStep));
  if (n <= 0.0) return;
  Graphics_PrimitiveBegin(kPathLineStrip, -1);
  // The list holds kPrimitiveListMax vertices; positions past them would
  // not be drawn.
  const double last = n < kPrimitiveListMax - 1 ? n : kPrimitiveListMax - 1;
  for (double i = 0.0; i <= last; i += 1.0) {
    float px, py, ps;
    GetPosition(static_cast<float>(i / n), &px, &py, &ps);
    Graphics_PrimitiveVertex(px + ox, py + oy);
  }
  Graphics_PrimitiveEnd();
}

void Path_Draw(int index, float x, float y, bool absolute) {
  if (const CPath* path = Path_Get(index)) path->Draw(x, y, absolute);
}
