/*
 * Records how each view maps onto its port and converts room positions to window pixels with those
 * records. Set and Clear keep the count in step with the records in use, and RoomToWindow reads
 * the record last set for a view.
 */
#include "gfx/view_map.h"

#include <cmath>

namespace {

ViewMapRecord g_records[kViewMapSize];
int g_viewMapCount = 0;

bool InRange(int n) { return n >= 0 && n < kViewMapSize; }

int Round(float v) {
  const double r = std::nearbyint(static_cast<double>(v));
  // Written as a negated test so that NaN fails it too; NaN and values beyond int give 0.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
  return static_cast<int>(r);
}

}  // namespace

void ViewMap_Reset() {
  for (ViewMapRecord& r : g_records) r = ViewMapRecord{};
  g_viewMapCount = 0;
}

void ViewMap_Set(int n, float portX, float portY, float portWidth, float portHeight, float viewX, float viewY,
                 float viewWidth, float viewHeight, float angle, int32_t surfaceId) {
  if (!InRange(n)) return;
  ViewMapRecord& r = g_records[n];
  // Setting a view again replaces its record without counting it twice.
  if (!r.set) ++g_viewMapCount;
  r.set = 1;
  r.portX = portX;
  r.portY = portY;
  r.portWidth = portWidth;
  r.portHeight = portHeight;
  r.viewX = viewX;
  r.viewY = viewY;
  r.viewWidth = viewWidth;
  r.viewHeight = viewHeight;
  r.angle = angle;
  r.surfaceId = surfaceId;
}

void ViewMap_Clear(int n) {
  if (!InRange(n)) return;
  if (g_records[n].set) --g_viewMapCount;
  g_records[n] = ViewMapRecord{};
}

int ViewMap_Count() { return g_viewMapCount; }

const ViewMapRecord* ViewMap_Get(int n) { return InRange(n) ? &g_records[n] : nullptr; }

// Without a usable record the rounded room position is the answer. Otherwise a 320x240 view at
// (100, 50) shown in a 640x480 port at (0, 0) puts room point (260, 170) at (320, 240).
void ViewMap_RoomToWindow(int n, float x, float y, int* wx, int* wy) {
  *wx = Round(x);
  *wy = Round(y);
  if (!InRange(n)) return;
  const ViewMapRecord& r = g_records[n];
  if (!r.set || r.viewWidth == 0.0f || r.viewHeight == 0.0f) return;
  const float px = (x - r.viewX) * r.portWidth / r.viewWidth;
  const float py = (y - r.viewY) * r.portHeight / r.viewHeight;
  if (std::fabs(r.angle) < 0.01f) {
    *wx = Round(r.portX + px);
    *wy = Round(r.portY + py);
    return;
  }
  // Turns the point about the port's centre: at 90 degrees, a point 100 right of the centre lands
  // 100 above it.
  const float a = static_cast<float>(r.angle * 3.14159265358979323846 / 180.0);
  const float dx = px - r.portWidth * 0.5f;
  const float dy = py - r.portHeight * 0.5f;
  *wx = Round(r.portX + r.portWidth * 0.5f + std::cos(a) * dx + std::sin(a) * dy);
  *wy = Round(r.portY + r.portHeight * 0.5f - std::sin(a) * dx + std::cos(a) * dy);
}
