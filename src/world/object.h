// Objects: the game's kinds of instance, kept in the object hash by index;
// their events, parents, instance lists and physics settings; the OBJT reader.
#pragma once

#include <cstdint>

#include "core/linked_list.h"
#include "core/pointer_list.h"

class CEvent;
class CInstance;

constexpr uint32_t kObjectFlagSolid = 1;
constexpr uint32_t kObjectFlagVisible = 2;
constexpr uint32_t kObjectFlagPersistent = 4;
constexpr int kObjectHashBuckets = 512;
// Every object record carries this many event lists, one per event type.
constexpr int kObjectEventTypes = 12;
// Parent indexes above this (and negative ones) mean no parent.
constexpr int32_t kObjectMaxParentIndex = 99999;
// Event subtypes in the data lie below this, except collisions, whose subtype
// is an object index.
constexpr uint32_t kEventSubtypeLimit = 256;

struct ObjectEventList {
  int32_t count = 0;
  CEvent** events = nullptr;  // indexed by subtype; null: no event
};

struct PhysicsPoint {
  float x;
  float y;
};

// The OBJT chunk as its reader sees it: the container, the chunk's place in
// it (every entry must lie inside the chunk), the bytecode version that picks
// the entry layout, and the chunk's object count.
struct ObjtChunk {
  const uint8_t* base = nullptr;
  uint32_t start = 0;
  uint32_t end = 0;
  int version = 0;
  uint32_t objectCount = 0;

  bool Fits(uint32_t offset, uint64_t bytes) const {
    return offset >= start && offset <= end && bytes <= end - offset;
  }
  uint32_t U32(uint32_t offset) const;
};

class CObject {
 public:
  explicit CObject(int32_t objectIndex);
  ~CObject();
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  // Reads the entry at entryOffset; damaged data gives a message and false.
  bool LoadFromChunk(const ObjtChunk& chunk, uint32_t entryOffset);
  void SetName(const char* text);
  // Takes a text allocated through the memory manager.
  void SetNamePointer(char* text);
  // Back to a new record: events, name and instance lists freed, defaults set.
  void Reset();
  bool PrepareEvents();

  // Events with code only. GetEvent looks at this object alone; FindEvent
  // follows the parents (and, for collisions, the other object's parents) and
  // gives the index of the object whose event it found in owner. Both report
  // a type outside 0..11 or a negative subtype as a fatal error.
  CEvent* GetEvent(int type, int subtype) const;
  CEvent* FindEvent(int type, int subtype, int32_t* owner = nullptr) const;
  // As FindEvent, without the collision rule or the argument report.
  bool HasEvent(int type, int subtype) const;
  // Every (type, subtype) HasEvent answers yes to, each at least once.
  void ForEachEventInChain(void (*visit)(void* context, int type, int subtype), void* context) const;
  // Every object index below count FindEvent(4, index) finds an event for
  // (the collisions of type 4, also through the other object's ancestors),
  // in increasing order.
  void ForEachCollisionPartner(int32_t count, void (*visit)(void* context, int32_t other), void* context) const;
  bool IsAncestor(int32_t objectIndex) const;
  // Stores the parent and rebuilds the instance lists that follow from it.
  void SetParent(int32_t parentObjectIndex);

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
  uint8_t sensor = 0;
  int32_t shape = 0;
  int32_t collisionGroup = 0;
  float density = 0.0f;
  float restitution = 0.0f;
  float linearDamping = 0.0f;
  float angularDamping = 0.0f;
  float friction = 0.0f;
  uint8_t awake = 0;
  uint8_t kinematic = 0;
  int32_t pointCount = 0;
  PhysicsPoint* points = nullptr;
  CObject* parent = nullptr;
  ObjectEventList eventLists[kObjectEventTypes];
  SLinkedList<CInstance> instances;
  SLinkedList<CInstance> instancesWithDescendants;

 private:
  CEvent* OwnEvent(int type, int subtype) const;
  CEvent* FindInChain(int type, int subtype, int32_t* owner) const;
};

extern Hash<CObject> g_objectHash;
extern int g_objectCount;
// Set from the marker bit of the sprite words of the OBJT chunk; the debug
// overlay shows it.
extern uint32_t g_dataMarker;

void Object_Init();
// Reads the OBJT chunk. Damaged data gives a message and false, and leaves no
// objects.
bool Object_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Object_Prepare();
void Object_FreeAll();
// The records by index as the table finds them, for indices below the size:
// a read is one load. Kept in step with every insert and delete; larger
// indices are looked for in the table.
extern CObject** g_objectsByIndex;
extern int32_t g_objectsByIndexSize;
CObject* Object_FindInTable(int32_t objectIndex);
inline CObject* Object_FindByIndex(int32_t objectIndex) {
  if (static_cast<uint32_t>(objectIndex) < static_cast<uint32_t>(g_objectsByIndexSize)) {
    return g_objectsByIndex[objectIndex];
  }
  return Object_FindInTable(objectIndex);
}
bool Object_Exists(int32_t objectIndex);
const char* Object_GetName(int32_t objectIndex);
// The index of the first object (in hash order) with exactly that name, or -1.
int Object_Find(const char* name);
// Inserts the object under its index (the loader and object_add).
void ObjectHash_Insert(CObject* object);
// Sets every object's parent record from its parent index (none when the
// index names no object) and rebuilds the instance lists that follow from it.
void Object_LinkParents();
int Object_Add();
bool Object_Delete(int32_t objectIndex);
void Object_ClearInstanceLists();

// The record of the object's parent, found by its index; null when it has
// none.
CObject* Object_ParentRecord(const CObject* object);
