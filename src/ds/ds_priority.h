// ds_priority: a bag of (value, priority) entries kept in the order they were
// added; minimum, maximum and searches are linear scans.
#pragma once

#include <cstdint>

#include "ds/ds_value.h"

class CDS_Priority {
 public:
  CDS_Priority() = default;
  virtual ~CDS_Priority();
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const RValue* value, const RValue* priority);
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  RValue* FindMin();
  RValue* FindMax();
  RValue* FindPriority(const RValue* value);
  void ChangePriority(const RValue* value, const RValue* priority);
  void DeleteValue(const RValue* value);
  void DeleteMin(RValue* out);
  void DeleteMax(RValue* out);
  void Clear();
  void Assign(const CDS_Priority* source);
  // Entry i (0 .. size - 1); null outside.
  const RValue* ValueAt(int32_t i) const { return (i >= 0 && i < m_count) ? &m_values.items[i] : nullptr; }
  RValue* ValueAt(int32_t i) { return (i >= 0 && i < m_count) ? &m_values.items[i] : nullptr; }
  const RValue* PriorityAt(int32_t i) const {
    return (i >= 0 && i < m_count) ? &m_priorities.items[i] : nullptr;
  }

  // Text form (hex stream, tag 501).
  char* WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);

 private:
  int32_t MinIndex() const;
  int32_t MaxIndex() const;
  int32_t IndexOf(const RValue* value) const;
  void Remove(int32_t i);

  int32_t m_count = 0;
  int32_t m_valueCapacity = 0;
  DsSlots m_values;
  int32_t m_priorityCapacity = 0;
  DsSlots m_priorities;
};
