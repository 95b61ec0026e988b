/*
 * Keeps a growable run of value slots whose live part ends at m_end. Clearing is cheap: plain
 * numbers stay in place behind m_end, and m_staleEnd records how far such leftovers reach, until
 * SettleStale() marks them empty. m_plainOnly says that no slot needs releasing, so code that may
 * store another kind of value has to drop it first. Both ends are pointers into the slots and must
 * be set anew whenever the storage moves.
 */
#include "ds/ds_list.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "ds/ds_tables.h"
#include "core/random.h"
#include "core/watch_guard.h"

CDS_List::~CDS_List() {
  // Read before Clear(), which returns at once if this list is already being cleared. In that case
  // slots may still own values, so Free() is used.
  const bool clears = !m_clearing;
  Clear();
  // A finished clear leaves nothing that owns anything in any slot.
  if (clears) m_slots.FreeUnowned(); else m_slots.Free();
}

bool CDS_List::Grow(int32_t capacity) {
  // Size and stale end are saved as counts, because Reserve() may move the slots and leave the two
  // pointers aimed at the old storage.
  const int32_t count = Size();
  const int32_t staleEnd = StaleEnd();
  if (!m_slots.Reserve(capacity, !m_plainOnly)) return false;
  m_capacity = capacity;
  SetSize(count);
  SetStaleEnd(staleEnd);
  return true;
}

RValue* CDS_List::Writable(int32_t index) {
  if (index < 0 || index >= Size()) return nullptr;
  // The caller may store anything through the returned pointer, so the list can no longer promise
  // plain numbers only.
  m_plainOnly = false;
  return &m_slots.items[index];
}

const RValue* CDS_List::Slot(int32_t index) const {
  // The limit is the capacity, not the size, so slots past the end can be read too.
  return (index >= 0 && index < m_capacity) ? &m_slots.items[index] : nullptr;
}

void CDS_List::AddGrowing(const RValue* value) {
  const int32_t count = Size();
  // Grows by an eighth, but at least 16: a full 64 becomes 80, a full 800 becomes 900.
  if (count >= m_capacity && !Grow(count + std::max(m_capacity / 8, 16))) return;
  if (!Plain(value)) m_plainOnly = false;
  Value_Assign(&m_slots.items[count], value);
  SetSize(count + 1);
}

void CDS_List::Insert(int32_t position, const RValue* value) {
  const int32_t count = Size();
  if (position < 0 || position > count) return;
  if (count >= m_capacity && !Grow(count + 16)) return;
  // The move overwrites the slot past the end: drop what was left there.
  RValue_Clear(&m_slots.items[count]);
  // Inserting at 1 in a list of 3 moves two slots up. Slot 1 is then reset by hand rather than
  // cleared, since its old value now belongs to slot 2.
  DsValue_MoveSlots(m_slots.items, position + 1, position, count - position);
  RValue* slot = &m_slots.items[position];
  slot->v64 = 0;
  slot->flags = 0;
  slot->kind = VALUE_REAL;
  if (!Plain(value)) m_plainOnly = false;
  Value_Assign(slot, value);
  SetSize(count + 1);
}

void CDS_List::SettleStale() {
  for (RValue* slot = m_end; slot < m_staleEnd; ++slot) RValue_MarkEmpty(slot);
  m_staleEnd = m_slots.items;
}

RValue* CDS_List::Set(int32_t index, const RValue* value, RValue* out) {
  // The margin of 16 keeps index + 1 + 16 within kDsMaxSlots for the growth below.
  if (index < 0 || index >= kDsMaxSlots - 16) return nullptr;
  const int32_t size = Size();
  const int32_t count = std::max(size, index + 1);
  if (count >= m_capacity && !Grow(count + 16)) return nullptr;
  // Writing at 5 in a list of 2 turns slots 2 to 4 into elements, so leftovers there must be
  // emptied first, while m_end still marks the old size.
  if (index > size && m_staleEnd > m_end) [[unlikely]] SettleStale();
  SetSize(count);
  RValue* slot = &m_slots.items[index];
  if (out) Value_Assign(out, slot);
  if (!Plain(value)) m_plainOnly = false;
  Value_Assign(slot, value);
  // Null is also the answer to a successful call without `out`, so it does not signal failure.
  return out;
}

void CDS_List::Replace(int32_t index, const RValue* value) {
  if (index < 0 || index >= Size()) return;
  if (!Plain(value)) m_plainOnly = false;
  Value_Assign(&m_slots.items[index], value);
}

void CDS_List::Delete(int32_t index) {
  const int32_t count = Size();
  if (index < 0 || index >= count) return;
  // The slot given up reads as 0 from now on, the stale ones past it as empty.
  if (m_staleEnd > m_end) SettleStale();
  RValue_Clear(&m_slots.items[index]);
  // Deleting index 1 of 4 moves two slots down. The last slot still shows the value that slot 2
  // now holds, so it is reset without a release.
  DsValue_MoveSlots(m_slots.items, index, index + 1, count - index - 1);
  RValue* last = &m_slots.items[count - 1];
  last->v64 = 0;
  last->flags = 0;
  last->kind = VALUE_REAL;
  SetSize(count - 1);
}

int32_t CDS_List::Find(const RValue* value) const {
  const double precision = DsPrecision_Get();
  const RValue* items = m_slots.items;
  const int32_t count = Size();
  if (!WatchGuard_ChargeSteps(static_cast<uint64_t>(count))) return -1;
  const uint32_t kind = value->Kind();
  if (kind == VALUE_REAL || kind == VALUE_BOOL) {
    // Numbers against numbers without the general dispatch; the same rule.
    const double wanted = static_cast<float>(value->real);
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t k = items[i].Kind();
      if (k == VALUE_REAL || k == VALUE_BOOL) {
        const float d = static_cast<float>(static_cast<double>(static_cast<float>(items[i].real)) - wanted);
        // The comparison is strict, so a precision of 0 matches no number, not even an equal one.
        // Both sides are narrowed to float first: 16777217 and 16777216 become the same number.
        if (precision > static_cast<double>(std::fabs(d))) return i;
      } else if (Value_Compare(&items[i], value, precision) == 0) {
        return i;
      }
    }
    return -1;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (Value_Compare(&items[i], value, precision) == 0) return i;
  }
  return -1;
}

void CDS_List::Sort(bool ascending) {
  const double precision = DsPrecision_Get();
  RValue* items = m_slots.items;
  const int32_t count = Size();
  for (int32_t i = 1; i < count; ++i) {
    // An insertion sort by neighbour swaps. Ascending, equal values keep their order; descending,
    // a result of 0 also swaps, so equal values end up reversed.
    for (int32_t j = i; j >= 1 && (Value_Compare(&items[j - 1], &items[j], precision) > 0) == ascending; --j) {
      DsValue_SwapSlots(&items[j - 1], &items[j]);
    }
  }
}

void CDS_List::Shuffle() {
  const int32_t count = Size();
  if (count <= 0) return;
  const int64_t swaps = static_cast<int64_t>(count) * 8;
  for (int64_t n = 0; n < swaps; ++n) {
    const uint32_t i = Random_Int(count);
    const uint32_t j = Random_Int(count);
    // The indices are unsigned, so a negative draw would show up as a huge number and be skipped
    // here as well.
    if (i >= static_cast<uint32_t>(count)) {
      DebugConsole->Output("ind1=%d", static_cast<int>(i));
      continue;
    }
    if (j >= static_cast<uint32_t>(count)) {
      DebugConsole->Output("ind2=%d", static_cast<int>(j));
      continue;
    }
    DsValue_SwapSlots(&m_slots.items[i], &m_slots.items[j]);
  }
}

void CDS_List::Clear() {
  if (m_clearing) return;
  if (m_plainOnly) {
    // Nothing to release: the slots are left as they are.
    m_staleEnd = std::max(m_staleEnd, m_end);
    m_end = m_slots.items;
    return;
  }
  // Releasing a value may lead back to this list; the flag turns a nested Clear() into a no-op.
  m_clearing = true;
  DsNested_Begin();
  // A slot that holds a plain number (no marks) has nothing to release: it
  // is left as it is, and the list remembers to show it empty.
  constexpr uint32_t kPlain = 1u << VALUE_REAL | 1u << VALUE_UNDEFINED | 1u << VALUE_INT32 | 1u << VALUE_INT64 |
                              1u << VALUE_BOOL;
  for (int32_t i = 0; i < Size(); ++i) {
    RValue* slot = &m_slots.items[i];
    const uint32_t kind = slot->kind;
    // kPlain has one bit per kind, so kinds of 32 and up are ruled out before the shift, which
    // would be undefined for them.
    if (kind < 32 && (kPlain >> kind & 1u)) continue;
    if (DsValue_IsMarked(slot)) [[unlikely]] DsNested_DestroyMarked(slot);
    slot->kind &= 0xFFFF;
    RValue_Clear(slot);
  }
  m_staleEnd = std::max(m_staleEnd, m_end);
  m_end = m_slots.items;
  m_plainOnly = true;
  DsNested_End();
  m_clearing = false;
}

void CDS_List::Assign(const CDS_List* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this) return;
  SettleStale();
  // The whole capacity is copied, leftovers included, so the source's stale end and plain flag
  // have to come along.
  if (!m_slots.CopyFrom(source->m_slots, source->m_capacity)) return;
  m_capacity = source->m_capacity;
  SetSize(source->Size());
  SetStaleEnd(source->StaleEnd());
  m_plainOnly = source->m_plainOnly;
}
