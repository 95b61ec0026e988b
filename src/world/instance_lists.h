// The instance-id hash, the room's depth-ordered instance lists, the lists of
// instances whose object, depth or activation changed during a stage of the
// frame, the deletion of every instance at shutdown and the collection pass.
#pragma once

#include "core/pointer_list.h"

class CInstance;
class QZObjectBase;
struct InstanceList;
class CRoom;

constexpr int kInstanceIdHashBuckets = 512;

extern Hash<CInstance> g_instanceIdHash;
extern PointerList<CInstance> g_pendingObjectChanges;
extern PointerList<CInstance> g_pendingDepthChanges;
extern PointerList<CInstance> g_pendingActivations;

void InstanceIdHash_Create();
void InstanceIdHash_Free();
void PendingLists_Create();
void PendingLists_Free();
// Drops the instance from the three pending lists (it is being deleted).
void PendingLists_Forget(CInstance* instance);

// The instance with that id, or null; negative ids find nothing.
CInstance* Instance_FindById(int id);

// Links the instance after every instance of lower or equal sort depth.
void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance);
// Links the instance last, whatever its depth (the deactivated list).
void InstanceList_Append(InstanceList* list, CInstance* instance);
// Unlinks the instance; its own links are left as they were.
bool InstanceList_Remove(InstanceList* list, CInstance* instance);

// Whether the instance is linked in the room's active list. One woken during
// the stage is still in the deactivated list until the activation changes are
// applied, though its flag is clear already.
bool Instance_InActiveList(const CRoom* room, const CInstance* instance);

// End of a stage: finish every pending object change, then relink every
// instance of the active list whose depth changed; both lists are emptied.
// The activation changes place the woken instances by depth themselves.
void ObjectChanges_Apply();
void DepthChanges_Apply();

void Instance_DeleteAll();

// JavaScript mode only: marks from the roots; with null frees every
// unreachable plain object and returns false, with an object frees nothing and
// returns whether that object is unreachable.
bool GC_Collect(QZObjectBase* object);

// Value modes of the hash removals.
constexpr int kHashValueKeep = 0;
constexpr int kHashValueDelete = 1;
constexpr int kHashValueFree = 2;
constexpr int kHashValueDestructAndFree = 3;

template <typename V>
void Hash_ReleaseValue(V* value, int mode) {
  if (!value) return;
  switch (mode) {
    case kHashValueDelete:
      delete value;
      break;
    case kHashValueFree:
      MemoryManager_Free(value);
      break;
    case kHashValueDestructAndFree:
      value->~V();
      MemoryManager_Free(value);
      break;
    default:
      break;
  }
}

// Removes the first element with the key and acts on its value by mode;
// false when the key is missing.
template <typename V>
bool Hash_Delete(Hash<V>& hash, int64_t key, int mode) {
  if (!hash.buckets) return false;
  for (auto* e = hash.BucketOf(key).first; e; e = e->next) {
    if (e->key != key) continue;
    V* value = hash.Remove(key);
    Hash_ReleaseValue(value, mode);
    return true;
  }
  return false;
}

template <typename V>
bool Hash_Remove(Hash<V>& hash, int64_t key) {
  return Hash_Delete(hash, key, kHashValueKeep);
}

// Empties every bucket from the last to the first, acting on each value.
template <typename V>
void Hash_Clear(Hash<V>& hash, int mode) {
  if (!hash.buckets) return;
  ++hash.generation;
  for (int i = hash.mask; i >= 0; --i) {
    auto* e = hash.buckets[i].first;
    hash.buckets[i].first = hash.buckets[i].last = nullptr;
    while (e) {
      auto* next = e->next;
      Hash_ReleaseValue(e->value, mode);
      delete e;
      --hash.count;
      e = next;
    }
  }
}
