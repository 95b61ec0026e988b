// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "script/script_startup.h"

void JS_InitRuntime() {}
void JS_PublishResourceNames() {}

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/value.h"
#include "core/object_routes.h"

namespace {

bool IsJsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Length of the decimal number at the start of text (sign excluded), 0 when
// there is none: digits, an optional fraction, an optional exponent.
size_t DecimalLength(const char* text, size_t length) {
  size_t i = 0;
  size_t digits = 0;
  while (i < length && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < length && text[i] == '.') {
    ++i;
    while (i < length && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < length && (text[j] == '+' || text[j] == '-')) ++j;
    const size_t start = j;
    while (j < length && text[j] >= '0' && text[j] <= '9') ++j;
    if (j > start) i = j;
  }
  return i;
}

}  // namespace

double JS_TextToNumber(const char* text) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (!text) return 0.0;
  const char* begin = text;
  const char* end = text + std::strlen(text);
  while (begin < end && IsJsSpace(*begin)) ++begin;
  while (end > begin && IsJsSpace(end[-1])) --end;
  const size_t length = static_cast<size_t>(end - begin);
  if (length == 0) return 0.0;
  if (length > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
    double value = 0.0;
    for (const char* p = begin + 2; p < end; ++p) {
      int digit;
      if (*p >= '0' && *p <= '9') digit = *p - '0';
      else if (*p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
      else if (*p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
      else return nan;
      value = value * 16.0 + digit;
    }
    return value;
  }
  bool negative = false;
  const char* body = begin;
  if (*body == '+' || *body == '-') {
    negative = *body == '-';
    ++body;
  }
  const size_t bodyLength = static_cast<size_t>(end - body);
  if (bodyLength == 8 && std::memcmp(body, "Infinity", 8) == 0) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (DecimalLength(body, bodyLength) != bodyLength) return nan;
  double value = 0.0;
  const auto result = std::from_chars(body, end, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone: overflow is infinity, underflow 0.
    const char* e = static_cast<const char*>(std::memchr(body, 'e', bodyLength));
    if (!e) e = static_cast<const char*>(std::memchr(body, 'E', bodyLength));
    const bool tiny = e && e[1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    return nan;
  }
  return negative ? -value : value;
}

// Until the script object runtime lands, objects have no primitive value and
// no properties.
bool JS_ToNumber(RValue* out, const RValue* in) {
  double number = std::numeric_limits<double>::quiet_NaN();
  switch (in->Kind()) {
    case VALUE_REAL: number = in->real; break;
    case VALUE_BOOL: number = in->real != 0.0 ? 1.0 : 0.0; break;
    case VALUE_INT32: number = in->v32; break;
    case VALUE_INT64: number = static_cast<double>(in->v64); break;
    case VALUE_STRING: number = JS_TextToNumber(in->str ? in->str->text : nullptr); break;
    default: break;
  }
  RValue_SetReal(out, number);
  return true;
}

void JS_GetProperty(QZObjectBase*, RValue* out, const char*) {
  RValue_Clear(out);
  out->kind = VALUE_UNSET;
}
bool JS_IsCallable(const RValue*) { return false; }
bool JS_CallValue(QZObjectBase*, RValue*, const RValue*, int, RValue*) { return false; }

namespace {

double ObjectNumber(const RValue* object) {
  RValue number;
  RValue_MarkEmpty(&number);
  JS_ToNumber(&number, object);
  const double result = number.Kind() == VALUE_REAL ? number.real : std::numeric_limits<double>::quiet_NaN();
  RValue_Clear(&number);
  return result;
}

bool ObjectText(QZObjectBase* object, RValue* result) {
  RValue function;
  RValue_MarkEmpty(&function);
  JS_GetProperty(object, &function, "toString");
  bool shown = false;
  if (JS_IsCallable(&function)) shown = JS_CallValue(object, result, &function, 0, nullptr);
  if (function.Kind() != VALUE_UNSET) RValue_Clear(&function);
  return shown;
}

// Values reach objects' numbers and texts through these once this runtime is
// linked in.
[[maybe_unused]] const bool g_routesInstalled = [] {
  Value_SetObjectRoutes({ObjectNumber, ObjectText});
  return true;
}();

}  // namespace
