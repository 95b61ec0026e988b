// ds_stack: values pushed and popped at one end.
#pragma once

#include <cstdint>

#include "ds/ds_value.h"

class CDS_Stack {
 public:
  CDS_Stack() = default;
  virtual ~CDS_Stack();
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const RValue* value);
  // The value that was on top, left in its slot until the next change.
  RValue* Pop();
  RValue* Top();
  // The value k places below the top (0: the top), or null.
  RValue* FromTop(int32_t k) { return (k >= 0 && k < m_count) ? &m_slots.items[m_count - 1 - k] : nullptr; }
  int32_t Size() const { return m_count; }
  int32_t Capacity() const { return m_capacity; }
  bool Empty() const { return m_count == 0; }
  void Clear();
  void Assign(const CDS_Stack* source);

  // Text form (hex stream, tag 101).
  char* WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);

 private:
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  DsSlots m_slots;
};
