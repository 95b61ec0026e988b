#include "world/object_event_lists.h"

#include <vector>

#include "core/memory_manager.h"
#include "world/object.h"

EventObjectList g_eventObjectLists[kEventListCount];
ObjectCollisionPairList ObjectCollisionPairs;

namespace {

constexpr int kGrowBy = 5;

// The lists that hold a block of objects (filled at some build since the
// last free). The others hold none, and their pages are never touched here.
std::vector<int32_t> g_usedLists;

// The last subtype that gets a list, per event type; -1: none. Collisions go
// to the pair list; type 11 has none. Keyboard, key press and key release
// cover every key code the input tables hold, so events for keys above 128
// are raised too.
constexpr int kLastListed[kObjectEventTypes] = {0, 0, 12, 16, -1, 255, 128, 128, 0, 255, 255, -1};

void Append(EventObjectList& list, int32_t objectIndex) {
  if (list.count >= list.capacity) {
    list.capacity += kGrowBy;
    MemoryManager_Resize(list.objects, sizeof(int32_t) * list.capacity, __FILE__, __LINE__);
  }
  list.objects[list.count++] = objectIndex;
}

void AppendPair(int32_t object, int32_t other) {
  ObjectCollisionPairList& pairs = ObjectCollisionPairs;
  if (pairs.count >= pairs.capacity) {
    pairs.capacity += kGrowBy;
    MemoryManager_Resize(pairs.pairs, sizeof(ObjectCollisionPair) * pairs.capacity, __FILE__, __LINE__);
  }
  pairs.pairs[pairs.count++] = {object, other, Object_FindByIndex(object), Object_FindByIndex(other)};
}

bool PairRecorded(int32_t a, int32_t b) {
  const ObjectCollisionPairList& pairs = ObjectCollisionPairs;
  for (int32_t k = 0; k < pairs.count; ++k) {
    if (pairs.pairs[k].object == a && pairs.pairs[k].other == b) return true;
  }
  return false;
}

}  // namespace

const EventObjectList* Object_GetEventList(int type, int subtype) {
  if (type < 0 || type >= 12 || subtype < 0 || subtype >= kEventListSubtypes) return nullptr;
  return &g_eventObjectLists[type * kEventListSubtypes + subtype];
}

void Object_BuildEventLists() {
  for (const int32_t index : g_usedLists) g_eventObjectLists[index].count = 0;
  ObjectCollisionPairs.count = 0;
  const int32_t objectCount = g_objectCount;
  // Object by object, in increasing order, each goes to the list of every
  // event its chain has (once: the list's last entry tells). Only the events
  // an object has are looked at.
  for (int32_t i = 0; i < objectCount; ++i) {
    const CObject* object = Object_FindByIndex(i);
    if (!object) continue;
    object->ForEachEventInChain(
        [](void* context, int type, int subtype) {
          const int32_t objectIndex = *static_cast<const int32_t*>(context);
          if (subtype > kLastListed[type]) return;
          const int32_t index = type * kEventListSubtypes + subtype;
          EventObjectList& list = g_eventObjectLists[index];
          if (list.count > 0 && list.objects[list.count - 1] == objectIndex) return;
          if (list.capacity == 0) g_usedLists.push_back(index);
          Append(list, objectIndex);
        },
        &i);
    object->ForEachCollisionPartner(
        objectCount,
        [](void* context, int32_t other) {
          const int32_t i = *static_cast<const int32_t*>(context);
          // An unordered pair is kept once, as the lower object found it first.
          if (other < i && PairRecorded(other, i)) return;
          AppendPair(i, other);
        },
        &i);
  }
}

void Object_FreeEventLists() {
  for (const int32_t index : g_usedLists) {
    EventObjectList& list = g_eventObjectLists[index];
    MemoryManager_Free(list.objects);
    list.objects = nullptr;
    list.capacity = 0;
    list.count = 0;
  }
  g_usedLists.clear();
  MemoryManager_Free(ObjectCollisionPairs.pairs);
  ObjectCollisionPairs = ObjectCollisionPairList{};
}
