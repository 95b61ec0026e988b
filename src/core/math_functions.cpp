// Script handlers of the maths functions, and the registration of the whole
// "Math.." group (maths, strings, arrays, kinds and random numbers).
#include <array>
#include <cmath>
#include <vector>

#include "core/args.h"
#include "core/core_startup.h"
#include "core/function_table.h"
#include "core/math.h"
#include "core/math_handlers.h"
#include "core/value.h"
#include "world/error_report.h"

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
  for (int i = 0; i < N; ++i) v[i] = R(a, i);
  return v;
}
template <int N>
std::array<float, N> Singles(int argc, RValue* args) {
  const HandlerArgs<N> a(argc, args);
  std::array<float, N> v;
  for (int i = 0; i < N; ++i) v[i] = S(a, i);
  return v;
}

// One real argument in, one real out.
template <double (*Fn)(double)>
void Unary(RValue* result, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Real(result, Fn(R(a, 0)));
}

double Abs(double x) { return std::fabs(x); }
double Round(double x) { return Math_RoundToInt32(x); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Sqr(double x) { return x * x; }
double Exp(double x) { return std::exp(x); }
double Ln(double x) { return std::log(x); }
double Log2(double x) { return std::log(x) / std::log(2.0); }
double Log10(double x) { return std::log10(x); }
double DegToRad(double x) { return x * kMathPiSingle / 180.0; }
double RadToDeg(double x) { return x * 180.0 / kMathPiSingle; }

// One single argument in radians, a snapped single result.
template <double (*Fn)(double)>
void Trig(RValue* result, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Real(result, Math_Snap(Fn(S(a, 0))));
}

// One single argument in degrees.
template <double (*Fn)(double)>
void DegreeTrig(RValue* result, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Real(result, Math_Snap(Fn(Math_DegreesToRadiansSingle(S(a, 0)))));
}

double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }

bool OutsideUnit(float x) { return x < -1.0f || x > 1.0f; }

// Strings keep their kind, arrays are shared: min and max give back one of
// their arguments, not its number.
void Extreme(RValue* result, int argc, RValue* args, bool smallest) {
  if (argc <= 0) {
    Real(result, 0.0);
    return;
  }
  int picked = 0;
  double best = R(args, 0);
  for (int i = 1; i < argc; ++i) {
    const double v = R(args, i);
    if (smallest ? best > v : v > best) {
      picked = i;
      best = v;
    }
  }
  RValue_Clear(result);
  RValue_Copy(result, &args[picked]);
}

}  // namespace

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
  if (x < 0.0) {
    Error_ShowAction("Cannot apply sqrt to negative number.", false);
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
    Error_ShowAction("Error in function arcsin().", false);
    Math_ResultKeepsPayload(result);
    return;
  }
  Real(result, Math_Snap(std::asin(static_cast<double>(x))));
}

void F_ArcCos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const float x = S(a, 0);
  Real(result, 0.0);
  if (OutsideUnit(x)) {
    Error_ShowAction("Error in function arccos().", false);
    return;
  }
  Real(result, Math_Snap(std::acos(static_cast<double>(x))));
}

void F_ArcTan(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Real(result, Math_Snap(std::atan(static_cast<double>(S(a, 0)))));
}

void F_ArcTan2(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Singles<2>(argc, args);
  Real(result, Math_Snap(std::atan2(static_cast<double>(v[0]), static_cast<double>(v[1]))));
}

void F_DArcSin(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const float x = S(a, 0);
  if (OutsideUnit(x)) {
    Error_ShowAction("Error in function arcsin().", false);
    Math_ResultKeepsPayload(result);
    return;
  }
  Real(result, Math_RadiansToDegreesSnapped(static_cast<float>(std::asin(static_cast<double>(x)))));
}

void F_DArcCos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const float x = S(a, 0);
  Real(result, 0.0);
  if (OutsideUnit(x)) {
    Error_ShowAction("Error in function arccos().", false);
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
  Real(result, std::pow(v[0], v[1]));
}

void F_Logn(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Reals<2>(argc, args);
  Real(result, std::log(v[1]) / std::log(v[0]));
}

void F_Min(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Extreme(result, argc, args, true); }
void F_Max(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Extreme(result, argc, args, false); }

void F_Mean(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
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
  std::vector<double> values(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) values[i] = R(args, i);
  Real(result, Math_Median(values.data(), argc));
}

void F_Clamp(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto [x, lo, hi] = Reals<3>(argc, args);
  const double m = lo > x ? lo : x;
  Real(result, m > hi ? hi : m);
}

void F_Lerp(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto [from, to, t] = Reals<3>(argc, args);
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
  Real(result, v[0] * v[2] + v[1] * v[3]);
}

void F_DotProduct3D(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Reals<6>(argc, args);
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
  if (e >= 0.0 && e < 1.0) g_compareEpsilon = e;
}

void F_MathGetEpsilon(RValue* result, CInstance*, CInstance*, int, RValue*) { Real(result, g_compareEpsilon); }

void F_AngleDifference(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const auto v = Singles<2>(argc, args);
  Real(result, Math_AngleDifference(v[0], v[1]));
}

namespace {

// The group's registrations, in the order that fixes their function ids.
const FunctionRegistration kMathFunctions[] = {
    {"is_bool", F_IsBool, 1},
    {"is_real", F_IsReal, 1},
    {"is_string", F_IsString, 1},
    {"is_array", F_IsArray, 1},
    {"is_undefined", F_IsUndefined, 1},
    {"is_int32", F_IsInt32, 1},
    {"is_int64", F_IsInt64, 1},
    {"is_ptr", F_IsPtr, 1},
    {"is_vec3", F_IsVec3, 1},
    {"is_vec4", F_IsVec4, 1},
    {"is_matrix", F_IsMatrix, 1},
    {"array_length_1d", F_ArrayLength1D, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet, 3},
    {"array_set_pre", F_ArraySetPre, 3},
    {"array_set_post", F_ArraySetPost, 3},
    {"array_get_2D", F_ArrayGet2D, 2},
    {"array_set_2D", F_ArraySet2D, 3},
    {"array_set_2D_pre", F_ArraySet2DPre, 3},
    {"array_set_2D_post", F_ArraySet2DPost, 3},
    {"random", F_Random, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"random_use_old_version", F_RandomUseOldVersion, 1},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomize, 0},
    {"abs", F_Abs, 1},
    {"round", F_Round, 1},
    {"floor", F_Floor, 1},
    {"ceil", F_Ceil, 1},
    {"sign", F_Sign, 1},
    {"frac", F_Frac, 1},
    {"sqrt", F_Sqrt, 1},
    {"sqr", F_Sqr, 1},
    {"exp", F_Exp, 1},
    {"ln", F_Ln, 1},
    {"log2", F_Log2, 1},
    {"log10", F_Log10, 1},
    {"sin", F_Sin, 1},
    {"cos", F_Cos, 1},
    {"tan", F_Tan, 1},
    {"arcsin", F_ArcSin, 1},
    {"arccos", F_ArcCos, 1},
    {"arctan", F_ArcTan, 1},
    {"arctan2", F_ArcTan2, 2},
    {"dsin", F_DSin, 1},
    {"dcos", F_DCos, 1},
    {"dtan", F_DTan, 1},
    {"darcsin", F_DArcSin, 1},
    {"darccos", F_DArcCos, 1},
    {"darctan", F_DArcTan, 1},
    {"darctan2", F_DArcTan2, 2},
    {"degtorad", F_DegToRad, 1},
    {"radtodeg", F_RadToDeg, 1},
    {"power", F_Power, 2},
    {"logn", F_Logn, 2},
    {"min", F_Min, -1},
    {"max", F_Max, -1},
    {"min3", F_Min, 3},
    {"max3", F_Max, 3},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"choose", F_Choose, -1},
    {"clamp", F_Clamp, 3},
    {"lerp", F_Lerp, 3},
    {"real", F_Real, 1},
    {"string", F_String, 1},
    {"int64", F_Int64, 1},
    {"ptr", F_Ptr, 1},
    {"string_format", F_StringFormat, 3},
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    {"string_length", F_StringLength, 1},
    {"string_pos", F_StringPos, 2},
    {"string_copy", F_StringCopy, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_ord_at", F_StringOrdAt, 2},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_lower", F_StringLower, 1},
    {"string_upper", F_StringUpper, 1},
    {"string_repeat", F_StringRepeat, 2},
    {"string_letters", F_StringLetters, 1},
    {"string_digits", F_StringDigits, 1},
    {"string_lettersdigits", F_StringLettersDigits, 1},
    {"string_replace", F_StringReplace, 3},
    {"string_replace_all", F_StringReplaceAll, 3},
    {"string_count", F_StringCount, 2},
    {"point_distance", F_PointDistance, 4},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthDirX, 2},
    {"lengthdir_y", F_LengthDirY, 2},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
    {"math_set_epsilon", F_MathSetEpsilon, 1},
    {"math_get_epsilon", F_MathGetEpsilon, 0},
    {"angle_difference", F_AngleDifference, 1},
};
static_assert(sizeof kMathFunctions / sizeof kMathFunctions[0] == 108, "the Math.. group has 108 functions");

}  // namespace

void Math_Register() { Function_AddAll(kMathFunctions); }
