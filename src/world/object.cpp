#include "world/object.h"

#include <cstring>

#include "core/memory_manager.h"
#include "world/instance.h"

Hash<CObject> g_objectHash;
int g_objectCount = 0;

namespace {

void DeleteObject(CObject* object) { delete object; }

}  // namespace

CObject::CObject(int32_t objectIndex) : index(objectIndex) {}

// Instances outliving their object are unbound from it, so that deleting them
// later does not reach a freed record.
CObject::~CObject() {
  for (auto* node = instances.first; node; node = node->next) {
    if (node->value->object == this) node->value->object = nullptr;
    if (node->value->pendingOldObject == this) node->value->pendingOldObject = nullptr;
  }
  MemoryManager_Free(name);
  name = nullptr;
  FreeInstanceLists();
}

void CObject::SetName(const char* text) {
  MemoryManager_Free(name);
  name = QZ_STRDUP(text);
}

void CObject::AddInstance(CInstance* instance) {
  instances.Append(instance);
  for (CObject* o = this; o; o = o->parent) o->instancesWithDescendants.Append(instance);
}

void CObject::RemoveInstance(CInstance* instance) {
  instances.Remove(instance);
  for (CObject* o = this; o; o = o->parent) o->instancesWithDescendants.Remove(instance);
}

void CObject::FreeInstanceLists() {
  instances.Clear();
  instancesWithDescendants.Clear();
}

void Object_Init() {
  Object_FreeAll();
  g_objectHash.Init(kObjectHashBuckets);
  g_objectCount = 0;
}

void Object_FreeAll() {
  g_objectCount = 0;
  g_objectHash.Free(DeleteObject);
}

CObject* Object_FindByIndex(int32_t objectIndex) { return g_objectHash.Find(objectIndex); }

bool Object_Exists(int32_t objectIndex) { return Object_FindByIndex(objectIndex) != nullptr; }

const char* Object_GetName(int32_t objectIndex) {
  const CObject* object = Object_FindByIndex(objectIndex);
  return object && object->name ? object->name : "<undefined>";
}

void ObjectHash_Insert(CObject* object) {
  if (!g_objectHash.buckets) g_objectHash.Init(kObjectHashBuckets);
  g_objectHash.Insert(object->index, object);
}

void Object_LinkParents() {
  HashIterator<CObject> it;
  for (CObject* o = Hash_IterBegin(g_objectHash, it); o; o = Hash_IterStep(it)) {
    if (static_cast<uint32_t>(o->parentIndex) > 99999u) continue;
    if (CObject* parent = Object_FindByIndex(o->parentIndex)) o->parent = parent;
  }
}

int Object_Find(const char* name) {
  if (!name) return -1;
  HashIterator<CObject> it;
  for (CObject* o = Hash_IterBegin(g_objectHash, it); o; o = Hash_IterStep(it)) {
    if (o->name && std::strcmp(o->name, name) == 0) return o->index;
  }
  return -1;
}
