/*
 * Computes directions, distances, dot products, angle differences and medians, with many
 * intermediate results passed through F to round them from double to float. Where those roundings
 * stand decides the last bits of a result, so merging two expressions or dropping a cast can
 * change it. The degree conversions share kMathPiSingle, whose small error the snapping helpers
 * hide near zero or just past whole numbers.
 */
#include "core/math.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr float kSnapLimit = 1e-5f;
constexpr float kLengthDirSnap = 1e-4f;

inline float F(double v) { return static_cast<float>(v); }

// Only a value just past a whole number, away from zero, comes back to it:
// 3.00001 gives 3, 2.99999 stays.
float SnapBeyondWhole(float v) {
  // Truncation goes toward zero, so -3.00001 gives -3 too, while 2.99999 is compared with 2 and
  // keeps its value.
  const float whole = std::trunc(v);
  return std::fabs(v - whole) < kLengthDirSnap ? whole : v;
}

}  // namespace

double Math_Sign(double x) {
  if (!(x >= 0.0)) return -1.0;
  return x == 0.0 ? 0.0 : 1.0;
}

float Math_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = F(static_cast<double>(x2) - x1);
  const float dy = F(static_cast<double>(y2) - y1);
  if (dx == 0.0f) {
    if (dy > 0.0f) return 270.0f;
    if (dy < 0.0f) return 90.0f;
    return 0.0f;
  }
  const float radians = F(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
  const float a = F(radians * 180.0 / kMathPiSingle);
  // Room y grows downwards, so the angle is turned round: from (0, 0) to (1, 1) a is 45 and the
  // result 315.
  return a > 0.0f ? F(360.0 - a) : -a;
}

float Math_LengthDirX(float length, float direction) {
  const float angle = Math_DegreesToRadiansSingle(direction);
  // At length 10 and direction 90 the cosine is about -4.4e-8, because the angle is a rounded
  // float; the snap below makes the product a zero.
  const float v = F(static_cast<double>(F(std::cos(static_cast<double>(angle)))) * length);
  return SnapBeyondWhole(v);
}

float Math_LengthDirY(float length, float direction) {
  const float angle = Math_DegreesToRadiansSingle(direction);
  const float v = F(-(static_cast<double>(F(std::sin(static_cast<double>(angle)))) * length));
  return SnapBeyondWhole(v);
}

double Math_Frac(double x) { return x - std::trunc(x); }

float Math_Snap(double r) {
  const float single = F(r);
  return std::fabs(single) < kSnapLimit ? 0.0f : single;
}

float Math_DegreesToRadiansSingle(float degrees) { return F(degrees * kMathPiSingle / 180.0); }

float Math_RadiansToDegreesSnapped(float radians) { return Math_Snap(F(radians * 180.0 / kMathPiSingle)); }

float Math_PointDistance(float x1, float y1, float x2, float y2) {
  const double dx = F(static_cast<double>(x2) - x1);
  const double dy = F(static_cast<double>(y2) - y1);
  return F(std::sqrt(static_cast<double>(F(dx * dx + dy * dy))));
}

float Math_PointDistance3D(float x1, float y1, float z1, float x2, float y2, float z2) {
  const double dx = F(static_cast<double>(x2) - x1);
  const double dy = F(static_cast<double>(y2) - y1);
  const double dz = F(static_cast<double>(z2) - z1);
  return F(std::sqrt(static_cast<double>(F(dx * dx + dy * dy + dz * dz))));
}

namespace {

// Both the sum of squares and its root are rounded to float, while the callers' dot product stays
// in double.
double LengthSingle(double squares) { return F(std::sqrt(static_cast<double>(F(squares)))); }

}  // namespace

double Math_DotProductNormalised(float x1, float y1, float x2, float y2) {
  const double n = static_cast<double>(x1) * x2 + static_cast<double>(y1) * y2;
  const double l1 = LengthSingle(static_cast<double>(x1) * x1 + static_cast<double>(y1) * y1);
  const double l2 = LengthSingle(static_cast<double>(x2) * x2 + static_cast<double>(y2) * y2);
  return n / (l1 * l2);
}

double Math_DotProductNormalised3D(float x1, float y1, float z1, float x2, float y2, float z2) {
  const double n = static_cast<double>(x1) * x2 + static_cast<double>(y1) * y2 + static_cast<double>(z1) * z2;
  const double l1 =
      LengthSingle(static_cast<double>(x1) * x1 + static_cast<double>(y1) * y1 + static_cast<double>(z1) * z1);
  const double l2 =
      LengthSingle(static_cast<double>(x2) * x2 + static_cast<double>(y2) * y2 + static_cast<double>(z2) * z2);
  return n / (l1 * l2);
}

double Math_AngleDifference(float a, float b) {
  float d = F(static_cast<double>(a) - b);
  d = F(std::fmod(static_cast<double>(d), 360.0));
  // The remainder keeps its sign, so d lies between -360 and 360 here; 540 makes it positive and
  // includes the half turn taken off at the end. For 350 and 10, d runs 340, 880, 160 and the
  // result is -20.
  d = F(static_cast<double>(d) + 540.0);
  d = F(std::fmod(static_cast<double>(d), 360.0));
  return static_cast<double>(d) - 180.0;
}

double Math_Median(double* values, int count) {
  if (count <= 0 || !values) return 0.0;
  // NaN has no place in an order: it goes last, so the sort stays well defined.
  double* end = std::stable_partition(values, values + count, [](double v) { return !std::isnan(v); });
  std::stable_sort(values, end);
  // The count still includes the NaNs: {NaN, 1, 3} gives 3, but {NaN, NaN, 1} gives NaN.
  return values[count / 2];
}
