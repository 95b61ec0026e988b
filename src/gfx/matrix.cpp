/*
 * Holds the view, projection and world transforms, builds new ones and passes them to the device
 * and the shaders. Setters build a matrix on the stack and go through SetAndMark to
 * Graphics_SetMatrix, the one place that stores a transform, recomputes the two products and sends
 * it on. The Matrix_ and Vector_ functions are plain maths without shared state. The projection
 * setters also keep the near, far, ortho and culling flags in step, which a direct
 * Graphics_SetMatrix call does not. The transform stack saves and restores the world matrix only.
 */
#include "gfx/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "platform/gl_device.h"

bool Graphics_3DMode = false;
float Graphics_Depth = 0.0f;
bool Graphics_ProjectionIsOrtho = true;
float Graphics_ProjectionNear = 1.0f;
float Graphics_ProjectionFar = 32000.0f;
bool Graphics_SkipViewCulling = false;

namespace {

// Indexed by the MATRIX_ values: 0 to 2 are set by callers, 3 and 4 are derived from them in
// Graphics_SetMatrix. The table starts as zeros, not as identity matrices.
float g_matrices[5][16];
bool g_halfPixelShift = true;
float g_stack[kTransformStackSize][16];
// Index of the newest saved matrix, -1 when the stack is empty.
int g_stackTop = -1;

void SetAndMark(int index, const float m[16]) {
  Graphics_SetMatrix(index, m);
  Graphics_MarkMatrixChanged();
}

// The new transform goes on the right and so acts after what the world matrix already does: moving
// by 10 and then scaling by 2 takes x = 0 to 20. The product needs its own buffer because
// Matrix_Multiply cannot work in place.
void WorldTimes(const float m[16]) {
  float out[16];
  Matrix_Multiply(out, g_matrices[MATRIX_WORLD], m);
  SetAndMark(MATRIX_WORLD, out);
}

// Looks at the middle of the rectangle on the plane z = 0 from straight in front of it: 0, 0, 640,
// 480 gives the point (320, 240). The angle turns the up vector; at 0 it is (0, 1, 0).
void LookAtCentre(float x, float y, float w, float h, float angle, float eyeZ) {
  const float a = Graphics_DegToRad(-angle);
  const float cx = x + w / 2, cy = y + h / 2;
  const float eye[3] = {cx, cy, eyeZ};
  const float at[3] = {cx, cy, 0.0f};
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  float view[16];
  Matrix_BuildLookAt(view, eye, at, up);
  SetAndMark(MATRIX_VIEW, view);
}

}  // namespace

// The factor is pi / 180 at float precision. The product is formed in double and narrowed once.
float Graphics_DegToRad(double degrees) { return static_cast<float>(degrees * 0.01745329238474369); }

// A derived or invalid index leaves the output untouched, so the caller must pass 0 to 2 to get a
// filled matrix.
void Graphics_GetMatrix(int index, float out[16]) {
  if (index < 0 || index > 2) return;
  std::memcpy(out, g_matrices[index], sizeof(float) * 16);
}

// Out-of-range indices are clamped, so 9 gives the world-view-projection entry. The pointer leads
// into the live table, whose contents change with the next Graphics_SetMatrix.
const float* Graphics_MatrixTable(int index) { return g_matrices[std::clamp(index, 0, 4)]; }

void Graphics_SetHalfPixelShift(bool on) { g_halfPixelShift = on; }
bool Graphics_GetHalfPixelShift() { return g_halfPixelShift; }

// Without a device, or for an index outside 0 to 2, nothing is stored at all, not even the copy in
// the table.
void Graphics_SetMatrix(int index, const float m[16]) {
  if (!Device_Exists() || index < 0 || index > 2) return;
  // Must come before the table changes, so that vertices already batched are drawn with the old
  // transform.
  GraphicsFlush();
  float* stored = g_matrices[index];
  std::memcpy(stored, m, sizeof(float) * 16);
  if (index == MATRIX_PROJECTION && g_halfPixelShift) {
    int vx, vy, vw, vh;
    Graphics_GetViewport(&vx, &vy, &vw, &vh);
    // An empty viewport would mean a division by zero.
    if (vw > 0 && vh > 0) {
      // Clip space is 2 units wide, so one pixel of a 640-pixel viewport is 2/640 and half a pixel
      // 1/640. The shift goes left and up, and it stays in the table: Graphics_GetMatrix returns
      // the shifted projection.
      stored[12] = static_cast<float>(stored[12] - 1.0 / vw);
      stored[13] = static_cast<float>(stored[13] + 1.0 / vh);
    }
    Graphics_SetPrimitiveOffset(1.0f, 1.0f);
  }
  // The order matters: the second product is built from the first. Both are redone whichever
  // transform changed.
  Matrix_Multiply(g_matrices[MATRIX_WORLD_VIEW], g_matrices[MATRIX_WORLD], g_matrices[MATRIX_VIEW]);
  Matrix_Multiply(g_matrices[MATRIX_WVP], g_matrices[MATRIX_WORLD_VIEW], g_matrices[MATRIX_PROJECTION]);
  // The device receives the stored matrix, half-pixel shift included, not the caller's. Any index
  // left over here is the world matrix, as others were refused above.
  Device_SetTransform(index == MATRIX_VIEW ? DEVTS_VIEW : index == MATRIX_PROJECTION ? DEVTS_PROJECTION : DEVTS_WORLD,
                      stored);
  if (index == MATRIX_PROJECTION) D3D_UpdateFogRange();
  // Comes last, when the table and both products are up to date.
  Shader_MatricesChanged();
}

void Matrix_Identity(float out[16]) {
  std::memset(out, 0, sizeof(float) * 16);
  out[0] = out[5] = out[10] = out[15] = 1.0f;
}

// The output must not be one of the inputs, since elements are written while the inputs are still
// being read. Sums are kept in double and rounded once per element.
void Matrix_Multiply(float out[16], const float a[16], const float b[16]) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(a[i * 4 + k]) * b[k * 4 + j];
      out[i * 4 + j] = static_cast<float>(sum);
    }
  }
}

// Works in place, because the scale is complete before the first write. A zero vector has an
// infinite scale and yields NaN, so callers need a vector with some length.
void Vector_NormaliseTo(const float v[3], float out[3]) {
  const float scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(v[0]) * v[0] +
                                                         static_cast<double>(v[1]) * v[1] +
                                                         static_cast<double>(v[2]) * v[2]));
  out[0] = v[0] * scale;
  out[1] = v[1] * scale;
  out[2] = v[2] * scale;
}

void Vector_Normalise(float v[3]) { Vector_NormaliseTo(v, v); }

// Builds a left-handed view: z points from eye to target, x is up × z, y is z × x. The up vector
// need not be perpendicular to z, but it must not be parallel to it, and eye and target must
// differ; otherwise a zero vector is normalised.
void Matrix_BuildLookAt(float out[16], const float eye[3], const float at[3], const float up[3]) {
  float u[3];
  Vector_NormaliseTo(up, u);
  float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  Vector_Normalise(z);
  float x[3] = {u[1] * z[2] - u[2] * z[1], u[2] * z[0] - u[0] * z[2], u[0] * z[1] - u[1] * z[0]};
  Vector_Normalise(x);
  float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  Vector_Normalise(y);
  // The axes form the columns, and the last row holds minus the eye's projection on each, so that
  // the eye itself lands on the origin.
  const float m[16] = {x[0], y[0], z[0], 0.0f, x[1], y[1], z[1], 0.0f, x[2], y[2], z[2], 0.0f,
                       -(x[0] * eye[0] + x[1] * eye[1] + x[2] * eye[2]),
                       -(y[0] * eye[0] + y[1] * eye[1] + y[2] * eye[2]),
                       -(z[0] * eye[0] + z[1] * eye[1] + z[2] * eye[2]), 1.0f};
  std::memcpy(out, m, sizeof m);
}

// The X, Y and Z builders turn the opposite way from Matrix_BuildRotationAxis for the same angle
// in radians. Keep the signs of the three alike.
void Matrix_BuildRotationX(float out[16], float angle) {
  Matrix_Identity(out);
  out[5] = std::cos(angle);
  out[6] = -std::sin(angle);
  out[9] = std::sin(angle);
  out[10] = std::cos(angle);
}

void Matrix_BuildRotationY(float out[16], float angle) {
  Matrix_Identity(out);
  out[0] = std::cos(angle);
  out[2] = std::sin(angle);
  out[8] = -std::sin(angle);
  out[10] = std::cos(angle);
}

// At 90 degrees the x axis (1, 0, 0) goes to (0, -1, 0), which is anticlockwise where y grows
// downwards.
void Matrix_BuildRotationZ(float out[16], float angle) {
  Matrix_Identity(out);
  out[0] = std::cos(angle);
  out[1] = -std::sin(angle);
  out[4] = std::sin(angle);
  out[5] = std::cos(angle);
}

// Normalises the caller's axis array in place, so it is changed afterwards; a zero axis gives NaN.
void Matrix_BuildRotationAxis(float out[16], float axis[3], float angle) {
  Vector_Normalise(axis);
  const float x = axis[0], y = axis[1], z = axis[2];
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  std::memset(out, 0, sizeof(float) * 16);
  out[0] = t * x * x + c;
  out[1] = t * x * y + s * z;
  out[2] = t * x * z - s * y;
  out[4] = t * x * y - s * z;
  out[5] = t * y * y + c;
  out[6] = t * y * z + s * x;
  out[8] = t * x * z + s * y;
  out[9] = t * y * z - s * x;
  out[10] = t * z * z + c;
  out[15] = 1.0f;
}

// The field of view is vertical and in radians; 90 degrees gives a y scale of 1. Depth comes out
// as 0 at znear and 1 at zfar after the division by w, which element 11 sets to the view-space z.
// The two planes must differ.
void Matrix_BuildPerspectiveFov(float out[16], float fovy, float aspect, float znear, float zfar) {
  const float ys = 1.0f / std::tan(fovy / 2);
  std::memset(out, 0, sizeof(float) * 16);
  out[0] = ys / aspect;
  out[5] = ys;
  out[10] = zfar / (zfar - znear);
  out[11] = 1.0f;
  out[14] = -znear * zfar / (zfar - znear);
}

// Width and height are the size of the visible area at the near plane, not an angle and an aspect;
// depth works as in Matrix_BuildPerspectiveFov.
void Matrix_BuildPerspective(float out[16], float width, float height, float znear, float zfar) {
  std::memset(out, 0, sizeof(float) * 16);
  out[0] = 2 * znear / width;
  out[5] = 2 * znear / height;
  out[10] = zfar / (zfar - znear);
  out[11] = 1.0f;
  out[14] = -znear * zfar / (zfar - znear);
}

// The volume is centred on the view axis: with width 640, x = 320 maps to 1. Since w stays 1,
// depth runs linearly from 0 at znear to 1 at zfar.
void Matrix_BuildOrtho(float out[16], float width, float height, float znear, float zfar) {
  std::memset(out, 0, sizeof(float) * 16);
  out[0] = 2 / width;
  out[5] = 2 / height;
  out[10] = 1 / (zfar - znear);
  out[14] = znear / (znear - zfar);
  out[15] = 1.0f;
}

void Matrix_BuildTranslation(float out[16], float x, float y, float z) {
  Matrix_Identity(out);
  out[12] = x;
  out[13] = y;
  out[14] = z;
}

void Matrix_BuildScaling(float out[16], float x, float y, float z) {
  Matrix_Identity(out);
  out[0] = x;
  out[5] = y;
  out[10] = z;
}

// Divides the matrix of cofactors by the determinant. Scaling by (2, 4, 5) has determinant 40 and
// first cofactor 20, which gives 0.5. The result collects in a separate array because every
// cofactor still reads the original elements.
bool Matrix_Invert(float m[16]) {
  double inv[16];
  const float* a = m;
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // The test is made after narrowing, so a determinant too small for a float also counts as
  // singular. The matrix is still unchanged when false is returned.
  if (static_cast<float>(det) == 0.0f) return false;
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(inv[i] / det);
  return true;
}

void Matrix_BuildTransform(float out[16], float x, float y, float z, float xr, float yr, float zr, float xs,
                           float ys, float zs) {
  // With the angles negated, positive degrees turn the same way as in the X, Y and Z rotation
  // builders.
  const float ax = -static_cast<float>(xr * 0.01745329238474369);
  const float ay = -static_cast<float>(yr * 0.01745329238474369);
  const float az = -static_cast<float>(zr * 0.01745329238474369);
  // Each sine and cosine is rounded to float before the products are formed in double; dropping
  // these casts would change the last digits of the results.
  const double s1 = static_cast<float>(std::sin(static_cast<double>(ax)));
  const double c1 = static_cast<float>(std::cos(static_cast<double>(ax)));
  const double s2 = static_cast<float>(std::sin(static_cast<double>(ay)));
  const double c2 = static_cast<float>(std::cos(static_cast<double>(ay)));
  const double s3 = static_cast<float>(std::sin(static_cast<double>(az)));
  const double c3 = static_cast<float>(std::cos(static_cast<double>(az)));
  const double s1s3 = static_cast<float>(s1 * s3);
  const double s1c3 = static_cast<float>(s1 * c3);
  // Each scale multiplies a whole column, so it acts after the rotation. With zr = 90 and xs = 2
  // the y axis (0, 1, 0) first turns to (1, 0, 0) and then becomes (2, 0, 0).
  const double rows[16] = {(c2 * c3 - s2 * s1s3) * xs, (s3 * c2 + s2 * s1c3) * ys, -s2 * c1 * zs, 0.0,
                           -s3 * c1 * xs,              c3 * c1 * ys,               s1 * zs,       0.0,
                           (c2 * s1s3 + c3 * s2) * xs, (s3 * s2 - c2 * s1c3) * ys, c2 * c1 * zs,  0.0,
                           x,                          y,                          z,             1.0};
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(rows[i]);
}

// Asking for the current mode does nothing, not even a flush. A real change flushes first, so
// batched vertices are drawn under the old mode, then switches the perspective and hidden settings
// with it.
bool D3D_SetMode(bool on) {
  if (on == Graphics_3DMode) return true;
  GraphicsFlush();
  Graphics_3DMode = on;
  Graphics_Perspective = on;
  D3D_SetHidden(on);
  return true;
}

// Outside 3D mode the depth is forced to 0. The limits fit D3D_SetProjectionOrtho, whose eye is at
// -16000 with the far plane 32000 away.
void D3D_SetDepth(float z) { Graphics_Depth = Graphics_3DMode ? std::clamp(z, -16000.0f, 16000.0f) : 0.0f; }

// Changes only the view; the projection matrix and its near and far values stay as they were.
void D3D_SetProjection(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                       float zup) {
  const float eye[3] = {xfrom, yfrom, zfrom}, at[3] = {xto, yto, zto}, up[3] = {xup, yup, zup};
  float view[16];
  Matrix_BuildLookAt(view, eye, at, up);
  SetAndMark(MATRIX_VIEW, view);
}

void D3D_SetProjectionExt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup,
                          float yup, float zup, float angle, float aspect, float znear, float zfar) {
  D3D_SetProjection(xfrom, yfrom, zfrom, xto, yto, zto, xup, yup, zup);
  // These values are set before the matrix, so that whatever Graphics_SetMatrix triggers, such as
  // the fog update, already finds the new ones.
  Graphics_ProjectionNear = znear;
  Graphics_ProjectionFar = zfar;
  Graphics_ProjectionIsOrtho = false;
  float projection[16];
  Matrix_BuildPerspectiveFov(projection, Graphics_DegToRad(angle), aspect, znear, zfar);
  SetAndMark(MATRIX_PROJECTION, projection);
  Graphics_SkipViewCulling = false;
}

void D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
  LookAtCentre(x, y, w, h, angle, -16000.0f);
  Graphics_ProjectionNear = 1.0f;
  Graphics_ProjectionFar = 32000.0f;
  Graphics_ProjectionIsOrtho = true;
  float projection[16];
  // The negative height flips y, so larger y lands lower: with h = 480, a point 240 beyond the
  // centre maps to -1, the bottom edge.
  Matrix_BuildOrtho(projection, w, -h, 1.0f, 32000.0f);
  SetAndMark(MATRIX_PROJECTION, projection);
  Graphics_SkipViewCulling = true;
}

void D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
  // The eye stands w in front of the plane z = 0 and the view is 1 wide at distance 1, so that
  // plane shows exactly w by h. For 640 by 480 the height is 0.75 at distance 1 and 480 at
  // distance 640.
  LookAtCentre(x, y, w, h, angle, -w);
  Graphics_ProjectionNear = 1.0f;
  Graphics_ProjectionFar = 32000.0f;
  Graphics_ProjectionIsOrtho = false;
  float projection[16];
  Matrix_BuildPerspective(projection, 1.0f, h / w, 1.0f, 32000.0f);
  SetAndMark(MATRIX_PROJECTION, projection);
  Graphics_SkipViewCulling = false;
}

// The Set functions replace the world matrix, dropping whatever the Add functions had built up.
void D3D_TransformSetIdentity() {
  float m[16];
  Matrix_Identity(m);
  SetAndMark(MATRIX_WORLD, m);
}

void D3D_TransformSetTranslation(float x, float y, float z) {
  float m[16];
  Matrix_BuildTranslation(m, x, y, z);
  SetAndMark(MATRIX_WORLD, m);
}

void D3D_TransformSetScaling(float x, float y, float z) {
  float m[16];
  Matrix_BuildScaling(m, x, y, z);
  SetAndMark(MATRIX_WORLD, m);
}

void D3D_TransformSetRotationX(float angle) {
  float m[16];
  Matrix_BuildRotationX(m, Graphics_DegToRad(angle));
  SetAndMark(MATRIX_WORLD, m);
}

void D3D_TransformSetRotationY(float angle) {
  float m[16];
  Matrix_BuildRotationY(m, Graphics_DegToRad(angle));
  SetAndMark(MATRIX_WORLD, m);
}

void D3D_TransformSetRotationZ(float angle) {
  float m[16];
  Matrix_BuildRotationZ(m, Graphics_DegToRad(angle));
  SetAndMark(MATRIX_WORLD, m);
}

void D3D_TransformSetRotationAxis(float x, float y, float z, float angle) {
  float axis[3] = {x, y, z}, m[16];
  // The negated angle makes up for the opposite sense of Matrix_BuildRotationAxis: turning about
  // (1, 0, 0) here equals D3D_TransformSetRotationX. D3D_TransformAddRotationAxis does the same.
  Matrix_BuildRotationAxis(m, axis, Graphics_DegToRad(-angle));
  SetAndMark(MATRIX_WORLD, m);
}

void D3D_TransformAddTranslation(float x, float y, float z) {
  float m[16];
  Matrix_BuildTranslation(m, x, y, z);
  WorldTimes(m);
}

void D3D_TransformAddScaling(float x, float y, float z) {
  float m[16];
  Matrix_BuildScaling(m, x, y, z);
  WorldTimes(m);
}

void D3D_TransformAddRotationX(float angle) {
  float m[16];
  Matrix_BuildRotationX(m, Graphics_DegToRad(angle));
  WorldTimes(m);
}

void D3D_TransformAddRotationY(float angle) {
  float m[16];
  Matrix_BuildRotationY(m, Graphics_DegToRad(angle));
  WorldTimes(m);
}

void D3D_TransformAddRotationZ(float angle) {
  float m[16];
  Matrix_BuildRotationZ(m, Graphics_DegToRad(angle));
  WorldTimes(m);
}

void D3D_TransformAddRotationAxis(float x, float y, float z, float angle) {
  float axis[3] = {x, y, z}, m[16];
  Matrix_BuildRotationAxis(m, axis, Graphics_DegToRad(-angle));
  WorldTimes(m);
}

// Forgets the saved matrices but leaves the current world matrix in force.
void D3D_TransformStackClear() { g_stackTop = -1; }
bool D3D_TransformStackEmpty() { return g_stackTop < 0; }

// Saves a copy and leaves the world matrix as it is. With all 51 entries used it returns false and
// saves nothing.
bool D3D_TransformStackPush() {
  if (g_stackTop >= kTransformStackSize - 1) return false;
  ++g_stackTop;
  std::memcpy(g_stack[g_stackTop], g_matrices[MATRIX_WORLD], sizeof(float) * 16);
  return true;
}

bool D3D_TransformStackPop() {
  if (g_stackTop < 0) return false;
  SetAndMark(MATRIX_WORLD, g_stack[g_stackTop]);
  --g_stackTop;
  return true;
}

// Restores the newest saved matrix but keeps it on the stack, so it can be restored again.
bool D3D_TransformStackTop() {
  if (g_stackTop < 0) return false;
  SetAndMark(MATRIX_WORLD, g_stack[g_stackTop]);
  return true;
}

// Drops the newest saved matrix without applying it.
bool D3D_TransformStackDiscard() {
  if (g_stackTop < 0) return false;
  --g_stackTop;
  return true;
}

// Applies the world matrix alone, treating the input as a point, so the translation counts. The
// inputs are copied first because each result overwrites a coordinate the next ones still need.
void D3D_TransformVertex(float* x, float* y, float* z) {
  const float* m = g_matrices[MATRIX_WORLD];
  const float vx = *x, vy = *y, vz = *z;
  *x = vx * m[0] + vy * m[4] + vz * m[8] + m[12];
  *y = vx * m[1] + vy * m[5] + vz * m[9] + m[13];
  *z = vx * m[2] + vy * m[6] + vz * m[10] + m[14];
}
