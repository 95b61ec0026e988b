/*
 * Keeps values and their priorities in two parallel slot arrays, where index i of one belongs to
 * index i of the other and m_count bounds both. Nothing is sorted: finding or deleting an extreme
 * scans the priorities, and looking up by value scans the values. The scans return an index or -1,
 * and the public methods turn that into a pointer, a change or a removal.
 */
#include "ds/ds_priority.h"

#include "core/watch_guard.h"

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
  if (m_count >= m_valueCapacity) {
    const int32_t grown = m_count + 16;
    // Both arrays must have room before either capacity is recorded; if one reservation fails, the
    // entry is dropped and the count stays. A full queue of 16 grows to 32.
    if (!m_values.Reserve(grown) || !m_priorities.Reserve(grown)) return;
    m_valueCapacity = grown;
    m_priorityCapacity = grown;
  }
  Value_Assign(&m_values.items[m_count], value);
  Value_Assign(&m_priorities.items[m_count], priority);
  ++m_count;
}

// A watch pays for each walk of the entries.
int32_t CDS_Priority::MinIndex() const {
  // A refused charge gives -1 just as an empty queue does, so callers cannot tell the two apart.
  if (m_count <= 0 || !WatchGuard_ChargeSteps(static_cast<uint64_t>(m_count))) return -1;
  const double precision = DsPrecision_Get();
  int32_t best = 0;
  for (int32_t i = 1; i < m_count; ++i) {
    // The strict comparison keeps the earliest index on a tie: priorities 5, 2, 2 give index 1.
    if (Value_Compare(&m_priorities.items[i], &m_priorities.items[best], precision) < 0) best = i;
  }
  return best;
}

int32_t CDS_Priority::MaxIndex() const {
  if (m_count <= 0 || !WatchGuard_ChargeSteps(static_cast<uint64_t>(m_count))) return -1;
  const double precision = DsPrecision_Get();
  int32_t best = 0;
  for (int32_t i = 1; i < m_count; ++i) {
    if (Value_Compare(&m_priorities.items[i], &m_priorities.items[best], precision) > 0) best = i;
  }
  return best;
}

int32_t CDS_Priority::IndexOf(const RValue* value) const {
  if (m_count > 0 && !WatchGuard_ChargeSteps(static_cast<uint64_t>(m_count))) return -1;
  const double precision = DsPrecision_Get();
  for (int32_t i = 0; i < m_count; ++i) {
    if (Value_Compare(&m_values.items[i], value, precision) == 0) return i;
  }
  return -1;
}

RValue* CDS_Priority::FindMin() {
  const int32_t i = MinIndex();
  return i < 0 ? nullptr : &m_values.items[i];
}

RValue* CDS_Priority::FindMax() {
  const int32_t i = MaxIndex();
  return i < 0 ? nullptr : &m_values.items[i];
}

RValue* CDS_Priority::FindPriority(const RValue* value) {
  const int32_t i = IndexOf(value);
  return i < 0 ? nullptr : &m_priorities.items[i];
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
  const int32_t i = IndexOf(value);
  if (i >= 0) Value_Assign(&m_priorities.items[i], priority);
}

// The last entry takes the removed entry's index.
void CDS_Priority::Remove(int32_t i) {
  RValue_Clear(&m_values.items[i]);
  RValue_Clear(&m_priorities.items[i]);
  const int32_t last = m_count - 1;
  // Removing index 1 of A, B, C, D leaves A, D, C, so a later tie can fall to a different entry.
  // If i is the last index, there is nothing to move.
  if (i != last) {
    Value_Assign(&m_values.items[i], &m_values.items[last]);
    Value_Assign(&m_priorities.items[i], &m_priorities.items[last]);
  }
  --m_count;
}

void CDS_Priority::DeleteValue(const RValue* value) {
  const int32_t i = IndexOf(value);
  if (i >= 0) Remove(i);
}

void CDS_Priority::DeleteMin(RValue* out) {
  RValue_SetReal(out, 0);
  const int32_t i = MinIndex();
  if (i < 0) return;
  // Copied out before Remove clears the slot.
  Value_Assign(out, &m_values.items[i]);
  Remove(i);
}

void CDS_Priority::DeleteMax(RValue* out) {
  RValue_SetReal(out, 0);
  const int32_t i = MaxIndex();
  if (i < 0) return;
  Value_Assign(out, &m_values.items[i]);
  Remove(i);
}

void CDS_Priority::Clear() {
  m_count = 0;
  m_values.Free();
  m_valueCapacity = 0;
  m_priorities.Free();
  m_priorityCapacity = 0;
}

void CDS_Priority::Assign(const CDS_Priority* source) {
  if (!source) {
    Clear();
    return;
  }
  // Both reservations come before the fields change, so a refusal leaves the count and capacities
  // as they were.
  if (source == this || !m_values.Reserve(source->m_valueCapacity) ||
      !m_priorities.Reserve(source->m_priorityCapacity)) {
    return;
  }
  m_count = source->m_count;
  m_valueCapacity = source->m_valueCapacity;
  m_values.CopyFrom(source->m_values, m_valueCapacity);
  m_priorityCapacity = source->m_priorityCapacity;
  m_priorities.CopyFrom(source->m_priorities, m_priorityCapacity);
}
