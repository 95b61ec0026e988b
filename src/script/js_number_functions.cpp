// The Number, Boolean and Math built-ins: Number called and constructed with
// Number.prototype's text forms, Boolean.prototype, and the Math object's
// constants and functions; steps 6, 7 and 9 of the built-ins.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "script/js_functions.h"
#include "script/js_internal.h"

namespace {

// Script-callable handlers share one shape: they read this or the arguments, compute in doubles
// and write the outcome through result. Script exceptions are raised by a JS_Throw call and then
// carried as state, so each handler that converts an argument returns at once when the conversion
// stops it, leaving result unwritten. Number methods reach their value through PrimitiveNumber,
// while the one-argument Math functions funnel through Unary. The three JS_Init functions at the
// end build the objects and attach these handlers. They use g_jsGlobalObject and
// g_jsPrototypes.object, so both have to be set before they run.
constexpr double kJsNumberNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kJsNumberInfinity = std::numeric_limits<double>::infinity();

// Handlers receive this typed as CInstance*, but the code here works on script objects. The cast
// reinterprets the same address without adjusting it, and the Boolean handlers use it too.
QZObjectBase* JsNumberThis(CInstance* self) { return reinterpret_cast<QZObjectBase*>(self); }

// The class is compared by its text. A null object counts as no match, so the handlers that check
// it raise their TypeError instead of going on to read a property.
bool IsClass(QZObjectBase* o, const char* name) { return o && std::strcmp(JS_ClassOf(o), name) == 0; }

// "[[PrimitiveValue]]" of this as a number; NaN without one.
double PrimitiveNumber(QZObjectBase* o) {
  // The value is converted from a local copy with its flags zeroed, which leaves the property's
  // own node unchanged. A missing property, a failed conversion and a non-real result all come
  // back as NaN, so callers cannot tell them apart from a stored NaN.
  const VariableNode* node = JS_FindName(o, kNamePrimitiveValue);
  if (!node) return kJsNumberNaN;
  RValue n;
  RValue_MarkEmpty(&n);
  RValue v = node->value;
  v.flags = 0;
  if (JS_ToNumber(&n, &v) != kJSOk || n.Kind() != VALUE_REAL) return kJsNumberNaN;
  return n.real;
}

// ToNumber of an argument; false when the handler is to stop (a TypeError
// "NoMessage", or an exception on its way).
bool NumberOf(const RValue* v, double* out) {
  RValue n;
  RValue_MarkEmpty(&n);
  const int status = JS_ToNumber(&n, v);
  // A status of kJSOk is not enough by itself: an exception may be pending as well, and then the
  // converted value must not be used. Only the kJSFailed case without a pending exception raises
  // an error here, so an exception already on its way is not replaced.
  if (status == kJSOk && !JS_Unwinding()) {
    *out = n.Kind() == VALUE_REAL ? n.real : kJsNumberNaN;
    return true;
  }
  if (status == kJSFailed && !JS_Unwinding()) JS_ThrowTypeError("NoMessage");
  return false;
}

// Formats in two passes: the first snprintf only measures, the second writes. The format must take
// an int precision followed by a double, as "%.*f" does. With 2 digits and 1.5 the first pass
// returns 4 and the second fills in "1.50". The extra byte in the size is the string's own
// terminator slot, and a negative length from the first pass gives an empty string.
std::string Printed(const char* format, int digits, double x) {
  const int n = std::snprintf(nullptr, 0, format, digits, x);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, format, digits, x);
  return out;
}

// Wraps the double in a real RValue and lets JS_ToString choose the form, so every default-format
// path here prints a number the same way.
std::string NumberText(double x) {
  RValue v, s;
  v.v64 = 0;
  v.real = x;
  v.flags = 0;
  v.kind = VALUE_REAL;
  RValue_MarkEmpty(&s);
  JS_ToString(&s, &v);
  // The text is taken into its own string before s is cleared, because it comes from the value
  // that s holds.
  std::string text = JS_Text(&s);
  RValue_Clear(&s);
  return text;
}

// A digit count argument by ToInteger; false when an exception is on its way.
bool DigitsOf(const RValue* v, double* out) {
  *out = JS_ToInteger(v);
  return !JS_Unwinding();
}

using UnaryMath = double (*)(double);

// Shared body of the one-argument Math functions. No argument gives NaN; a conversion that stops
// the handler leaves result untouched, and f is not called.
void Unary(RValue* result, int argc, RValue* args, UnaryMath f) {
  if (argc < 1) {
    JS_ResultReal(result, kJsNumberNaN);
    return;
  }
  double x;
  if (NumberOf(&args[0], &x)) JS_ResultReal(result, f(x));
}

// The lowest bit of y's 32-bit integer truncation.
bool OddBit(double y) { return (JS_Modulo32(std::trunc(y)) & 1u) != 0; }

// Settles the special cases by hand before using std::pow, because C and script rules differ: C
// gives 1 for pow(1, NaN) and for pow(1, Infinity), where this returns NaN. The order of the tests
// matters.
double Power(double x, double y) {
  if (std::isnan(y)) return kJsNumberNaN;
  // This has to come before the NaN test on x, since a zero exponent gives 1 even for a NaN base.
  if (y == 0) return 1;
  if (std::isnan(x)) return kJsNumberNaN;
  const double ax = std::fabs(x);
  // Only the magnitude of the base counts here: 2 to Infinity is Infinity, 0.5 to Infinity is 0,
  // and a base of 1 or -1 gives NaN.
  if (std::isinf(y)) {
    if (ax == 1) return kJsNumberNaN;
    if (ax > 1) return y > 0 ? kJsNumberInfinity : 0.0;
    return y > 0 ? 0.0 : kJsNumberInfinity;
  }
  if (std::isinf(x)) {
    if (x > 0) return y > 0 ? kJsNumberInfinity : 0.0;
    if (y > 0) return OddBit(y) ? -kJsNumberInfinity : kJsNumberInfinity;
    return OddBit(y) ? -0.0 : 0.0;
  }
  // Zero compares equal to -0, so signbit tells them apart. For -0 an odd exponent keeps the sign:
  // -0 to the power 3 is -0, and to the power -3 is -Infinity.
  if (x == 0) {
    if (!std::signbit(x)) return y > 0 ? 0.0 : kJsNumberInfinity;
    if (y > 0) return OddBit(y) ? -0.0 : 0.0;
    return OddBit(y) ? -kJsNumberInfinity : kJsNumberInfinity;
  }
  // Takes y through a signed 32-bit integer and back, so that comparing it with y shows whether y
  // is whole. For a base of -2, y = 3 comes back as 3 and std::pow gives -8, while y = 0.5 comes
  // back as 0, differs, and the result is NaN.
  const double whole = static_cast<double>(static_cast<int32_t>(JS_Modulo32(std::trunc(y))));
  if (Number_IsSignClear(x) || y == whole) return std::pow(x, y);
  return kJsNumberNaN;
}

// Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Whole and non-finite values
// return early, unchanged.
double RoundHalfEven(double x) {
  if (!std::isfinite(x) || x == std::trunc(x)) return x;
  // std::nearbyint follows the thread's current rounding mode, so the mode is forced to nearest
  // for this one call and then put back. Leaving it changed would affect later floating-point
  // work.
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(x);
  std::fesetround(saved);
  return r;
}

}  // namespace

// --- Number ---

void JS_Number_Call(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // Number() without an argument is 0, which differs from passing undefined, as that goes through
  // JS_ToNumber.
  if (argc < 1) {
    JS_ResultReal(result, 0.0);
    return;
  }
  RValue n;
  RValue_MarkEmpty(&n);
  const int status = JS_ToNumber(&n, &args[0]);
  if (status != kJSOk || JS_Unwinding()) {
    if (status == kJSFailed && !JS_Unwinding()) JS_ThrowTypeError("Could not convert to a number");
    return;
  }
  JS_ResultReal(result, n.real);
}

// Builds a Number object around the converted value, or around 0 without an argument. Unlike the
// plain call, it stops only for an exception.
void JS_Number_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  double value = 0.0;
  if (argc >= 1) {
    RValue n;
    RValue_MarkEmpty(&n);
    const int status = JS_ToNumber(&n, &args[0]);
    if (status == kJSThrown || JS_Unwinding()) return;
    // A failed conversion is not reported: the value is NaN.
    value = status == kJSOk ? n.real : kJsNumberNaN;
  }
  RValue made;
  RValue_MarkEmpty(&made);
  JS_NewNumberObject(&made, value);
  JS_ResultTake(result, &made);
}

void JS_NumberProto_ValueOf(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  if (!IsClass(JsNumberThis(self), "Number")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  // The old result is released before the copy. Without a stored primitive it stays cleared. The
  // flags are zeroed after the copy so that those of the property do not travel with the value.
  RValue_Clear(result);
  if (const VariableNode* node = JS_FindName(JsNumberThis(self), kNamePrimitiveValue)) {
    RValue_Copy(result, &node->value);
    result->flags = 0;
  }
}

void JS_NumberProto_ToLocaleString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  if (!IsClass(JsNumberThis(self), "Number")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_ResultText(result, NumberText(PrimitiveNumber(JsNumberThis(self))).c_str());
}

void JS_NumberProto_ToString(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  if (!IsClass(JsNumberThis(self), "Number")) {
    JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
    return;
  }
  const double x = PrimitiveNumber(JsNumberThis(self));
  double radix = 10;
  if (argc == 1 && args[0].Kind() != VALUE_UNDEFINED) {
    radix = JS_ToInteger(&args[0]);
    if (JS_Unwinding()) return;
  }
  // Radix 10, given or defaulted, leaves here with the standard number text, so the digit-by-digit
  // code below handles only the other radixes.
  if (radix == 10) {
    JS_ResultText(result, NumberText(x).c_str());
    return;
  }
  // Written as a negated range test so that a NaN radix would be refused too.
  if (!(radix >= 2 && radix <= 36)) {
    JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
    return;
  }
  if (std::isnan(x)) {
    JS_ResultText(result, "NaN");
    return;
  }
  if (std::isinf(x)) {
    JS_ResultText(result, x > 0 ? "Infinity" : "-Infinity");
    return;
  }
  // The text is built in 1280 bytes: a fraction that never ends in this
  // radix stops where they end.
  constexpr size_t kBuffer = 1280;
  char text[kBuffer];
  size_t used = 0;
  // The second condition keeps -0 from printing a minus sign. The digits are then made from the
  // absolute value: -5.5 in radix 2 stores '-', splits into 5 and 0.5, and ends as "-101.1".
  if (std::signbit(x) && x != 0) text[used++] = '-';
  double whole;
  const double fraction = std::modf(std::fabs(x), &whole);
  const int r = static_cast<int>(radix);
  // The whole part fits even at its longest: the largest double has 1024 digits in radix 2, or
  // 1025 characters with the sign.
  used += Number_IntegerToRadix(whole, r, text + used, kBuffer - used);
  // A fraction is begun only if there is room for the point, at least one digit and the
  // terminator. The terminator written at the end relies on both helpers returning less than the
  // room they were given.
  if (fraction > 0 && used + 2 < kBuffer) {
    text[used++] = '.';
    used += Number_FractionToRadix(fraction, r, text + used, kBuffer - used);
  }
  text[used] = 0;
  JS_ResultText(result, text);
}

void JS_NumberProto_ToFixed(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  double f = 0;
  if (argc >= 1 && !DigitsOf(&args[0], &f)) return;
  // The range is checked before the cast to int, which also bounds the precision handed to
  // Printed.
  if (f < 0 || f > 20) {
    JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
    return;
  }
  const double x = PrimitiveNumber(JsNumberThis(self));
  if (std::isnan(x)) {
    JS_ResultText(result, "NaN");
  } else if (std::fabs(x) >= 1e21) {
    JS_ResultText(result, NumberText(x).c_str());
  } else {
    JS_ResultText(result, Printed("%.*f", static_cast<int>(f), x).c_str());
  }
}

void JS_NumberProto_ToExponential(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  // Five fraction digits are used when the argument is absent or undefined.
  double f = 5;
  if (argc >= 1 && args[0].Kind() != VALUE_UNDEFINED && !DigitsOf(&args[0], &f)) return;
  if (f < 0 || f > 20) {
    JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
    return;
  }
  const double x = PrimitiveNumber(JsNumberThis(self));
  if (std::isnan(x)) {
    JS_ResultText(result, "NaN");
    return;
  }
  JS_ResultText(result, Printed("%.*e", static_cast<int>(f), x).c_str());
}

void JS_NumberProto_ToPrecision(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const double x = PrimitiveNumber(JsNumberThis(self));
  // NaN is answered before the argument is looked at, so no digit conversion runs and no range
  // error can arise for it.
  if (std::isnan(x)) {
    JS_ResultText(result, "NaN");
    return;
  }
  if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED) {
    JS_ResultText(result, NumberText(x).c_str());
    return;
  }
  double p;
  if (!DigitsOf(&args[0], &p)) return;
  if (p < 1 || p > 20) {
    JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
    return;
  }
  const int digits = static_cast<int>(p);
  std::string text = Printed("%.*g", digits, x);
  // "%g" drops trailing zeros, and this puts them back for short whole numbers. For 5 with 3
  // digits the first pass gives "5", one character, so it is printed again with 3 - 1 = 2 decimals
  // as "5.00".
  if (static_cast<int>(text.size()) < digits && text.find('.') == std::string::npos) {
    text = Printed("%.*f", digits - static_cast<int>(text.size()), x);
  }
  JS_ResultText(result, text.c_str());
}

// --- Boolean.prototype ---

void JS_BooleanProto_ToString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  QZObjectBase* o = JsNumberThis(self);
  if (!IsClass(o, "Boolean")) {
    JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
    return;
  }
  const VariableNode* node = JS_FindName(o, kNamePrimitiveValue);
  // A Boolean object without the stored primitive still yields a text rather than an error.
  if (!node) {
    JS_ResultText(result, "unknown-bool");
    return;
  }
  JS_ResultText(result, node->value.real == 0 ? "false" : "true");
}

void JS_BooleanProto_ValueOf(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  QZObjectBase* o = JsNumberThis(self);
  if (!IsClass(o, "Boolean")) {
    JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
    return;
  }
  const VariableNode* node = JS_FindName(o, kNamePrimitiveValue);
  // Without a stored primitive the handler returns with result as the caller left it.
  if (!node) return;
  JS_ResultBool(result, node->value.v64 != 0);
}

// --- Math ---

void JS_Math_Abs(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary(result, argc, args, [](double x) { return std::fabs(x); });
}
void JS_Math_Acos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary(result, argc, args, [](double x) { return std::acos(x); });
}
void JS_Math_Asin(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary(result, argc, args, [](double x) { return std::asin(x); });
}
void JS_Math_Atan(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary(result, argc, args, [](double x) { return std::atan(x); });
}
void JS_Math_Ceil(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary(result, argc, args, [](double x) { return std::ceil(x); });
}
void JS_Math_Cos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary(result, argc, args, [](double x) { return std::cos(x); });
}
void JS_Math_Exp(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary(result, argc, args, [](double x) { return std::exp(x); });
}
void JS_Math_Floor(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary(result, argc, args, [](double x) { return std::floor(x); });
}
void JS_Math_Log(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary(result, argc, args, [](double x) { return std::log(x); });
}
void JS_Math_Round(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // Rounds ties to even, so Math.round(2.5) gives 2.
  Unary(result, argc, args, RoundHalfEven);
}
void JS_Math_Sin(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary(result, argc, args, [](double x) { return std::sin(x); });
}
void JS_Math_Sqrt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary(result, argc, args, [](double x) { return std::sqrt(x); });
}
void JS_Math_Tan(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Unary(result, argc, args, [](double x) { return std::tan(x); });
}

void JS_Math_Atan2(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) {
    JS_ResultReal(result, kJsNumberNaN);
    return;
  }
  double y, x;
  // The second argument is converted only if the first succeeded, and result is written only when
  // both did.
  if (NumberOf(&args[0], &y) && NumberOf(&args[1], &x)) JS_ResultReal(result, std::atan2(y, x));
}

void JS_Math_Max(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // Starting from -Infinity makes any larger number win and is also the answer for no arguments.
  double best = -kJsNumberInfinity;
  for (int i = 0; i < argc; ++i) {
    double x;
    if (!NumberOf(&args[i], &x)) return;
    // Once best is NaN, no comparison with it is true, so NaN stays to the end. The loop still
    // converts the remaining arguments, and one that fails stops the call.
    if (std::isnan(x) || x > best) best = x;
  }
  JS_ResultReal(result, best);
}

void JS_Math_Min(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // The mirror of JS_Math_Max: +Infinity is the start and the result without arguments, and NaN
  // sticks in the same way.
  double best = kJsNumberInfinity;
  for (int i = 0; i < argc; ++i) {
    double x;
    if (!NumberOf(&args[i], &x)) return;
    if (std::isnan(x) || x < best) best = x;
  }
  JS_ResultReal(result, best);
}

void JS_Math_Pow(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) {
    JS_ResultReal(result, kJsNumberNaN);
    return;
  }
  double y, x;
  // The exponent is converted before the base, so if both would fail, the exponent's error is the
  // one raised.
  if (NumberOf(&args[1], &y) && NumberOf(&args[0], &x)) JS_ResultReal(result, Power(x, y));
}

void JS_Math_Random(RValue* result, CInstance*, CInstance*, int, RValue*) {
  // The standard generator's low 15 bits, so 1.0 itself can come.
  JS_ResultReal(result, static_cast<double>(std::rand() & 0x7FFF) / 32767.0);
}

// Step 6: the Math object.
void JS_InitMath() {
  QZObjectBase* math = JS_NewPlainObject();
  JS_SetClass(math, "Math");
  static const struct {
    const char* name;
    double value;
  } kConstants[] = {
      {"E", 2.718281828459045},    {"LN10", 2.302585092994046},  {"LN2", 0.6931471805599453},
      {"LOG2E", 1.4426950408889634}, {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
      {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
  };
  for (const auto& c : kConstants) JS_AddReal(math, c.name, c.value, 0);
  static constexpr JSMethod kFunctions[] = {
      {"abs", JS_Math_Abs, 0},   {"acos", JS_Math_Acos, 0},     {"asin", JS_Math_Asin, 0},
      {"atan", JS_Math_Atan, 0}, {"atan2", JS_Math_Atan2, 0},   {"ceil", JS_Math_Ceil, 0},
      {"cos", JS_Math_Cos, 0},   {"exp", JS_Math_Exp, 0},       {"floor", JS_Math_Floor, 0},
      {"log", JS_Math_Log, 0},   {"max", JS_Math_Max, 0},       {"min", JS_Math_Min, 0},
      {"pow", JS_Math_Pow, 0},   {"random", JS_Math_Random, 0}, {"round", JS_Math_Round, 0},
      {"sin", JS_Math_Sin, 0},   {"sqrt", JS_Math_Sqrt, 0},     {"tan", JS_Math_Tan, 0},
  };
  // The table is a template argument, which is why it is static constexpr: an array with automatic
  // storage could not be used there.
  JS_AddMethods<kFunctions>(math, 0);
  JS_AddObject(g_jsGlobalObject, "Math", math, 0);
}

// Step 7: Boolean.prototype and the Boolean constructor.
void JS_InitBoolean() {
  QZObjectBase* proto = JS_NewPrototypeObject("Boolean", g_jsPrototypes.object);
  // The prototype carries a primitive of its own, 0.0, so looking the name up on it finds a value.
  JS_SetNameReal(proto, kNamePrimitiveValue, 0.0, 0);
  g_jsPrototypes.boolean = proto;
  static constexpr JSMethod kMethods[] = {
      {"toString", JS_BooleanProto_ToString, 0},
      {"valueOf", JS_BooleanProto_ValueOf, 0},
  };
  JS_AddMethods<kMethods>(proto, 0);
  QZObjectBase* constructor = JS_NewConstructor(JS_Boolean_Call, JS_Boolean_Construct, 0);
  JS_LinkConstructor("Boolean", constructor, proto, 0, kJSConfigurable | kJSWritable);
}

// Step 9: Number.prototype and the Number constructor.
void JS_InitNumber() {
  QZObjectBase* proto = JS_NewPrototypeObject("Number", g_jsPrototypes.object);
  JS_SetNameReal(proto, kNamePrimitiveValue, 0.0, 0);
  g_jsPrototypes.number = proto;
  static constexpr JSMethod kMethods[] = {
      {"toString", JS_NumberProto_ToString, 0},       {"toLocaleString", JS_NumberProto_ToLocaleString, 0},
      {"valueOf", JS_NumberProto_ValueOf, 0},         {"toFixed", JS_NumberProto_ToFixed, 1},
      {"toExponential", JS_NumberProto_ToExponential, 1}, {"toPrecision", JS_NumberProto_ToPrecision, 1},
  };
  // These methods are added as configurable and writable, while those of Boolean.prototype and
  // Math are added with 0.
  JS_AddMethods<kMethods>(proto, kJSConfigurable | kJSWritable);
  QZObjectBase* constructor = JS_NewConstructor(JS_Number_Call, JS_Number_Construct, 0);
  JS_AddReal(constructor, "MAX_VALUE", std::numeric_limits<double>::max(), 0);
  // denorm_min is the smallest positive double, about 4.9e-324. numeric_limits::min() would give
  // the smallest normal one, about 2.2e-308.
  JS_AddReal(constructor, "MIN_VALUE", std::numeric_limits<double>::denorm_min(), 0);
  JS_AddReal(constructor, "NaN", kJsNumberNaN, 0);
  JS_AddReal(constructor, "NEGATIVE_INFINITY", -kJsNumberInfinity, 0);
  JS_AddReal(constructor, "POSITIVE_INFINITY", kJsNumberInfinity, 0);
  JS_SetNameObject(constructor, kNamePrototype, g_jsPrototypes.object, 0);
  JS_LinkConstructor("Number", constructor, proto, 0, kJSConfigurable | kJSWritable);
}
