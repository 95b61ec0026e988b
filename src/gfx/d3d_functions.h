// The "3D.." group of built-in script functions: how its handlers read their
// arguments, and the registration of the 3D state, projection, transform,
// matrix, frustum and light functions (InitD3DFunctions).
//
// Unlike the drawing functions, most handlers of this group read each
// argument as a number without looking further at its kind and report
// nothing: a real as it is, an int32, int64 or bool by its value, anything
// else as 0. Missing arguments read as 0.
#pragma once

#include <cstdint>

#include "core/value.h"

double D3DArg_Number(const RValue& v);
// A double as an integer, truncated toward zero; NaN and numbers beyond the
// 64-bit range give INT64_MIN (so their low 32 bits are 0).
int64_t D3DArg_ToInt64(double d);

// R: the number as the nearest float.
inline float D3DArg_R(const RValue& v) { return static_cast<float>(D3DArg_Number(v)); }
// N: rounded to the nearest integer, halves to even.
int64_t D3DArg_N(const RValue& v);
// Z: truncated toward zero.
inline int64_t D3DArg_Z(const RValue& v) { return D3DArg_ToInt64(D3DArg_Number(v)); }
// Q: a flag, on at 0.5 or more.
inline bool D3DArg_Q(const RValue& v) { return D3DArg_Number(v) >= 0.5; }

// The matrix and frustum functions (matrix_functions.cpp), in their place in
// the group's order.
void InitMatrixFunctions();
