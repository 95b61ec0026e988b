// The "3D.." group's state, transform, matrix, frustum and light functions
// called through the function table on an off-screen device: how they read
// their arguments, what they answer and report, and what the lights do to
// the pixels of lit triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/clear.h"
#include "gfx/d3d_functions.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/frustum.h"
#include "gfx/gfx_startup.h"
#include "gfx/lights.h"
#include "gfx/matrix.h"
#include "gfx/primitives3d.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "unit/gfx/gfx_fixture.h"

namespace {

// Calls the 3D functions by name and checks them from three sides: the returned value, the global
// state they leave (render states, matrices, light records, frustum planes) and, for lighting and
// culling, pixels read back from the screen. The state outlives a test, so the fixture starts the
// device, registers the functions and resets stack, matrix, frustum and lights, and does the reset
// again at the end. The lighting fixture builds on it with a flat projection, so that vertex
// positions are screen pixels. A last test, without a device, checks the registered names alone.
class D3DFunctions : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    ASSERT_TRUE(StartDevice());
    Function_FreeTable();
    InitD3DFunctions();
    D3D_TransformStackClear();
    Frustum_Reset();
    Lights_Reset();
    D3D_TransformSetIdentity();
  }
  void TearDown() override {
    // These calls go through the function table and change device state, so they come before the
    // table is freed and before the base class tears down.
    Call("d3d_set_lighting", {0});
    Call("d3d_set_culling", {0});
    Call("d3d_set_fog", {0, 0, 0, 0});
    Call("d3d_end", {});
    D3D_TransformStackClear();
    D3D_TransformSetIdentity();
    Frustum_Reset();
    Lights_Reset();
    Function_FreeTable();
    GfxTest::TearDown();
  }
  static TestValue Call(const char* name, const std::vector<TestValue>& args) { return CallFunction(name, args); }
  static double Real(const char* name, const std::vector<TestValue>& args) {
    const TestValue r = Call(name, args);
    // The kind is checked as well, so an unset or text result can't pass for a number.
    EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
    return r.Real();
  }
};

// Collects the first row of an array result. Anything that is no array, or has no row, gives an
// empty list, so callers check the size before they index.
std::vector<double> Reals(const TestValue& v) {
  std::vector<double> out;
  if (v.Kind() != VALUE_ARRAY || !v.v.arr || v.v.arr->rowCount < 1) return out;
  const RefArrayRow& row = v.v.arr->rows[0];
  RValue scratch;
  for (int i = 0; i < row.length; ++i) out.push_back(RefArrayRow_At(row, i, &scratch)->real);
  return out;
}

// A matrix array of n entries; those past the 16 given are 0.
TestValue MatrixValue(const float m[16], int n = 16) {
  TestValue v;
  // From the last index down, so the first store already reaches the full length n. The array
  // tests with 15 and 17 entries depend on that length.
  for (int i = n - 1; i >= 0; --i) {
    RValue e;
    RValue_MarkEmpty(&e);
    // m has 16 entries; the test on i keeps a longer array from reading past them.
    RValue_SetReal(&e, i < 16 ? m[i] : 0.0f);
    Array_SetElement(&v.v, &e, i);
  }
  return v;
}

void ExpectMatrixNear(const std::vector<double>& got, const float want[16], double tolerance = 1e-6) {
  // A wrong size ends this helper before the loop would index past the list; the calling test goes
  // on.
  ASSERT_EQ(got.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(D3DFunctions, FlagsRoundingAndNonRealArgumentsFollowTheGroupsReaders) {
  // Q: on at 0.5 or more.
  Call("d3d_set_culling", {0.5});
  EXPECT_NE(RenderState_Get(RS_CULL_MODE), 0u);
  Call("d3d_set_culling", {0.49});
  EXPECT_EQ(RenderState_Get(RS_CULL_MODE), 0u);
  // int32, int64 and bool count by their value; other kinds as 0.
  Call("d3d_set_culling", {TestValue::OfKind(VALUE_INT32, 1)});
  EXPECT_NE(RenderState_Get(RS_CULL_MODE), 0u);
  // Text is not parsed: "1" counts as 0 and turns culling off again. On and off alternate through
  // these calls, so a call that did nothing would show.
  Call("d3d_set_culling", {"1"});
  EXPECT_EQ(RenderState_Get(RS_CULL_MODE), 0u);
  Call("d3d_set_culling", {TestValue::OfKind(VALUE_INT64, 3)});
  EXPECT_NE(RenderState_Get(RS_CULL_MODE), 0u);
  Call("d3d_set_culling", {TestValue::OfKind(VALUE_UNDEFINED)});
  EXPECT_EQ(RenderState_Get(RS_CULL_MODE), 0u);
  TestValue on;
  RValue_SetBool(&on.v, true);
  Call("d3d_set_culling", {on});
  EXPECT_NE(RenderState_Get(RS_CULL_MODE), 0u);
  // A handler given fewer arguments than it reads takes 0 for the rest.
  Call("d3d_set_culling", {});
  EXPECT_EQ(RenderState_Get(RS_CULL_MODE), 0u);

  // N: colours round halves to even; fog start and end pass their low 16
  // bits. The fog colour reaches the cache in the device's order.
  Call("d3d_set_projection_ext", {0, 0, -100, 0, 0, 0, 0, 1, 0, 60, 1, 1, 1000});
  struct FogCase {
    double colour;
    uint32_t argb;
  };
  // 255.5 rounds to 256, which is 0x000100 and so green 1; 254.5 rounds down to 254, red 0xFE.
  // Rounding halves upwards would give 255 for the second.
  for (const FogCase& c : {FogCase{255.5, 0xFF000100u}, FogCase{254.5, 0xFFFE0000u}, FogCase{255, 0xFFFF0000u}}) {
    Call("d3d_set_fog", {1, c.colour, 10, 70000});
    EXPECT_EQ(RenderState_Get(RS_FOG_COLOUR), c.argb) << c.colour;
  }
  float end;
  const uint32_t bits = RenderState_Get(RS_FOG_END);
  // The render state holds the float's bits in an integer, so they are copied over and not
  // converted. 70000 - 65536 leaves 4464.
  std::memcpy(&end, &bits, sizeof end);
  EXPECT_EQ(end, 4464.0f);
}

TEST_F(D3DFunctions, ModeDepthAndStackAnswers) {
  EXPECT_EQ(Real("d3d_start", {}), 1);
  EXPECT_EQ(Real("d3d_start", {}), 1);
  EXPECT_TRUE(Graphics_3DMode);
  Call("d3d_set_depth", {20000});
  // The depth is limited to 16000.
  EXPECT_EQ(Graphics_Depth, 16000.0f);
  EXPECT_EQ(Real("d3d_end", {}), 1);
  EXPECT_FALSE(Graphics_3DMode);

  EXPECT_EQ(Real("d3d_transform_stack_empty", {}), 1);
  EXPECT_EQ(Real("d3d_transform_stack_pop", {}), 0);
  EXPECT_EQ(Real("d3d_transform_stack_top", {}), 0);
  EXPECT_EQ(Real("d3d_transform_stack_discard", {}), 0);
  // The stack takes 51 matrices; the next push answers 0 and leaves it as it is.
  for (int i = 0; i < 51; ++i) ASSERT_EQ(Real("d3d_transform_stack_push", {}), 1) << i;
  EXPECT_EQ(Real("d3d_transform_stack_push", {}), 0);
  EXPECT_EQ(Real("d3d_transform_stack_empty", {}), 0);
  Call("d3d_transform_stack_clear", {});
  EXPECT_EQ(Real("d3d_transform_stack_empty", {}), 1);

  // Top restores the pushed matrix and keeps it; pop restores and removes it.
  Call("d3d_transform_set_translation", {5, 6, 7});
  Real("d3d_transform_stack_push", {});
  Call("d3d_transform_set_scaling", {2, 2, 2});
  EXPECT_EQ(Real("d3d_transform_stack_top", {}), 1);
  // The origin lands on (5, 6, 7), so the translation has replaced the scaling; scaling alone
  // would leave the origin in place.
  EXPECT_EQ(Reals(Call("d3d_transform_vertex", {0, 0, 0})), (std::vector<double>{5, 6, 7}));
  // Put in between so that the pop has something to undo: (1, 0, 0) must again become (6, 6, 7).
  Call("d3d_transform_set_identity", {});
  EXPECT_EQ(Real("d3d_transform_stack_pop", {}), 1);
  EXPECT_EQ(Reals(Call("d3d_transform_vertex", {1, 0, 0})), (std::vector<double>{6, 6, 7}));
  EXPECT_EQ(Real("d3d_transform_stack_empty", {}), 1);
}

TEST_F(D3DFunctions, TransformsMovePointsAsTheWorldMatrixDoes) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::vector<TestValue>>> calls;
    std::vector<double> in, out;
  };
  // The "add" functions apply after what is already set. Scaling takes (0, 1, 0) to (0, 2, 0), and
  // the rotation about x then takes it to (0, 0, -2); in the other order the 2 would be lost,
  // since z is scaled by 1.
  const std::vector<Case> cases = {
      {"rotation z by 90", {{"d3d_transform_set_rotation_z", {90}}}, {1, 0, 0}, {0, -1, 0}},
      {"translation after rotation",
       {{"d3d_transform_set_rotation_z", {90}}, {"d3d_transform_add_translation", {10, 0, 0}}},
       {1, 0, 0},
       {10, -1, 0}},
      {"axis rotation turns like the axis one", {{"d3d_transform_set_rotation_axis", {0, 0, 5, 90}}}, {1, 0, 0},
       {0, -1, 0}},
      {"scaling then rotation x",
       {{"d3d_transform_set_scaling", {1, 2, 1}}, {"d3d_transform_add_rotation_x", {90}}},
       {0, 1, 0},
       {0, 0, -2}},
  };
  for (const Case& c : cases) {
    // The first call of each case is a "set", which replaces the matrix, so nothing carries over
    // from the case before.
    for (const auto& [name, args] : c.calls) Call(name, args);
    const std::vector<double> got = Reals(Call("d3d_transform_vertex", {c.in[0], c.in[1], c.in[2]}));
    ASSERT_EQ(got.size(), 3u) << c.what;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.out[i], 1e-5) << c.what << " " << i;
  }
}

TEST_F(D3DFunctions, MatrixBuildComposesRotationsScaleAndPosition) {
  float identity[16];
  Matrix_Identity(identity);
  ExpectMatrixNear(Reals(Call("matrix_build", {0, 0, 0, 0, 0, 0, 1, 1, 1})), identity);
  // Points are row vectors: the scales stand on the diagonal and the position in elements 12 to
  // 14.
  const float scaled[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1};
  ExpectMatrixNear(Reals(Call("matrix_build", {10, 20, 30, 0, 0, 0, 2, 3, 4})), scaled);
  // xrotation 90 is d3d_transform_set_rotation_x (90).
  Call("d3d_transform_set_rotation_x", {90});
  float world[16];
  // The reference is the world matrix that the call above has just set, so both functions must
  // turn the same way.
  Graphics_GetMatrix(MATRIX_WORLD, world);
  ExpectMatrixNear(Reals(Call("matrix_build", {0, 0, 0, 90, 0, 0, 1, 1, 1})), world);
  // In general: turned about y, then x, then z, then scaled, then moved.
  float ry[16], rx[16], rz[16], s[16], a[16], b[16], want[16];
  Matrix_BuildRotationY(ry, Graphics_DegToRad(30));
  Matrix_BuildRotationX(rx, Graphics_DegToRad(-50));
  Matrix_BuildRotationZ(rz, Graphics_DegToRad(70));
  Matrix_BuildScaling(s, 2, 0.5f, 3);
  // With row vectors the left factor acts first, so the products below read in the order of the
  // steps: y, x, z, scale.
  Matrix_Multiply(a, ry, rx);
  Matrix_Multiply(b, a, rz);
  Matrix_Multiply(want, b, s);
  // The position is written in after the scaling, so it isn't scaled itself.
  want[12] = 1;
  want[13] = -2;
  want[14] = 3;
  // The arguments give the angles as x, y, z (-50, 30, 70), although the turn about y is applied
  // first.
  ExpectMatrixNear(Reals(Call("matrix_build", {1, -2, 3, -50, 30, 70, 2, 0.5, 3})), want, 1e-5);
}

TEST_F(D3DFunctions, MatrixGetSetAndMultiply) {
  const float m[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
  // Types are truncated: 2.9 is the world matrix, -0.5 the view matrix.
  Call("matrix_set", {2.9, MatrixValue(m)});
  ExpectMatrixNear(Reals(Call("matrix_get", {2})), m);
  Call("matrix_set", {-0.5, MatrixValue(m)});
  ExpectMatrixNear(Reals(Call("matrix_get", {0})), m);

  float identity[16];
  Matrix_Identity(identity);
  ExpectMatrixNear(Reals(Call("matrix_multiply", {MatrixValue(m), MatrixValue(identity)})), m);
  float t[16], s[16];
  Matrix_BuildTranslation(t, 1, 0, 0);
  Matrix_BuildScaling(s, 2, 2, 2);
  // Moved by 1, then doubled: 2. With the factors exchanged the origin would end at 1.
  const std::vector<double> ts = Reals(Call("matrix_multiply", {MatrixValue(t), MatrixValue(s)}));
  ASSERT_EQ(ts.size(), 16u);
  EXPECT_EQ(ts[12], 2);  // the origin moves to (2, 0, 0)
  EXPECT_EQ(ts[13], 0);
  EXPECT_EQ(ts[14], 0);

  // Entries of other kinds count by their value, or as 0.
  TestValue mixed = MatrixValue(identity);
  RValue seven;
  RValue_MarkEmpty(&seven);
  RValue_SetInt32(&seven, 7);
  Array_SetElement(&mixed.v, &seven, 12);
  RValue text;
  RValue_MarkEmpty(&text);
  RValue_SetString(&text, "9");
  Array_SetElement(&mixed.v, &text, 0);
  RValue_Clear(&text);
  Call("matrix_set", {2, mixed});
  const std::vector<double> got = Reals(Call("matrix_get", {2}));
  ASSERT_EQ(got.size(), 16u);
  EXPECT_EQ(got[12], 7);
  EXPECT_EQ(got[0], 0);
}

TEST_F(D3DFunctions, MatrixAndFrustumMisuseIsFatal) {
  // All zeros will do, because these cases are told apart by the number and kind of the arguments,
  // the matrix type and the array's length, not by the entries.
  const float m[16] = {};
  struct Case {
    const char* name;
    std::vector<TestValue> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"matrix_get", {3}, "Illegal matrix type"},
      {"matrix_get", {-1}, "Illegal matrix type"},
      {"matrix_get", {"0"}, "Illegal argument type"},
      {"matrix_get", {}, "Illegal argument count"},
      {"matrix_set", {2, MatrixValue(m, 15)}, "Illegal matrix"},
      {"matrix_set", {2, 5}, "Illegal argument type"},
      {"matrix_set", {3, MatrixValue(m)}, "Illegal matrix type"},
      {"matrix_set", {2}, "Illegal argument count"},
      {"matrix_multiply", {MatrixValue(m), "x"}, "Illegal argument type"},
      {"matrix_multiply", {MatrixValue(m), MatrixValue(m, 17)}, "Illegal matrix"},
      {"matrix_build", {0, 0, 0, 0, 0, 0, 1, 1}, "Illegal argument count or type"},
      {"matrix_build", {0, 0, 0, 0, 0, 0, 1, 1, "1"}, "Illegal argument type"},
      {"d3d_transform_vertex", {1, 2}, "Illegal argument count or type"},
      {"d3d_transform_vertex", {1, 2, "3"}, "Illegal argument type"},
      {"frustum_build", {1}, "Illegal argument count or type"},
      {"frustum_test_sphere", {0, 0, 0}, "Illegal argument count"},
      {"frustum_test_sphere", {"0", 0, 0, 0}, "Illegal argument type"},
  };
  ErrorCapture capture;
  for (const Case& c : cases) {
    // The result starts as 123; a call that fails must report and leave that value alone.
    const TestValue r = CallFunction(c.name, c.args, nullptr, nullptr, 123);
    // Taking the text also empties the capture, so each case sees its own message and the check
    // after the loop starts from nothing.
    const std::string text = capture.Take();
    EXPECT_TRUE(Contains(text, std::string("FATAL ERROR in")) && Contains(text, std::string(c.message) + "\n"))
        << c.name << ": " << text;
    EXPECT_TRUE(r.Kind() == VALUE_REAL && r.Real() == 123) << c.name << " changed its result";
  }
  // Counted as numbers, these pass the checks.
  TestValue yes;
  RValue_SetBool(&yes.v, true);
  // An int32, a bool and a real together give a full point of three numbers and no message.
  EXPECT_EQ(Reals(Call("d3d_transform_vertex", {TestValue::OfKind(VALUE_INT32, 3), yes, 0})).size(), 3u);
  EXPECT_EQ(capture.Take(), "");
}

TEST_F(D3DFunctions, FrustumTestsSpheresAgainstTheBuiltPlanes) {
  // Before any build every plane is zero.
  EXPECT_EQ(Real("frustum_test_sphere", {1000, -5000, 3, 0}), 1);
  EXPECT_EQ(Real("frustum_test_sphere", {0, 0, 0, -1}), 0);

  Call("d3d_set_projection_ortho", {0, 0, 64, 64, 0});
  // The planes come from the matrices in force at this call, so the projection has to be set
  // before it.
  EXPECT_EQ(Real("frustum_build", {}), 0);
  EXPECT_EQ(Real("frustum_test_sphere", {32, 32, 0, 1}), 1);
  EXPECT_EQ(Real("frustum_test_sphere", {500, 32, 0, 10}), 0);
  EXPECT_EQ(Real("frustum_test_sphere", {32, -500, 0, 10}), 0);
  // Just reaching the left plane (x = 0, give or take the half-pixel shift)
  // from outside, and just short of it.
  EXPECT_EQ(Real("frustum_test_sphere", {-10, 32, 0, 10.5}), 1);
  EXPECT_EQ(Real("frustum_test_sphere", {-10, 32, 0, 9.5}), 0);
  // Behind the camera, beyond the near plane.
  EXPECT_EQ(Real("frustum_test_sphere", {32, 32, -16100, 10}), 0);
  const float* planes = Frustum_Planes();
  for (int p = 0; p < kFrustumPlaneCount; ++p) {
    // Four floats a plane, the normal first. Its length must be 1, or the distance would not be in
    // the same units as the radius.
    const float* n = planes + p * 4;
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-5) << "plane " << p;
  }
}

TEST_F(D3DFunctions, LightFunctionsStoreWhatShadersRead) {
  ErrorCapture capture;
  // The direction is stored reversed and with length 1: (0, 0, 2) becomes (0, 0, -1). The fourth
  // value is 1 here and 0 for the point light below. The colour 0x0000FF is red, stored as parts
  // from 0 to 1.
  EXPECT_EQ(Real("d3d_light_define_direction", {0, 0, 0, 2, 0x0000FF}), -1);
  // A reference to the live record, so the later checks see what the calls have changed since.
  const LightRecord& l0 = LightState.lights[0];
  EXPECT_EQ(std::vector<float>(l0.direction, l0.direction + 4), (std::vector<float>{0, 0, -1, 1}));
  EXPECT_EQ(std::vector<float>(l0.colour, l0.colour + 4), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(l0.enable, 0.0f);  // defined, never enabled

  // The index is truncated, so 7.9 is light 7.
  EXPECT_EQ(Real("d3d_light_define_point", {7.9, 1, 2, 3, 0, 0xFF0000}), -1);
  const LightRecord& l7 = LightState.lights[7];
  EXPECT_EQ(std::vector<float>(l7.positionRange, l7.positionRange + 4), (std::vector<float>{1, 2, 3, 0}));
  EXPECT_EQ(std::vector<float>(l7.direction, l7.direction + 4), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(l7.colour[2], 1.0f);
  // The enable argument is on from one half, as 0.4 further down shows.
  EXPECT_EQ(Real("d3d_light_enable", {7, 0.5}), -1);
  EXPECT_EQ(l7.enable, 1.0f);
  // What a shader gets: light 0, never enabled, gives a zero colour.
  float direction[32], colour[32], positionRange[32];
  Lights_GetShaderValues(direction, colour, positionRange);
  EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(std::vector<float>(direction, direction + 4), (std::vector<float>{0, 0, -1, 1}));
  EXPECT_EQ(std::vector<float>(colour + 28, colour + 32), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(std::vector<float>(positionRange + 28, positionRange + 32), (std::vector<float>{1, 2, 3, 0}));
  Call("d3d_light_enable", {7, 0.4});
  EXPECT_EQ(l7.enable, 0.0f);
  EXPECT_EQ(capture.Take(), "");

  // Just past each end of the range, and a value that no int can hold.
  for (const double index : {8.0, -1.0, 1e30}) {
    // A copy of the whole state, compared byte for byte below: a refused index must not touch any
    // light, nor the ambient colour or the lighting switch.
    const LightStateRecord before = LightState;
    EXPECT_EQ(Real("d3d_light_define_direction", {index, 1, 0, 0, 0}), -1);
    Call("d3d_light_define_point", {index, 1, 0, 0, 5, 0});
    Call("d3d_light_enable", {index, 1});
    const std::string text = capture.Take();
    EXPECT_TRUE(Contains(text, "Light index out of range - must be between 0 and 7 (inclusive)")) << text;
    EXPECT_FALSE(Contains(text, "FATAL")) << text;
    EXPECT_EQ(std::memcmp(&before, &LightState, sizeof before), 0) << index;
  }

  Call("d3d_light_define_ambient", {0x0000FF});
  EXPECT_EQ(LightState.ambient, 0x0000FFu);
  Call("d3d_light_define_ambient", {"255"});  // not a number: nothing
  EXPECT_EQ(LightState.ambient, 0x0000FFu);
  Call("d3d_set_lighting", {1});
  EXPECT_TRUE(LightState.lighting);
  EXPECT_EQ(RenderState_Get(RS_LIGHTING), 1u);
}

TEST_F(D3DFunctions, AlphaBlendSwitchChecksItsArgument) {
  ErrorCapture capture;
  struct Case {
    std::vector<TestValue> args;
    uint32_t blend;
    const char* message;
  };
  // This switch truncates, unlike the flags that turn on at one half: 0.7 and -0.9 are off, 1.7
  // and -2 on. The two faulty calls must leave the state alone, so their expected value is that of
  // the case before them, and the order of the cases matters.
  const std::vector<Case> cases = {
      {{0.7}, 0, nullptr},
      {{1.7}, 1, nullptr},
      {{1, 1}, 1, "Illegal argument count"},
      {{-0.9}, 0, nullptr},
      {{"1"}, 0, "Illegal argument type: true/false expected"},
      {{-2}, 1, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Real("draw_enable_alphablend", c.args), 0);
    EXPECT_EQ(RenderState_Get(RS_ALPHA_BLEND) != 0, c.blend != 0);
    const std::string text = capture.Take();
    if (c.message) {
      EXPECT_TRUE(Contains(text, std::string(c.message) + "\n")) << text;
      EXPECT_FALSE(Contains(text, "FATAL")) << text;
    } else {
      EXPECT_EQ(text, "");
    }
  }
  // The second name drives the same render state.
  Call("Ombu_EnableAlphaBlend", {0});
  EXPECT_EQ(RenderState_Get(RS_ALPHA_BLEND), 0u);
  Call("Ombu_EnableAlphaBlend", {1});
  EXPECT_EQ(Real("draw_flush", {}), 0);
  EXPECT_EQ(Real("draw_texture_flush", {}), 0);
}

// A white square facing the camera (normal towards -z) at z, from 16 to 48,
// drawn through the batch with the 36-byte layout.
void DrawLitSquare(float z, float nz = -1) {
  // Cleared before each drawing, so the pixel read later can't come from an earlier square.
  Graphics_ClearTarget(0, 1.0f, 0, 3);
  // 36 bytes are position 12, normal 12, colour 4 and texture coordinates 8; the size passed must
  // match the struct that is written.
  auto* v = static_cast<SVertexNormalTexColour*>(Graphics_AllocVerts(DEVPT_TRIANGLELIST, nullptr, 36, 6));
  ASSERT_NE(v, nullptr);
  // Two triangles that share the diagonal from (48, 16) to (16, 48), both clockwise on the screen.
  const float corners[6][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 16}, {48, 48}, {16, 48}};
  for (int i = 0; i < 6; ++i) {
    v[i] = SVertexNormalTexColour{corners[i][0], corners[i][1], z, 0, 0, nz, 0xFFFFFFFFu, 0, 0};
  }
}

// Adds what the lighting tests have in common: 3D mode, a projection of one unit to a pixel, no
// ambient light, lighting on and blending off, so that a pixel is the lit colour itself. The base
// set-up comes first because it registers the functions called here; for the same reason blending
// is turned on again before the base tear-down.
class D3DLighting : public D3DFunctions {
 protected:
  void SetUp() override {
    D3DFunctions::SetUp();
    Call("d3d_start", {});
    Call("d3d_set_projection_ortho", {0, 0, kWidth, kHeight, 0});
    Call("d3d_light_define_ambient", {0});
    Call("d3d_set_lighting", {1});
    Call("draw_enable_alphablend", {0});
  }
  void TearDown() override {
    Call("draw_enable_alphablend", {1});
    D3DFunctions::TearDown();
  }
  // Rgb has red in bits 16 to 23, whereas the functions take it in the lowest byte.
  int RedAtCentre() { return static_cast<int>((ReadScreen().Rgb(32, 32) >> 16) & 0xFF); }
};

TEST_F(D3DLighting, DirectionalLightShadesByTheAngleToTheFace) {
  struct Case {
    float dx, dy, dz;
    int red;
  };
  // Grey 128 along the view lights the facing side fully; against it, or
  // from a zero direction, nothing; at 60 degrees half.
  for (const Case& c : {Case{0, 0, 1, 128}, Case{0, 0, -1, 0}, Case{0, 0, 0, 0},
                        Case{0, std::sqrt(3.0f), 1, 64}}) {
    Call("d3d_light_define_direction", {1, c.dx, c.dy, c.dz, 0x808080});
    Call("d3d_light_enable", {1, 1});
    // The square faces -z, so light that travels towards +z meets it head on.
    DrawLitSquare(0);
    EXPECT_NEAR(RedAtCentre(), c.red, 1) << c.dx << "," << c.dy << "," << c.dz;
  }
  // Disabled, only the ambient colour remains, red staying red.
  Call("d3d_light_define_direction", {1, 0, 0, 1, 0xFFFFFF});
  Call("d3d_light_enable", {1, 0});
  Call("d3d_light_define_ambient", {0x000080});
  DrawLitSquare(0);
  // The ambient 0x000080 has red in its lowest byte; on the screen this is 0x800000.
  EXPECT_EQ(ReadScreen().Rgb(32, 32), 0x800000u);
}

TEST_F(D3DLighting, PointLightsFadeWithDistanceUpToTheirRange) {
  // A white light 100 in front of the square's centre. Lighting is worked out
  // at the vertices, each corner d away at the same angle: strength
  // cos * 1 / (1 + d / range), nothing past the range, and range 0 reaches
  // everywhere without fading.
  const double d = std::sqrt(16.0 * 16 + 16 * 16 + 100 * 100);
  // The cosine is 100 / d, which leaves about 248.7 of 255 before fading.
  const double lit = 255 * 100 / d;
  struct Case {
    float range;
    double red;
  };
  // Range 110 gives about 128.7 and range 300 about 185.4. Range 100 gives 0, since the corners
  // are 102.5 away, although the square's centre is exactly 100 away.
  for (const Case& c : {Case{110, lit / (1 + d / 110)}, Case{300, lit / (1 + d / 300)}, Case{100, 0},
                        Case{0, lit}}) {
    Call("d3d_light_define_point", {2, 32, 32, -100, c.range, 0xFFFFFF});
    Call("d3d_light_enable", {2, 1});
    DrawLitSquare(0);
    EXPECT_NEAR(RedAtCentre(), c.red, 1.5) << c.range;
  }
}

TEST_F(D3DLighting, LightsSurviveADeviceReset) {
  Call("d3d_light_define_direction", {0, 0, 0, 1, 0x808080});
  Call("d3d_light_enable", {0, 1});
  Call("d3d_light_define_ambient", {0x202020});
  End_Frame(false);
  // The device is marked lost between two frames, and the next Start_Frame must bring it back. The
  // projection is set again afterwards but the lights are not, so the shading below comes from the
  // light state kept across the reset.
  Display_MarkDeviceLost();
  ASSERT_TRUE(Start_Frame());
  Call("d3d_set_projection_ortho", {0, 0, kWidth, kHeight, 0});
  DrawLitSquare(0);
  // The directional light gives 0x80 = 128 and the ambient adds 0x20 = 32.
  EXPECT_NEAR(RedAtCentre(), 128 + 32, 2);
}

TEST_F(D3DLighting, CullingHidesFacesWoundCounterClockwiseOnTheScreen) {
  // These vertices have no normal, so lighting is turned off and the plain red shows.
  Call("d3d_set_lighting", {0});
  Call("d3d_set_culling", {1});
  // Draws the same three corners in either order: (8, 8), (56, 8), (8, 56) runs clockwise on a
  // screen whose y points down, and exchanging the last two reverses it. The pixel (16, 16) lies
  // inside both.
  auto draw = [](bool clockwise) {
    Graphics_ClearTarget(0, 1.0f, 0, 3);
    auto* v = static_cast<SVertexColour*>(Graphics_AllocVerts(DEVPT_TRIANGLELIST, nullptr, 16, 3));
    v[0] = SVertexColour{8, 8, 0, 0xFFFF0000u};
    v[1] = clockwise ? SVertexColour{56, 8, 0, 0xFFFF0000u} : SVertexColour{8, 56, 0, 0xFFFF0000u};
    v[2] = clockwise ? SVertexColour{8, 56, 0, 0xFFFF0000u} : SVertexColour{56, 8, 0, 0xFFFF0000u};
  };
  draw(false);
  // The culled triangle leaves the cleared black. The visible one comes second to show that the
  // pixel is really covered.
  EXPECT_EQ(ReadScreen().Rgb(16, 16), 0u);
  draw(true);
  EXPECT_EQ(ReadScreen().Rgb(16, 16), 0xFF0000u);
}

// A game that names one of the group's functions must find it, whichever of
// the group's two registrations it belongs to; the two spellings of colour,
// and the two alpha-blend names, share their handlers.
TEST(D3DGroup, EveryNameOfTheGroupIsRegistered) {
  // Starts from an empty table, so a name found below comes from the two registrations that
  // follow.
  Function_FreeTable();
  InitD3DFunctions();
  InitD3DPrimitiveFunctions();
  const char* const names[] = {
      "d3d_start", "d3d_end", "d3d_set_perspective", "d3d_set_hidden", "d3d_set_depth", "d3d_set_lighting",
      "d3d_set_shading", "d3d_set_fog", "d3d_set_culling", "d3d_set_zwriteenable", "d3d_primitive_begin",
      "d3d_primitive_begin_texture", "d3d_primitive_end", "d3d_vertex", "d3d_vertex_color", "d3d_vertex_colour",
      "d3d_vertex_texture", "d3d_vertex_texture_color", "d3d_vertex_texture_colour", "d3d_vertex_normal",
      "d3d_vertex_normal_color", "d3d_vertex_normal_colour", "d3d_vertex_normal_texture",
      "d3d_vertex_normal_texture_color", "d3d_vertex_normal_texture_colour", "d3d_draw_block", "d3d_draw_cylinder",
      "d3d_draw_cone", "d3d_draw_ellipsoid", "d3d_draw_wall", "d3d_draw_floor", "d3d_set_projection",
      "d3d_set_projection_ext", "d3d_set_projection_ortho", "d3d_set_projection_perspective",
      "d3d_transform_set_identity", "d3d_transform_set_translation", "d3d_transform_set_scaling",
      "d3d_transform_set_rotation_x", "d3d_transform_set_rotation_y", "d3d_transform_set_rotation_z",
      "d3d_transform_set_rotation_axis", "d3d_transform_add_translation", "d3d_transform_add_scaling",
      "d3d_transform_add_rotation_x", "d3d_transform_add_rotation_y", "d3d_transform_add_rotation_z",
      "d3d_transform_add_rotation_axis", "d3d_transform_stack_clear", "d3d_transform_stack_empty",
      "d3d_transform_stack_push", "d3d_transform_stack_pop", "d3d_transform_stack_top",
      "d3d_transform_stack_discard", "d3d_transform_vertex", "matrix_get", "matrix_set", "matrix_build",
      "matrix_multiply", "frustum_build", "frustum_test_sphere", "d3d_light_define_ambient",
      "d3d_light_define_direction", "d3d_light_define_point", "d3d_light_enable", "d3d_model_create",
      "d3d_model_destroy", "d3d_model_clear", "d3d_model_load", "d3d_model_save", "d3d_model_draw",
      "d3d_model_primitive_begin", "d3d_model_primitive_end", "d3d_model_vertex", "d3d_model_vertex_color",
      "d3d_model_vertex_colour", "d3d_model_vertex_texture", "d3d_model_vertex_texture_color",
      "d3d_model_vertex_texture_colour", "d3d_model_vertex_normal", "d3d_model_vertex_normal_color",
      "d3d_model_vertex_normal_colour", "d3d_model_vertex_normal_texture", "d3d_model_vertex_normal_texture_color",
      "d3d_model_vertex_normal_texture_colour", "d3d_model_block", "d3d_model_cylinder", "d3d_model_cone",
      "d3d_model_ellipsoid", "d3d_model_wall", "d3d_model_floor", "Ombu_EnableAlphaBlend", "draw_enable_alphablend",
      "draw_texture_flush", "draw_flush",
  };
  for (const char* name : names) {
    int index = -1;
    // A missing name doesn't stop the loop, so one run reports all of them.
    EXPECT_TRUE(Function_FindBuiltin(name, &index)) << name;
  }
  // Gives null for a name that isn't found. Two missing names would therefore compare equal; the
  // loop above is what shows that they exist.
  auto handler = [](const char* name) {
    int index = -1;
    return Function_FindBuiltin(name, &index) ? Function_Table()[index].handler : nullptr;
  };
  EXPECT_EQ(handler("Ombu_EnableAlphaBlend"), handler("draw_enable_alphablend"));
  EXPECT_EQ(handler("d3d_vertex_normal_texture_color"), handler("d3d_vertex_normal_texture_colour"));
  Function_FreeTable();
}

}  // namespace
