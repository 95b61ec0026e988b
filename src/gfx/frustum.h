// The view frustum the game builds from the current view and projection, and
// the sphere test against it.
#pragma once

// Planes left, right, top, bottom, near, far, each (a, b, c, d): a point is
// inside when a x + b y + c z + d >= 0. All zero until the first build.
constexpr int kFrustumPlaneCount = 6;

// The planes of the clip volume of M (a view times a projection).
void Frustum_BuildPlanes(const float m[16]);
// True when the sphere is inside every plane or touches it.
bool Frustum_TestSphere(float x, float y, float z, float radius);
const float* Frustum_Planes();
// Every plane zero again (for tests).
void Frustum_Reset();
