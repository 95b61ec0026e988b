// The write side of the object model: descriptors, [[DefineOwnProperty]],
// [[Delete]], and the property iterator behind for-in loops.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "script/js_internal.h"
#include "vm/variables.h"

namespace {

// Reads a descriptor field (present when not unset).
bool Field(QZObjectBase* descriptor, const char* name, RValue* out) {
  JS_GetProperty(descriptor, out, name);
  return out->Kind() != VALUE_UNSET;
}

// Defines a property with all attribute bits set. It works on a copy, leaving the caller's flags
// alone, and ignores a refusal.
void DefineQuiet(QZObjectBase* o, const char* name, const RValue* value) {
  RValue v = *value;
  v.flags = kJSAttributeMask;
  JS_DefineOwnProperty(o, name, &v, false);
}

void DefineBool(QZObjectBase* o, const char* name, bool b) {
  RValue v;
  v.real = b ? 1.0 : 0.0;
  v.flags = 0;
  v.kind = VALUE_BOOL;
  DefineQuiet(o, name, &v);
}

}  // namespace

// Packs a script's descriptor object into one RValue: the value or accessor record goes in the
// body, the attributes in the flags, and an "absent" bit marks each field left out. For example,
// {value: 5, writable: false} becomes 5 with only the absent bits of enumerable and configurable
// set. A failure returns kJSFailed without raising an error; that is left to the caller.
int JS_ToPropertyDescriptor(RValue* out, const RValue* descriptor) {
  if (!JS_IsObjectValue(descriptor)) return kJSFailed;
  QZObjectBase* d = descriptor->obj;
  RValue_MarkEmpty(out);
  bool data = false;
  uint32_t attributes = 0;
  RValue f;
  if (Field(d, "value", &f)) {
    RValue_Copy(out, &f);
    data = true;
  } else {
    // Tells a missing value from an explicit undefined: both leave out empty, but only the missing
    // one may keep the property's current value.
    attributes |= kJSValueAbsent;
  }
  if (!Field(d, "enumerable", &f)) {
    attributes |= kJSEnumerableAbsent;
  } else if (JS_ToBoolean(&f)) {
    attributes |= kJSEnumerable;
  }
  if (!Field(d, "configurable", &f)) {
    attributes |= kJSConfigurableAbsent;
  } else if (JS_ToBoolean(&f)) {
    attributes |= kJSConfigurable;
  }
  if (Field(d, "writable", &f)) {
    if (JS_ToBoolean(&f)) attributes |= kJSWritable;
    // Writable alone is enough to make this a data descriptor, which then may not have get or set.
    data = true;
  } else {
    attributes |= kJSWritableAbsent;
  }
  QZObjectBase* record = nullptr;
  // Slot 0 of the accessor record is the getter and slot 1 the setter, here and in the other
  // functions that read these records.
  for (int which = 0; which < 2; ++which) {
    if (!Field(d, which == 0 ? "get" : "set", &f)) continue;
    const bool callable = JS_IsCallable(&f);
    // An explicit undefined is accepted for get or set. Any other value that cannot be called is
    // refused, and so is mixing them with value or writable.
    if ((!callable && f.Kind() != VALUE_UNDEFINED) || data) {
      RValue_Clear(out);
      return kJSFailed;
    }
    // One record serves both halves, so it is made for whichever comes first.
    if (!record) {
      record = JS_AllocAccessorRecord();
      RValue_Clear(out);
      JS_SetObject(out, record);
    }
    if (callable) {
      record->slots[which].obj = f.obj;
      record->slots[which].flags = 0;
      record->slots[which].kind = VALUE_ACCESSOR;
    }
  }
  // Written last, because storing the record above replaces the whole of out. An accessor
  // descriptor carries the absent bits of both value and writable, since either field would have
  // been refused together with get or set.
  out->flags = attributes;
  return kJSOk;
}

// The way back: turns a stored property into a descriptor object a script can read. Data
// properties get value and writable, accessors get get and set, and both get enumerable and
// configurable.
void JS_FromPropertyDescriptor(RValue* out, const RValue* property) {
  const uint32_t kind = property->Kind();
  if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
    RValue_MarkEmpty(out);
    return;
  }
  JS_CreateObject(out);
  QZObjectBase* o = out->obj;
  if (JS_IsAccessorValue(property)) {
    for (int which = 0; which < 2; ++which) {
      const RValue& slot = property->obj->slots[which];
      RValue f;
      if (slot.Kind() == VALUE_ACCESSOR && slot.obj) {
        JS_SetObject(&f, slot.obj);
      } else {
        // A missing getter or setter is still listed, with an empty value, so both names are
        // present on the result.
        RValue_MarkEmpty(&f);
      }
      DefineQuiet(o, which == 0 ? "get" : "set", &f);
    }
  } else {
    RValue v = *property;
    v.flags = 0;
    DefineQuiet(o, "value", &v);
    DefineBool(o, "writable", (property->flags & kJSWritable) != 0);
  }
  DefineBool(o, "enumerable", (property->flags & kJSEnumerable) != 0);
  DefineBool(o, "configurable", (property->flags & kJSConfigurable) != 0);
}

// Decides whether a redefinition would change anything. The kinds must match first, so a real 1
// and an int32 1 count as different; strings compare by text and objects by identity.
bool JS_SameValue(const RValue* a, const RValue* b) {
  const uint32_t kind = a->Kind();
  if (kind != b->Kind()) return false;
  switch (kind) {
    case VALUE_REAL: return a->real == b->real;
    case VALUE_STRING: return std::strcmp(JS_Text(a), JS_Text(b)) == 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return a->obj == b->obj;
    case VALUE_BOOL: return (a->real != 0.0) == (b->real != 0.0);
    // Kinds not listed count as different even when their contents agree, so redefining them is
    // handled as a change.
    default: return false;
  }
}

// Checks a definition against the current property, and stores it if the change is allowed.
// Returns 1 when accepted, 0 when refused quietly and 2 when the refusal is to become an error,
// which JS_DefineOwnProperty raises.
int JS_Object_DefineOwnProperty(QZObjectBase* object, const char* name, RValue* value, bool throwFlag) {
  const int reject = throwFlag ? 2 : 0;
  // The internal properties are the run-time's alone.
  if (JS_IsInternalName(name)) return reject;
  const int32_t slot = JS_SlotOf(object, name);
  RValue current;
  JS_OwnRaw(object, &current, name, slot);
  const uint32_t given = value->flags;
  const uint32_t currentKind = current.Kind();
  if (currentKind == VALUE_UNDEFINED || currentKind == VALUE_UNSET) {
    if (!JS_IsExtensible(object)) return reject;
    // Masking drops the absent bits, so attributes left out become false on a new property:
    // {value: 5} alone creates one that is read-only, not enumerable and not configurable.
    JS_StoreProperty(object, name, slot, value, given & kJSAttributeMask);
    return 1;
  }
  if (value->Kind() == VALUE_UNSET) return 1;
  // Nothing to do if value and flags both agree. A descriptor with absent bits does not match here
  // and takes the full path, which reaches the same result.
  if (JS_SameValue(&current, value) && current.flags == given) return 1;
  const bool configurable = (current.flags & kJSConfigurable) != 0;
  const bool currentAccessor = JS_IsAccessorValue(&current);
  const bool newAccessor = JS_IsAccessorValue(value);
  const bool valueGiven = !(given & kJSValueAbsent);
  const bool writableGiven = !(given & kJSWritableAbsent);
  // A generic descriptor names only enumerable or configurable, so it fits a data property and an
  // accessor alike and leaves the kind as it is.
  const bool generic = !newAccessor && !valueGiven && !writableGiven;
  if (!configurable) {
    // Giving up configurable is final: it cannot be turned on again, and the next check keeps
    // enumerable from being changed in either direction.
    if (!(given & kJSConfigurableAbsent) && (given & kJSConfigurable)) return reject;
    if (!(given & kJSEnumerableAbsent) && ((given ^ current.flags) & kJSEnumerable)) return reject;
  }
  const bool newIsAccessor = generic ? currentAccessor : newAccessor;
  if (!generic && currentAccessor != newAccessor) {
    // A data property becoming an accessor or back: only a configurable one.
    if (!configurable) return reject;
  } else if (!generic && !currentAccessor && !configurable && !(current.flags & kJSWritable)) {
    // A read-only property that is not configurable accepts only what it already has. While it is
    // still writable, this branch is not entered, so its value can change and writable can go from
    // true to false.
    if (writableGiven && (given & kJSWritable)) return reject;
    if (valueGiven && !JS_SameValue(&current, value)) return reject;
  }
  // A getter or setter the accessor descriptor leaves out stays as it was.
  QZObjectBase* merged = nullptr;
  if (!generic && currentAccessor && newAccessor) {
    const QZObjectBase* was = current.obj;
    const QZObjectBase* now = value->obj;
    // Without configurable, each half the descriptor gives must be the very function already
    // stored.
    if (!configurable) {
      for (int which = 0; which < 2; ++which) {
        const RValue& n = now->slots[which];
        const RValue& w = was->slots[which];
        if (n.Kind() == VALUE_UNSET) continue;
        if (w.Kind() != n.Kind() || w.obj != n.obj) return reject;
      }
    }
    // The halves are joined in a new record, leaving both the stored record and the descriptor's
    // as they were. If a property has a getter and a setter and the descriptor brings only a new
    // getter, the result has the new getter and the old setter.
    merged = JS_AllocAccessorRecord();
    for (int which = 0; which < 2; ++which) {
      const RValue& n = now->slots[which];
      merged->slots[which] = n.Kind() == VALUE_UNSET ? was->slots[which] : n;
    }
  }
  uint32_t attributes = 0;
  // An attribute left out keeps its current setting and one given replaces it; the same holds for
  // configurable on the next line.
  attributes |= (given & kJSEnumerableAbsent ? current.flags : given) & kJSEnumerable;
  attributes |= (given & kJSConfigurableAbsent ? current.flags : given) & kJSConfigurable;
  if (!newIsAccessor) {
    // Writable left out: kept by a data property, false for a converted one.
    if (writableGiven) {
      attributes |= given & kJSWritable;
    } else if (!currentAccessor) {
      attributes |= current.flags & kJSWritable;
    }
  }
  // The stored value: the descriptor's, or what stays of the current one (a
  // copy, as storing releases the place it is read from).
  RValue stored;
  RValue_MarkEmpty(&stored);
  if (merged) {
    JS_SetObject(&stored, merged);
  } else if (valueGiven || (newAccessor && !generic)) {
    // Covers a new data value, and a data property turning into an accessor, where there is no old
    // record to join with.
    RValue_Copy(&stored, value);
  } else if (!currentAccessor || generic) {
    // Reached when only attributes change, as with {writable: false}: the current value or
    // accessor is stored again under the new flags.
    RValue_Copy(&stored, &current);
  }  // else an accessor turned into data without a value: undefined
  JS_StoreProperty(object, name, slot, &stored, attributes);
  RValue_Clear(&stored);
  return 1;
}

// The entry point for definitions. Objects flagged as exotic may bring their own define method;
// the rest go straight to the ordinary one, which saves the lookup.
int JS_DefineOwnProperty(QZObjectBase* object, const char* name, RValue* value, bool throwFlag) {
  int result = 1;
  if (object->scriptFlags & kJSFlagExoticDefine) {
    void* method = JS_NamePointer(object, kNameDefineOwnProperty);
    result = method ? reinterpret_cast<JSDefineOwnMethod>(method)(object, name, value, throwFlag)
                    : JS_Object_DefineOwnProperty(object, name, value, throwFlag);
  } else {
    result = JS_Object_DefineOwnProperty(object, name, value, throwFlag);
  }
  // Methods report a refusal as 2 and the error is raised here, so the result is still returned
  // and callers have to check it or the unwinding state.
  if (result == 2) JS_ThrowTypeError("NoMessage");
  return result;
}

void JS_Object_Delete(QZObjectBase* object, RValue* out, const char* name, bool throwFlag) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_BOOL;
  // The answer starts as true, because deleting something that does not exist counts as success;
  // only a refusal below changes it to false.
  out->real = 1.0;
  int64_t index;
  // Elements of arrays and arguments objects live in the element store and not among the named
  // properties. An index beyond the store has nothing to delete and still reports true.
  if (name && name[0] && (object->scriptFlags & (kJSFlagArray | kJSFlagArguments)) && JS_IsIndexName(name, &index)) {
    QZObjectBase* store = JS_ElementStore(object);
    if (store && index < store->slotCount) {
      RValue_Clear(&store->slots[index]);
    }
    return;
  }
  if (JS_IsInternalName(name)) {
    // As a property that cannot be deleted: the internal ones are the
    // run-time's alone.
    if (throwFlag) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
    out->real = 0.0;
    return;
  }
  VariableNode* node = JS_FindNamed(object, name);
  RValue* place = node ? &node->value : nullptr;
  // The slot is looked up only if no named node was found, so a node takes precedence over a slot
  // of the same name.
  const int32_t slot = node ? -1 : JS_SlotOf(object, name);
  if (!place && slot >= 0) place = &object->slots[slot];
  if (!place || place->Kind() == VALUE_UNSET) return;
  if (place->flags & kJSConfigurable) {
    if (node) {
      object->properties->Remove(node);
    } else {
      // A slot has a fixed position in the object and cannot be taken out like a node, so it is
      // emptied and marked unset, which the lookups read as absent.
      RValue_Clear(place);
      JS_MarkUnset(place);
    }
    return;
  }
  if (throwFlag) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
  out->real = 0.0;
}

// Finds the nearest delete method along the prototype chain and falls back to the ordinary one if
// there is none.
void JS_Delete(QZObjectBase* object, RValue* out, const char* name, bool throwFlag) {
  for (QZObjectBase* o = object; o; o = JS_PrototypeOf(o)) {
    bool present = false;
    void* method = JS_NamePointer(o, kNameDelete, &present);
    if (present && method) {
      // The method runs on the object the delete was asked for, not on the prototype that supplied
      // the method.
      reinterpret_cast<JSDeleteMethod>(method)(object, out, name, throwFlag);
      return;
    }
  }
  JS_Object_Delete(object, out, name, throwFlag);
}

// --- property iteration ---

namespace {

// Places the walk at the first named property and records the state it started from. Serials grow
// as nodes are added, so startAdded separates the nodes present now from later ones, and a limit
// of 0 means that none has been visited.
void FirstNode(JSPropertyIterator* it) {
  const CVariableList* list = it->object->properties;
  it->node = list->first;
  it->nodeSerial = it->node ? it->node->serial : 0;
  it->startAdded = list->added;
  it->limit = 0;
  it->removalsSeen = list->removals;
}

// Whether the node is one of the list's (by its address, in its bucket).
bool InList(const CVariableList* list, const VariableNode* node) {
  for (const VariableNode* n = list->Chain(node->hash); n; n = CVariableList::ChainNext(*list, n)) {
    if (n == node) return true;
  }
  return false;
}

// The next node to visit in the order they were added, or null when the
// named properties are done.
VariableNode* NextNamedNode(JSPropertyIterator* it) {
  const CVariableList* list = it->object->properties;
  VariableNode* n = it->node;
  // An unchanged removal count means the saved pointer still stands, so the usual step needs no
  // search.
  if (it->removalsSeen != list->removals) {
    // The next node is still the one taken if it is in the list as it was
    // (the loop's body most often deletes the key just visited); else the
    // walk finds its place again past the nodes it has visited.
    if (!n || !InList(list, n) || n->serial != it->nodeSerial) {
      // Relies on the list being in ascending serial order. If serial 4 was visited last and 5 has
      // since been deleted, the walk resumes at the next one above 4, for example 6.
      n = list->first;
      while (n && n->serial <= it->limit) n = n->after;
    }
    it->removalsSeen = list->removals;
  }
  // Nodes added after the walk began are the last ones, passed over.
  if (!n || n->serial > it->startAdded) {
    it->node = nullptr;
    return nullptr;
  }
  return n;
}

// One raw step; false when there was nothing to yield at this step (the
// caller goes on while the phase is not 3).
bool RawStep(JSPropertyIterator* it, RValue* key, RValue* value) {
  QZObjectBase* o = it->object;
  // The phases run in a fixed order: 0 is the object's variable slots, 1 the indexed elements, 2
  // the named nodes, and 3 the end. Each step moves the position on before it yields, so the
  // caller may change the object between steps.
  switch (it->phase) {
    case 0: {
      const int32_t i = it->index++;
      // The phase changes together with the last slot, not after it. With slotCount 4 the steps
      // take slots 2 and 3, and the second of them already sets the next phase.
      if (it->index >= o->slotCount) {
        it->phase = o->slotCount > 1 ? 1 : 2;
        it->index = 0;
      }
      if (i >= o->slotCount) return false;
      const char* name = CodeVariable_GetName(nullptr, kScopeSelf, kVariableIdBase + i);
      // A slot without a known variable name is passed over, as there is no key to show for it.
      if (!name || std::strcmp(name, "<unknown variable>") == 0) return false;
      JS_MakeString(key, name);
      RValue_Copy(value, &o->slots[i]);
      return true;
    }
    case 1: {
      if (o->scriptFlags & kJSFlagString) {
        // A String object shows one enumerable index per UTF-16 unit.
        RValue length;
        JS_OrdinaryOwnRaw(o, &length, "length", kJSSlotUnknown);
        const double n = length.Kind() == VALUE_REAL ? length.real : 0;
        const int32_t i = it->index++;
        if (i >= n) {
          it->phase = 2;
          return false;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%d", i);
        JS_MakeString(key, text);
        // Only the key matters for a string's indices: the value is left empty, with the attribute
        // bits set so that the enumerable filter lets it through.
        RValue_MarkEmpty(value);
        value->flags = kJSAttributeMask;
        return true;
      }
      QZObjectBase* store = JS_ElementStore(o);
      // The element count is fixed at the first step, so elements appended by the loop's body are
      // not visited. Taking the smaller of this and the current count keeps the index in range if
      // the store shrinks.
      if (store && it->elementLimit < 0) it->elementLimit = store->slotCount;
      const int32_t count = store ? std::min(store->slotCount, it->elementLimit) : 0;
      if (count <= 0) {
        it->phase = 2;
        return false;
      }
      const int32_t i = it->index++;
      if (it->index >= count) it->phase = 2;
      if (i >= count) return false;
      char text[16];
      std::snprintf(text, sizeof text, "%d", i);
      JS_MakeString(key, text);
      RValue_Copy(value, &store->slots[i]);
      return true;
    }
    case 2: {
      const VariableNode* node = NextNamedNode(it);
      if (!node) {
        it->phase = 3;
        return false;
      }
      // The walk moves past this node before handing it out, so the loop's body can delete the key
      // it is visiting. The serial is saved with the pointer to recognise the same node later.
      it->limit = node->serial;
      it->node = node->after;
      it->nodeSerial = it->node ? it->node->serial : 0;
      RValue_Copy(value, &node->value);
      if (node->key.Kind() != VALUE_STRING) {
        // Entries keyed by other values (JS_PutIndexed) show by their text;
        // the conversion may run the game's code, so it works on a copy.
        RValue held, text;
        RValue_MarkEmpty(&held);
        RValue_MarkEmpty(&text);
        RValue_Copy(&held, &node->key);
        const int status = JS_ToString(&text, &held);
        RValue_Clear(&held);
        if (status != kJSOk) {
          RValue_Clear(&text);
          RValue_Clear(value);
          // The value was already copied, so it is taken back and marked unset; the walk then
          // carries on with the next node.
          JS_MarkUnset(value);
          return false;
        }
        *key = text;
      } else {
        RValue_Copy(key, &node->key);
      }
      return true;
    }
    default:
      return false;
  }
}

// Compares the raw 64 bits along with the kind, which makes it a test of identity: two strings
// with equal text but separate storage differ.
bool SameResult(const RValue& a, const RValue& b) { return a.Kind() == b.Kind() && a.v64 == b.v64; }

}  // namespace

// Sets up a walk over an object's own properties. Following prototypes and showing internal names
// are both off after this, so a caller that wants them sets the fields afterwards.
void JS_PropertyIterator_Init(JSPropertyIterator* it, QZObjectBase* object, uint32_t attributeMask) {
  std::memset(static_cast<void*>(it), 0, sizeof *it);
  it->object = object;
  it->phase = object && object->slots && object->slotCount > 0 ? 0 : 2;
  // The first two slots are not variables of the object, so the walk over slots starts at 2;
  // JS_VisitOwnEnumerable does the same.
  it->index = 2;
  // With two slots or fewer there are no variables to show, and the walk starts at the elements or
  // the named nodes.
  if (object && it->phase == 0 && object->slotCount <= 2) {
    it->phase = object->slotCount > 1 ? 1 : 2;
    it->index = 0;
  }
  it->attributeMask = attributeMask;
  // -1 means the element count has not been taken yet; 0 would be a valid count.
  it->elementLimit = -1;
  if (object) {
    FirstNode(it);
  } else {
    it->phase = 3;
  }
}

// Yields the next property that passes the filters and, if asked to, goes on into the prototypes.
// On false, key and value are left empty.
bool JS_PropertyIterator_Next(JSPropertyIterator* it, RValue* key, RValue* value) {
  RValue_MarkEmpty(key);
  RValue_MarkEmpty(value);
  if (it->includeInternal && it->object && (it->object->scriptFlags & kJSLayoutFlags)) {
    // A walk that shows the internal properties walks nodes of the object's
    // own; those it is given now count as present when the walk began.
    JS_OwnLayout(it->object);
    // Starts the named walk afresh only while none of its nodes has been visited; doing it later
    // would yield the visited ones again.
    if (it->phase < 2 || (it->phase == 2 && it->limit == 0)) FirstNode(it);
  }
  while (it->phase != 3) {
    RValue k, v;
    RValue_MarkEmpty(&k);
    JS_MarkUnset(&v);
    // False means only that this step had nothing to show, for instance at a change of phase; the
    // loop condition decides when the walk is over.
    if (!RawStep(it, &k, &v)) continue;
    const char* name = JS_Text(&k);
    bool skip = (!it->includeInternal && std::strlen(name) >= 3 && name[0] == '[' && name[1] == '[') ||
                ((it->attributeMask & 1) && !(v.flags & kJSEnumerable)) || v.Kind() == VALUE_UNSET;
    // Set only on a prototype's iterator, to leave out shadowed names: a key is passed over when
    // looking it up from the starting object gives something else than looking it up from here.
    if (!skip && it->origin) {
      RValue a, b;
      JS_LookupRaw(it->origin, &a, name);
      JS_LookupRaw(it->object, &b, name);
      skip = !SameResult(a, b);
    }
    if (skip) {
      RValue_Clear(&k);
      RValue_Clear(&v);
      continue;
    }
    *key = k;
    *value = v;
    return true;
  }
  if (!it->followPrototypes) return false;
  if (!it->prototypeIterator) {
    QZObjectBase* proto = JS_PrototypeOf(it->object);
    if (!proto) return false;
    // Each prototype gets an iterator of its own, nested in the previous one, so the walk goes
    // down the chain by recursion.
    auto* next = static_cast<JSPropertyIterator*>(QZ_ALLOC_ZERO(sizeof(JSPropertyIterator)));
    JS_PropertyIterator_Init(next, proto, it->attributeMask);
    next->followPrototypes = 1;
    next->includeInternal = it->includeInternal;
    // The starting object is handed down unchanged, so that deeper prototypes are compared with it
    // and not with their direct heir.
    next->origin = it->origin ? it->origin : it->object;
    it->prototypeIterator = next;
  }
  if (JS_PropertyIterator_Next(it->prototypeIterator, key, value)) return true;
  JS_PropertyIterator_Release(it);
  // The walk has ended; a later call ends at once.
  it->followPrototypes = 0;
  return false;
}

// A quick walk for simple objects whose properties are all named nodes. False means the object
// needs the full iterator. As that can be found out midway, at a key that is not a string, the
// caller has to discard what its visitor has gathered by then.
bool JS_VisitOwnEnumerable(QZObjectBase* object, JSPropertyVisitor visit, void* context) {
  if (object->scriptFlags & (kJSFlagShadow | kJSFlagString)) return false;
  for (int32_t i = 2; object->slots && i < object->slotCount; ++i) {
    if (object->slots[i].Kind() != VALUE_UNSET) return false;
  }
  if (object->slotCount > 1) {
    const QZObjectBase* store = JS_ElementStore(object);
    if (store && store->slotCount > 0) return false;
  }
  for (const VariableNode* node = object->properties->first; node; node = node->after) {
    if (node->key.Kind() != VALUE_STRING) return false;
    const RValue& value = node->value;
    if (!(value.flags & kJSEnumerable) || value.Kind() == VALUE_UNSET) continue;
    const RefString* name = node->key.str;
    const char* text = name && name->text ? name->text : "";
    // The same rule for internal names as in JS_PropertyIterator_Next. The tests stop at the first
    // mismatch, so a short name is not read past its end.
    if (text[0] == '[' && text[1] == '[' && text[2] != '\0') continue;
    // The link to the next node is read after this returns, so the visitor must not remove the
    // node it is given.
    visit(context, name, value);
  }
  return true;
}

// Frees the nested prototype iterators but not the iterator passed in, which belongs to the
// caller. The link is reset first, so a second call finds nothing to free.
void JS_PropertyIterator_Release(JSPropertyIterator* it) {
  JSPropertyIterator* p = it->prototypeIterator;
  it->prototypeIterator = nullptr;
  while (p) {
    JSPropertyIterator* next = p->prototypeIterator;
    MemoryManager_Free(p);
    p = next;
  }
}

// --- key/value pair lists ---

void JS_KeyValuePair_Release(JSKeyValuePair* pair) {
  RValue_Clear(&pair->key);
  RValue_Clear(&pair->value);
}

// The mode says how the pairs were made: 1 releases the contents and deletes the pair, 3 releases
// the contents and returns the pair to the memory manager, and other values free the pair without
// touching its contents. The mode has to match the allocation.
void JS_PairList_Clear(JSPairList* list, int mode) {
  JSKeyValuePair* p = list->first;
  while (p) {
    // Read before the pair is freed, as its link is gone afterwards.
    JSKeyValuePair* next = p->next;
    if (mode == 1 || mode == 3) JS_KeyValuePair_Release(p);
    if (mode == 1) {
      delete p;
    } else {
      MemoryManager_Free(p);
    }
    p = next;
  }
  list->first = nullptr;
}
