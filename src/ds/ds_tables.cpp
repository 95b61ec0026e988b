/*
 * Holds the global id tables and the calls that create, look up, destroy and free through them. A
 * structure belongs to its table until Take hands it over for deletion. Nested lists and maps take
 * a longer path: DsNested_DestroyMarked moves them from their table to t_pending, and the
 * DsNested_End that closes the outermost DsNested_Begin deletes them. The two calls must be paired
 * on one thread, since queue and depth are per thread.
 */
#include "ds/ds_tables.h"

#include <cmath>
#include <vector>

#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_priority.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"

DsIdTable<CDS_Map> g_dsMaps;
DsIdTable<CDS_List> g_dsLists;
DsIdTable<CDS_Stack> g_dsStacks;
DsIdTable<CDS_Queue> g_dsQueues;
DsIdTable<CDS_Priority> g_dsPriorities;
DsIdTable<CDS_Grid> g_dsGrids;

int32_t DsList_AllocId(CDS_List* list) { return g_dsLists.Add(list); }
int32_t DsMap_AllocId(CDS_Map* map) { return g_dsMaps.Add(map); }
int32_t DsStack_Create() { return g_dsStacks.Add(new CDS_Stack); }
int32_t DsGrid_Create(int32_t width, int32_t height) { return g_dsGrids.Add(new CDS_Grid(width, height)); }

CDS_Map* DsMap_Lookup(int32_t id) { return g_dsMaps.Get(id); }
CDS_List* DsList_Lookup(int32_t id) { return g_dsLists.Get(id); }
CDS_Stack* DsStack_Lookup(int32_t id) { return g_dsStacks.Get(id); }
CDS_Queue* DsQueue_Lookup(int32_t id) { return g_dsQueues.Get(id); }
CDS_Priority* DsPriority_Lookup(int32_t id) { return g_dsPriorities.Get(id); }
CDS_Grid* DsGrid_Lookup(int32_t id) { return g_dsGrids.Get(id); }

namespace {

// The lock covers just the reading of the two fields. A later Add may resize and move the array,
// so the pointer must not be kept across one.
template <typename T>
T** TableOf(DsIdTable<T>& table, int32_t* count) {
  std::lock_guard<std::mutex> guard(table.lock);
  if (count) *count = table.count;
  return table.entries;
}

template <typename T>
void FreeTable(DsIdTable<T>& table) {
  // Structures go through Take one by one, with the lock released before each delete: a destructor
  // may reach back into the same table, and a std::mutex cannot be locked twice by one thread.
  for (int32_t id = 0; id < table.Count(); ++id) delete table.Take(id);
  std::lock_guard<std::mutex> guard(table.lock);
  MemoryManager_Free(table.entries);
  table.entries = nullptr;
  table.capacity = 0;
  table.count = 0;
}

// Structures taken out of their tables by a clear, destroyed when the
// outermost clear ends. Per thread: a worker that builds and drops its own
// maps does not meet the main thread's walk.
struct PendingDestroy {
  CDS_List* list;
  CDS_Map* map;
};
thread_local std::vector<PendingDestroy> t_pending;
thread_local int t_nestDepth = 0;

}  // namespace

CDS_Stack** DsStack_GetTable(int32_t* count) { return TableOf(g_dsStacks, count); }
CDS_Queue** DsQueue_GetTable(int32_t* count) { return TableOf(g_dsQueues, count); }
CDS_Priority** DsPriority_GetTable(int32_t* count) { return TableOf(g_dsPriorities, count); }
CDS_Grid** DsGrid_GetTable(int32_t* count) { return TableOf(g_dsGrids, count); }
CDS_List** DsList_GetTable(int32_t* count) { return TableOf(g_dsLists, count); }
CDS_Map** DsMap_GetTable(int32_t* count) { return TableOf(g_dsMaps, count); }

bool DsMap_Destroy(int32_t id) {
  // The slot is emptied before the destructor runs, so a lookup by this id does not reach a
  // half-destroyed map.
  CDS_Map* map = g_dsMaps.Take(id);
  delete map;
  return map != nullptr;
}

bool DsList_Destroy(int32_t id) {
  CDS_List* list = g_dsLists.Take(id);
  delete list;
  return list != nullptr;
}

bool Ds_Exists(int32_t kind, int32_t id) {
  switch (kind) {
    case kDsKindMap: return g_dsMaps.Get(id) != nullptr;
    case kDsKindList: return g_dsLists.Get(id) != nullptr;
    case kDsKindStack: return g_dsStacks.Get(id) != nullptr;
    case kDsKindQueue: return g_dsQueues.Get(id) != nullptr;
    case kDsKindGrid: return g_dsGrids.Get(id) != nullptr;
    case kDsKindPriority: return g_dsPriorities.Get(id) != nullptr;
    default: return false;
  }
}

void DsTables_FreeAll() {
  FreeTable(g_dsMaps);
  FreeTable(g_dsLists);
  FreeTable(g_dsStacks);
  FreeTable(g_dsQueues);
  FreeTable(g_dsPriorities);
  FreeTable(g_dsGrids);
}

void DsNested_Begin() { ++t_nestDepth; }

void DsNested_End() {
  if (--t_nestDepth > 0) return;
  // Destroying one structure may queue more; they are taken in turn here.
  ++t_nestDepth;
  while (!t_pending.empty()) {
    // Copied and popped before the deletes, because they may push to t_pending and move its
    // storage. The raised depth makes their own DsNested_End return at once instead of starting a
    // second loop.
    const PendingDestroy next = t_pending.back();
    t_pending.pop_back();
    delete next.list;
    delete next.map;
  }
  --t_nestDepth;
}

void DsNested_DestroyMarked(const RValue* value) {
  if (!DsValue_IsMarked(value)) return;
  const double number = value->real;
  if (!(number > -1.0 && number < 2147483648.0)) return;
  const auto id = static_cast<int32_t>(number);
  if (value->kind & kValueMarkMap) {
    CDS_Map* map = g_dsMaps.Get(id);
    // A map in the middle of its own clear stays in its table. When two marks name one map, the
    // first takes it and the second finds null here.
    if (!map || map->IsClearing()) return;
    g_dsMaps.Take(id);
    t_pending.push_back({nullptr, map});
  } else {
    CDS_List* list = g_dsLists.Get(id);
    if (!list || list->IsClearing()) return;
    g_dsLists.Take(id);
    t_pending.push_back({list, nullptr});
  }
}
