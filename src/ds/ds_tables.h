// The six id tables through which the game names its data structures: an id
// is an index into its kind's table, a new structure takes the lowest free id
// and a table grows 16 slots at a time. Also the destruction of the lists and
// maps that a cleared or destroyed list or map owns through marked ids.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/memory_manager.h"

struct RValue;
class CDS_List;
class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;
class CDS_Grid;

// Kind numbers of ds_exists and the ds_type_* constants.
enum DsKind : int32_t {
  kDsKindMap = 1,
  kDsKindList = 2,
  kDsKindStack = 3,
  kDsKindQueue = 4,
  kDsKindGrid = 5,
  kDsKindPriority = 6,
};

constexpr int32_t kDsTableGrowth = 16;

// count never goes down: destroying a structure only empties its slot. The
// lock lets threads other than the main one (HTTP workers, extensions) create
// maps while the game uses the table.
template <typename T>
struct DsIdTable {
  std::mutex lock;
  int32_t capacity = 0;
  T** entries = nullptr;
  int32_t count = 0;

  // Stores the structure under the lowest free id and returns that id.
  int32_t Add(T* item) {
    std::lock_guard<std::mutex> guard(lock);
    for (int32_t i = 0; i < count; ++i) {
      if (!entries[i]) {
        entries[i] = item;
        return i;
      }
    }
    if (count >= capacity) {
      const int32_t grown = count + kDsTableGrowth;
      MemoryManager_Resize(entries, sizeof(T*) * static_cast<size_t>(grown), __FILE__, __LINE__);
      for (int32_t i = capacity; i < grown; ++i) entries[i] = nullptr;
      capacity = grown;
    }
    entries[count] = item;
    return count++;
  }
  // The structure of an id, or null for an id out of range or free.
  T* Get(int32_t id) {
    std::lock_guard<std::mutex> guard(lock);
    return (id >= 0 && id < count) ? entries[id] : nullptr;
  }
  // Empties the slot and hands its structure to the caller.
  T* Take(int32_t id) {
    std::lock_guard<std::mutex> guard(lock);
    if (id < 0 || id >= count) return nullptr;
    T* item = entries[id];
    entries[id] = nullptr;
    return item;
  }
  bool InRange(int32_t id) {
    std::lock_guard<std::mutex> guard(lock);
    return id >= 0 && id < count;
  }
  int32_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return count;
  }
};

extern DsIdTable<CDS_Map> g_dsMaps;
extern DsIdTable<CDS_List> g_dsLists;
extern DsIdTable<CDS_Stack> g_dsStacks;
extern DsIdTable<CDS_Queue> g_dsQueues;
extern DsIdTable<CDS_Priority> g_dsPriorities;
extern DsIdTable<CDS_Grid> g_dsGrids;

// Id allocation: the structure is stored in the same step, so that no other
// thread can be handed the same id in between.
int32_t DsList_AllocId(CDS_List* list);
int32_t DsMap_AllocId(CDS_Map* map);
int32_t DsStack_Create();
int32_t DsGrid_Create(int32_t width, int32_t height);

CDS_Map* DsMap_Lookup(int32_t id);
CDS_List* DsList_Lookup(int32_t id);
CDS_Stack* DsStack_Lookup(int32_t id);
CDS_Queue* DsQueue_Lookup(int32_t id);
CDS_Priority* DsPriority_Lookup(int32_t id);
CDS_Grid* DsGrid_Lookup(int32_t id);

// The entries array of a table, its count through the out argument (the
// debugger's views and mp_grid_to_ds_grid; main thread only).
CDS_Stack** DsStack_GetTable(int32_t* count);
CDS_Queue** DsQueue_GetTable(int32_t* count);
CDS_Priority** DsPriority_GetTable(int32_t* count);
CDS_Grid** DsGrid_GetTable(int32_t* count);
CDS_List** DsList_GetTable(int32_t* count);
CDS_Map** DsMap_GetTable(int32_t* count);

// Destroys the structure of an id and frees the id; false when the id names
// no structure of the kind.
bool DsMap_Destroy(int32_t id);
bool DsList_Destroy(int32_t id);

// Whether an id names an existing structure of a kind (1 to 6).
bool Ds_Exists(int32_t kind, int32_t id);

// Destroys every structure of every kind and empties the tables.
void DsTables_FreeAll();

// Nested structures. Clearing a list or map destroys the lists and maps that
// its marked values name. Those are taken out of their tables at once and
// destroyed when the outermost clear ends, so a structure that reaches itself
// through marks is freed once, the walk never loops, and deep nesting does
// not deepen the call stack. The structure whose clear started the walk is
// never destroyed by it.
void DsNested_Begin();
void DsNested_End();
// Takes the list or map named by a marked value out of its table for
// destruction; anything else is left alone.
void DsNested_DestroyMarked(const RValue* value);
