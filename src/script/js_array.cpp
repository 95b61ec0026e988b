// Array objects: the element store in value slot 1, indexed reads and writes,
// and the internal methods that make element names behave as properties.
#include <cmath>
#include <cstring>

#include "core/memory_manager.h"
#include "script/js_functions.h"
#include "script/js_internal.h"

namespace {

// One "length" accessor serves every Array (the collector keeps it).
QZObjectBase* g_lengthAccessor = nullptr;

bool WholeIndex(const RValue* key, int64_t* index) {
  if (key->Kind() != VALUE_REAL) return false;
  const double d = key->real;
  // Written as !(d >= 0) so that NaN is refused along with negatives. Fractions fail the floor
  // test and infinity the upper bound, 2 to the 53rd, up to which a double holds whole numbers
  // exactly.
  if (!(d >= 0) || d != std::floor(d) || d > 9007199254740992.0) return false;
  *index = static_cast<int64_t>(d);
  return true;
}

bool IsArrayValue(const RValue* v) { return JS_IsObjectValue(v) && (v->obj->scriptFlags & kJSFlagArray); }

}  // namespace

QZObjectBase* JS_ArrayLengthAccessor() { return g_lengthAccessor; }
void JS_SetArrayLengthAccessor(QZObjectBase* accessor) { g_lengthAccessor = accessor; }

bool JS_IsIndexName(const char* name, int64_t* index) {
  if (!name) return false;
  int64_t v = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    // Checked before the multiplication, so v * 10 + 9 reaches 9007199254740999 at most and cannot
    // overflow.
    if (v > 900719925474099) return false;
    v = v * 10 + (*p - '0');
  }
  *index = v;
  return true;
}

// Null when the object has too few slots or the element slot holds no object; callers have to
// check for it.
QZObjectBase* JS_ElementStore(const QZObjectBase* object) {
  if (!object || object->slotCount <= kJSElementSlot || !object->slots) return nullptr;
  const RValue& s = object->slots[kJSElementSlot];
  return JS_IsObjectValue(&s) ? s.obj : nullptr;
}

// Array values in the slots may point back at the RValue that owns them. After the block moves,
// those pointers are shifted by the same distance: with the old base at 1000 and the new one at
// 5000, owner 1032 becomes 5032.
void JS_MovedElements(RValue* slots, int64_t count, uintptr_t oldBase) {
  const auto newBase = reinterpret_cast<uintptr_t>(slots);
  if (oldBase == newBase) return;
  for (int64_t i = 0; i < count; ++i) {
    RValue& v = slots[i];
    if (v.Kind() != VALUE_ARRAY || !v.arr || !v.arr->owner) continue;
    const auto owner = reinterpret_cast<uintptr_t>(v.arr->owner);
    // Owners outside the old block did not move and are left alone.
    if (owner >= oldBase && owner < oldBase + sizeof(RValue) * count) {
      v.arr->owner = reinterpret_cast<RValue*>(owner - oldBase + newBase);
    }
  }
}

bool JS_ReserveElements(QZObjectBase* store, int64_t count) {
  // Only grows; a smaller count leaves the store as it is.
  if (count <= store->slotCapacity) return true;
  if (count > kJSArrayLengthLimit) {
    JS_ThrowRangeError("Invalid array length");
    return false;
  }
  const int32_t old = store->slotCapacity;
  // Kept as an integer because the old pointer may no longer be used once the block has been
  // resized.
  const auto oldBase = reinterpret_cast<uintptr_t>(store->slots);
  void* grown = store->slots ? MemoryManager_Resize(store->slots, sizeof(RValue) * count, __FILE__, __LINE__)
                             : QZ_ALLOC_ZERO(sizeof(RValue) * count);
  store->slots = static_cast<RValue*>(grown);
  JS_MovedElements(store->slots, store->slotCount, oldBase);
  // Marks the entries beyond the old capacity as unset, since resizing does not do so.
  for (int64_t i = old; i < count; ++i) JS_MarkUnset(&store->slots[i]);
  store->slotCapacity = static_cast<int32_t>(count);
  return true;
}

// Returns 1 when the value was stored and 0 otherwise; an index at the limit or above also throws
// a RangeError.
int ArrayStore_SetElement(QZObjectBase* store, int64_t index, const RValue* value) {
  if (index < 0 || !store) return 0;
  if (index >= kJSArrayLengthLimit) {
    JS_ThrowRangeError("Invalid array length");
    return 0;
  }
  if (index >= store->slotCapacity) {
    // Grows by half, so repeated appends do not resize each time: a full store of 10 goes to 15
    // for index 10, but straight to 41 for index 40. The 64-bit product cannot overflow.
    int64_t capacity = static_cast<int64_t>(store->slotCapacity) * 3 / 2;
    if (capacity <= index) capacity = index + 1;
    // The index is already known to be below the limit, so the capped capacity still has room for
    // it.
    if (capacity > kJSArrayLengthLimit) capacity = kJSArrayLengthLimit;
    if (!JS_ReserveElements(store, capacity)) return 0;
  }
  if (index >= store->slotCount) {
    // The entries between the old end and the new element are holes.
    for (int64_t i = store->slotCount; i < index; ++i) JS_MarkUnset(&store->slots[i]);
    store->slotCount = static_cast<int32_t>(index + 1);
    // The slot may hold leftovers from earlier use; JS_Assign must find it unset.
    JS_MarkUnset(&store->slots[index]);
  }
  JS_Assign(&store->slots[index], value);
  // Set after the assignment, so an element ends up configurable and writable whatever flags the
  // value carried.
  store->slots[index].flags = kJSConfigurable | kJSWritable;
  return 1;
}

bool JS_GetIndexed(const RValue* object, const RValue* key, RValue* out) {
  if (!JS_IsObjectValue(object)) return false;
  int64_t index;
  // A number that is no element index names an entry as JS_PutIndexed keeps
  // it (below).
  if (IsArrayValue(object) && WholeIndex(key, &index)) {
    QZObjectBase* store = JS_ElementStore(object->obj);
    // Reading past the end is an answer, not a failure: the result is empty and the call returns
    // true.
    if (!store || index >= store->slotCount) {
      RValue_MarkEmpty(out);
      return true;
    }
    RValue_Copy(out, &store->slots[index]);
    // The flags describe the slot's attributes and do not belong to a value that has been read.
    out->flags = 0;
    return true;
  }
  const VariableNode* node = object->obj->properties->FindByKey(key);
  if (!node) {
    // On an array, a missing numeric key reads as empty; other missing keys return false.
    if (!IsArrayValue(object) || key->Kind() != VALUE_REAL) return false;
    RValue_MarkEmpty(out);
    return true;
  }
  RValue_Copy(out, &node->value);
  out->flags = 0;
  return true;
}

// Returns 1 only for a stored array element. Keyed entries return 0 even when written, so 0 alone
// does not mean failure.
int JS_PutIndexed(const RValue* object, const RValue* key, const RValue* value) {
  if (!JS_IsObjectValue(object)) return 0;
  int64_t index;
  if (IsArrayValue(object) && WholeIndex(key, &index)) {
    QZObjectBase* store = JS_ElementStore(object->obj);
    return ArrayStore_SetElement(store, index, value);
  }
  // One entry per key: a later write replaces the value.
  if (key->Kind() == VALUE_STRING) JS_OwnLayoutForName(object->obj, JS_Text(key));
  CVariableList* list = object->obj->properties;
  VariableNode* node = list->FindByKey(key);
  if (!node) {
    node = VariableNode_InitKeyValue(key, value);
    list->Add(node);
    // Notes on the object that a keyed entry now has the same name as one of its slots. Needed
    // only for a new entry, as replacing a value adds no name.
    if (key->Kind() == VALUE_STRING && JS_SlotOf(object->obj, JS_Text(key)) >= 0) {
      object->obj->scriptFlags |= kJSFlagShadow;
    }
  } else {
    JS_Assign(&node->value, value);
  }
  return 0;
}

// Element names are answered from the store, with the slot's flags kept, unlike JS_GetIndexed,
// which clears them. Other names go to the ordinary object method.
void JS_Array_GetOwnProperty(QZObjectBase* object, RValue* out, const char* name) {
  int64_t index;
  if (JS_IsIndexName(name, &index)) {
    QZObjectBase* store = JS_ElementStore(object);
    if (!store || index >= store->slotCount) {
      RValue_MarkEmpty(out);
    } else {
      *out = store->slots[index];
    }
    return;
  }
  JS_Object_GetOwnProperty(object, out, name);
}

int JS_Array_DefineOwnProperty(QZObjectBase* object, const char* name, RValue* value, bool throwFlag) {
  int64_t index;
  if (JS_IsIndexName(name, &index)) {
    // Turns the name into a numeric key, "12" into 12.0, so the write takes the element path of
    // JS_PutIndexed.
    RValue o, key;
    JS_SetObject(&o, object);
    key.v64 = 0;
    key.real = static_cast<double>(index);
    key.flags = 0;
    key.kind = VALUE_REAL;
    JS_PutIndexed(&o, &key, value);
    return 1;
  }
  return JS_Object_DefineOwnProperty(object, name, value, throwFlag);
}

void JS_Array_Put(QZObjectBase* object, const RValue* value, const char* name) {
  int64_t index;
  if (JS_IsIndexName(name, &index)) {
    RValue o, key;
    JS_SetObject(&o, object);
    key.v64 = 0;
    key.real = static_cast<double>(index);
    key.flags = 0;
    key.kind = VALUE_REAL;
    JS_PutIndexed(&o, &key, value);
    return;
  }
  // A copy, because JS_DefineOwnProperty takes a value it may change.
  RValue v = *value;
  JS_DefineOwnProperty(object, name, &v, false);
}

void JS_NewArray(RValue* result, int32_t slots) {
  if (slots < 0) slots = 0;
  JS_CreateObject(result);
  QZObjectBase* a = result->obj;
  JS_SetNameObject(a, kNamePrototype, g_jsPrototypes.array, 0);
  JS_SetClass(a, "Array");
  JS_SetNameBool(a, kNameExtensible, true, 0);
  // These two pointers are what sends lookups and definitions of element names to the store
  // instead of the property list.
  JS_SetInternalPointer(a, JS_NameText(kNameGetOwnProperty), reinterpret_cast<const void*>(&JS_Array_GetOwnProperty));
  JS_SetInternalPointer(a, JS_NameText(kNameDefineOwnProperty),
                        reinterpret_cast<const void*>(&JS_Array_DefineOwnProperty));
  // Made with the first array and shared by later ones, which saves a pair of function objects for
  // each.
  if (!g_lengthAccessor) g_lengthAccessor = JS_CreateNativeAccessor(JS_ArrayProto_GetLength, JS_ArrayProto_SetLength);
  RValue length;
  JS_SetObject(&length, g_lengthAccessor);
  JS_StoreProperty(a, "length", kJSSlotUnknown, &length, kJSConfigurable | kJSWritable);
  JS_MakePrototypeSlot(a, a, 0);
  // Starts with the asked number of unset entries, so the array has that length but only holes.
  QZObjectBase* store = QZObjectBase::Alloc(slots, VALUE_UNSET);
  RValue_Clear(&a->slots[kJSElementSlot]);
  JS_SetObject(&a->slots[kJSElementSlot], store, 0);
}

// Writes just past the current end, so holes at the tail are kept. False without a store, or when
// the array is already at the length limit.
bool JS_ArrayAppend(QZObjectBase* array, const RValue* value) {
  QZObjectBase* store = JS_ElementStore(array);
  if (!store) return false;
  return ArrayStore_SetElement(store, store->slotCount, value) == 1;
}
