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
  const RValue* Get(int32_t index) const {
    return (index >= 0 && index < m_count) ? &m_slots.items[index] : nullptr;
  }
  // The same slot for the caller to change in place (marks, the debugger's
  // stores): the list no longer counts on holding plain numbers only.
  RValue* Writable(int32_t index);
  // Storage slot i (0 .. capacity - 1) whether in use or not.
  const RValue* Slot(int32_t index) const;

  // Inline: a refill of a cleared list is a store per value.
  void Add(const RValue* value) {
    // The whole kind word: a number that carries a mark is not plain.
    const uint32_t kind = value->kind;
    const bool plain = kind < 32 && (kPlainNumberKinds >> kind & 1u);
    if (plain && m_count < m_staleEnd) [[likely]] {
      // A stale slot holds nothing to release: the store alone, field by
      // field (a value just written field by field is read back at once so,
      // where one 16-byte read would wait for the writes to land).
      RValue* slot = &m_slots.items[m_count];
      slot->v64 = value->v64;
      slot->flags = value->flags;
      slot->kind = kind;
      ++m_count;
      return;
    }
    if (m_count < m_capacity) [[likely]] {
      Value_Assign(&m_slots.items[m_count], value);
      if (!plain) m_plainOnly = false;
      ++m_count;
      return;
    }
    AddGrowing(value);
  }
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
  void AddGrowing(const RValue* value);
  // Marks the stale slots empty, as Clear would have left them.
  void SettleStale();

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  // Slots m_count .. m_staleEnd - 1 that Clear left holding plain numbers
  // (nothing to release) instead of marking them empty: they read as empty
  // when a Set past the end shows them. A refill skips that pass.
  int32_t m_staleEnd = 0;
  DsSlots m_slots;
  bool m_clearing = false;
  // Every slot below m_count holds a plain number or nothing, with no mark:
  // Clear has nothing to release and does not walk them. False may be
  // pessimistic (it holds until the next Clear).
  bool m_plainOnly = true;

  // Kinds of a plain number (no mark), which own nothing.
  static constexpr uint32_t kPlainNumberKinds =
      1u << VALUE_REAL | 1u << VALUE_INT32 | 1u << VALUE_INT64 | 1u << VALUE_BOOL;
  static bool Plain(const RValue* value) {
    return value->kind < 32 && (kPlainNumberKinds >> value->kind & 1u);
  }
};
