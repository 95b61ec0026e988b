// What every ds_* container shares about the values it holds: the copy rule,
// the list and map marks on stored ids, the ds precision and the three-way
// comparison used for finding, sorting and searching.
#pragma once

#include <cstdint>

#include "core/value.h"

// Marks count only on a kind word whose low 16 bits are all zero (a real).
inline bool DsValue_IsMarked(const RValue* v) {
  return (v->kind & 0xFFFF) == 0 && (v->kind & (kValueMarkList | kValueMarkMap)) != 0;
}
inline void DsValue_ClearMarks(RValue* v) { v->kind &= kValueKindMask; }

// The copy rule of every container: the slot is released first, the kind word
// (marks included) and flags are copied whole, strings and arrays are shared.
inline void Value_Assign(RValue* dest, const RValue* source) {
  // Plain numbers over a slot that owns nothing: a bitwise copy is the rule.
  const uint32_t from = source->Kind();
  const uint32_t to = dest->Kind();
  const bool plainSource = from == VALUE_REAL || from == VALUE_BOOL || from == VALUE_INT64 || from == VALUE_INT32;
  const bool plainDest = to != VALUE_STRING && to != VALUE_ARRAY && to != VALUE_PTR;
  if (plainSource && plainDest) {
    // Field by field: a source just written so is read back without waiting
    // for its writes to land, as one 16-byte read would.
    dest->v64 = source->v64;
    dest->flags = source->flags;
    dest->kind = source->kind;
    return;
  }
  RValue_Assign(dest, source);
}

// Hands a stored value to a script result; the script never sees the marks.
void DsValue_CopyOut(RValue* result, const RValue* stored, bool clearMarks);

void DsPrecision_Set(double precision);
double DsPrecision_Get();

// Fixes the owner of a shared array after its holder was moved without a
// copy from `from` to `to` (raw moves inside a container's storage).
inline void DsValue_Moved(RValue* to, const RValue* from) {
  if (to->Kind() == VALUE_ARRAY && to->arr && to->arr->owner == from) to->arr->owner = to;
}

// Moves n slots inside one block without copies or releases (memmove), then
// fixes the owners of the arrays that moved.
void DsValue_MoveSlots(RValue* items, int32_t to, int32_t from, int32_t n);
// Exchanges two slots without copies or releases.
void DsValue_SwapSlots(RValue* a, RValue* b);

// The largest number of slots one structure may hold (1 GiB of values): far
// beyond what a game needs, and a refused request is cheaper than running
// the process out of memory.
constexpr int32_t kDsMaxSlots = 1 << 26;

// A growable block of value slots from the memory manager. New slots are zero
// bytes (the real 0). `allocated` is the number of slots the structure asked
// for; the block itself doubles, so that growth in small steps stays cheap.
// Slots past `allocated` are never used; they are zeroed when asked for, so
// they read exactly as the new part of a grown block would. Growing moves the
// values, keeping array owners right.
struct DsSlots {
  RValue* items = nullptr;
  int32_t allocated = 0;
  int32_t physical = 0;

  // Room for at least n slots; false (nothing changed) above kDsMaxSlots.
  // mayHoldArrays false: the caller knows that no slot holds an array, and a
  // moved block needs no owner fixed.
  bool Reserve(int32_t n, bool mayHoldArrays = true);
  // Makes the first n slots copies of another block's first n (n no more than
  // it has allocated); false, nothing changed, when the room cannot be had.
  bool CopyFrom(const DsSlots& source, int32_t n);
  // Releases every allocated slot (they become undefined).
  void ReleaseAll();
  // Releases every slot and frees the block.
  void Free();
  // Frees the block of slots that own nothing (plain numbers, or empty).
  void FreeUnowned();
  // Exchanges storage with another block.
  void Swap(DsSlots& other);
};
