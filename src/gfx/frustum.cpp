#include "gfx/frustum.h"

#include <cmath>
#include <cstring>

namespace {

float g_planes[kFrustumPlaneCount][4];

}  // namespace

void Frustum_BuildPlanes(const float m[16]) {
  // Column j of M is (m[j], m[4 + j], m[8 + j], m[12 + j]).
  auto column = [m](int j, int k) { return static_cast<double>(m[k * 4 + j]); };
  for (int k = 0; k < 4; ++k) {
    const double c0 = column(0, k), c1 = column(1, k), c2 = column(2, k), c3 = column(3, k);
    const double plane[kFrustumPlaneCount] = {c3 + c0, c3 - c0, c3 - c1, c3 + c1, c2, c3 - c2};
    for (int p = 0; p < kFrustumPlaneCount; ++p) g_planes[p][k] = static_cast<float>(plane[p]);
  }
  // A plane without a normal (a degenerate matrix) is left as it is rather
  // than divided by zero.
  for (float* plane : g_planes) {
    const float sum = plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2];
    if (!(sum > 0.0f)) continue;
    const float scale = 1.0f / std::sqrt(sum);
    for (int k = 0; k < 4; ++k) plane[k] *= scale;
  }
}

bool Frustum_TestSphere(float x, float y, float z, float radius) {
  for (const float* plane : g_planes) {
    const float distance = plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
    if (distance + radius < 0.0f) return false;
  }
  return true;
}

const float* Frustum_Planes() { return &g_planes[0][0]; }

void Frustum_Reset() { std::memset(g_planes, 0, sizeof g_planes); }
