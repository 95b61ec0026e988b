#include "ds/ds_queue.h"

CDS_Queue::~CDS_Queue() {
  Clear();
  m_slots.Free();
}

void CDS_Queue::Enqueue(const RValue* value) {
  if (m_end >= m_capacity) {
    if (!m_slots.Reserve(m_end + 16)) return;
    m_capacity = m_end + 16;
  }
  Value_Assign(&m_slots.items[m_end], value);
  ++m_end;
}

RValue* CDS_Queue::Dequeue() {
  if (m_head == m_end) return nullptr;
  RValue* taken = &m_slots.items[m_head];
  ++m_head;
  // Move the live values to the front once the dead ones before them are
  // many and outnumber them; the taken slot lies past the new end.
  if (m_head > 16 && m_head > m_end / 2) {
    const int32_t live = m_end - m_head;
    for (int32_t i = 0; i < live; ++i) Value_Assign(&m_slots.items[i], &m_slots.items[m_head + i]);
    m_end = live;
    m_head = 0;
  }
  return taken;
}

RValue* CDS_Queue::Head() { return m_head != m_end ? &m_slots.items[m_head] : nullptr; }

RValue* CDS_Queue::Tail() { return m_head != m_end ? &m_slots.items[m_end - 1] : nullptr; }

// The storage stays for the next growth; every slot it has is released.
void CDS_Queue::Clear() {
  m_end = 0;
  m_head = 0;
  m_slots.ReleaseAll();
  m_capacity = 0;
}

void CDS_Queue::Assign(const CDS_Queue* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this || !m_slots.CopyFrom(source->m_slots, source->m_capacity)) return;
  m_end = source->m_end;
  m_head = source->m_head;
  m_capacity = source->m_capacity;
}
