// The three transforms (view, projection, world) with the two products derived
// from them, the matrix maths everything builds matrices with, the d3d_* cores
// (3D mode, projections, world transforms) and the world-transform stack.
// Matrices are 16 floats, row-major, used with row vectors: translation sits
// in elements 12..14 and A·B applies A first.
#pragma once

enum : int { MATRIX_VIEW = 0, MATRIX_PROJECTION = 1, MATRIX_WORLD = 2, MATRIX_WORLD_VIEW = 3, MATRIX_WVP = 4 };
constexpr int kTransformStackSize = 51;

extern bool Graphics_3DMode;
extern float Graphics_Depth;
extern bool Graphics_ProjectionIsOrtho;
extern float Graphics_ProjectionNear;
extern float Graphics_ProjectionFar;
extern bool Graphics_SkipViewCulling;

// Degrees to radians as the run-time computes it.
float Graphics_DegToRad(double degrees);

void Graphics_GetMatrix(int index, float out[16]);
void Graphics_SetMatrix(int index, const float m[16]);
// The derived entries too (3 world·view, 4 world·view·projection).
const float* Graphics_MatrixTable(int index);
// Projections stored while on are moved by half a pixel (off during a manual
// clear).
void Graphics_SetHalfPixelShift(bool on);
bool Graphics_GetHalfPixelShift();

void Matrix_Identity(float out[16]);
void Matrix_Multiply(float out[16], const float a[16], const float b[16]);
void Matrix_BuildLookAt(float out[16], const float eye[3], const float at[3], const float up[3]);
void Matrix_BuildRotationX(float out[16], float angle);
void Matrix_BuildRotationY(float out[16], float angle);
void Matrix_BuildRotationZ(float out[16], float angle);
void Matrix_BuildRotationAxis(float out[16], float axis[3], float angle);
void Matrix_BuildPerspectiveFov(float out[16], float fovy, float aspect, float znear, float zfar);
void Matrix_BuildPerspective(float out[16], float width, float height, float znear, float zfar);
void Matrix_BuildOrtho(float out[16], float width, float height, float znear, float zfar);
void Matrix_BuildTranslation(float out[16], float x, float y, float z);
void Matrix_BuildScaling(float out[16], float x, float y, float z);
bool Matrix_Invert(float m[16]);
// Turned about y, then x, then z (degrees), then scaled along the world axes,
// then moved by (x, y, z).
void Matrix_BuildTransform(float out[16], float x, float y, float z, float xr, float yr, float zr, float xs,
                           float ys, float zs);
void Vector_Normalise(float v[3]);
void Vector_NormaliseTo(const float v[3], float out[3]);

bool D3D_SetMode(bool on);
void D3D_SetDepth(float z);
void D3D_SetProjection(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                       float zup);
void D3D_SetProjectionExt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup,
                          float yup, float zup, float angle, float aspect, float znear, float zfar);
void D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);
void D3D_TransformSetIdentity();
void D3D_TransformSetTranslation(float x, float y, float z);
void D3D_TransformSetScaling(float x, float y, float z);
void D3D_TransformSetRotationX(float angle);
void D3D_TransformSetRotationY(float angle);
void D3D_TransformSetRotationZ(float angle);
void D3D_TransformSetRotationAxis(float x, float y, float z, float angle);
void D3D_TransformAddTranslation(float x, float y, float z);
void D3D_TransformAddScaling(float x, float y, float z);
void D3D_TransformAddRotationX(float angle);
void D3D_TransformAddRotationY(float angle);
void D3D_TransformAddRotationZ(float angle);
void D3D_TransformAddRotationAxis(float x, float y, float z, float angle);
void D3D_TransformStackClear();
bool D3D_TransformStackEmpty();
bool D3D_TransformStackPush();
bool D3D_TransformStackPop();
bool D3D_TransformStackTop();
bool D3D_TransformStackDiscard();
void D3D_TransformVertex(float* x, float* y, float* z);
