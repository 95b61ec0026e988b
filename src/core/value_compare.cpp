/*
 * Orders two run-time values and answers -1, 0 or 1. The two kinds pick the branch: reals and
 * bools among themselves, and reals with int32, go by their difference against the caller's
 * precision, while other numeric pairs are compared as whole numbers with the fraction cut off.
 * Strings go by their bytes and pointers by address. Pairs without a rule get a fixed answer, so
 * the result is not a full ordering.
 */
#include "core/value.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/watch_guard.h"

namespace {

inline bool IsNumber(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_BOOL; }

// Equal within the precision, after the single-precision rounding of d.
inline int32_t CompareDifference(float d, double precision) {
  // The test is strict: a difference as large as the precision still counts, and equal numbers
  // give 0 only for a precision above zero. A NaN fails both tests and gives 1.
  if (precision > static_cast<double>(std::fabs(d))) return 0;
  return d < 0 ? -1 : 1;
}

template <typename T>
inline int32_t CompareWhole(T a, T b) {
  return a == b ? 0 : (a < b ? -1 : 1);
}

// Truncation toward zero that stays defined for NaN and out-of-range reals.
inline int64_t ValueCompareTruncateTo64(double d) {
  if (std::isnan(d)) return 0;
  // As a double this limit rounds to 2^63, the first value the cast could not hold.
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

inline int32_t TruncateTo32(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

}  // namespace

int32_t Value_Compare(const RValue* a, const RValue* b, double precision) {
  const uint32_t ka = a->Kind();
  const uint32_t kb = b->Kind();
  if (IsNumber(ka) && IsNumber(kb)) {
    // Rounding comes before the subtraction: 16777217.0 becomes 16777216, so it equals 16777216.0.
    const double fa = static_cast<float>(a->real);
    const double fb = static_cast<float>(b->real);
    return CompareDifference(static_cast<float>(fa - fb), precision);
  }
  if (ka == VALUE_REAL && kb == VALUE_INT32) {
    return CompareDifference(static_cast<float>(a->real - static_cast<double>(static_cast<float>(b->v32))),
                             precision);
  }
  if (ka == VALUE_INT32 && kb == VALUE_REAL) {
    return CompareDifference(static_cast<float>(static_cast<double>(static_cast<float>(a->v32)) - b->real),
                             precision);
  }
  // The precision plays no part here: real 2.9 is cut to 2 and equals int64 2.
  if (ka == VALUE_REAL && kb == VALUE_INT64) return CompareWhole(ValueCompareTruncateTo64(a->real), b->v64);
  if (ka == VALUE_INT64 && IsNumber(kb)) return CompareWhole(a->v64, ValueCompareTruncateTo64(b->real));
  if (ka == VALUE_BOOL && kb == VALUE_INT64) return CompareWhole(ValueCompareTruncateTo64(a->real), b->v64);
  if (ka == VALUE_INT32 && kb == VALUE_BOOL) return CompareWhole(a->v32, TruncateTo32(b->real));
  if (ka == VALUE_BOOL && kb == VALUE_INT32) return CompareWhole(TruncateTo32(a->real), b->v32);
  if ((ka == VALUE_INT32 || ka == VALUE_INT64) && (kb == VALUE_INT32 || kb == VALUE_INT64)) {
    const int64_t ia = ka == VALUE_INT32 ? a->v32 : a->v64;
    const int64_t ib = kb == VALUE_INT32 ? b->v32 : b->v64;
    return CompareWhole(ia, ib);
  }
  if (ka == VALUE_STRING && kb == VALUE_STRING) {
    if (!a->str || !b->str) return 1;
    const char* ta = a->str->text ? a->str->text : "";
    const char* tb = b->str->text ? b->str->text : "";
    WatchGuard_ChargeText(a->str->size < b->str->size ? a->str->size : b->str->size);
    const int c = std::strcmp(ta, tb);  // compares as unsigned bytes
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
  }
  if (ka == VALUE_PTR && kb == VALUE_PTR) {
    const auto pa = reinterpret_cast<uintptr_t>(a->ptr);
    const auto pb = reinterpret_cast<uintptr_t>(b->ptr);
    if (pa == pb) return 0;
    return pa < pb ? 1 : -1;
  }
  if (ka == VALUE_UNDEFINED && kb == VALUE_UNDEFINED) return 0;
  // Also reached by two arrays or two objects, which therefore never compare equal, not even one
  // with itself. Undefined against string gives 1 in both orders.
  return ka == VALUE_REAL ? -1 : 1;
}
