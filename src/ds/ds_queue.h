// ds_queue: values enqueued at the tail and dequeued at the head.
#pragma once

#include <cstdint>

#include "ds/ds_value.h"

class CDS_Queue {
 public:
  CDS_Queue() = default;
  virtual ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const RValue* value);
  // The value that was at the head, left in its slot until the next change.
  RValue* Dequeue();
  RValue* Head();
  RValue* Tail();
  // The value k places behind the head (0: the head), or null.
  RValue* FromHead(int32_t k) { return (k >= 0 && k < m_end - m_head) ? &m_slots.items[m_head + k] : nullptr; }
  int32_t Size() const { return m_end - m_head; }
  bool Empty() const { return m_end == m_head; }
  int32_t HeadIndex() const { return m_head; }
  int32_t EndIndex() const { return m_end; }
  int32_t Capacity() const { return m_capacity; }
  void Clear();
  void Assign(const CDS_Queue* source);

  // Text form (hex stream, tag 201).
  char* WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);

 private:
  int32_t m_end = 0;
  int32_t m_head = 0;
  int32_t m_capacity = 0;
  DsSlots m_slots;
};
