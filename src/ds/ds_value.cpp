/*
 * Keeps value slots usable while containers move, grow and exchange them. An array remembers the
 * address of the slot that owns it, so the moves here are raw byte copies followed by a repair of
 * owners that pointed at the old address. DsSlots grows through Reserve, which CopyFrom also uses,
 * and gives its memory back through Free or FreeUnowned. The ds precision is one global shared by
 * every caller.
 */
#include "ds/ds_value.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"

namespace {

double g_dsPrecision = 1e-08;

}  // namespace

void DsPrecision_Set(double precision) { g_dsPrecision = std::fabs(precision); }
double DsPrecision_Get() { return g_dsPrecision; }

void DsValue_CopyOut(RValue* result, const RValue* stored, bool clearMarks) {
  Value_Assign(result, stored);
  if (clearMarks) DsValue_ClearMarks(result);
}

void DsValue_MoveSlots(RValue* items, int32_t to, int32_t from, int32_t n) {
  if (n <= 0 || to == from) return;
  std::memmove(static_cast<void*>(items + to), items + from, sizeof(RValue) * static_cast<size_t>(n));
  // A value that moved onto the old place of another must be fixed after it.
  const int32_t d = to - from;
  if (d > 0) {
    // Going down from the top matters when two moved slots share an array. With to 1, from 0, n 2
    // and slot 0 as owner, an upward pass would set the owner to slot 1 and then, at j 2, wrongly
    // to slot 2.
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
  // Both tests run before either repair: if the two slots share one array, the first repair could
  // make the second test true and be undone.
  const bool fixA = a->Kind() == VALUE_ARRAY && a->arr && a->arr->owner == b;
  const bool fixB = b->Kind() == VALUE_ARRAY && b->arr && b->arr->owner == a;
  if (fixA) a->arr->owner = a;
  if (fixB) b->arr->owner = b;
}

bool DsSlots::Reserve(int32_t n, bool mayHoldArrays) {
  if (n <= allocated) return true;
  if (n > kDsMaxSlots) return false;
  if (n > physical) {
    // With 8 slots in the block, asking for 9 gives 16 and asking for 20 gives 20.
    const int32_t doubled = physical < kDsMaxSlots / 2 ? physical * 2 : kDsMaxSlots;
    const int32_t size = n > doubled ? n : doubled;
    // Grown in place where the heap can, else moved by the heap: no copy of
    // ours, and the old block is not held beside the new one.
    const auto before = reinterpret_cast<uintptr_t>(items);
    auto* grown = static_cast<RValue*>(
        MemoryManager_Grow(items, sizeof(RValue) * static_cast<size_t>(size), __FILE__, __LINE__));
    if (mayHoldArrays && before != 0 && reinterpret_cast<uintptr_t>(grown) != before) {
      for (int32_t i = 0; i < allocated; ++i) {
        RValue* slot = &grown[i];
        if (slot->Kind() == VALUE_ARRAY && slot->arr &&
            reinterpret_cast<uintptr_t>(slot->arr->owner) == before + sizeof(RValue) * static_cast<size_t>(i)) {
          slot->arr->owner = slot;
        }
      }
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

void DsSlots::FreeUnowned() {
  MemoryManager_Free(items);
  items = nullptr;
  allocated = 0;
  physical = 0;
}

void DsSlots::Swap(DsSlots& other) {
  // Array owners name slot addresses, which do not change here, so none needs repair.
  DsSlots t = *this;
  *this = other;
  other = t;
}
