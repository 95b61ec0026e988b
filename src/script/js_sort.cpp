// The quicksort behind Array.prototype.sort with its two comparisons, and the
// sign test behind Math.
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "script/js_internal.h"

namespace {

void Swap(RValue* values, int64_t i, int64_t j) {
  if (i == j) return;
  RValue t = values[i];
  values[i] = values[j];
  values[j] = t;
}

}  // namespace

int Sort_AbortCode(int status) {
  if (status == kJSFailed) return kJSSortNotConvertible;
  if (status == kJSThrown) return kJSSortThrown;
  return 0;
}

// Both bounds are inclusive. Values are only ever exchanged, so an abort leaves all of them
// present, in a partly sorted order.
int JS_QuickSort(RValue* values, int64_t first, int64_t last, const void* context, JSSortCompare compare) {
  // The ranges still to sort, the next on top: the left part of a partition
  // is sorted before its right part, as a recursive sort would, without
  // deep recursion on an unlucky input.
  std::vector<std::pair<int64_t, int64_t>> pending;
  pending.emplace_back(first, last);
  while (!pending.empty()) {
    const auto [lo, hi] = pending.back();
    pending.pop_back();
    if (lo >= hi) continue;
    // The middle value becomes the pivot, parked at lo, so input already in order splits evenly.
    Swap(values, lo, lo + (hi - lo) / 2);
    // Values from lo + 1 to m are below the pivot; those after m, up to i, are not.
    int64_t m = lo;
    for (int64_t i = lo + 1; i <= hi; ++i) {
      const int r = compare(context, &values[i], &values[lo]);
      // The abort codes are negative too, so they must be caught before the r < 0 test.
      if (r == kJSSortThrown || r == kJSSortNotConvertible) return r;
      if (r < 0) Swap(values, ++m, i);
    }
    // The pivot reaches its final place and joins neither range. With 3 1 2 the pivot 1 ends at
    // index 0, leaving (1, 2) and the empty (0, -1).
    Swap(values, lo, m);
    pending.emplace_back(m + 1, hi);
    pending.emplace_back(lo, m - 1);
  }
  return 0;
}

int JS_SortCompareWithFunction(const void* context, const RValue* a, const RValue* b) {
  const auto* function = static_cast<const RValue*>(context);
  if (!JS_IsObjectValue(function)) return kJSSortNotConvertible;
  RValue args[2] = {*a, *b};
  // An element's flags word holds property attributes, which the argument copies must not carry.
  args[0].flags = 0;
  args[1].flags = 0;
  RValue result;
  RValue_MarkEmpty(&result);
  const int status = JS_Call(nullptr, &result, function->obj, 2, args);
  if (status != kJSOk) {
    RValue_Clear(&result);
    return status == kJSThrown ? kJSSortThrown : kJSSortNotConvertible;
  }
  RValue number;
  RValue_MarkEmpty(&number);
  number.kind = VALUE_REAL;
  const int converted = JS_ToNumber(&number, &result);
  RValue_Clear(&result);
  if (converted == kJSThrown || JS_Unwinding()) return kJSSortThrown;
  const double d = number.Kind() == VALUE_REAL ? std::trunc(number.real) : 0.0;
  // NaN fails both tests and counts as equal.
  if (d > 0) return 1;
  if (d < 0) return -1;
  return 0;
}

int JS_SortCompareDefault(const void*, const RValue* a, const RValue* b) {
  // Undefined values go last without being converted to text.
  if (a->Kind() == VALUE_UNDEFINED) return 1;
  if (b->Kind() == VALUE_UNDEFINED) return -1;
  RValue x, y;
  RValue_MarkEmpty(&x);
  RValue_MarkEmpty(&y);
  int status = JS_ToString(&x, a);
  if (status == kJSOk && !JS_Unwinding()) status = JS_ToString(&y, b);
  if (JS_Unwinding()) status = kJSThrown;
  int answer = Sort_AbortCode(status);
  if (answer == 0) {
    // Numbers compare as text, so 10 sorts before 9.
    const int c = std::strcmp(JS_Text(&x), JS_Text(&y));
    answer = c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  RValue_Clear(&x);
  RValue_Clear(&y);
  return answer;
}

// Tells -0 from 0, which value < 0 cannot.
bool Number_IsSignClear(double value) { return !std::signbit(value); }
