#include "ds/ds_value.h"

#include <cmath>
#include <cstring>

#include "core/memory_manager.h"

namespace {

double g_dsPrecision = 1e-08;

inline bool IsNumber(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_BOOL; }

// Equal within the precision, after the single-precision rounding of d.
inline int32_t CompareDifference(float d, double precision) {
  if (precision > static_cast<double>(std::fabs(d))) return 0;
  return d < 0 ? -1 : 1;
}

template <typename T>
inline int32_t CompareWhole(T a, T b) {
  return a == b ? 0 : (a < b ? -1 : 1);
}

// Truncation toward zero that stays defined for NaN and out-of-range reals.
inline int64_t TruncateTo64(double d) {
  if (std::isnan(d)) return 0;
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

void DsPrecision_Set(double precision) { g_dsPrecision = std::fabs(precision); }
double DsPrecision_Get() { return g_dsPrecision; }

void DsValue_CopyOut(RValue* result, const RValue* stored, bool clearMarks) {
  Value_Assign(result, stored);
  if (clearMarks) DsValue_ClearMarks(result);
}

int32_t Value_Compare(const RValue* a, const RValue* b, double precision) {
  const uint32_t ka = a->Kind();
  const uint32_t kb = b->Kind();
  if (IsNumber(ka) && IsNumber(kb)) {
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
  if (ka == VALUE_REAL && kb == VALUE_INT64) return CompareWhole(TruncateTo64(a->real), b->v64);
  if (ka == VALUE_INT64 && IsNumber(kb)) return CompareWhole(a->v64, TruncateTo64(b->real));
  if (ka == VALUE_BOOL && kb == VALUE_INT64) return CompareWhole(TruncateTo64(a->real), b->v64);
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
  return ka == VALUE_REAL ? -1 : 1;
}

void DsValue_MoveSlots(RValue* items, int32_t to, int32_t from, int32_t n) {
  if (n <= 0 || to == from) return;
  std::memmove(static_cast<void*>(items + to), items + from, sizeof(RValue) * static_cast<size_t>(n));
  // A value that moved onto the old place of another must be fixed after it.
  const int32_t d = to - from;
  if (d > 0) {
    for (int32_t j = to + n - 1; j >= to; --j) DsValue_Moved(&items[j], &items[j - d]);
  } else {
    for (int32_t j = to; j < to + n; ++j) DsValue_Moved(&items[j], &items[j - d]);
  }
}

void DsValue_SwapSlots(RValue* a, RValue* b) {
  if (a == b) return;
  RValue t = *a;
  *a = *b;
  *b = t;
  const bool fixA = a->Kind() == VALUE_ARRAY && a->arr && a->arr->owner == b;
  const bool fixB = b->Kind() == VALUE_ARRAY && b->arr && b->arr->owner == a;
  if (fixA) a->arr->owner = a;
  if (fixB) b->arr->owner = b;
}

bool DsSlots::Reserve(int32_t n) {
  if (n <= allocated) return true;
  if (n > kDsMaxSlots) return false;
  if (n > physical) {
    const int32_t doubled = physical < kDsMaxSlots / 2 ? physical * 2 : kDsMaxSlots;
    const int32_t size = n > doubled ? n : doubled;
    auto* grown = static_cast<RValue*>(QZ_ALLOC(sizeof(RValue) * static_cast<size_t>(size)));
    if (items) {
      std::memcpy(static_cast<void*>(grown), items, sizeof(RValue) * static_cast<size_t>(allocated));
      for (int32_t i = 0; i < allocated; ++i) DsValue_Moved(&grown[i], &items[i]);
      MemoryManager_Free(items);
    }
    items = grown;
    physical = size;
  }
  // Slots join zero-filled, as if the block had just grown to n.
  std::memset(static_cast<void*>(items + allocated), 0, sizeof(RValue) * static_cast<size_t>(n - allocated));
  allocated = n;
  return true;
}

bool DsSlots::CopyFrom(const DsSlots& source, int32_t n) {
  if (!Reserve(n)) return false;
  for (int32_t i = 0; i < n; ++i) Value_Assign(&items[i], &source.items[i]);
  return true;
}

void DsSlots::ReleaseAll() {
  for (int32_t i = 0; i < allocated; ++i) RValue_Clear(&items[i]);
}

void DsSlots::Free() {
  ReleaseAll();
  MemoryManager_Free(items);
  items = nullptr;
  allocated = 0;
  physical = 0;
}

void DsSlots::Swap(DsSlots& other) {
  DsSlots t = *this;
  *this = other;
  other = t;
}
