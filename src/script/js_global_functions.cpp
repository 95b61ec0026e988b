// The global object's functions: parseInt, parseFloat, and the handler of
// every built-in this run-time does not provide.
#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "script/js_functions.h"
#include "script/js_internal.h"

namespace {

constexpr double kJsGlobalNaN = std::numeric_limits<double>::quiet_NaN();

// The blanks both parsers skip (not 11, the vertical tab).
bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool JsGlobalIsDigit(char c) { return c >= '0' && c <= '9'; }

// ToString of the first argument; false when the handler is to stop (a
// TypeError with the message, or an exception already on its way).
bool TextArgument(int argc, RValue* args, RValue* text, const char* message) {
  RValue_MarkEmpty(text);
  const RValue arg = JS_Arg(argc, args, 0);
  const int status = JS_ToString(text, &arg);
  if (status == kJSOk && !JS_Unwinding()) return true;
  RValue_Clear(text);
  if (status == kJSFailed && !JS_Unwinding()) JS_ThrowTypeError(message);
  return false;
}

}  // namespace

void JS_Unimplemented(RValue*, CInstance*, CInstance*, int, RValue*) {
  JS_ThrowReferenceError("unimplemented function");
}

void JS_Global_ParseInt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) {
    JS_ResultReal(result, kJsGlobalNaN);
    return;
  }
  RValue text;
  if (!TextArgument(argc, args, &text, "parseInt expects a string as the first argument")) return;
  int32_t radix = 0;
  if (argc >= 2) {
    RValue r;
    RValue_MarkEmpty(&r);
    const int status = JS_ToInt32(&r, &args[1]);
    if (status != kJSOk || JS_Unwinding()) {
      if (status == kJSFailed && !JS_Unwinding()) JS_ThrowTypeError("NoMessage");
      RValue_Clear(&text);
      return;
    }
    radix = static_cast<int32_t>(r.real);
  }
  const char* p = JS_Text(&text);
  while (IsLeadingBlank(*p)) ++p;
  uint32_t sign = 1;
  if (*p == '-') {
    sign = static_cast<uint32_t>(-1);
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  double answer = kJsGlobalNaN;
  bool prefixAllowed = false;
  if (radix == 0) {
    radix = 10;
    prefixAllowed = true;
  } else if (radix == 16) {
    prefixAllowed = true;
  }
  if (radix >= 2 && radix <= 36) {
    if (prefixAllowed && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      p += 2;
      radix = 16;
    }
    if (Radix_IsDigit(static_cast<unsigned char>(*p), radix)) {
      // Whole numbers wrap at 32 bits.
      uint32_t value = 0;
      int d;
      while ((d = Radix_DigitValue(static_cast<unsigned char>(*p), radix)) >= 0) {
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
        ++p;
      }
      answer = static_cast<int32_t>(value * sign);
    }
  }
  RValue_Clear(&text);
  JS_ResultReal(result, answer);
}

void JS_Global_ParseFloat(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) {
    JS_ResultReal(result, kJsGlobalNaN);
    return;
  }
  RValue text;
  if (!TextArgument(argc, args, &text, "parseFloat expects a string as the first argument")) return;
  const char* p = JS_Text(&text);
  while (IsLeadingBlank(*p)) ++p;
  // The longest decimal literal: sign, digits with a point, an exponent.
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  int digits = 0;
  while (JsGlobalIsDigit(*q)) ++q, ++digits;
  if (*q == '.') {
    const char* afterPoint = q + 1;
    int fraction = 0;
    while (JsGlobalIsDigit(afterPoint[fraction])) ++fraction;
    if (digits > 0 || fraction > 0) {
      q = afterPoint + fraction;
      digits += fraction;
    }
  }
  double answer = kJsGlobalNaN;
  if (digits > 0) {
    if (*q == 'e' || *q == 'E') {
      const char* e = q + 1;
      if (*e == '+' || *e == '-') ++e;
      if (JsGlobalIsDigit(*e)) {
        while (JsGlobalIsDigit(*e)) ++e;
        q = e;
      }
    }
    const std::string literal(p, q);
    static const locale_t kPlain = newlocale(LC_ALL_MASK, "C", nullptr);
    errno = 0;
    const double value = strtod_l(literal.c_str(), nullptr, kPlain);
    // Beyond the double range is no number; an underflow keeps what was read.
    answer = errno == ERANGE && std::isinf(value) ? kJsGlobalNaN : value;
  }
  RValue_Clear(&text);
  JS_ResultReal(result, answer);
}
