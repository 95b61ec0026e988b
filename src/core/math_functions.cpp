// Script handlers of the maths functions, and the registration of the whole
// "Math.." group (maths, strings, arrays, kinds and random numbers).
#include <array>
#include <cmath>
#include <vector>

#include "core/args.h"
#include "core/function_table.h"
#include "core/math.h"
#include "core/math_handlers.h"
#include "core/value.h"
#include "core/runtime_error.h"

// A result that is already real is left alone, so the number in it survives. Any other kind is
// cleared first, while its kind field still tells what it holds, and only then marked real.
void Math_ResultKeepsPayload(RValue* result) {
  if (result->Kind() != VALUE_REAL) RValue_Clear(result);
  result->kind = VALUE_REAL;
}

namespace {

void Real(RValue* result, double v) { RValue_SetReal(result, v); }

double R(const RValue* args, int i) { return Arg_GetReal(args, i); }
float S(const RValue* args, int i) { return Arg_GetFloat(args, i); }

// The first N arguments read in order, so that a report names the first bad one.
template <int N>
std::array<double, N> Reals(int argc, RValue* args) {
  const HandlerArgs<N> a(argc, args);
  std::array<double, N> v;
  // A loop rather than reads inside one call's argument list, because C++ leaves the order in
  // which call arguments are evaluated open.
  for (int i = 0; i < N; ++i) v[i] = R(a, i);
  return v;
}
template <int N>
std::array<float, N> Singles(int argc, RValue* args) {
  const HandlerArgs<N> a(argc, args);
  std::array<float, N> v;
  // Each argument is rounded to single precision before any arithmetic, so whole numbers beyond 24
  // bits lose their last digits: 16777217 arrives as 16777216. Handlers that need full doubles use
  // Reals.
  for (int i = 0; i < N; ++i) v[i] = S(a, i);
  return v;
}

// One real argument in, one real out.
template <double (*Fn)(double)>
void Unary(RValue* result, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The argument is read and Fn applied before the result is written. Fn has no way to report an
  // error, so a function that must refuse some inputs needs a handler of its own, as F_Sqrt has.
  Real(result, Fn(R(a, 0)));
}

double Abs(double x) { return std::fabs(x); }
double Round(double x) { return Math_RoundToInt32(x); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Sqr(double x) { return x * x; }
double Exp(double x) { return std::exp(x); }
// Zero gives minus infinity and a negative number gives NaN, both without a report. The same holds
// for the other logarithms.
double Ln(double x) { return std::log(x); }
// A quotient of two natural logarithms, rounded at each step. Using std::log2 instead could change
// the last digits that scripts see.
double Log2(double x) { return std::log(x) / std::log(2.0); }
double Log10(double x) { return std::log10(x); }
// The product is taken in double because x is one, and 180 comes out as kMathPiSingle. RadToDeg
// uses the same constant, so the two must change together to stay inverses.
double DegToRad(double x) { return x * kMathPiSingle / 180.0; }
double RadToDeg(double x) { return x * 180.0 / kMathPiSingle; }

// One single argument in radians, a snapped single result.
template <double (*Fn)(double)>
void Trig(RValue* result, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // Only the input is cut to single precision: the float widens again for Fn, which computes in
  // double, and Math_Snap receives that double.
  Real(result, Math_Snap(Fn(S(a, 0))));
}

// One single argument in degrees.
template <double (*Fn)(double)>
void DegreeTrig(RValue* result, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // Conversion to radians comes first, so the same Sin, Cos and Tan serve both families of
  // handlers.
  Real(result, Math_Snap(Fn(Math_DegreesToRadiansSingle(S(a, 0)))));
}

double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }

// Both ends are accepted, and the test sees the rounded float: 1.00000001 has already become 1 and
// passes. NaN fails both comparisons, so it counts as inside and goes through to the arc function,
// which returns NaN.
bool OutsideUnit(float x) { return x < -1.0f || x > 1.0f; }

// Strings keep their kind, arrays are shared: min and max give back one of
// their arguments, not its number.
void Extreme(RValue* result, int argc, RValue* args, bool smallest) {
  // There is no argument to copy here, and args[0] below must not be read, so an empty call gives
  // the number 0.
  if (argc <= 0) {
    Real(result, 0.0);
    return;
  }
  int picked = 0;
  double best = R(args, 0);
  for (int i = 1; i < argc; ++i) {
    const double v = R(args, i);
    // Both comparisons are strict, so the earliest of equal arguments wins: for the smallest of 4,
    // 2, 2 the pick moves to index 1 and stays there. A NaN never replaces the current pick, and a
    // NaN in first place is never replaced.
    if (smallest ? best > v : v > best) {
      picked = i;
      best = v;
    }
  }
  RValue_Clear(result);
  RValue_Copy(result, &args[picked]);
}

}  // namespace

// The two instance parameters belong to the common handler signature and stay unnamed because the
// maths needs neither of them.
void F_Abs(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Unary<Abs>(result, argc, args); }
void F_Round(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Unary<Round>(result, argc, args); }
void F_Floor(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Unary<Floor>(result, argc, args); }
void F_Ceil(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Unary<Ceil>(result, argc, args); }
void F_Sign(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Unary<Math_Sign>(result, argc, args); }
void F_Frac(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Unary<Math_Frac>(result, argc, args); }
void F_Sqr(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Unary<Sqr>(result, argc, args); }
void F_Exp(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Unary<Exp>(result, argc, args); }
void F_Ln(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Unary<Ln>(result, argc, args); }
void F_Log2(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Unary<Log2>(result, argc, args); }
void F_Log10(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Unary<Log10>(result, argc, args); }
void F_DegToRad(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary<DegToRad>(result, argc, args);
}
void F_RadToDeg(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary<RadToDeg>(result, argc, args);
}

void F_Sqrt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const double x = R(a, 0);
  // Negative zero and NaN are not below zero, so both reach std::sqrt, which hands them back
  // unchanged.
  if (x < 0.0) {
    Error_Report("Cannot apply sqrt to negative number.", false);
    // The handler carries on after the report, so the result still has to be made a real before
    // returning.
    Math_ResultKeepsPayload(result);
    return;
  }
  Real(result, std::sqrt(x));
}

void F_Sin(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Trig<Sin>(result, argc, args); }
void F_Cos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Trig<Cos>(result, argc, args); }
void F_Tan(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Trig<Tan>(result, argc, args); }
void F_DSin(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { DegreeTrig<Sin>(result, argc, args); }
void F_DCos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { DegreeTrig<Cos>(result, argc, args); }
void F_DTan(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { DegreeTrig<Tan>(result, argc, args); }

void F_ArcSin(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const float x = S(a, 0);
  if (OutsideUnit(x)) {
    Error_Report("Error in function arcsin().", false);
    Math_ResultKeepsPayload(result);
    return;
  }
  Real(result, Math_Snap(std::asin(static_cast<double>(x))));
}

void F_ArcCos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const float x = S(a, 0);
  // Written after x is read but before the range check, so a rejected argument gives 0. F_ArcSin
  // differs: it leaves the number its caller had put in the result.
  Real(result, 0.0);
  if (OutsideUnit(x)) {
    Error_Report("Error in function arccos().", false);
    return;
  }
  Real(result, Math_Snap(std::acos(static_cast<double>(x))));
}

void F_ArcTan(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The cast selects the double overload of std::atan; a plain float argument would make the whole
  // computation single.
  Real(result, Math_Snap(std::atan(static_cast<double>(S(a, 0)))));
}

void F_ArcTan2(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Singles<2>(argc, args);
  // The first argument is y and the second x: 1, 0 gives a quarter turn. The signs of both choose
  // the quadrant, and 0, 0 gives 0 rather than an error.
  Real(result, Math_Snap(std::atan2(static_cast<double>(v[0]), static_cast<double>(v[1]))));
}

void F_DArcSin(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const float x = S(a, 0);
  if (OutsideUnit(x)) {
    Error_Report("Error in function arcsin().", false);
    Math_ResultKeepsPayload(result);
    return;
  }
  // The arc is computed in double, then narrowed to float before it is turned into degrees.
  // Dropping that cast could change the final digits.
  Real(result, Math_RadiansToDegreesSnapped(static_cast<float>(std::asin(static_cast<double>(x)))));
}

void F_DArcCos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const float x = S(a, 0);
  // As in F_ArcCos, this 0 is what a rejected argument returns.
  Real(result, 0.0);
  if (OutsideUnit(x)) {
    Error_Report("Error in function arccos().", false);
    return;
  }
  Real(result, Math_RadiansToDegreesSnapped(static_cast<float>(std::acos(static_cast<double>(x)))));
}

void F_DArcTan(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Real(result, Math_RadiansToDegreesSnapped(static_cast<float>(std::atan(static_cast<double>(S(a, 0))))));
}

void F_DArcTan2(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Singles<2>(argc, args);
  const double radians = std::atan2(static_cast<double>(v[0]), static_cast<double>(v[1]));
  Real(result, Math_RadiansToDegreesSnapped(static_cast<float>(radians)));
}

void F_Power(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Reals<2>(argc, args);
  // A negative base with a fractional exponent gives NaN without a report, and an exponent of 0
  // gives 1 for every base.
  Real(result, std::pow(v[0], v[1]));
}

void F_Logn(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Reals<2>(argc, args);
  // The base is the first argument: 2, 8 gives log(8) / log(2), which is 3. A base of 1 divides by
  // zero and gives an infinity or NaN.
  Real(result, std::log(v[1]) / std::log(v[0]));
}

void F_Min(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Extreme(result, argc, args, true); }
void F_Max(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Extreme(result, argc, args, false); }

void F_Mean(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // Keeps the division below from running with a count of zero.
  if (argc <= 0) {
    Real(result, 0.0);
    return;
  }
  double sum = 0.0;
  for (int i = 0; i < argc; ++i) sum += R(args, i);
  Real(result, sum / argc);
}

void F_Median(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc <= 0) {
    Real(result, 0.0);
    return;
  }
  // Math_Median gets a buffer of copied numbers, so the script's own arguments stay as they were
  // whatever it does to the order.
  std::vector<double> values(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) values[i] = R(args, i);
  Real(result, Math_Median(values.data(), argc));
}

void F_Clamp(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto [x, lo, hi] = Reals<3>(argc, args);
  // The lower bound is applied first and the upper one last, so the upper wins when they are
  // crossed: 5 with bounds 10 and 0 becomes 10, then 0.
  const double m = lo > x ? lo : x;
  Real(result, m > hi ? hi : m);
}

void F_Lerp(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto [from, to, t] = Reals<3>(argc, args);
  // The factor t is not limited to 0..1, so the line extends past both ends: from 10 to 20 with t
  // 1.5 gives 25.
  Real(result, t * (to - from) + from);
}

void F_PointDistance(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Singles<4>(argc, args);
  Real(result, Math_PointDistance(v[0], v[1], v[2], v[3]));
}

void F_PointDirection(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Singles<4>(argc, args);
  Real(result, Math_PointDirection(v[0], v[1], v[2], v[3]));
}

void F_LengthDirX(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Singles<2>(argc, args);
  Real(result, Math_LengthDirX(v[0], v[1]));
}

void F_LengthDirY(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Singles<2>(argc, args);
  Real(result, Math_LengthDirY(v[0], v[1]));
}

void F_PointDistance3D(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Singles<6>(argc, args);
  Real(result, Math_PointDistance3D(v[0], v[1], v[2], v[3], v[4], v[5]));
}

void F_DotProduct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Reals<4>(argc, args);
  // The first two arguments form one vector and the last two the other: 1, 2, 3, 4 gives 1 * 3 + 2
  // * 4 = 11. This works in doubles, while the normalised variants take singles.
  Real(result, v[0] * v[2] + v[1] * v[3]);
}

void F_DotProduct3D(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Reals<6>(argc, args);
  // Each vector takes three arguments in a row: 1, 2, 3, 4, 5, 6 gives 4 + 10 + 18 = 32.
  Real(result, (v[0] * v[3] + v[1] * v[4]) + v[2] * v[5]);
}

void F_DotProductNormalised(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Singles<4>(argc, args);
  Real(result, Math_DotProductNormalised(v[0], v[1], v[2], v[3]));
}

void F_DotProduct3DNormalised(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Singles<6>(argc, args);
  Real(result, Math_DotProductNormalised3D(v[0], v[1], v[2], v[3], v[4], v[5]));
}

void F_MathSetEpsilon(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const double e = R(a, 0);
  // Zero is allowed and 1 is not. Anything outside the range, NaN included, leaves the shared
  // epsilon as it was, without a report. The result parameter is unnamed, so the script's return
  // value is not touched.
  if (e >= 0.0 && e < 1.0) g_compareEpsilon = e;
}

void F_MathGetEpsilon(RValue* result, CInstance*, CInstance*, int, RValue*) { Real(result, g_compareEpsilon); }

void F_AngleDifference(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Singles<2>(argc, args);
  Real(result, Math_AngleDifference(v[0], v[1]));
}
