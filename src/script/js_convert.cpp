// The abstract conversions: ToPrimitive with [[DefaultValue]], ToBoolean,
// ToNumber with its text grammar, ToString with the number text, ToObject,
// ToInteger, ToInt32 and ToUint32.

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <utf8proc.h>

#include "core/runtime_error.h"
#include "core/utf8.h"
#include "core/console.h"
#include "core/watch_guard.h"
#include "script/js_functions.h"
#include "script/js_internal.h"

namespace {

// Converts script values to primitives, booleans, numbers, text, objects and 32-bit integers. An
// object first goes through F_JS_ToPrimitive to JS_Object_DefaultValue, which may run the script's
// valueOf or toString, and the primitive it yields is then passed to the same conversion again.
// NumberOfText reads numbers from text and JS_NumberToText writes them. The functions that return
// a status fill out only on success, so callers check the status first and then own what out
// holds.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Overwrites out without releasing it, so out must not own a string at this point.
void JsConvertSetReal(RValue* out, double d) {
  out->v64 = 0;
  out->real = d;
  out->flags = 0;
  out->kind = VALUE_REAL;
}

}  // namespace

// A plain wrapper object of a primitive value.
QZObjectBase* JS_NewWrapperObject(QZObjectBase* prototype, const char* className, const RValue* primitive) {
  RValue o;
  JS_CreateObject(&o);
  JS_SetNameObject(o.obj, kNamePrototype, prototype, 0);
  JS_SetClass(o.obj, className);
  // JS_OwnPrimitive reads this internal entry back when it needs the wrapped value without running
  // a script method.
  JS_SetName(o.obj, kNamePrimitiveValue, primitive, 0);
  return o.obj;
}

namespace {

double NumberOfText(const char* text);

}  // namespace

// --- small operations ---

bool JS_IsWhiteSpace(uint32_t c) {
  switch (c) {
    case 0x20: case 0x09: case 0x0A: case 0x0D: case 0x0B: case 0xA0: case 0x0C: case 0x2028:
      return true;
    default:
      break;
  }
  // Up to 0xA0 only the characters listed above count, which spares the table lookup for ordinary
  // text. Values beyond the last code point are refused before they reach the Unicode table.
  if (c <= 0xA0 || c > 0x10FFFF) return false;
  // Beyond that the Unicode category decides: U+3000 is a space separator and U+FEFF a format
  // character, so both count.
  switch (utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->category) {
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
      return true;
    default:
      return false;
  }
}

bool Number_IsNonFinite(double value) { return !std::isfinite(value); }

// Takes either letter case: 'f' and 'F' give 15 in radix 16, while 'g' gives -1. A terminating
// zero matches no digit, so scanning loops stop at the end of the text.
int Radix_DigitValue(int character, int radix) {
  for (int i = 0; i < radix && i < 36; ++i) {
    if (kLowerDigits[i] == character || kUpperDigits[i] == character) return i;
  }
  return -1;
}

bool Radix_IsDigit(int character, int radix) { return Radix_DigitValue(character, radix) >= 0; }

// Drops sign and fraction and collects digits from the lowest up, then reverses them: 255 in radix
// 16 gives 15 and 15, so "ff". The loop runs at least once, so 0 yields "0".
size_t Number_IntegerToRadix(double whole, int radix, char* out, size_t capacity) {
  if (capacity == 0) return 0;
  // The largest double lies just below 2 to the power 1024, so even in radix 2 it needs no more
  // than 1024 digits.
  char reversed[1100];
  size_t n = 0;
  double value = std::floor(std::fabs(whole));
  do {
    const int digit = static_cast<int>(std::fmod(value, radix));
    reversed[n++] = kLowerDigits[digit < 0 ? 0 : digit];
    value = std::floor(value / radix);
  } while (value > 0 && n < sizeof reversed);
  // Copying starts with the highest digit, so a short buffer loses the low ones. The returned
  // length leaves out the terminator.
  size_t written = 0;
  while (n > 0 && written + 1 < capacity) out[written++] = reversed[--n];
  out[written] = 0;
  return written;
}

size_t Number_FractionToRadix(double fraction, int radix, char* out, size_t capacity) {
  size_t written = 0;
  while (fraction > 0 && written + 1 < capacity) {
    double whole;
    const double x = fraction * radix;
    fraction = std::modf(x, &whole);
    out[written++] = kLowerDigits[static_cast<int>(whole)];
  }
  if (capacity > 0) out[written] = 0;
  return written;
}

// --- number text ---

char* JS_NumberToText(char* buffer, double value, int digitCount, size_t bufferSize) {
  // Ten bytes are what "-Infinity" needs with its terminator, so the special texts below always
  // fit. Success returns a pointer to the terminator, which lets the caller append; null means
  // that no text was made.
  if (digitCount < 0 || bufferSize < static_cast<size_t>(digitCount) + 10) return nullptr;
  auto put = [&](const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(buffer, text, n + 1);
    return buffer + n;
  };
  if (std::isnan(value)) return put("NaN");
  if (std::isinf(value)) return put(value > 0 ? "Infinity" : "-Infinity");
  // Keeps the sign of negative zero; JS_ToString handles zero before it calls here, because
  // scripts expect "0" for both.
  if (value == 0.0) return put(std::signbit(value) ? "-0" : "0");
  // The digits d1..dk and the point position n (value = 0.d1..dk x 10^n).
  char sci[64];
  // A digitCount of 0 asks for the shortest text that reads back as the same double. Otherwise it
  // counts significant digits, and one of them stands before the point, hence the minus one.
  const std::to_chars_result r =
      digitCount == 0 ? std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific)
                      : std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific,
                                      digitCount - 1);
  if (r.ec != std::errc()) return nullptr;
  *r.ptr = 0;
  char digits[64];
  int k = 0;
  const char* p = sci;
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits[k++] = *p;
  }
  int exponent = 0;
  // from_chars accepts a minus sign but no plus sign, so the plus is skipped.
  if (*p == 'e') std::from_chars(p[1] == '+' ? p + 2 : p + 1, r.ptr, exponent);
  while (k > 1 && digits[k - 1] == '0') --k;
  // For 1234.5 the scientific text is 1.2345e+03, so the digits are 12345, k is 5 and n is 4: the
  // point follows the fourth digit.
  const int n = exponent + 1;
  // The longest layout: the sign, and the digits with 20 zeros, or "0." with
  // 5 zeros before them, or the exponent form.
  const size_t need = static_cast<size_t>(k) + 28;
  // The writes below are not checked one by one, so a buffer that is too small has to be refused
  // before the first character.
  if (bufferSize < need) return nullptr;
  char* out = buffer;
  if (value < 0) *out++ = '-';
  // With one digit, 1e20 has n = 21 and is written out in full, while 1e21 has n = 22, above k +
  // 20, and becomes "1e+21". At the small end 0.000001 has n = -5 and stays plain, and 1e-7 has n
  // = -6 and takes the exponent.
  if (n < -5 || n > k + 20) {
    *out++ = digits[0];
    if (k > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, k - 1);
      out += k - 1;
    }
    *out++ = 'e';
    *out++ = n - 1 < 0 ? '-' : '+';
    out = std::to_chars(out, out + 8, n - 1 < 0 ? 1 - n : n - 1).ptr;
  } else if (n <= 0) {
    *out++ = '0';
    *out++ = '.';
    // For 0.00012 n is -3, so three zeros go between "0." and the digits 12.
    for (int i = 0; i < -n; ++i) *out++ = '0';
    std::memcpy(out, digits, k);
    out += k;
  } else {
    for (int i = 0; i < k; ++i) {
      if (i == n) *out++ = '.';
      *out++ = digits[i];
    }
    // Runs only when the number has more whole places than digits: 1200 has the digits 12 and n =
    // 4, so two zeros follow.
    for (int i = k; i < n; ++i) *out++ = '0';
  }
  *out = 0;
  return out;
}

double JS_TextToNumber(const char* text) { return NumberOfText(text); }

namespace {

bool AllWhiteSpace(const char* p) {
  while (*p) {
    if (!JS_IsWhiteSpace(UTF8_DecodeChar(&p))) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The whole text has to be one number, apart from white space around it: " 12 " gives 12 and
// "12px" gives NaN. Null, empty and blank texts give 0.
double NumberOfText(const char* text) {
  if (!text || !*text) return 0.0;
  const char* p = text;
  for (;;) {
    // The decoder moves p past the character it reads, so the start is kept to step back to the
    // first one that is not white space.
    const char* before = p;
    if (!*p) return 0.0;
    if (!JS_IsWhiteSpace(UTF8_DecodeChar(&p))) {
      p = before;
      break;
    }
  }
  double value;
  // The prefix is recognised only without a sign: "-0x10" goes to the decimal branch, stops at the
  // x and ends as NaN.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    if (Radix_DigitValue(static_cast<unsigned char>(*p), 16) < 0) return kNaN;
    uint32_t acc = 0;
    int d;
    while ((d = Radix_DigitValue(static_cast<unsigned char>(*p), 16)) >= 0) {
      acc = acc * 16u + static_cast<uint32_t>(d);
      ++p;
    }
    value = static_cast<int32_t>(acc);
  } else if (std::strncmp(p, "Infinity", 8) == 0) {
    value = kInfinity;
    p += 8;
  } else if ((p[0] == '+' || p[0] == '-') && std::strncmp(p + 1, "Infinity", 8) == 0) {
    value = p[0] == '-' ? -kInfinity : kInfinity;
    p += 9;
  } else {
    // from_chars would also accept words such as "inf" and "nan", so anything that cannot start a
    // decimal number is turned away first.
    if (!IsDigit(*p) && *p != '.' && *p != '+' && *p != '-') return kNaN;
    const char* start = p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* body = p;
    // Counts digits on both sides of the point, so "5." and ".5" are numbers, while "." and "+"
    // are not.
    int digits = 0;
    while (IsDigit(*p)) ++p, ++digits;
    if (*p == '.') {
      ++p;
      while (IsDigit(*p)) ++p, ++digits;
    }
    if (digits == 0) return kNaN;
    if (*p == 'e' || *p == 'E') {
      const char* e = p + 1;
      if (*e == '+' || *e == '-') ++e;
      // The exponent is taken only if a digit follows. In "1e" p stays on the e, and the last
      // check turns the text into NaN.
      if (IsDigit(*e)) {
        while (IsDigit(*e)) ++e;
        p = e;
      }
    }
    (void)start;
    // from_chars takes no plus sign, so parsing starts behind the sign and the minus is applied
    // afterwards, which also gives -0 for "-0".
    const auto parsed = std::from_chars(body, p, value, std::chars_format::general);
    if (parsed.ec == std::errc::result_out_of_range) {
      // from_chars leaves value unset when the number is out of range, so the sign of the exponent
      // picks the result: "1e400" becomes Infinity and "1e-400" becomes 0.
      const char* e = static_cast<const char*>(std::memchr(body, 'e', static_cast<size_t>(p - body)));
      if (!e) e = static_cast<const char*>(std::memchr(body, 'E', static_cast<size_t>(p - body)));
      value = e && e[1] == '-' ? 0.0 : kInfinity;
    } else if (parsed.ec != std::errc() || parsed.ptr != p) {
      return kNaN;
    }
    if (negative) value = -value;
  }
  return AllWhiteSpace(p) ? value : kNaN;
}

}  // namespace

// --- conversions ---

int F_JS_ToPrimitive(RValue* out, const RValue* value, uint32_t hint) {
  // A primitive is copied whatever the hint; the hint matters only for objects, where it picks the
  // method to try first.
  if (JS_IsPrimitive(value)) {
    RValue_Copy(out, value);
    return kJSOk;
  }
  if (value->Kind() == VALUE_OBJECT) {
    // An object value without an object behind it counts as null.
    if (!value->obj) {
      JS_SetNull(out);
      return kJSOk;
    }
    return JS_Object_DefaultValue(value->obj, out, hint);
  }
  Runtime_Error("unhandled type for F_JS_ToPrimitive");
  return kJSFailed;
}

// Finds a primitive form without calling a script's methods: the wrapped value if there is one,
// otherwise the text of Object.prototype.toString. A Date goes straight to that text unless a
// number is asked for.
void JS_OwnPrimitive(QZObjectBase* object, RValue* out, uint32_t hint) {
  const char* cls = JS_ClassOf(object);
  const bool number = hint == VALUE_REAL || hint == VALUE_INT32 || hint == VALUE_INT64;
  if (number || std::strcmp(cls, "Date") != 0) {
    // Only a primitive: the node is internal, but nothing here trusts it.
    const VariableNode* node = JS_FindName(object, kNamePrimitiveValue);
    if (node && JS_IsPrimitive(&node->value)) {
      RValue_Copy(out, &node->value);
      // The copied value may carry the flags of the property node, which do not belong to a
      // free-standing value.
      out->flags = 0;
      return;
    }
  }
  // Object.prototype.toString's own text, made here rather than called.
  RValue_MarkEmpty(out);
  JS_ObjectProto_ToString(out, reinterpret_cast<CInstance*>(object), nullptr, 0, nullptr);
}

int JS_Object_DefaultValue(QZObjectBase* object, RValue* out, uint32_t hint) {
  // A watch runs no method of the game's: the object's own form stands in.
  if (WatchGuard_Active()) {
    JS_OwnPrimitive(object, out, hint);
    return kJSOk;
  }
  bool stringFirst;
  if (hint == VALUE_STRING) {
    stringFirst = true;
  } else if (hint == VALUE_REAL || hint == VALUE_INT32 || hint == VALUE_INT64) {
    stringFirst = false;
  } else {
    // Without a definite hint a Date prefers its text and every other class its number, so the
    // order of the two methods below depends on the class.
    stringFirst = std::strcmp(JS_ClassOf(object), "Date") == 0;
  }
  const char* order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
  for (const char* name : order) {
    RValue f;
    RValue_MarkEmpty(&f);
    const int got = JS_Get(object, &f, name);
    if (got == kJSThrown) return kJSThrown;
    if (JS_IsCallable(&f)) {
      RValue result;
      RValue_MarkEmpty(&result);
      const int status = JS_Call(object, &result, f.obj, 0, nullptr);
      // Released only after the call, which still uses f.obj.
      RValue_Clear(&f);
      if (status == kJSThrown) {
        RValue_Clear(&result);
        return kJSThrown;
      }
      if (JS_IsPrimitive(&result)) {
        *out = result;
        // The plain assignment hands the value over to out, so result must not be cleared here.
        return kJSOk;
      }
      // A method that returns an object is no error; its result is dropped and the other method
      // gets its turn.
      RValue_Clear(&result);
    } else if (f.Kind() != VALUE_UNSET) {
      RValue_Clear(&f);
    }
  }
  // Neither method gave a primitive. Nothing is raised here, so the caller can throw a type error
  // with its own message.
  return kJSFailed;
}

// Runs no script code. Only the empty text is false, so "0" is true, and a wrapper object of false
// is true because objects are not unwrapped.
bool JS_ToBoolean(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL: return !(value->real == 0.0 || std::isnan(value->real));
    case VALUE_INT32: return value->v32 != 0;
    case VALUE_INT64: return value->v64 != 0;
    case VALUE_STRING: return JS_Text(value)[0] != 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL: return false;
    case VALUE_OBJECT: return true;
    case VALUE_BOOL: return value->real != 0.0;
    default:
      Runtime_Error("unhandled type (%d) for JS_ToBoolean", static_cast<int>(value->Kind()));
      return false;
  }
}

int JS_ToNumber(RValue* out, const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: JsConvertSetReal(out, value->real); return kJSOk;
    case VALUE_INT32: JsConvertSetReal(out, value->v32); return kJSOk;
    case VALUE_INT64: JsConvertSetReal(out, static_cast<double>(value->v64)); return kJSOk;
    case VALUE_UNDEFINED: JsConvertSetReal(out, kNaN); return kJSOk;
    case VALUE_NULL: JsConvertSetReal(out, 0.0); return kJSOk;
    case VALUE_STRING: JsConvertSetReal(out, NumberOfText(JS_Text(value))); return kJSOk;
    case VALUE_OBJECT: {
      RValue primitive;
      RValue_MarkEmpty(&primitive);
      // The number hint tries valueOf before toString. What comes back is primitive, so the nested
      // call below does not come this way again.
      const int status = F_JS_ToPrimitive(&primitive, value, VALUE_REAL);
      if (status != kJSOk) return status;
      const int result = JS_ToNumber(out, &primitive);
      RValue_Clear(&primitive);
      return result;
    }
    default:
      // Leaves out untouched, which is why JS_ToInteger and ToWord load a 0 before they call.
      return kJSOk;
  }
}

int JS_ToString(RValue* out, const RValue* value) {
  switch (value->Kind()) {
    case VALUE_UNDEFINED: JS_MakeString(out, "undefined"); return kJSOk;
    case VALUE_NULL: JS_MakeString(out, "null"); return kJSOk;
    case VALUE_BOOL: JS_MakeString(out, value->real != 0.0 ? "true" : "false"); return kJSOk;
    case VALUE_STRING:
      RValue_Copy(out, value);
      out->flags = 0;
      // A string value can have no text behind it; giving it an empty one lets callers read the
      // result without a test.
      if (!out->str) JS_MakeString(out, "");
      return kJSOk;
    case VALUE_OBJECT: {
      RValue primitive;
      RValue_MarkEmpty(&primitive);
      // The string hint tries toString before valueOf, the reverse of JS_ToNumber.
      const int status = F_JS_ToPrimitive(&primitive, value, VALUE_STRING);
      if (status != kJSOk) return status;
      const int result = JS_ToString(out, &primitive);
      RValue_Clear(&primitive);
      return result;
    }
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
      const double d = value->Kind() == VALUE_REAL    ? value->real
                       : value->Kind() == VALUE_INT32 ? value->v32
                                                      : static_cast<double>(value->v64);
      // Catches negative zero as well, for which JS_NumberToText would write "-0".
      if (d == 0.0) {
        JS_MakeString(out, "0");
        return kJSOk;
      }
      char text[kJSNumberTextMax];
      if (!JS_NumberToText(text, d, 0, sizeof text)) text[0] = 0;
      JS_MakeString(out, text);
      return kJSOk;
    }
    default:
      JS_MakeString(out, "[[unknown]]");
      return kJSOk;
  }
}

// Number, Boolean and String objects as their constructors make them: the
// wrapped value in "[[PrimitiveValue]]".
void JS_NewNumberObject(RValue* out, double value) {
  RValue v;
  JsConvertSetReal(&v, value);
  JS_SetObject(out, JS_NewWrapperObject(g_jsPrototypes.number, "Number", &v));
}

void JS_NewBooleanObject(RValue* out, bool b) {
  RValue v;
  JsConvertSetReal(&v, b ? 1.0 : 0.0);
  QZObjectBase* o = JS_NewWrapperObject(g_jsPrototypes.boolean, "Boolean", &v);
  JS_MakePrototypeSlot(o, o, kJSConfigurable | kJSWritable);
  JS_SetObject(out, o);
}

int F_JS_ToObject(RValue* out, const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL: JS_NewNumberObject(out, value->real); return kJSOk;
    case VALUE_INT32: JS_NewNumberObject(out, value->v32); return kJSOk;
    case VALUE_INT64: JS_NewNumberObject(out, static_cast<double>(value->v64)); return kJSOk;
    case VALUE_STRING: JS_NewStringObject(out, value); return kJSOk;
    case VALUE_BOOL: {
      // Copied before out is marked empty, so that value and out may be the same variable.
      RValue arg = *value;
      RValue_MarkEmpty(out);
      JS_NewBooleanObject(out, JS_ToBoolean(&arg));
      return kJSOk;
    }
    case VALUE_OBJECT:
      // A null object fails just like undefined and null below: out is left as it was, nothing is
      // raised, and reporting the error is up to the caller.
      if (!value->obj) return kJSFailed;
      JS_SetObject(out, value->obj);
      return kJSOk;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return kJSFailed;
    default:
      Runtime_Error("unhandled type (%d) for F_JS_ToObject", static_cast<int>(value->Kind()));
      return kJSFailed;
  }
}

// Here 0 means that out holds an object and 1 that the value has none, as with undefined and null.
// The last parameter is not used.
int JS_ToObjectForCall(RValue* out, const RValue* value, int) {
  switch (value->kind) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_STRING:
    case VALUE_BOOL:
    case VALUE_OBJECT:
      return F_JS_ToObject(out, value) == kJSOk ? 0 : 1;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return 1;
    default:
      Runtime_Error("Calling ToObject on an unhandled type %d", static_cast<int>(value->kind));
      return 0;
  }
}

// Accepts objects only: primitives are refused with 1 instead of being wrapped, and out is then
// left alone.
int JS_ToObjectNoWrap(RValue* out, const RValue* value) {
  switch (value->Kind()) {
    case VALUE_OBJECT:
      JS_SetObject(out, value->obj);
      return 0;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      DebugConsole->Output("should be converting this to a Boolean or Number but they don't exist yet");
      return 1;
    case VALUE_STRING:
      DebugConsole->Output("should be converting this to a String but they don't exist yet");
      return 1;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return 1;
    default:
      Runtime_Error("unhandled type for F_JS_ToObject");
      return 1;
  }
}

// Cuts toward zero: -3.7 becomes -3, since the floor is taken of 3.7 and the sign put back. NaN
// gives 0, and the infinities pass through unchanged.
double JS_ToInteger(const RValue* value) {
  RValue n;
  // If the conversion fails or throws, n keeps this 0 and the function returns 0. The status is
  // not passed on, so a caller that cares has to look for a pending exception.
  JsConvertSetReal(&n, 0.0);
  JS_ToNumber(&n, value);
  const double x = n.Kind() == VALUE_REAL ? n.real : 0.0;
  if (std::isnan(x)) return 0.0;
  if (std::isinf(x) || x == 0.0) return x;
  return x < 0 ? -std::floor(-x) : std::floor(x);
}

// Expects a finite whole number. fmod keeps the sign, so a negative remainder is shifted up by 2
// to the power 32 to fit the cast: -1 becomes 4294967295.
uint32_t JS_Modulo32(double whole) {
  double w = std::fmod(whole, 4294967296.0);
  if (w < 0) w += 4294967296.0;
  return static_cast<uint32_t>(w);
}

namespace {

int ToWord(RValue* out, const RValue* value, bool isSigned) {
  RValue n;
  JsConvertSetReal(&n, 0.0);
  const int status = JS_ToNumber(&n, value);
  // Returns before out is written, so after a failure or a throw the caller's value is unchanged.
  if (status != kJSOk) return status;
  const double x = n.real;
  // Infinity and NaN must stop here, because fmod would make NaN of them and casting that to an
  // integer is undefined.
  if (std::isnan(x) || std::isinf(x) || x == 0.0) {
    JsConvertSetReal(out, 0.0);
    return kJSOk;
  }
  const double t = x < 0 ? -std::floor(-x) : std::floor(x);
  const uint32_t w = JS_Modulo32(t);
  // Both forms share the same 32 bits: 2147483648 stays as it is when unsigned and becomes
  // -2147483648 when signed.
  JsConvertSetReal(out, isSigned ? static_cast<double>(static_cast<int32_t>(w)) : static_cast<double>(w));
  return kJSOk;
}

}  // namespace

int JS_ToInt32(RValue* out, const RValue* value) { return ToWord(out, value, true); }
int JS_ToUint32(RValue* out, const RValue* value) { return ToWord(out, value, false); }

