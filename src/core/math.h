// Numeric cores of the maths script functions. Many of them work in single
// precision: inputs are floats, intermediate steps are computed in double and
// rounded back to float where marked, so that results match the game's own
// arithmetic bit for bit. The compiled game code calls the first four directly.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#include <climits>
#include <cmath>
#endif

// Pi rounded to single precision, used as a double in every degree conversion.
constexpr double kMathPiSingle = 3.1415927410125732;

// -1 for anything that is not 0 or more (NaN included), 0 for zero, else 1.
double Math_Sign(double x);
// Degrees from the first point to the second, 0 to 360 (360 excluded); room y
// grows downwards, so a point straight above is at 90.
float Math_PointDirection(float x1, float y1, float x2, float y2);
float Math_LengthDirX(float length, float direction);
float Math_LengthDirY(float length, float direction);

// Nearest whole number, ties to even, as a 32-bit integer; NaN and values
// outside the 32-bit range give INT32_MIN (the processor's indefinite value).
inline int32_t Math_RoundToInt32(double x) {
#if defined(__SSE2__)
  // The conversion rounds as the current mode does (to nearest, ties to
  // even) and gives the indefinite value for NaN and out of range: one
  // instruction where the library's nearbyint was a call.
  return _mm_cvtsd_si32(_mm_set_sd(x));
#else
  if (!(x >= -2147483648.5 && x < 2147483647.5)) return INT32_MIN;
  const double r = std::nearbyint(x);
  return r >= 2147483648.0 ? INT32_MIN : static_cast<int32_t>(r);
#endif
}
// x minus x truncated toward zero.
double Math_Frac(double x);

// A trigonometric result rounded to single precision, with magnitudes below
// 1e-5 snapped to 0.
float Math_Snap(double r);
// Degrees to radians through single precision (the input form of dsin ...).
float Math_DegreesToRadiansSingle(float degrees);
// A radian result already in single precision, as snapped degrees.
float Math_RadiansToDegreesSnapped(float radians);

float Math_PointDistance(float x1, float y1, float x2, float y2);
float Math_PointDistance3D(float x1, float y1, float z1, float x2, float y2, float z2);
// The dot product over the product of the lengths; zero-length vectors give
// the IEEE quotient.
double Math_DotProductNormalised(float x1, float y1, float x2, float y2);
double Math_DotProductNormalised3D(float x1, float y1, float z1, float x2, float y2, float z2);
// a - b brought into -180 to 180 (180 excluded).
double Math_AngleDifference(float a, float b);

// Sorts the values in place (NaN compares equal to everything) and gives the
// element at count / 2: the upper middle for an even count. 0 for none.
double Math_Median(double* values, int count);
