// Handlers of the matrix and frustum functions of the "3D.." group. Unlike
// the rest of the group they check their argument count and kinds, and every
// failure is fatal. Matrices are arrays whose first row holds 16 numbers in
// row-major order.
#include <cstdint>

#include "core/function_table.h"
#include "gfx/d3d_functions.h"
#include "gfx/frustum.h"
#include "gfx/matrix.h"
#include "gfx/view.h"
#include "world/error_report.h"

namespace {

constexpr char kCountOrTypeMessage[] = "Illegal argument count or type";
constexpr char kCountMessage[] = "Illegal argument count";
constexpr char kTypeMessage[] = "Illegal argument type";
constexpr char kMatrixTypeMessage[] = "Illegal matrix type";
constexpr char kMatrixMessage[] = "Illegal matrix";

bool Fail(const char* message) {
  Error_ShowAction(message, true);
  return false;
}

bool AllNumbers(const RValue* args, int count) {
  for (int i = 0; i < count; ++i) {
    if (!RValue_IsNumber(args[i])) return false;
  }
  return true;
}

// The matrix type of a number: truncated, so 2.9 is the world matrix and
// -0.5 the view matrix.
bool MatrixType(const RValue& v, int* type) {
  const int64_t t = D3DArg_Z(v);
  if (t < 0 || t > 2) return Fail(kMatrixTypeMessage);
  *type = static_cast<int>(t);
  return true;
}

bool IsArray(const RValue& v) { return v.Kind() == VALUE_ARRAY && v.arr != nullptr; }

// The 16 entries of an array's first row as floats.
bool ReadMatrix(const RValue& v, float out[16]) {
  const RefArray* arr = v.arr;
  if (arr->rowCount < 1 || !arr->rows || arr->rows[0].length != 16 || !arr->rows[0].block) {
    return Fail(kMatrixMessage);
  }
  RValue scratch;
  for (int i = 0; i < 16; ++i) out[i] = D3DArg_R(*RefArrayRow_At(arr->rows[0], i, &scratch));
  return true;
}

void ResultArray(RValue* result, const float* values, int n) {
  double reals[16];
  for (int i = 0; i < n; ++i) reals[i] = values[i];
  Array_CreateReals(result, n, reals);
}

QZ_HANDLER(F_D3DTransformVertex) {
  if (argc != 3 || !args) {
    Fail(kCountOrTypeMessage);
    return;
  }
  if (!AllNumbers(args, 3)) {
    Fail(kTypeMessage);
    return;
  }
  float p[3] = {D3DArg_R(args[0]), D3DArg_R(args[1]), D3DArg_R(args[2])};
  D3D_TransformVertex(&p[0], &p[1], &p[2]);
  ResultArray(result, p, 3);
}

QZ_HANDLER(F_MatrixGet) {
  if (argc != 1 || !args) {
    Fail(kCountMessage);
    return;
  }
  if (!RValue_IsNumber(args[0])) {
    Fail(kTypeMessage);
    return;
  }
  int type = 0;
  if (!MatrixType(args[0], &type)) return;
  float m[16];
  Graphics_GetMatrix(type, m);
  ResultArray(result, m, 16);
}

// The culling bounds follow the new matrix like those of every other
// transform change.
QZ_HANDLER(F_MatrixSet) {
  if (argc != 2 || !args) {
    Fail(kCountMessage);
    return;
  }
  if (!RValue_IsNumber(args[0]) || !IsArray(args[1])) {
    Fail(kTypeMessage);
    return;
  }
  int type = 0;
  float m[16];
  if (!MatrixType(args[0], &type) || !ReadMatrix(args[1], m)) return;
  Graphics_SetMatrix(type, m);
  Graphics_MarkMatrixChanged();
}

QZ_HANDLER(F_MatrixBuild) {
  if (argc != 9 || !args) {
    Fail(kCountOrTypeMessage);
    return;
  }
  if (!AllNumbers(args, 9)) {
    Fail(kTypeMessage);
    return;
  }
  float m[16];
  Matrix_BuildTransform(m, D3DArg_R(args[0]), D3DArg_R(args[1]), D3DArg_R(args[2]), D3DArg_R(args[3]),
                        D3DArg_R(args[4]), D3DArg_R(args[5]), D3DArg_R(args[6]), D3DArg_R(args[7]),
                        D3DArg_R(args[8]));
  ResultArray(result, m, 16);
}

QZ_HANDLER(F_MatrixMultiply) {
  if (argc != 2 || !args) {
    Fail(kCountMessage);
    return;
  }
  if (!IsArray(args[0]) || !IsArray(args[1])) {
    Fail(kTypeMessage);
    return;
  }
  float a[16], b[16], out[16];
  if (!ReadMatrix(args[0], a) || !ReadMatrix(args[1], b)) return;
  Matrix_Multiply(out, a, b);
  ResultArray(result, out, 16);
}

QZ_HANDLER(F_FrustumBuild) {
  if (argc != 0) {
    Fail(kCountOrTypeMessage);
    return;
  }
  float view[16], projection[16], m[16];
  Graphics_GetMatrix(MATRIX_VIEW, view);
  Graphics_GetMatrix(MATRIX_PROJECTION, projection);
  Matrix_Multiply(m, view, projection);
  Frustum_BuildPlanes(m);
  RValue_SetReal(result, 0.0);
}

// Only the first argument's kind is checked; the others read as numbers.
QZ_HANDLER(F_FrustumTestSphere) {
  if (argc != 4 || !args) {
    Fail(kCountMessage);
    return;
  }
  if (!RValue_IsNumber(args[0])) {
    Fail(kTypeMessage);
    return;
  }
  const bool inside = Frustum_TestSphere(D3DArg_R(args[0]), D3DArg_R(args[1]), D3DArg_R(args[2]), D3DArg_R(args[3]));
  RValue_SetReal(result, inside ? 1.0 : 0.0);
}

// matrix_build is recorded with 2 arguments and demands 9.
constexpr FunctionRegistration kMatrixFunctions[] = {
    {"d3d_transform_vertex", F_D3DTransformVertex, 3},
    {"matrix_get", F_MatrixGet, 1},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_build", F_MatrixBuild, 2},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"frustum_build", F_FrustumBuild, 0},
    {"frustum_test_sphere", F_FrustumTestSphere, 4},
};

}  // namespace

void InitMatrixFunctions() { Function_AddAll<kMatrixFunctions>(); }
