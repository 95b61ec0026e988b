/*
 * Turns script values into C++ numbers and text, choosing the conversion by the value's kind. The
 * Arg_ functions read one argument of a call by its zero-based index, while the Value_ functions
 * convert a single value. Kinds that a function does not accept are reported through Runtime_Error
 * under the current function's name, followed by a fallback result. The accepted kinds and the
 * rounding differ between functions, so they are not interchangeable.
 */
#include "core/args.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/function_table.h"
#include "core/runtime_error.h"
#include "core/object_routes.h"

namespace {

// Gives an empty name when no function is current, so messages can be built at any time.
const char* FunctionName() { return g_currentFunction ? g_currentFunction->name : ""; }

void WrongKind(const char* expecting, const RValue* args, int index) {
  Runtime_Error("%s argument %d incorrect type (%d) expecting a %s", FunctionName(), index + 1,
                static_cast<int>(args[index].Kind()), expecting);
}

// The number an object means, as the script object runtime reads it.
double ScriptNumber(const RValue* value) { return Value_ObjectRoutes().toNumber(value); }

constexpr double kTwo63 = 9223372036854775808.0;

// Truncated toward zero; NaN and infinities give 0, other values beyond 64
// bits the smallest 64-bit integer.
// (The conversion truncates; a value in range is converted at once.)
int64_t TruncateTo64(double r) {
  // The upper bound is exclusive because 2^63 does not fit, and casting it would be undefined. So
  // -2.9 gives -2 and 1e30 gives the smallest integer. NaN fails both comparisons and ends as 0.
  if (r >= -kTwo63 && r < kTwo63) return static_cast<int64_t>(r);
  return std::isfinite(r) ? std::numeric_limits<int64_t>::min() : 0;
}

// The decimal number at the start of the text (after white space), as far as
// its characters allow; 0 when there is none.
double LeadingDecimal(const char* text) {
  if (!text) return 0.0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const char* p = text;
  bool negative = false;
  // The sign is stepped over and applied at the end, since from_chars does not accept a leading
  // plus.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* start = p;
  size_t digits = 0;
  while (*p >= '0' && *p <= '9') ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
  }
  // Text such as "abc", "-" or "." has no digit and counts as 0.
  if (digits == 0) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    // The exponent is taken only if a digit follows, so "2e" and "2e+" read as 2 and "2e3" as
    // 2000.
    if (*q >= '0' && *q <= '9') {
      while (*q >= '0' && *q <= '9') ++q;
      p = q;
    }
  }
  double value = 0.0;
  // Reads only up to p and ignores the locale, so the decimal sign is a point everywhere. "0x10"
  // gives 0, because the scan stopped at the x.
  const auto result = std::from_chars(start, p, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large is infinity, too small 0 (strtod's answers).
    value = std::strtod(start, nullptr);
  }
  return negative ? -value : value;
}

}  // namespace

bool Arg_GetBool(const RValue* args, int index) {
  const RValue& v = args[index];
  switch (v.Kind()) {
    // A real must exceed one half: 0.5 and -1 are false, 0.6 is true. A boolean value only has to
    // differ from zero, and negative integers are false.
    case VALUE_REAL: return v.real > 0.5;
    case VALUE_BOOL: return v.real != 0.0;
    case VALUE_INT32: return v.v32 > 0;
    case VALUE_INT64: return v.v64 > 0;
    default:
      WrongKind("Number (QZGB)", args, index);
      return false;
  }
}

int32_t Arg_ReadInt32(const RValue* args, int index) {
  const RValue& v = args[index];
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return Arg_RealToInt32(v.real);
    case VALUE_INT32: return v.v32;
    // Keeps the low 32 bits: 0x100000001 gives 1.
    case VALUE_INT64: return static_cast<int32_t>(static_cast<uint32_t>(v.v64));
    case VALUE_STRING:
    case VALUE_OBJECT: return Arg_RealToInt32(ScriptNumber(&v));
    default:
      WrongKind("Number (QZGI32)", args, index);
      return 0;
  }
}

uint32_t Arg_GetUInt32(const RValue* args, int index) {
  const RValue& v = args[index];
  switch (v.Kind()) {
    case VALUE_REAL:
    // Goes through 64 bits, so negative and large values wrap instead of being undefined: -1 gives
    // 0xFFFFFFFF and 4294967301 gives 5.
    case VALUE_BOOL: return static_cast<uint32_t>(TruncateTo64(v.real));
    case VALUE_INT32: return static_cast<uint32_t>(v.v32);
    case VALUE_INT64: return static_cast<uint32_t>(v.v64);
    case VALUE_STRING:
    case VALUE_OBJECT: return static_cast<uint32_t>(TruncateTo64(ScriptNumber(&v)));
    default:
      WrongKind("Number (QZGU32)", args, index);
      return 0;
  }
}

int64_t Arg_GetInt64(const RValue* args, int index) {
  const RValue& v = args[index];
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return TruncateTo64(v.real);
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return v.v64;
    case VALUE_STRING:
    case VALUE_OBJECT: return TruncateTo64(ScriptNumber(&v));
    default:
      Runtime_Error("%s argument %d incorrect type expecting a Number", FunctionName(), index + 1);
      return 0;
  }
}

double Arg_ReadReal(const RValue* args, int index) {
  const RValue& v = args[index];
  switch (v.Kind()) {
    case VALUE_REAL:
    // Stored NaN and infinities become 0, but the result for a string or object below is passed on
    // unfiltered.
    case VALUE_BOOL: return std::isfinite(v.real) ? v.real : 0.0;
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return static_cast<double>(v.v64);
    case VALUE_STRING:
    case VALUE_OBJECT: return ScriptNumber(&v);
    default:
      WrongKind("Number (QZGR)", args, index);
      return 0.0;
  }
}

// Unlike Arg_ReadReal, it refuses strings and objects.
float Arg_GetFloat(const RValue* args, int index) {
  const RValue& v = args[index];
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      if (!std::isfinite(v.real)) return 0.0f;
      // Beyond single precision the value becomes an infinity.
      if (std::fabs(v.real) > std::numeric_limits<float>::max()) {
        return v.real > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
      }
      return static_cast<float>(v.real);
    }
    case VALUE_INT32: return static_cast<float>(v.v32);
    case VALUE_INT64: return static_cast<float>(v.v64);
    default:
      WrongKind("Number (QZGF)", args, index);
      return 0.0f;
  }
}

// The text belongs to the value and is not copied. Null can mean a string without text, an object,
// which raises no error, or a refused kind, so callers must expect it.
const char* Arg_ReadString(const RValue* args, int index) {
  const RValue& v = args[index];
  switch (v.Kind()) {
    case VALUE_STRING: return v.str ? v.str->text : nullptr;
    case VALUE_OBJECT: return nullptr;
    default:
      WrongKind("String (QZGS)", args, index);
      return nullptr;
  }
}

// Booleans and strings are refused here. The fallback is 0xFFFFFFFF, not 0, and pointers are cut
// to their low 32 bits.
uint32_t Arg_GetPtrOrInt(const RValue* args, int index) {
  const RValue& v = args[index];
  switch (v.Kind()) {
    case VALUE_REAL: return static_cast<uint32_t>(TruncateTo64(v.real));
    case VALUE_INT32: return static_cast<uint32_t>(v.v32);
    case VALUE_INT64: return static_cast<uint32_t>(v.v64);
    case VALUE_PTR: return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v.ptr));
    default:
      Runtime_Error("%s argument %d incorrect type (%d) expecting a Number or Pointer", FunctionName(), index + 1,
                    static_cast<int>(v.Kind()));
      return 0xFFFFFFFFu;
  }
}

double Value_ToReal(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL: return value->real;
    case VALUE_STRING: return LeadingDecimal(value->str ? value->str->text : nullptr);
    // The low 32 bits are read as signed, so 0xFFFFFFFF becomes -1.
    case VALUE_PTR: return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->ptr)));
    case VALUE_INT32: return value->v32;
    case VALUE_INT64: {
      const double r = static_cast<double>(value->v64);
      // 2^63 itself does not fit back into 64 bits.
      if (r >= kTwo63 || static_cast<int64_t>(r) != value->v64) {
        Runtime_Error("%s conversion results in loss of data", FunctionName());
      }
      return r;
    }
    default:
      Runtime_Error("%s argument incorrect type", FunctionName());
      return 0.0;
  }
}

uint32_t Value_ToPointer(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL: return static_cast<uint32_t>(TruncateTo64(value->real));
    case VALUE_STRING: {
      const char* text = value->str ? value->str->text : nullptr;
      // Text is read as hexadecimal, with or without "0x": "1F" gives 31. Longer values keep their
      // low 32 bits.
      return text ? static_cast<uint32_t>(std::strtoull(text, nullptr, 16)) : 0;
    }
    case VALUE_PTR: return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->ptr));
    case VALUE_INT32: return static_cast<uint32_t>(value->v32);
    case VALUE_INT64: return static_cast<uint32_t>(value->v64);
    default:
      Runtime_Error("%s argument incorrect type", FunctionName());
      return 0;
  }
}

int64_t Value_ToInt64(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL: return TruncateTo64(value->real);
    case VALUE_STRING: {
      const char* text = value->str ? value->str->text : nullptr;
      // Text is read as a decimal integer, unlike in Value_ToPointer, and stops at the first other
      // character: "12.7" gives 12.
      return text ? static_cast<int64_t>(std::strtoll(text, nullptr, 10)) : 0;
    }
    // Sign-extends the low 32 bits, matching Value_ToReal.
    case VALUE_PTR: return static_cast<int64_t>(static_cast<int32_t>(reinterpret_cast<uintptr_t>(value->ptr)));
    case VALUE_INT32: return value->v32;
    case VALUE_INT64: return value->v64;
    default:
      Runtime_Error("%s argument incorrect type", FunctionName());
      return 0;
  }
}
