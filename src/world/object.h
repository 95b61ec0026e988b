// Objects: the game's kinds of instance, kept in the object hash by index.
#pragma once

#include <cstdint>

#include "core/linked_list.h"
#include "core/pointer_list.h"

class CInstance;

constexpr uint32_t kObjectFlagSolid = 1;
constexpr uint32_t kObjectFlagVisible = 2;
constexpr uint32_t kObjectFlagPersistent = 4;
constexpr int kObjectHashBuckets = 512;

class CObject {
 public:
  explicit CObject(int32_t objectIndex);
  ~CObject();
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  void SetName(const char* text);
  void AddInstance(CInstance* instance);
  void RemoveInstance(CInstance* instance);
  void FreeInstanceLists();

  uint32_t flags = kObjectFlagVisible;
  int32_t sprite = -1;
  int32_t depth = 0;
  int32_t parentIndex = -1;
  int32_t mask = -1;
  char* name = nullptr;
  int32_t index = 0;
  uint8_t usesPhysics = 0;
  CObject* parent = nullptr;
  SLinkedList<CInstance> instances;
  SLinkedList<CInstance> instancesWithDescendants;
};

extern Hash<CObject> g_objectHash;
extern int g_objectCount;

void Object_Init();
void Object_FreeAll();
CObject* Object_FindByIndex(int32_t objectIndex);
bool Object_Exists(int32_t objectIndex);
const char* Object_GetName(int32_t objectIndex);
// The index of the first object (in hash order) with exactly that name, or -1.
int Object_Find(const char* name);
// Inserts the object under its index (the loader and object_add).
void ObjectHash_Insert(CObject* object);
void Object_LinkParents();
