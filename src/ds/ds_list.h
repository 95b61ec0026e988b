// ds_list: an ordered, growable array of values.
#pragma once

#include <cstdint>

#include "ds/ds_value.h"

class CDS_List {
 public:
  CDS_List() = default;
  virtual ~CDS_List();
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  int32_t Size() const { return m_count; }
  int32_t Capacity() const { return m_capacity; }
  bool Empty() const { return m_count == 0; }
  // Valid until the next change of the list; null outside 0 .. size - 1.
  RValue* Get(int32_t index);
  // Storage slot i (0 .. capacity - 1) whether in use or not.
  const RValue* Slot(int32_t index) const;

  void Add(const RValue* value);
  void Insert(int32_t position, const RValue* value);
  RValue* Set(int32_t index, const RValue* value, RValue* out = nullptr);
  void Replace(int32_t index, const RValue* value);
  void Delete(int32_t index);
  int32_t Find(const RValue* value) const;
  void Sort(bool ascending);
  void Shuffle();
  // Empties the list, destroying the lists and maps its marked values name.
  void Clear();
  void Assign(const CDS_List* source);
  bool IsClearing() const { return m_clearing; }

  // Text form (hex stream, tag 301); the text is a memory-manager block.
  char* WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);

 private:
  bool Grow(int32_t capacity);

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  DsSlots m_slots;
  bool m_clearing = false;
};
