#include "world/instance_lists.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <vector>

#include "vm/code.h"
#include "core/memory_manager.h"
#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_priority.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "ds/ds_tables.h"
#include "vm/builtin_variables.h"
#include "vm/variables.h"
#include "vm/vm_exec.h"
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

// Hands the marker every live structure of a table, under the table's lock
// (workers may add maps meanwhile).
template <typename T, typename F>
void MarkTable(DsIdTable<T>& table, F&& markOne) {
  std::lock_guard<std::mutex> guard(table.lock);
  for (int32_t id = 0; id < table.count; ++id) {
    if (T* item = table.entries[id]) markOne(*item);
  }
}

// Every value that a live data structure holds, map keys included.
void MarkDataStructures(GcMarker& marker) {
  MarkTable(g_dsLists, [&](CDS_List& list) {
    for (int32_t i = 0; i < list.Size(); ++i) marker.Value(*list.Get(i));
  });
  MarkTable(g_dsMaps, [&](const CDS_Map& map) {
    map.ForEach([&](const MapPair* pair) {
      marker.Value(pair->key);
      marker.Value(pair->value);
    });
  });
  MarkTable(g_dsGrids, [&](const CDS_Grid& grid) {
    for (int32_t y = 0; y < grid.Height(); ++y) {
      for (int32_t x = 0; x < grid.Width(); ++x) marker.Value(*grid.Cell(x, y));
    }
  });
  MarkTable(g_dsStacks, [&](CDS_Stack& stack) {
    for (int32_t k = 0; k < stack.Size(); ++k) marker.Value(*stack.FromTop(k));
  });
  MarkTable(g_dsQueues, [&](CDS_Queue& queue) {
    for (int32_t k = 0; k < queue.Size(); ++k) marker.Value(*queue.FromHead(k));
  });
  MarkTable(g_dsPriorities, [&](const CDS_Priority& priority) {
    for (int32_t i = 0; i < priority.Size(); ++i) {
      marker.Value(*priority.ValueAt(i));
      marker.Value(*priority.PriorityAt(i));
    }
  });
}

}  // namespace

void InstanceIdHash_Create() {
  if (g_instanceIdHash.buckets) return;
  g_instanceIdHash.Init(kInstanceIdHashBuckets);
  // A room's worth of instances is not to make every lookup walk a chain.
  g_instanceIdHash.grows = true;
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

namespace {

// Links the instance after `after`, or first when that is null.
void LinkAfter(InstanceList* list, CInstance* after, CInstance* instance) {
  instance->linkedList = list;
  instance->previous = after;
  instance->next = after ? after->next : list->first;
  if (instance->next) instance->next->previous = instance; else list->last = instance;
  if (after) after->next = instance; else list->first = instance;
}

void ResetDepthIndex(InstanceList* list) {
  list->depthTails.clear();
  list->depthIndexed = true;
}

void DropDepthIndex(InstanceList* list) {
  list->depthTails.clear();
  list->depthIndexed = false;
}

}  // namespace

void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance) {
  ++list->count;
  instance->sortDepth = instance->depth;
  if (!list->first) {
    list->first = list->last = instance;
    instance->next = instance->previous = nullptr;
    instance->linkedList = list;
    ResetDepthIndex(list);
    if (std::isnan(instance->sortDepth)) DropDepthIndex(list); else list->depthTails[instance->sortDepth] = instance;
    return;
  }
  const float depth = instance->sortDepth;
  if (std::isnan(depth)) DropDepthIndex(list);
  if (list->depthIndexed) {
    // The list is in ascending order: after the last instance of the
    // greatest depth not above this one is before the first one above it.
    auto above = list->depthTails.upper_bound(depth);
    LinkAfter(list, above == list->depthTails.begin() ? nullptr : std::prev(above)->second, instance);
    list->depthTails[depth] = instance;
    return;
  }
  for (CInstance* at = list->first; at; at = at->next) {
    if (static_cast<double>(at->sortDepth) <= static_cast<double>(depth)) continue;
    LinkAfter(list, at->previous, instance);
    return;
  }
  LinkAfter(list, list->last, instance);
}

void InstanceList_Append(InstanceList* list, CInstance* instance) {
  // Whatever its sort depth says, it is last: the order is no longer by
  // depth alone.
  DropDepthIndex(list);
  LinkAfter(list, list->last, instance);
  ++list->count;
}

bool InstanceList_Remove(InstanceList* list, CInstance* instance) {
  if (list->depthIndexed) {
    auto tail = list->depthTails.find(instance->sortDepth);
    if (tail != list->depthTails.end() && tail->second == instance) {
      CInstance* before = instance->previous;
      if (before && before->sortDepth == instance->sortDepth) tail->second = before; else list->depthTails.erase(tail);
    }
  }
  if (instance->next) instance->next->previous = instance->previous;
  else list->last = instance->previous;
  if (instance->previous) instance->previous->next = instance->next;
  else list->first = instance->next;
  if (instance->linkedList == list) instance->linkedList = nullptr;
  --list->count;
  if (!list->first) ResetDepthIndex(list);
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
  return instance->linkedList == &room->activeList;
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

namespace {

// The highest address of this thread's stack.
const char* StackTop() {
  thread_local const char* top = [] {
    const char* end = nullptr;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      void* base = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attributes, &base, &size) == 0) end = static_cast<const char*>(base) + size;
      pthread_attr_destroy(&attributes);
    }
    return end;
  }();
  return top;
}

// Every aligned word between the two addresses that could be an address of
// the heap. The words are read as they are, whatever they hold (so not through
// the address sanitizer's checks: a stack has its poisoned zones).
__attribute__((noinline, no_sanitize_address)) void GatherWords(const char* from, const char* to,
                                                                 std::vector<uintptr_t>& out) {
  auto p = (reinterpret_cast<uintptr_t>(from) + 7) & ~uintptr_t{7};
  const auto end = reinterpret_cast<uintptr_t>(to);
  for (; p + sizeof(uintptr_t) <= end; p += sizeof(uintptr_t)) {
    const uintptr_t word = *reinterpret_cast<const uintptr_t*>(p);
    if ((word & 7) == 0 && word >= 4096 && word < (uintptr_t{1} << 47)) out.push_back(word);
  }
}

__attribute__((noinline)) void GatherFromHere(std::vector<uintptr_t>& out) {
  const char* top = StackTop();
  const auto* here = static_cast<const char*>(__builtin_frame_address(0));
  if (top && here < top) GatherWords(here, top, out);
}

// The native stack from here up, with the registers that the functions below
// keep values in: a native function between the running code and the
// collection (a built-in that called a script function) holds what it needs
// there.
__attribute__((noinline)) void GatherNativeStack(std::vector<uintptr_t>& out) {
  __builtin_unwind_init();
  GatherFromHere(out);
}

// What running code holds: the words of the value stacks of every open run
// and of the native stack that could be addresses, sorted. Each is only ever
// compared with the addresses of registered objects and live arrays (and for-in
// iterators), so a stale word keeps at most what it names until it is
// overwritten.
void RunningWords(std::vector<uintptr_t>& words) {
  words.clear();
  words.reserve(8192);
  for (const VMExec* c = VM_CurrentContext; c; c = c->parent) {
    const auto* stack = reinterpret_cast<const char*>(c->stack);
    if (stack) GatherWords(stack, stack + c->stackSize, words);
    for (const void* p : {static_cast<const void*>(c->locals), static_cast<const void*>(c->self),
                          static_cast<const void*>(c->other)}) {
      words.push_back(reinterpret_cast<uintptr_t>(p));
    }
  }
  GatherNativeStack(words);
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
}

// The running code's words again, as a set that answers whether an address
// is one of them (the table's every entry is asked): a filter of a few bits
// a word answers most addresses with no branch taken, the set the rest.
class WordSet {
 public:
  // slots and filter: the room it works in (what they held is dropped).
  WordSet(const std::vector<uintptr_t>& words, std::vector<uintptr_t>& slots, std::vector<uint64_t>& filter)
      : slots_(slots), filter_(filter) {
    size_t size = 16;
    while (size < words.size() * 2) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    filter_.assign(size / 2, 0);  // 32 bits a word or more
    filterMask_ = size * 32 - 1;
    // Words are at least 4096, so 0 marks a free place.
    for (const uintptr_t w : words) {
      size_t at = Place(w);
      while (slots_[at] != 0 && slots_[at] != w) at = (at + 1) & mask_;
      slots_[at] = w;
      const size_t bit = Bit(w);
      filter_[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
  }
  bool Contains(uintptr_t w) const {
    const size_t bit = Bit(w);
    if (!((filter_[bit >> 6] >> (bit & 63)) & 1)) [[likely]] return false;
    for (size_t at = Place(w);; at = (at + 1) & mask_) {
      if (slots_[at] == w) return true;
      if (slots_[at] == 0) return false;
    }
  }

 private:
  static uint64_t Mix(uintptr_t w) { return (w >> 3) * 0x9E3779B97F4A7C15ull; }
  size_t Place(uintptr_t w) const { return static_cast<size_t>(Mix(w) >> 20) & mask_; }
  size_t Bit(uintptr_t w) const { return static_cast<size_t>(Mix(w) >> 40) & filterMask_; }
  std::vector<uintptr_t>& slots_;
  std::vector<uint64_t>& filter_;
  size_t mask_ = 0;
  size_t filterMask_ = 0;
};

// What a collection works in, kept from one to the next with its room (asked
// of the heap anew each time, the larger parts went back to it each time, and
// it gave the top of its space back to the system and asked for it again).
struct CollectScratch {
  std::vector<uintptr_t> words;
  std::vector<uintptr_t> wordSlots;
  std::vector<uint64_t> wordFilter;
  std::vector<RefArray*> arrays;
  std::vector<uint8_t> marks;
};

// The registered roots, in one pass over the table: every live instance (not
// a retired one), and in a collection while code runs, every object that a
// word of the running code names. The pass reads the table's own entries and
// instance bytes, not the objects.
void MarkTableRoots(GcMarker& marker, const std::vector<uintptr_t>* words, CollectScratch& scratch) {
  const QZObjectBase* const* entries = ObjectBaseTable.entries;
  const uint8_t* instances = ObjectBaseTable.instances;
  const int32_t capacity = ObjectBaseTable.capacity;
  if (!words) {
    for (int32_t i = 0; i < capacity; ++i) {
      if (instances[i] == kTableInstance) marker.Object(const_cast<QZObjectBase*>(entries[i]));
    }
    return;
  }
  const WordSet set(*words, scratch.wordSlots, scratch.wordFilter);
  for (int32_t i = 0; i < capacity; ++i) {
    const QZObjectBase* entry = entries[i];
    if (entry && (instances[i] == kTableInstance || set.Contains(reinterpret_cast<uintptr_t>(entry)))) {
      marker.Object(const_cast<QZObjectBase*>(entry));
    }
  }
}

// The arrays that the running code's words name, the name-lookup scope
// chain, the arguments of the running call and the native functions' ranges.
void MarkRunning(GcMarker& marker, const std::vector<uintptr_t>& words, std::vector<RefArray*>& arrays) {
  arrays.resize(words.size());
  arrays.resize(RefArray_FindLive(words.data(), words.size(), arrays.data()));
  for (RefArray* a : arrays) marker.Array(a);
  // The scope chain is the running code's own: every link in it is live.
  for (QZObjectBase* o = g_scopeHead; o; o = o->scopeLink) marker.Object(o);
  if (g_currentArguments && g_currentArgumentCount > 0) marker.Values(g_currentArguments, g_currentArgumentCount);
  GcRootRange::MarkAll(marker);
}

// Every instance is a root, whether or not it is in the current room: the
// instances of a persistent room that is not current are owned by that room
// and must keep what they refer to.
bool Collect(QZObjectBase* object, bool running) {
  if (!g_javaScriptMode) return false;
  // A collection within a collection (none is known) works in room of its own.
  static CollectScratch kept;
  static bool keptInUse = false;
  CollectScratch fresh;
  CollectScratch& scratch = keptInUse ? fresh : kept;
  const bool usesKept = !keptInUse;
  keptInUse = true;
  ++g_gcGeneration;
  const int32_t capacity = ObjectBaseTable.capacity;
  scratch.marks.assign(capacity > 0 ? capacity : 1, 0);
  uint8_t* marks = scratch.marks.data();

  GcMarker marker(marks, capacity);
  std::vector<uintptr_t>& words = scratch.words;
  words.clear();
  if (running) {
    RunningWords(words);
    marker.SetRunningWords(&words);
  }
  marker.Object(g_globalObject);
  if (ObjectRootMarker roots = ObjectBase_RootMarker()) roots(marker);
  if (const CRoom* room = g_runState.currentRoom) {
    MarkList(room->activeList, marker);
    MarkList(room->deactivatedList, marker);
  }
  if (capacity > 0) MarkTableRoots(marker, running ? &words : nullptr, scratch);
  // The data structures live until the game destroys them, whoever names
  // their ids: what they hold is held.
  MarkDataStructures(marker);
  if (running) MarkRunning(marker, words, scratch.arrays);
  marker.Drain();

  bool unreachable = false;
  if (!object) {
    ObjectBaseTable_Sweep(marks);
    // The next collection waits for as many new objects as are alive now
    // (and at least an eighth of the table, which each collection walks), so
    // the heap stays within about twice what is alive; the pool keeps no
    // more than that wait will use.
    const auto live = static_cast<uint32_t>(ObjectBaseTable.count);
    const uint32_t wait = std::max({kGcMinimumAllocations, live, static_cast<uint32_t>(ObjectBaseTable.capacity / 8)});
    g_gcAllocationLimit = g_gcStress ? 0 : wait;
    g_gcAllocations = 0;
    QZObjectBase_TrimPool(wait);
  } else if (object->tableIndex >= 0 && object->tableIndex < capacity) {
    unreachable = marks[object->tableIndex] == 0;
  } else {
    unreachable = object->gcGeneration != g_gcGeneration;
  }
  if (usesKept) keptInUse = false;
  return unreachable;
}

}  // namespace

bool GC_Collect(QZObjectBase* object) { return Collect(object, VM_CurrentContext != nullptr); }

void GC_CollectRunning() {
  if (!g_javaScriptMode) {
    g_gcAllocations = 0;
    return;
  }
  Collect(nullptr, true);
}
