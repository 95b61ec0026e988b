// The number-only built-ins worked out in place (vm_pure_builtins.h). Each
// computation reads its arguments as the handler's readers read a finite
// real (a double as it is, a single by a plain narrowing when it fits) and
// computes as the handler does, through the same maths functions. The text
// functions are their handlers called directly once the arguments' kinds
// are known to be those the handler reads without a report.
#include "vm/vm_pure_builtins.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "core/args.h"
#include "core/math.h"
#include "core/math_handlers.h"
#include "core/string_values.h"
#include "core/stack_trace.h"
#include "core/utf8.h"
#include "core/section_marks.h"
#include "vm/vm_internal.h"

namespace {

struct PureEntry {
  TRoutine handler;
  int8_t argc;  // -1: one or more
  // Of a text function, the kind of each argument: 's' a string, 'r' a
  // real, 'x' either; null for the number-only computations.
  const char* kinds = nullptr;
};

// In the order of VMPureBuiltin.
constexpr PureEntry kPure[kPureCount] = {
    {nullptr, 0},        {F_Abs, 1},        {F_Round, 1},         {F_Floor, 1},          {F_Ceil, 1},
    {F_Sign, 1},         {F_Frac, 1},       {F_Sqrt, 1},          {F_Sqr, 1},            {F_Exp, 1},
    {F_Ln, 1},           {F_Log2, 1},       {F_Log10, 1},         {F_Sin, 1},            {F_Cos, 1},
    {F_Tan, 1},          {F_DSin, 1},       {F_DCos, 1},          {F_DTan, 1},           {F_ArcTan, 1},
    {F_ArcTan2, 2},      {F_DegToRad, 1},   {F_RadToDeg, 1},      {F_Power, 2},          {F_Min, -1},
    {F_Max, -1},         {F_Clamp, 3},      {F_Lerp, 3},          {F_PointDistance, 4},  {F_PointDirection, 4},
    {F_LengthDirX, 2},   {F_LengthDirY, 2},   {F_StringLength, 1},
    {F_StringCharAt, 2, "sr"},
    {F_StringOrdAt, 2, "sr"},
    {F_StringByteAt, 2, "sr"},
    {F_StringByteLength, 1, "s"},
    {F_StringCopy, 3, "srr"},
    {F_StringPos, 2, "ss"},
    {F_StringCount, 2, "ss"},
    {F_StringDelete, 3, "srr"},
    {F_StringInsert, 3, "ssr"},
    {F_StringUpper, 1, "s"},
    {F_StringLower, 1, "s"},
    {F_StringReplace, 3, "sss"},
    {F_StringReplaceAll, 3, "sss"},
    {F_StringLetters, 1, "s"},
    {F_StringDigits, 1, "s"},
    {F_StringLettersDigits, 1, "s"},
    {F_Chr, 1, "r"},
    {F_Ord, 1, "s"},
    {F_String, 1, "x"},
};

// The string value of an argument whose text has one byte per character
// (character positions are byte positions), or null.
inline RefString* OneByteText(const RValue& v) {
  if (v.Kind() != VALUE_STRING || !v.str || !v.str->text || !RefString_OneByte(v.str)) return nullptr;
  return v.str;
}
// A character position given as a real, as the handler reads it (the
// real truncated; not a number or an infinity 0, out of 32 bits the
// smallest one; from 1, below 1 counting as 1): the characters before it.
inline int64_t CharactersBefore(double r) {
  const int32_t index = Arg_RealToInt32(r);
  return index < 1 ? 0 : static_cast<int64_t>(index) - 1;
}

// The string record of a string value that holds a text, or null.
inline RefString* TextOf(const RValue& v) {
  return v.Kind() == VALUE_STRING && v.str && v.str->text ? v.str : nullptr;
}
// A real argument as the handler reads it as a 32-bit integer; false for
// every other value.
inline bool Int32Of(const RValue& v, int32_t* out) {
  if (v.Kind() != VALUE_REAL) return false;
  *out = Arg_RealToInt32(v.real);
  return true;
}

// Gives back what call arguments hold and marks them empty; a string that
// others share only loses a reference, without a call.
inline void ReleaseArguments(RValue* args, int count) {
  for (int i = 0; i < count; ++i) {
    RValue& v = args[i];
    if (v.kind == VALUE_STRING && v.str && v.str->refCount > 1) {
      v.str->refCount--;
    } else if (RValue_KindOwns(v.kind)) {
      RValue_Free(&v);
    }
    RValue_MarkEmpty(&v);
  }
}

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

inline void VmPureBuiltinsPutReal(RValue* result, double r) {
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

namespace {

// The body of VM_PureBuiltinRun, put into each computation's own call, where
// the computation is known.
[[gnu::always_inline]] inline bool PureRun(uint8_t pure, int argc, const RValue* args, RValue* result) {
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
      // measured once per value
      r = args[0].str->chars >= 0 ? args[0].str->chars : RefString_Chars(args[0].str);
      break;
    case kPureStringCharAt: {
      // The shared value of the character's byte (of the empty text past
      // the end), as the handler's one-byte path gives it.
      RefString* s = OneByteText(args[0]);
      if (!s || args[1].Kind() != VALUE_REAL) return false;
      const int64_t at = CharactersBefore(args[1].real);
      result->v64 = 0;
      result->str = RefString_Byte(at < s->chars ? static_cast<unsigned char>(s->text[at]) : 0);
      result->flags = 0;
      result->kind = VALUE_STRING;
      return true;
    }
    case kPureStringOrdAt: {
      RefString* s = OneByteText(args[0]);
      if (!s || args[1].Kind() != VALUE_REAL) return false;
      const int64_t at = CharactersBefore(args[1].real);
      if (at >= s->chars) {
        r = -1;
        break;
      }
      const char* cursor = s->text + at;
      r = UTF8_DecodeChar(&cursor);
      break;
    }
    // The common text functions over a text with a text and reals: their
    // work as the handler does it once it has read them.
    case kPureStringCopy: {
      RefString* s = TextOf(args[0]);
      int32_t index, count;
      if (!s || !Int32Of(args[1], &index) || !Int32Of(args[2], &count)) return false;
      RValue_MarkEmpty(result);
      StringValue_Copy(result, s, index, count);
      return true;
    }
    case kPureStringDelete: {
      RefString* s = TextOf(args[0]);
      int32_t index, count;
      if (!s || !Int32Of(args[1], &index) || !Int32Of(args[2], &count)) return false;
      RValue_MarkEmpty(result);
      StringValue_Delete(result, s, index, count);
      return true;
    }
    case kPureStringInsert: {
      RefString* middle = TextOf(args[0]);
      RefString* s = TextOf(args[1]);
      int32_t index;
      if (!middle || !s || !Int32Of(args[2], &index)) return false;
      RValue_MarkEmpty(result);
      StringValue_Insert(result, middle->text, s, index);
      return true;
    }
    case kPureStringUpper:
    case kPureStringLower: {
      RefString* s = TextOf(args[0]);
      if (!s) return false;
      RValue_MarkEmpty(result);
      StringValue_Case(result, s, pure == kPureStringUpper);
      return true;
    }
    case kPureStringPos: {
      RefString* p = TextOf(args[0]);
      RefString* s = TextOf(args[1]);
      if (!p || !s) return false;
      r = StringValue_Pos(p, s);
      break;
    }
    case kPureOrd: {
      RefString* s = TextOf(args[0]);
      if (!s) return false;
      r = StringValue_Ord(s);
      break;
    }
    case kPureChr: {
      int32_t code;
      if (!Int32Of(args[0], &code)) return false;
      RValue_MarkEmpty(result);
      StringValue_Chr(result, code);
      return true;
    }
    default:
      return false;
  }
  VmPureBuiltinsPutReal(result, r);
  return true;
}

}  // namespace

bool VM_PureBuiltinRun(uint8_t pure, int argc, const RValue* args, RValue* result) {
  return PureRun(pure, argc, args, result);
}

namespace {

// The body of VM_PureBuiltinTextArgs (see PureRun).
[[gnu::always_inline]] inline bool TextArgs(uint8_t pure, int argc, const RValue* args) {
  if (pure >= kPureCount || !kPure[pure].kinds || argc != kPure[pure].argc) return false;
  const char* kinds = kPure[pure].kinds;
  for (int i = 0; i < argc; ++i) {
    const uint32_t kind = args[i].Kind();
    const bool fits = kinds[i] == 's' ? kind == VALUE_STRING
                      : kinds[i] == 'r' ? kind == VALUE_REAL
                                        : kind == VALUE_STRING || kind == VALUE_REAL;
    if (!fits) return false;
  }
  return true;
}

}  // namespace

bool VM_PureBuiltinTextArgs(uint8_t pure, int argc, const RValue* args) { return TextArgs(pure, argc, args); }

namespace {

[[gnu::always_inline]] inline uint8_t* PureCall(int32_t id, uint8_t pure, int argc, uint8_t* sp) {
  if (ProfilingFlag || id < 0 || id >= Function_Count() || pure >= kPureCount || argc <= 0) return nullptr;
  const FunctionEntry* entry = &g_functions[id];
  if (entry->handler != kPure[pure].handler) return nullptr;
  RValue* args = Stack_Value(sp);
  if ((pure == kPureStringUpper || pure == kPureStringLower) && args[0].kind == VALUE_STRING && args[0].str &&
      StringValue_CaseInPlace(args[0].str, pure == kPureStringUpper)) {
    // A text that only the argument holds (a result just made, as by
    // string_copy) was mapped where it lies and is the result in its slot.
    g_currentFunction = entry;
    args[0].flags = 0;
    return sp;
  }
  RValue result;
  if (!PureRun(pure, argc, args, &result)) {
    // A text function whose arguments are of their kinds: its handler,
    // which reports nothing for them and runs no code.
    if (!TextArgs(pure, argc, args)) return nullptr;
    VmPureBuiltinsPutReal(&result, 0.0);
    g_currentFunction = entry;
    StackTraceFrame trace(entry->name, -1);
    entry->handler(&result, nullptr, nullptr, argc, args);
  }
  // What the call leaves: the function named as the one last called, the
  // arguments released and emptied, the result in the slot of the last.
  g_currentFunction = entry;
  ReleaseArguments(args, argc);
  RValue_MoveBits(&args[argc - 1], &result);
  return reinterpret_cast<uint8_t*>(&args[argc - 1]);
}

// A computation of a fixed number of arguments is only ever found for a
// call of that many (VM_PureBuiltinOf): its own call knows the count.
template <uint8_t kKind>
uint8_t* PureCallOf(int32_t id, int argc, uint8_t* sp) {
  constexpr int kArgc = kPure[kKind].argc;
  if constexpr (kArgc > 0) {
    if (argc != kArgc) return nullptr;
    return PureCall(id, kKind, kArgc, sp);
  }
  return PureCall(id, kKind, argc, sp);
}
template <size_t... kKinds>
constexpr std::array<VMPureCall, kPureCount> PureCalls(std::index_sequence<kKinds...>) {
  return {&PureCallOf<static_cast<uint8_t>(kKinds)>...};
}
constexpr std::array<VMPureCall, kPureCount> kPureCalls = PureCalls(std::make_index_sequence<kPureCount>());

}  // namespace

uint8_t* VM_PureBuiltinCall(int32_t id, uint8_t pure, int argc, uint8_t* sp) {
  return pure < kPureCount ? kPureCalls[pure](id, argc, sp) : nullptr;
}

VMPureCall VM_PureBuiltinCallOf(uint8_t pure) { return pure < kPureCount ? kPureCalls[pure] : nullptr; }
