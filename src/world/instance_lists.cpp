#include "world/instance_lists.h"

#include "vm/code.h"
#include "core/memory_manager.h"
#include "ds/ds_tables.h"
#include "vm/variables.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/run_state.h"

Hash<CInstance> g_instanceIdHash;
PointerList<CInstance> g_pendingObjectChanges;
PointerList<CInstance> g_pendingDepthChanges;
PointerList<CInstance> g_pendingActivations;

namespace {

void RemoveFromList(PointerList<CInstance>& list, const CInstance* instance) {
  int kept = 0;
  for (int i = 0; i < list.count; ++i) {
    if (list.items[i] != instance) list.items[kept++] = list.items[i];
  }
  list.count = kept;
}

void MarkList(const InstanceList& list, GcMarker& marker) {
  for (CInstance* inst = list.first; inst; inst = inst->next) marker.Object(inst);
}

}  // namespace

void InstanceIdHash_Create() {
  if (!g_instanceIdHash.buckets) g_instanceIdHash.Init(kInstanceIdHashBuckets);
}

void InstanceIdHash_Free() {
  Hash_Clear(g_instanceIdHash, kHashValueDelete);
  g_instanceIdHash.Free();
}

void PendingLists_Create() {
  g_pendingObjectChanges.Init();
  g_pendingDepthChanges.Init();
  g_pendingActivations.Init();
}

void PendingLists_Free() {
  g_pendingActivations.Free();
  g_pendingDepthChanges.Free();
  g_pendingObjectChanges.Free();
}

void PendingLists_Forget(CInstance* instance) {
  RemoveFromList(g_pendingObjectChanges, instance);
  RemoveFromList(g_pendingDepthChanges, instance);
  RemoveFromList(g_pendingActivations, instance);
}

CInstance* Instance_FindById(int id) {
  if (id < 0) return nullptr;
  return g_instanceIdHash.Find(id);
}

void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance) {
  ++list->count;
  instance->sortDepth = instance->depth;
  if (!list->first) {
    list->first = list->last = instance;
    instance->next = instance->previous = nullptr;
    return;
  }
  const double depth = instance->depth;
  for (CInstance* at = list->first; at; at = at->next) {
    if (static_cast<double>(at->sortDepth) <= depth) continue;
    instance->next = at;
    instance->previous = at->previous;
    if (at->previous) at->previous->next = instance; else list->first = instance;
    at->previous = instance;
    return;
  }
  instance->previous = list->last;
  instance->next = nullptr;
  list->last->next = instance;
  list->last = instance;
}

bool InstanceList_Remove(InstanceList* list, CInstance* instance) {
  if (instance->next) instance->next->previous = instance->previous;
  else list->last = instance->previous;
  if (instance->previous) instance->previous->next = instance->next;
  else list->first = instance->next;
  --list->count;
  return true;
}

void ObjectChanges_Apply() {
  for (int i = 0; i < g_pendingObjectChanges.count; ++i) {
    g_pendingObjectChanges.items[i]->FinishObjectChange();
  }
  g_pendingObjectChanges.count = 0;
}

bool Instance_InActiveList(const CRoom* room, const CInstance* instance) {
  if (!room || instance->deactivated) return false;
  if (!g_pendingActivations.Contains(instance)) return true;
  for (const CInstance* at = room->activeList.first; at; at = at->next) {
    if (at == instance) return true;
  }
  return false;
}

void DepthChanges_Apply() {
  CRoom* room = g_runState.currentRoom;
  PointerList<CInstance>& list = g_pendingDepthChanges;
  if (room) {
    // Membership is settled before any unlinking; the ones left out are
    // dropped from the list.
    int kept = 0;
    for (int i = 0; i < list.count; ++i) {
      if (Instance_InActiveList(room, list.items[i])) list.items[kept++] = list.items[i];
    }
    list.count = kept;
    for (int i = 0; i < list.count; ++i) InstanceList_Remove(&room->activeList, list.items[i]);
    for (int i = 0; i < list.count; ++i) InstanceList_InsertByDepth(&room->activeList, list.items[i]);
  }
  list.count = 0;
}

// The rooms are freed before this at shutdown; a room still current loses its
// links to the deleted instances.
void Instance_DeleteAll() {
  Hash_Clear(g_instanceIdHash, kHashValueDelete);
  if (CRoom* room = g_runState.currentRoom) {
    room->activeList = InstanceList{};
    room->deactivatedList = InstanceList{};
  }
}

// Every instance is a root, whether or not it is in the current room: the
// instances of a persistent room that is not current are owned by that room
// and must keep what they refer to.
bool GC_Collect(QZObjectBase* object) {
  if (!g_javaScriptMode) return false;
  ++g_gcGeneration;
  const int32_t capacity = ObjectBaseTable.capacity;
  auto* marks = static_cast<uint8_t*>(QZ_ALLOC_ZERO(capacity > 0 ? capacity : 1));

  GcMarker marker(marks, capacity);
  marker.Object(g_globalObject);
  if (ObjectRootMarker roots = ObjectBase_RootMarker()) roots(marker);
  if (const CRoom* room = g_runState.currentRoom) {
    MarkList(room->activeList, marker);
    MarkList(room->deactivatedList, marker);
  }
  for (int32_t i = 0; i < capacity; ++i) {
    QZObjectBase* entry = ObjectBaseTable.entries[i];
    if (entry && entry->kindFlag == kObjectKindInstance) marker.Object(entry);
  }
  // The data structures live until the game destroys them, whoever names
  // their ids: what they hold is held.
  DsTables_MarkValues(marker);
  marker.Drain();

  bool unreachable = false;
  if (!object) {
    for (int32_t i = 0; i < capacity; ++i) {
      QZObjectBase* entry = ObjectBaseTable.entries[i];
      if (!marks[i] && entry) QZObjectBase::Free(entry);
    }
  } else if (object->tableIndex >= 0 && object->tableIndex < capacity) {
    unreachable = marks[object->tableIndex] == 0;
  } else {
    unreachable = object->gcGeneration != g_gcGeneration;
  }
  MemoryManager_Free(marks);
  return unreachable;
}
