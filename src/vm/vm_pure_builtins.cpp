// The number-only built-ins worked out in place (vm_pure_builtins.h). Each
// computation reads its arguments as the handler's readers read a finite
// real (a double as it is, a single by a plain narrowing when it fits) and
// computes as the handler does, through the same maths functions.
#include "vm/vm_pure_builtins.h"

#include <cmath>
#include <limits>

#include "core/math.h"
#include "core/math_handlers.h"
#include "core/utf8.h"
#include "debug/profiler.h"
#include "vm/vm_internal.h"

namespace {

struct PureEntry {
  TRoutine handler;
  int8_t argc;  // -1: one or more
};

// In the order of VMPureBuiltin.
const PureEntry kPure[kPureCount] = {
    {nullptr, 0},        {F_Abs, 1},        {F_Round, 1},         {F_Floor, 1},          {F_Ceil, 1},
    {F_Sign, 1},         {F_Frac, 1},       {F_Sqrt, 1},          {F_Sqr, 1},            {F_Exp, 1},
    {F_Ln, 1},           {F_Log2, 1},       {F_Log10, 1},         {F_Sin, 1},            {F_Cos, 1},
    {F_Tan, 1},          {F_DSin, 1},       {F_DCos, 1},          {F_DTan, 1},           {F_ArcTan, 1},
    {F_ArcTan2, 2},      {F_DegToRad, 1},   {F_RadToDeg, 1},      {F_Power, 2},          {F_Min, -1},
    {F_Max, -1},         {F_Clamp, 3},      {F_Lerp, 3},          {F_PointDistance, 4},  {F_PointDirection, 4},
    {F_LengthDirX, 2},   {F_LengthDirY, 2},   {F_StringLength, 1},
};

// A finite real argument; false for every other value.
inline bool Real(const RValue& v, double* out) {
  if (v.kind != VALUE_REAL || !std::isfinite(v.real)) return false;
  *out = v.real;
  return true;
}
// The same narrowed to a single, which it must fit.
inline bool Single(const RValue& v, float* out) {
  double r;
  if (!Real(v, &r) || std::fabs(r) > std::numeric_limits<float>::max()) return false;
  *out = static_cast<float>(r);
  return true;
}

template <int N>
inline bool Reals(const RValue* args, double* out) {
  for (int i = 0; i < N; ++i) {
    if (!Real(args[i], &out[i])) return false;
  }
  return true;
}
template <int N>
inline bool Singles(const RValue* args, float* out) {
  for (int i = 0; i < N; ++i) {
    if (!Single(args[i], &out[i])) return false;
  }
  return true;
}

inline void PutReal(RValue* result, double r) {
  result->v64 = 0;
  result->real = r;
  result->flags = 0;
  result->kind = VALUE_REAL;
}

}  // namespace

uint8_t VM_PureBuiltinOf(TRoutine handler, int argc) {
  if (!handler || argc <= 0) return kPureNone;
  for (int p = 1; p < kPureCount; ++p) {
    if (kPure[p].handler == handler && (kPure[p].argc < 0 || kPure[p].argc == argc)) return static_cast<uint8_t>(p);
  }
  return kPureNone;
}

TRoutine VM_PureBuiltinHandler(uint8_t pure) { return pure < kPureCount ? kPure[pure].handler : nullptr; }

bool VM_PureBuiltinRun(uint8_t pure, int argc, const RValue* args, RValue* result) {
  double d[3];
  float s[4];
  double r;
  switch (pure) {
    case kPureAbs:
      if (!Real(args[0], &d[0])) return false;
      r = std::fabs(d[0]);
      break;
    case kPureRound:
      if (!Real(args[0], &d[0])) return false;
      r = Math_RoundToInt32(d[0]);
      break;
    case kPureFloor:
      if (!Real(args[0], &d[0])) return false;
      r = std::floor(d[0]);
      break;
    case kPureCeil:
      if (!Real(args[0], &d[0])) return false;
      r = std::ceil(d[0]);
      break;
    case kPureSign:
      if (!Real(args[0], &d[0])) return false;
      r = Math_Sign(d[0]);
      break;
    case kPureFrac:
      if (!Real(args[0], &d[0])) return false;
      r = Math_Frac(d[0]);
      break;
    case kPureSqrt:
      // A negative number is reported by the handler.
      if (!Real(args[0], &d[0]) || d[0] < 0.0) return false;
      r = std::sqrt(d[0]);
      break;
    case kPureSqr:
      if (!Real(args[0], &d[0])) return false;
      r = d[0] * d[0];
      break;
    case kPureExp:
      if (!Real(args[0], &d[0])) return false;
      r = std::exp(d[0]);
      break;
    case kPureLn:
      if (!Real(args[0], &d[0])) return false;
      r = std::log(d[0]);
      break;
    case kPureLog2:
      if (!Real(args[0], &d[0])) return false;
      r = std::log(d[0]) / std::log(2.0);
      break;
    case kPureLog10:
      if (!Real(args[0], &d[0])) return false;
      r = std::log10(d[0]);
      break;
    case kPureSin:
    case kPureCos:
    case kPureTan: {
      if (!Single(args[0], &s[0])) return false;
      const double x = s[0];
      r = Math_Snap(pure == kPureSin ? std::sin(x) : pure == kPureCos ? std::cos(x) : std::tan(x));
      break;
    }
    case kPureDSin:
    case kPureDCos:
    case kPureDTan: {
      if (!Single(args[0], &s[0])) return false;
      const double x = Math_DegreesToRadiansSingle(s[0]);
      r = Math_Snap(pure == kPureDSin ? std::sin(x) : pure == kPureDCos ? std::cos(x) : std::tan(x));
      break;
    }
    case kPureArcTan:
      if (!Single(args[0], &s[0])) return false;
      r = Math_Snap(std::atan(static_cast<double>(s[0])));
      break;
    case kPureArcTan2:
      if (!Singles<2>(args, s)) return false;
      r = Math_Snap(std::atan2(static_cast<double>(s[0]), static_cast<double>(s[1])));
      break;
    case kPureDegToRad:
      if (!Real(args[0], &d[0])) return false;
      r = d[0] * kMathPiSingle / 180.0;
      break;
    case kPureRadToDeg:
      if (!Real(args[0], &d[0])) return false;
      r = d[0] * 180.0 / kMathPiSingle;
      break;
    case kPurePower:
      if (!Reals<2>(args, d)) return false;
      r = std::pow(d[0], d[1]);
      break;
    case kPureMin:
    case kPureMax: {
      // The picked argument itself, flags and all.
      if (argc <= 0 || !Real(args[0], &d[0])) return false;
      int picked = 0;
      double best = d[0];
      for (int i = 1; i < argc; ++i) {
        double v;
        if (!Real(args[i], &v)) return false;
        if (pure == kPureMin ? best > v : v > best) {
          picked = i;
          best = v;
        }
      }
      result->v64 = args[picked].v64;
      result->flags = args[picked].flags;
      result->kind = VALUE_REAL;
      return true;
    }
    case kPureClamp: {
      if (!Reals<3>(args, d)) return false;
      const double m = d[1] > d[0] ? d[1] : d[0];
      r = m > d[2] ? d[2] : m;
      break;
    }
    case kPureLerp:
      if (!Reals<3>(args, d)) return false;
      r = d[2] * (d[1] - d[0]) + d[0];
      break;
    case kPurePointDistance:
      if (!Singles<4>(args, s)) return false;
      r = Math_PointDistance(s[0], s[1], s[2], s[3]);
      break;
    case kPurePointDirection:
      if (!Singles<4>(args, s)) return false;
      r = Math_PointDirection(s[0], s[1], s[2], s[3]);
      break;
    case kPureLengthDirX:
      if (!Singles<2>(args, s)) return false;
      r = Math_LengthDirX(s[0], s[1]);
      break;
    case kPureLengthDirY:
      if (!Singles<2>(args, s)) return false;
      r = Math_LengthDirY(s[0], s[1]);
      break;
    case kPureStringLength:
      if (args[0].kind != VALUE_STRING || !args[0].str) return false;
      r = RefString_Chars(args[0].str);  // measured once per value
      break;
    default:
      return false;
  }
  PutReal(result, r);
  return true;
}

uint8_t* VM_PureBuiltinCall(int32_t id, uint8_t pure, int argc, uint8_t* sp) {
  if (ProfilingFlag || id < 0 || id >= Function_Count() || pure >= kPureCount || argc <= 0) return nullptr;
  const FunctionEntry* entry = &Function_Table()[id];
  if (entry->handler != kPure[pure].handler) return nullptr;
  RValue* args = Stack_Value(sp);
  RValue result;
  if (!VM_PureBuiltinRun(pure, argc, args, &result)) return nullptr;
  // What the call leaves: the function named as the one last called, the
  // arguments released and emptied, the result in the slot of the last.
  g_currentFunction = entry;
  VM_ReleaseArguments(args, argc);
  args[argc - 1] = result;
  return reinterpret_cast<uint8_t*>(&args[argc - 1]);
}
