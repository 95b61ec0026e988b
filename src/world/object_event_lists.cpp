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

// The subtypes that get a list, per event type (inclusive). Collisions go to
// the pair list; type 11 has none.
struct ListRange {
  int type;
  int last;
};
// Keyboard, key press and key release cover every key code the input tables
// hold, so events for keys above 128 are raised too.
constexpr ListRange kRanges[] = {{0, 0},   {1, 0},   {2, 12},  {3, 16},  {5, 255},
                                 {6, 128}, {7, 128}, {8, 0},   {9, 255}, {10, 255}};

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
  const int32_t objectCount = g_objectCount;
  for (const ListRange& range : kRanges) {
    for (int subtype = 0; subtype <= range.last; ++subtype) {
      const int32_t index = range.type * kEventListSubtypes + subtype;
      for (int32_t i = 0; i < objectCount; ++i) {
        const CObject* object = Object_FindByIndex(i);
        if (!object || !object->HasEvent(range.type, subtype)) continue;
        EventObjectList& list = g_eventObjectLists[index];
        if (list.capacity == 0) g_usedLists.push_back(index);
        Append(list, i);
      }
    }
  }

  ObjectCollisionPairs.count = 0;
  for (int32_t i = 0; i < objectCount; ++i) {
    const CObject* object = Object_FindByIndex(i);
    if (!object) continue;
    for (int32_t j = 0; j < objectCount; ++j) {
      if (!object->FindEvent(4, j)) continue;
      // An unordered pair is kept once, as the lower object found it first.
      if (j < i && PairRecorded(j, i)) continue;
      AppendPair(i, j);
    }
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
