/*
 * Keeps the game's objects in a hash by index, with a flat array beside it for fast lookup, and
 * answers questions about their events, ancestors and instances. Event and ancestor queries climb
 * the chain by looking up parentIndex, while the instance lists climb it through the cached parent
 * pointer. Whatever changes a parent must therefore refresh that pointer and rebuild the
 * descendant lists, as SetParent and Object_LinkParents do. Inserting or deleting a record must
 * also bring the flat array in step before anything looks the index up.
 */
#include "world/object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "core/memory_manager.h"
#include "core/console.h"
#include "world/error_report.h"
#include "world/event.h"
#include "world/instance.h"
#include "world/instance_lists.h"

Hash<CObject> g_objectHash;
// Also the index Object_Add gives to the next new object. Object_Delete does not lower it, so
// deleting leaves a gap instead of causing an index to be handed out twice.
int g_objectCount = 0;
uint32_t g_dataMarker = 0;
CObject** g_objectsByIndex = nullptr;
int32_t g_objectsByIndexSize = 0;

namespace {

// Indices from here on are only in the table (a game file may name any).
constexpr int32_t kObjectsByIndexMax = 1 << 16;

// Brings the entry of one index in step with the table after a change.
void SyncObjectIndex(int32_t index) {
  if (index < 0 || index >= kObjectsByIndexMax) return;
  if (index >= g_objectsByIndexSize) {
    // The size doubles from 64 until the index fits: index 200 gives 256.
    int32_t size = g_objectsByIndexSize > 0 ? g_objectsByIndexSize : 64;
    while (size <= index) size *= 2;
    auto* grown = static_cast<CObject**>(std::realloc(g_objectsByIndex, sizeof(CObject*) * size));
    if (!grown) return;  // the index stays past the size: read from the table
    // New entries must be null, because Object_FindByIndex takes an entry below the size as the
    // answer without asking the table.
    std::memset(grown + g_objectsByIndexSize, 0, sizeof(CObject*) * (size - g_objectsByIndexSize));
    g_objectsByIndex = grown;
    g_objectsByIndexSize = size;
  }
  // Reading back from the table serves both cases: a record after an insert, null after a delete.
  g_objectsByIndex[index] = g_objectHash.Find(index);
}

void ClearObjectIndex() {
  std::free(g_objectsByIndex);
  g_objectsByIndex = nullptr;
  g_objectsByIndexSize = 0;
}

void DeleteObject(CObject* object) { delete object; }

// Subtypes get no upper limit here; OwnEvent compares them with the list's count.
bool ValidEventArguments(int type, int subtype) {
  return type >= 0 && type < kObjectEventTypes && subtype >= 0;
}

// Parent chains may hold a cycle made at run time: a walk visits at most as
// many records as there are objects (plus one not yet in the hash), and stops
// when it comes back to where it started. fn returns true to stop.
template <typename Next, typename Fn>
void WalkChain(CObject* start, Next next, Fn fn) {
  // A cycle further up that leaves out the start is ended only by this count, so fn may see a
  // record twice: with three objects and A to B to C to B, the visits are A, B, C, B.
  int steps = g_objectHash.count + 1;
  for (CObject* o = start; o && steps-- > 0;) {
    if (fn(o)) return;
    o = next(o);
    if (o == start) return;
  }
}

// The object and its ancestors through the parent records (instance lists).
template <typename Fn>
void ForSelfAndAncestors(CObject* start, Fn fn) {
  WalkChain(start, [](CObject* o) { return o->parent; }, [&fn](CObject* o) {
    fn(o);
    return false;
  });
}

// Rebuilt from each object's own instances. All lists are cleared in a first pass, since the
// second appends to ancestors that may come earlier or later in hash order.
void RebuildDescendantLists() {
  HashIterator<CObject> it;
  for (CObject* o = Hash_IterBegin(g_objectHash, it); o; o = Hash_IterStep(it)) o->instancesWithDescendants.Clear();
  for (CObject* o = Hash_IterBegin(g_objectHash, it); o; o = Hash_IterStep(it)) {
    for (auto* node = o->instances.first; node; node = node->next) {
      CInstance* inst = node->value;
      ForSelfAndAncestors(o, [inst](CObject* a) { a->instancesWithDescendants.Append(inst); });
    }
  }
}

}  // namespace

// Reset frees the name, points and events, so it relies on the member initialisers having made
// them null and empty.
CObject::CObject(int32_t objectIndex) : index(objectIndex) { Reset(); }

// Instances outliving their object are unbound from it, so that deleting them
// later does not reach a freed record.
CObject::~CObject() {
  // Must run before Reset, which clears the list being walked. The two links are tested separately
  // because an instance may refer to this object through either one.
  for (auto* node = instances.first; node; node = node->next) {
    if (node->value->object == this) node->value->object = nullptr;
    if (node->value->pendingOldObject == this) node->value->pendingOldObject = nullptr;
  }
  Reset();
}

void CObject::Reset() {
  sprite = -1;
  parentIndex = -1;
  mask = -1;
  flags = kObjectFlagVisible;
  depth = 0;
  parent = nullptr;
  MemoryManager_Free(name);
  name = nullptr;
  usesPhysics = 0;
  sensor = 0;
  shape = 0;
  collisionGroup = 0;
  density = restitution = linearDamping = angularDamping = friction = 0.0f;
  awake = kinematic = 0;
  pointCount = 0;
  MemoryManager_Free(points);
  points = nullptr;
  for (ObjectEventList& list : eventLists) {
    for (int32_t i = 0; i < list.count; ++i) {
      if (!list.events[i]) continue;
      // Each event made its own code record at load; nothing else holds it.
      Code_Delete(list.events[i]->code);
      // The event goes after its code, which is reached through it.
      delete list.events[i];
    }
    MemoryManager_Free(list.events);
    list.events = nullptr;
    list.count = 0;
  }
  FreeInstanceLists();
}

void CObject::SetName(const char* text) {
  // The old name is freed before the new one is copied, so text must not point into the current
  // name.
  MemoryManager_Free(name);
  name = text ? QZ_STRDUP(text) : nullptr;
}

void CObject::SetNamePointer(char* text) {
  MemoryManager_Free(name);
  name = text;
}

// Tells the preparing code which event it is in through g_heldVariables. The values are not put
// back here; Object_Prepare saves and restores them around the whole run.
bool CObject::PrepareEvents() {
  HeldVariableState& context = g_heldVariables;
  for (int type = 0; type < kObjectEventTypes; ++type) {
    const ObjectEventList& list = eventLists[type];
    for (int32_t subtype = 0; subtype < list.count; ++subtype) {
      context.eventType = type;
      context.eventNumber = subtype;
      if (list.events[subtype] && !list.events[subtype]->Prepare()) return false;
    }
  }
  return true;
}

// An event without a name counts as absent. Type and subtype must already be known not to be
// negative, as only the upper end of the subtype is checked.
CEvent* CObject::OwnEvent(int type, int subtype) const {
  const ObjectEventList& list = eventLists[type];
  if (subtype >= list.count) return nullptr;
  CEvent* event = list.events[subtype];
  return event && event->name ? event : nullptr;
}

CEvent* CObject::GetEvent(int type, int subtype) const {
  if (!ValidEventArguments(type, subtype)) {
    Error_ShowAction("Invalid event argument", true);
    return nullptr;
  }
  return OwnEvent(type, subtype);
}

// The nearest object with the event wins, so a child's event overrides its parent's. When nothing
// is found, owner is left as it was.
CEvent* CObject::FindInChain(int type, int subtype, int32_t* owner) const {
  CEvent* found = nullptr;
  WalkChain(const_cast<CObject*>(this), Object_ParentRecord, [&](CObject* o) {
    found = o->OwnEvent(type, subtype);
    if (found && owner) *owner = o->index;
    return found != nullptr;
  });
  return found;
}

CEvent* CObject::FindEvent(int type, int subtype, int32_t* owner) const {
  if (!ValidEventArguments(type, subtype)) {
    Error_ShowAction("Invalid event argument", true);
    return nullptr;
  }
  if (CEvent* event = FindInChain(type, subtype, owner)) return event;
  if (type != 4) return nullptr;
  // A collision with an object also counts as one with its ancestors, nearest
  // first; for each, this object's chain is searched again from the bottom.
  CObject* other = Object_FindByIndex(subtype);
  if (!other) return nullptr;
  CEvent* found = nullptr;
  WalkChain(Object_ParentRecord(other), Object_ParentRecord, [&](CObject* ancestor) {
    // The walk starts at the other object's parent, so in a cycle it can come round to the object
    // itself, which was already tried above.
    if (ancestor != other) found = FindInChain(type, ancestor->index, owner);
    return found != nullptr;
  });
  return found;
}

// Overridden events are not filtered out: if a child and its parent both have the same type and
// subtype, visit is called for both.
void CObject::ForEachEventInChain(void (*visit)(void* context, int type, int subtype), void* context) const {
  WalkChain(const_cast<CObject*>(this), Object_ParentRecord, [&](CObject* o) {
    for (int type = 0; type < kObjectEventTypes; ++type) {
      for (int subtype = 0; subtype < o->eventLists[type].count; ++subtype) {
        if (o->OwnEvent(type, subtype)) visit(context, type, subtype);
      }
    }
    return false;
  });
}

// Gathers the chain's collision subtypes once, then tests each index against that set, which
// avoids a full FindEvent for each pair. If the chain has an event for object 3, and object 7
// descends from 3, both 3 and 7 are visited.
void CObject::ForEachCollisionPartner(int32_t count, void (*visit)(void* context, int32_t other), void* context) const {
  // The subtypes of the chain's own collision events.
  std::vector<bool> own;
  WalkChain(const_cast<CObject*>(this), Object_ParentRecord, [&](CObject* o) {
    for (int subtype = 0; subtype < o->eventLists[4].count; ++subtype) {
      if (!o->OwnEvent(4, subtype)) continue;
      if (own.size() <= static_cast<size_t>(subtype)) own.resize(static_cast<size_t>(subtype) + 1);
      own[static_cast<size_t>(subtype)] = true;
    }
    return false;
  });
  if (own.empty()) return;
  // Ancestor indexes may lie past the end of the set, which is only as long as the highest subtype
  // found.
  const auto owned = [&own](int32_t subtype) {
    return subtype >= 0 && static_cast<size_t>(subtype) < own.size() && own[static_cast<size_t>(subtype)];
  };
  for (int32_t other = 0; other < count; ++other) {
    bool found = owned(other);
    if (!found) {
      if (CObject* record = Object_FindByIndex(other)) {
        WalkChain(Object_ParentRecord(record), Object_ParentRecord, [&](CObject* ancestor) {
          found = ancestor != record && owned(ancestor->index);
          return found;
        });
      }
    }
    if (found) visit(context, other);
  }
}

bool CObject::HasEvent(int type, int subtype) const {
  return ValidEventArguments(type, subtype) && FindInChain(type, subtype, nullptr) != nullptr;
}

bool CObject::IsAncestor(int32_t objectIndex) const {
  bool found = false;
  WalkChain(Object_ParentRecord(this), Object_ParentRecord, [&](CObject* o) {
    // Within a cycle the walk can return to this object; it is still not counted as its own
    // ancestor.
    found = o != this && o->index == objectIndex;
    return found;
  });
  return found;
}

void CObject::SetParent(int32_t parentObjectIndex) {
  // Stored first, because Object_ParentRecord reads it. An index that names no object yet gives a
  // null parent but is kept, so Object_LinkParents can connect it later.
  parentIndex = parentObjectIndex;
  parent = Object_ParentRecord(this);
  RebuildDescendantLists();
}

void CObject::AddInstance(CInstance* instance) {
  instances.Append(instance);
  ForSelfAndAncestors(this, [instance](CObject* o) { o->instancesWithDescendants.Append(instance); });
}

void CObject::RemoveInstance(CInstance* instance) {
  instances.Remove(instance);
  // Walks the same parent pointers as AddInstance. If a pointer changed in between without a
  // rebuild, the instance would stay in the old ancestors' lists.
  ForSelfAndAncestors(this, [instance](CObject* o) { o->instancesWithDescendants.Remove(instance); });
}

void CObject::FreeInstanceLists() {
  instances.Clear();
  instancesWithDescendants.Clear();
}

// ---------------------------------------------------------------------------
// The object table

void Object_Init() {
  Object_FreeAll();
  g_objectHash.Init(kObjectHashBuckets);
  g_objectCount = 0;
}

void Object_FreeAll() {
  g_objectCount = 0;
  // Cleared before the records are deleted, so that no lookup can return a freed one through the
  // array.
  ClearObjectIndex();
  g_objectHash.Free(DeleteObject);
}

CObject* Object_FindInTable(int32_t objectIndex) { return g_objectHash.Find(objectIndex); }

bool Object_Exists(int32_t objectIndex) { return Object_FindByIndex(objectIndex) != nullptr; }

const char* Object_GetName(int32_t objectIndex) {
  const CObject* object = Object_FindByIndex(objectIndex);
  return object && object->name ? object->name : "<undefined>";
}

void ObjectHash_Insert(CObject* object) {
  if (!g_objectHash.buckets) g_objectHash.Init(kObjectHashBuckets);
  g_objectHash.Insert(object->index, object);
  // Must follow the insert, since the entry is read back from the table.
  SyncObjectIndex(object->index);
}

CObject* Object_ParentRecord(const CObject* object) {
  // As an unsigned number a negative index becomes huge (-1 is 4294967295), so one comparison
  // refuses both ends of the range.
  if (!object || static_cast<uint32_t>(object->parentIndex) > static_cast<uint32_t>(kObjectMaxParentIndex)) {
    return nullptr;
  }
  return Object_FindByIndex(object->parentIndex);
}

// A parent record whose index no longer names an object (deleted, or changed)
// is dropped rather than left pointing at a freed record.
void Object_LinkParents() {
  bool changed = false;
  HashIterator<CObject> it;
  for (CObject* o = Hash_IterBegin(g_objectHash, it); o; o = Hash_IterStep(it)) {
    CObject* parent = Object_ParentRecord(o);
    // Rebuilding walks every object and instance, so it is done only when some link really
    // changed.
    if (o->parent != parent) changed = true;
    o->parent = parent;
  }
  if (changed) RebuildDescendantLists();
}

int Object_Find(const char* name) {
  if (!name) return -1;
  HashIterator<CObject> it;
  for (CObject* o = Hash_IterBegin(g_objectHash, it); o; o = Hash_IterStep(it)) {
    if (o->name && std::strcmp(o->name, name) == 0) return o->index;
  }
  return -1;
}

// With a count of 12 the new object is named __newobject12, gets index 12, and 12 is returned
// while the count goes to 13.
int Object_Add() {
  char text[32];
  std::snprintf(text, sizeof text, "__newobject%d", g_objectCount);
  auto* object = new CObject(g_objectCount);
  object->SetNamePointer(QZ_STRDUP(text));
  ObjectHash_Insert(object);
  return g_objectCount++;
}

bool Object_Delete(int32_t objectIndex) {
  Hash_Delete(g_objectHash, objectIndex, kHashValueDelete);
  // The array entry must be emptied before the parents are linked again, or children would find
  // the freed record through it. The result is true even when the index named no object.
  SyncObjectIndex(objectIndex);
  Object_LinkParents();
  return true;
}

void Object_ClearInstanceLists() {
  HashIterator<CObject> it;
  for (CObject* o = Hash_IterBegin(g_objectHash, it); o; o = Hash_IterStep(it)) o->FreeInstanceLists();
}

bool Object_Prepare() {
  DebugConsole->Output("Preparing %d objects:\n", g_objectCount);
  HeldVariableState& context = g_heldVariables;
  const int32_t savedType = context.eventType, savedNumber = context.eventNumber, savedObject = context.eventObject;
  bool ok = true;
  HashIterator<CObject> it;
  for (CObject* o = Hash_IterBegin(g_objectHash, it); o && ok; o = Hash_IterStep(it)) {
    DebugConsole->Output("\tObjects %d: %s\n", o->index, o->name ? o->name : "");
    context.eventObject = o->index;
    ok = o->PrepareEvents();
  }
  // Restored before the result is looked at, so a failed preparation also leaves the caller's
  // event context as it was.
  context.eventType = savedType;
  context.eventNumber = savedNumber;
  context.eventObject = savedObject;
  if (!ok) return false;
  Object_LinkParents();
  return true;
}
