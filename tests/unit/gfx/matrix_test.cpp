// Matrix maths, the transform stack and the 3D-mode depth.
#include <gtest/gtest.h>

#include <algorithm>

#include "gfx/matrix.h"

namespace {

// Multiplies the point as a row vector, with the translation in m[12] to m[14]. The fourth column
// is left out and nothing is divided by w, so the result holds for affine matrices only.
void Transform(const float m[16], float x, float y, float z, float out[3]) {
  out[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
  out[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
  out[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

TEST(Matrices, RotationZByNinetyTurnsXIntoMinusY) {
  float m[16], p[3];
  Matrix_BuildRotationZ(m, Graphics_DegToRad(90));
  Transform(m, 1, 0, 0, p);
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[1], -1, 1e-6);
}

// The point (1, 0, 0) turns to (0, -1, 0) and then moves to (10, -1, 0). In the other order it
// would move to (11, 0, 0) first and turn to (0, -11, 0).
TEST(Matrices, ProductAppliesTheLeftMatrixFirst) {
  float r[16], t[16], m[16], p[3];
  Matrix_BuildRotationZ(r, Graphics_DegToRad(90));
  Matrix_BuildTranslation(t, 10, 0, 0);
  Matrix_Multiply(m, r, t);
  Transform(m, 1, 0, 0, p);
  EXPECT_NEAR(p[0], 10, 1e-5);
  EXPECT_NEAR(p[1], -1, 1e-5);
}

TEST(Matrices, AxisRotationWithNegatedAngleTurnsLikeTheAxisOne) {
  float a[16], z[16];
  // The axis has length 2, so the two matrices agree only if the builder normalises it.
  float axis[3] = {0, 0, 2};
  Matrix_BuildRotationAxis(a, axis, Graphics_DegToRad(-30));
  Matrix_BuildRotationZ(z, Graphics_DegToRad(30));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], z[i], 1e-6) << i;
}

TEST(Matrices, InvertRoundTripsAndRefusesSingular) {
  float m[16], inv[16], id[16];
  Matrix_BuildRotationZ(m, 0.3f);
  m[12] = 5;
  m[13] = -7;
  std::copy(m, m + 16, inv);
  ASSERT_TRUE(Matrix_Invert(inv));
  Matrix_Multiply(id, m, inv);
  // Indices 0, 5, 10 and 15 are the diagonal.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(id[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5) << i;
  float zero[16];
  Matrix_Identity(zero);
  // A row of zeros makes the determinant 0; a refused matrix must keep its old values exactly.
  zero[4] = zero[5] = zero[6] = zero[7] = 0;
  float kept[16];
  std::copy(zero, zero + 16, kept);
  EXPECT_FALSE(Matrix_Invert(zero));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(zero[i], kept[i]);
}

TEST(Matrices, OrthoMapsTheRectangleToClipSpace) {
  float view[16], projection[16], m[16], p[3];
  const float eye[3] = {50, 25, -16000}, at[3] = {50, 25, 0}, up[3] = {0, 1, 0};
  Matrix_BuildLookAt(view, eye, at, up);
  // The negative height flips y: the view puts (0, 0) at (-50, -25), and -25 * 2 / -50 is +1.
  Matrix_BuildOrtho(projection, 100, -50, 1, 32000);
  Matrix_Multiply(m, view, projection);
  Transform(m, 0, 0, 0, p);
  EXPECT_NEAR(p[0], -1, 1e-5);
  EXPECT_NEAR(p[1], 1, 1e-5);  // y grows downwards: the top edge is +1
  Transform(m, 100, 50, 0, p);
  EXPECT_NEAR(p[0], 1, 1e-5);
  EXPECT_NEAR(p[1], -1, 1e-5);
}

TEST(Matrices, StackHoldsFiftyOneEntries) {
  D3D_TransformStackClear();
  for (int i = 0; i < 51; ++i) ASSERT_TRUE(D3D_TransformStackPush()) << i;
  EXPECT_FALSE(D3D_TransformStackPush());
  for (int i = 0; i < 51; ++i) ASSERT_TRUE(D3D_TransformStackDiscard()) << i;
  EXPECT_TRUE(D3D_TransformStackEmpty());
  EXPECT_FALSE(D3D_TransformStackPop());
  EXPECT_FALSE(D3D_TransformStackTop());
}

TEST(Matrices, DepthIsClampedInThreeDModeAndZeroOutside) {
  D3D_SetDepth(20000);
  EXPECT_EQ(Graphics_Depth, 0.0f);
  Graphics_3DMode = true;
  D3D_SetDepth(20000);
  EXPECT_EQ(Graphics_Depth, 16000.0f);
  D3D_SetDepth(-5);
  EXPECT_EQ(Graphics_Depth, -5.0f);
  // The mode and the depth are global, so both are put back for later tests.
  Graphics_3DMode = false;
  D3D_SetDepth(0);
}

}  // namespace
