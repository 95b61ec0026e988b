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

  int32_t Size() const { return static_cast<int32_t>(m_end - m_slots.items); }
  int32_t Capacity() const { return m_capacity; }
  bool Empty() const { return m_end == m_slots.items; }
  // Valid until the next change of the list; null outside 0 .. size - 1.
  const RValue* Get(int32_t index) const {
    return (index >= 0 && index < Size()) ? &m_slots.items[index] : nullptr;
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
    RValue* slot = m_end;
    if (plain && slot < m_staleEnd) [[likely]] {
      // A stale slot holds nothing to release: the store alone, field by
      // field (a value just written field by field is read back at once so,
      // where one 16-byte read would wait for the writes to land).
      slot->v64 = value->v64;
      slot->flags = value->flags;
      slot->kind = kind;
      m_end = slot + 1;
      return;
    }
    if (slot < m_slots.items + m_capacity) [[likely]] {
      Value_Assign(slot, value);
      if (!plain) m_plainOnly = false;
      m_end = slot + 1;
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

  void SetSize(int32_t count) { m_end = m_slots.items + count; }
  int32_t StaleEnd() const { return static_cast<int32_t>(m_staleEnd - m_slots.items); }
  void SetStaleEnd(int32_t end) { m_staleEnd = m_slots.items + end; }

  DsSlots m_slots;
  // The size and the end of the stale slots are kept as pointers into the
  // slots: a store into a slot cannot change a pointer, so a run of adds
  // keeps the end in a register instead of reading it back after each one.
  // Both move with the slots (Grow, Assign).
  RValue* m_end = nullptr;
  // Slots from the end up to here that Clear left holding plain numbers
  // (nothing to release) instead of marking them empty: they read as empty
  // when a Set past the end shows them. A refill skips that pass.
  RValue* m_staleEnd = nullptr;
  int32_t m_capacity = 0;
  bool m_clearing = false;
  // Every slot below the end holds a plain number or nothing, with no mark:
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
