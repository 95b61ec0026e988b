/*
 * Keeps values in slots 0 to m_count - 1 with the top at the highest index; Pop just lowers the
 * count and returns a pointer into the storage, which the next Push overwrites.
 */
#include "ds/ds_stack.h"

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value) {
  if (m_count >= m_capacity) {
    // If the storage cannot grow, the value is dropped and the count stays.
    if (!m_slots.Reserve(m_count + 16)) return;
    m_capacity = m_count + 16;
  }
  Value_Assign(&m_slots.items[m_count], value);
  ++m_count;
}

RValue* CDS_Stack::Pop() {
  if (m_count <= 0) return nullptr;
  --m_count;
  return &m_slots.items[m_count];
}

RValue* CDS_Stack::Top() { return m_count > 0 ? &m_slots.items[m_count - 1] : nullptr; }

// Popped values stay in their slots until written again: release them too.
void CDS_Stack::Clear() {
  m_slots.Free();
  m_count = 0;
  m_capacity = 0;
}

void CDS_Stack::Assign(const CDS_Stack* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this || !m_slots.CopyFrom(source->m_slots, source->m_capacity)) return;
  m_count = source->m_count;
  m_capacity = source->m_capacity;
}
