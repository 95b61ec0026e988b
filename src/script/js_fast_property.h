// The inline paths of the property instructions, in a header so that the
// instructions' handler has them in line: the own data property of an
// ordinary object read or overwritten (a writable one) as [[Get]] and [[Put]]
// would, with nothing else to do (no getter, setter, prototype or exotic
// method involved). Each answers false, with nothing done, when the general
// path must run. js_runtime.h's JS_Fast* are these, called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/js_internal.h"
#include "script/js_name_cache.h"
#include "vm/variable_list.h"
#include "vm/variables.h"

namespace js_fast {

// In line wherever they are called, however many callers they have: they are
// the whole of the inline paths.
#define QZ_JS_FAST inline __attribute__((always_inline))

constexpr uint32_t kGetExcluded = kJSFlagShadow | kJSFlagExoticOwn | kJSFlagArray | kJSFlagArguments | kJSFlagString;
constexpr uint32_t kPutExcluded = kGetExcluded | kJSFlagExoticDefine;

// The stamp of the game's names: slots found by name stay right while it is
// the same.
inline uint64_t NameStamp() {
  return uint64_t{g_codeVariableGeneration} << 32 | static_cast<uint32_t>(g_instanceVariableCount);
}

// The name cache of the game variable of that slot number (JSVariableNames);
// null for a number that names no variable. Valid until the game's names
// change.
inline JSNameCache* JS_VariableNameCache(int32_t slot) {
  const JSVariableNames& v = g_jsVariableNames;
  if (v.stamp == NameStamp() && static_cast<uint32_t>(slot) < v.count && v.caches[slot].text) [[likely]] {
    return &v.caches[slot];
  }
  return JS_ResolveVariableNameCache(slot);
}

// The cache made to hold text: only a cache that held another string, or
// one resolved before the game's names changed, is resolved again.
inline void Resolve(JSNameCache* cache, RefString* text) {
  if (cache->text == text && cache->names == NameStamp()) [[likely]] return;
  JS_ResolveNameCache(cache, text);
}

// The node of the cached name, as FindByNameHash finds it (a key that is the
// cached string itself matches without comparing the texts).
inline VariableNode* FindCached(const CVariableList* list, const JSNameCache* name) {
  if (list->count == 0) return nullptr;
  for (VariableNode* node = list->Chain(name->hash); node; node = CVariableList::ChainNext(*list, node)) {
    if (node->hash != name->hash || node->key.Kind() != VALUE_STRING) continue;
    const RefString* s = node->key.str;
    if (s == name->text || (s && s->text && std::strcmp(s->text, name->text->text) == 0)) [[likely]] return node;
  }
  return nullptr;
}

// A number or bool, unmarked: copied whole, nothing to count or release.
inline bool IsPlainNumber(uint32_t wholeKind) {
  return wholeKind == VALUE_REAL || wholeKind == VALUE_INT64 || wholeKind == VALUE_BOOL;
}

// A number or bool written into out with no flags, its flags and kind as one
// 8-byte store: the code that reads it next may read them as one, which
// waits long for two 4-byte stores.
QZ_JS_FAST void PutPlainNumber(RValue* out, int64_t bits, uint32_t kind) {
  static_assert(offsetof(RValue, kind) == offsetof(RValue, flags) + 4, "the kind follows the flags");
  const uint64_t tail = uint64_t{kind} << 32;
  out->v64 = bits;
  std::memcpy(&out->flags, &tail, 8);
}

// out is written only when the answer is true (it may be the place a caller
// still reads on the way to false).
inline bool ReadOwn(const RValue* place, RValue* out) {
  if (IsPlainNumber(place->kind)) [[likely]] {
    PutPlainNumber(out, place->v64, place->kind);
    return true;
  }
  if (place->Kind() == VALUE_UNSET || JS_IsAccessorValue(place)) return false;
  RValue_Copy(out, place);
  out->flags = 0;
  return true;
}

inline bool WriteOwn(RValue* place, const RValue* value) {
  if (IsPlainNumber(place->kind) && IsPlainNumber(value->kind)) [[likely]] {
    if (!(place->flags & kJSWritable)) return false;
    place->v64 = value->v64;
    place->kind = value->kind;
    return true;
  }
  if (!JS_IsDataValue(place) || !(place->flags & kJSWritable)) return false;
  const uint32_t flags = place->flags;
  JS_Assign(place, value);
  place->flags = flags;
  return true;
}

inline bool GetSlot(QZObjectBase* object, int32_t slot, RValue* out) {
  if (slot < 0 || slot >= object->slotCount || !object->slots || (object->scriptFlags & kGetExcluded)) return false;
  return ReadOwn(&object->slots[slot], out);
}

inline bool PutSlot(QZObjectBase* object, int32_t slot, const RValue* value) {
  if (slot < 0 || slot >= object->slotCount || !object->slots || (object->scriptFlags & kPutExcluded)) return false;
  return WriteOwn(&object->slots[slot], value);
}

QZ_JS_FAST bool GetNamed(QZObjectBase* object, const JSNameCache* name, RValue* out) {
  if (!name->text || (object->scriptFlags & kGetExcluded)) return false;
  if (name->slot >= 0 && name->slot < object->slotCount && object->slots) return GetSlot(object, name->slot, out);
  const VariableNode* node = FindCached(object->properties, name);
  return node && ReadOwn(&node->value, out);
}

QZ_JS_FAST bool PutNamed(QZObjectBase* object, const JSNameCache* name, const RValue* value) {
  if (!name->text || (object->scriptFlags & kPutExcluded)) return false;
  if (name->slot >= 0 && name->slot < object->slotCount && object->slots) return PutSlot(object, name->slot, value);
  VariableNode* node = FindCached(object->properties, name);
  return node && WriteOwn(&node->value, value);
}

// An element of an Array object by a number key, as JS_GetIndexed and
// JS_PutIndexed take it: a whole index within the store (or, for a write,
// just past its end with room there) and a number or bool on both sides, so
// nothing is counted or released.
inline RValue* ElementPlace(QZObjectBase* array, const RValue* key, bool append) {
  if (!(array->scriptFlags & kJSFlagArray) || key->kind != VALUE_REAL) return nullptr;
  if (array->slotCount <= kJSElementSlot || !array->slots) return nullptr;
  const RValue& held = array->slots[kJSElementSlot];
  if (held.Kind() != VALUE_OBJECT || !held.obj) return nullptr;
  QZObjectBase* store = held.obj;
  const double d = key->real;
  const int32_t limit = append ? store->slotCount + 1 : store->slotCount;
  if (!(d >= 0) || d >= limit || d >= store->slotCapacity || !store->slots) return nullptr;
  const auto index = static_cast<int32_t>(d);
  if (index != d) return nullptr;
  if (index == store->slotCount) {
    store->slotCount = index + 1;
    JS_MarkUnset(&store->slots[index]);
  }
  return &store->slots[index];
}

inline bool GetElement(QZObjectBase* array, const RValue* key, RValue* out) {
  const RValue* place = ElementPlace(array, key, false);
  if (!place || !IsPlainNumber(place->kind)) return false;
  PutPlainNumber(out, place->v64, place->kind);
  return true;
}

inline bool PutElement(QZObjectBase* array, const RValue* key, const RValue* value) {
  if (!IsPlainNumber(value->kind)) return false;
  RValue* place = ElementPlace(array, key, false);
  if (place && !IsPlainNumber(place->kind) && place->Kind() != VALUE_UNSET) return false;
  // Only now the store may grow by the one element (nothing is refused after).
  if (!place) place = ElementPlace(array, key, true);
  if (!place) return false;
  place->v64 = value->v64;
  place->flags = kJSConfigurable | kJSWritable;
  place->kind = value->kind;
  return true;
}

#undef QZ_JS_FAST

}  // namespace js_fast
