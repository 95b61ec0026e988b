#include "core/debug_handles.h"
#include "world/object_base.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "vm/variable_list.h"
#include "vm/variables.h"

ObjectBaseTableRecord ObjectBaseTable = {nullptr, 0, 0, 0};
uint32_t g_gcGeneration = 0;
uint32_t g_gcAllocations = 0;

namespace {
bool StressFromEnvironment() {
  const char* v = std::getenv("QZ_GC_STRESS");
  return v && v[0] == '1';
}
}  // namespace

const bool g_gcStress = StressFromEnvironment();
uint32_t g_gcAllocationLimit = g_gcStress ? 0 : kGcMinimumAllocations;

namespace {

QZObjectBase* g_objectPool = nullptr;
uint32_t g_objectPoolSize = 0;
// The objects a collection found unreachable, still holding what they held:
// each is released when it is taken again (its lines are fetched then
// anyway), so the sweep reads only the table.
// A plain record, not a container: nothing destroys it at exit, so what it
// holds stays reachable to the end, as the pool's chain does.
struct UnreleasedObjects {
  QZObjectBase** items = nullptr;
  size_t count = 0;
  size_t capacity = 0;

  bool empty() const { return count == 0; }
  size_t size() const { return count; }
  QZObjectBase* back() const { return items[count - 1]; }
  void pop_back() { --count; }
  QZObjectBase* operator[](size_t i) const { return items[i]; }
  void push_back(QZObjectBase* object) {
    if (count == capacity) {
      capacity = capacity ? capacity * 2 : 1024;
      MemoryManager_Resize(items, sizeof(QZObjectBase*) * capacity, __FILE__, __LINE__);
    }
    items[count++] = object;
  }
};
UnreleasedObjects g_unreleased;
ObjectRootMarker g_rootMarker = nullptr;
GcRootRange* g_rootRanges = nullptr;

void SetSlotKinds(RValue* slots, int32_t from, int32_t to, uint32_t kind) {
  for (int32_t i = from; i < to; ++i) {
    slots[i].flags = 0;
    slots[i].kind = kind;
  }
}

// A value's number for the "[[Extensible]]" test. A bool holds its number
// as a double (the script object runtime's) or as an integer: either way no
// bit but the sign is set for false.
bool IsNonZero(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL: return v.real != 0.0;
    case VALUE_BOOL: return (static_cast<uint64_t>(v.v64) << 1) != 0;
    case VALUE_INT32: return v.v32 != 0;
    case VALUE_INT64: return v.v64 != 0;
    default: return true;
  }
}

}  // namespace

void ObjectBaseTable_Create() {
  ObjectBaseTableRecord& t = ObjectBaseTable;
  if (t.entries) return;
  t.entries = static_cast<QZObjectBase**>(
      QZ_ALLOC_ZERO(sizeof(QZObjectBase*) * kObjectBaseTableInitialCapacity));
  t.instances = static_cast<uint8_t*>(QZ_ALLOC_ZERO(kObjectBaseTableInitialCapacity));
  t.capacity = kObjectBaseTableInitialCapacity;
  t.count = 0;
  t.hint = 0;
}

void ObjectBaseTable_Free() {
  ObjectBaseTableRecord& t = ObjectBaseTable;
  // The objects that no instance owns go with the table (the pool keeps
  // them); instances are deleted by their lists, the global object by its
  // owner.
  for (int32_t i = 0; t.entries && i < t.capacity; ++i) {
    QZObjectBase* object = t.entries[i];
    if (object && object->kindFlag != kObjectKindInstance && object != g_globalObject) QZObjectBase::Free(object);
  }
  MemoryManager_Free(t.entries);
  MemoryManager_Free(t.instances);
  t = ObjectBaseTableRecord{nullptr, 0, 0, 0, nullptr};
}

int32_t ObjectBaseTable_Add(QZObjectBase* object) {
  ObjectBaseTableRecord& t = ObjectBaseTable;
  if (!t.entries) ObjectBaseTable_Create();
  if (t.count >= t.capacity) {
    const int32_t grown = t.capacity * 3 / 2;
    MemoryManager_Resize(t.entries, sizeof(QZObjectBase*) * grown, __FILE__, __LINE__);
    std::memset(t.entries + t.capacity, 0, sizeof(QZObjectBase*) * (grown - t.capacity));
    MemoryManager_Resize(t.instances, grown, __FILE__, __LINE__);
    std::memset(t.instances + t.capacity, 0, grown - t.capacity);
    t.capacity = grown;
  }
  int32_t i = t.hint < t.capacity ? t.hint : 0;
  for (int32_t scanned = 0; scanned < t.capacity; ++scanned) {
    if (!t.entries[i]) {
      t.entries[i] = object;
      t.instances[i] = object->kindFlag == kObjectKindInstance ? kTableInstance : 0;
      t.hint = i;
      ++t.count;
      return i;
    }
    if (++i == t.capacity) i = 0;
  }
  ++t.count;
  return -1;
}

void ObjectBaseTable_Retire(QZObjectBase* object) {
  ObjectBaseTableRecord& t = ObjectBaseTable;
  const int32_t i = object->tableIndex;
  if (i >= 0 && t.entries && i < t.capacity && t.entries[i] == object) t.instances[i] = kTableRetiredInstance;
}

void ObjectBase_SetRootMarker(ObjectRootMarker marker) { g_rootMarker = marker; }
ObjectRootMarker ObjectBase_RootMarker() { return g_rootMarker; }

void ObjectBaseTable_Remove(QZObjectBase* object) {
  ObjectBaseTableRecord& t = ObjectBaseTable;
  const int32_t i = object->tableIndex;
  if (i < 0) return;
  if (t.entries && i < t.capacity && t.entries[i] == object) {
    t.entries[i] = nullptr;
    t.instances[i] = 0;
    --t.count;
    t.hint = i;
  }
  object->tableIndex = -1;
}

QZObjectBase::QZObjectBase(int32_t count, uint32_t kind) {
  slotCount = count;
  slotCapacity = count;
  // The slots are asked for first, so that the heap most often puts them
  // right after the object: the two are read together.
  if (count >= 1) {
    slots = static_cast<RValue*>(QZ_ALLOC_ZERO(sizeof(RValue) * count));
    SetSlotKinds(slots, 0, count, kind);
  } else {
    slotCount = 0;
    slotCapacity = 0;
  }
  properties = &ownProperties;
}

QZObjectBase::~QZObjectBase() {
  DebugHandles_Forget(this);
  ReleaseSlots();
  MemoryManager_Free(slots);
  slots = nullptr;
  properties->Reset();
  properties = nullptr;
  slotCount = 0;
  slotCapacity = 0;
}

void QZObjectBase::ReleaseSlots() {
  for (int32_t i = 0; i < slotCount; ++i) RValue_Clear(&slots[i]);
}

QZObjectBase* QZObjectBase::Alloc(int32_t count, uint32_t kind) {
  ++g_gcAllocations;
  QZObjectBase* object = nullptr;
  if (!g_unreleased.empty()) {
    object = g_unreleased.back();
    g_unreleased.pop_back();
    // The next ones are taken soon: their lines on their way meanwhile, in
    // the order they are reached (the object, its slots and list, the list's
    // first node, which releasing it walks).
    const size_t left = g_unreleased.size();
    if (left > 6) __builtin_prefetch(g_unreleased[left - 7]);
    if (left > 4) Prefetch(g_unreleased[left - 5]);
    if (left > 0) {
      if (const VariableNode* node = g_unreleased[left - 1]->properties->first) __builtin_prefetch(node);
    }
    object->Release();
  } else if (g_objectPool) {
    object = g_objectPool;
    g_objectPool = object->poolLink;
    if (g_objectPool) __builtin_prefetch(g_objectPool->properties);
    --g_objectPoolSize;
  }
  if (object) {
    object->poolLink = nullptr;
    if (count < 0) count = 0;
    if (count > object->slotCapacity) {
      MemoryManager_Resize(object->slots, sizeof(RValue) * count, __FILE__, __LINE__);
      std::memset(object->slots + object->slotCapacity, 0,
                  sizeof(RValue) * (count - object->slotCapacity));
      object->slotCapacity = count;
    }
    object->slotCount = count;
    object->kindFlag = kObjectKindPlain;
    object->scriptFlags = 0;
    if (kind != VALUE_UNDEFINED) SetSlotKinds(object->slots, 0, count, kind);
  } else {
    object = new QZObjectBase(count, kind);
  }
  object->tableIndex = ObjectBaseTable_Add(object);
  return object;
}

void QZObjectBase::Release() {
  ReleaseSlots();
  if (properties->count > 0) properties->Reset();
  scopeLink = nullptr;
  scriptFlags = 0;
  linkWord = 0;
}

void QZObjectBase::Free(QZObjectBase* object) {
  if (!object) return;
  DebugHandles_Forget(object);
  ObjectBaseTable_Remove(object);
  if (object->kindFlag == kObjectKindInstance || object->kindFlag == kObjectKindRetired) {
    delete object;
    return;
  }
  object->Release();
  object->poolLink = g_objectPool;
  g_objectPool = object;
  ++g_objectPoolSize;
}

void QZObjectBase::Prefetch(const QZObjectBase* object) {
  if (object->slots) __builtin_prefetch(object->slots);
  __builtin_prefetch(&object->properties->first);
}

void QZObjectBase::DrainPool() { QZObjectBase_TrimPool(0); }

void QZObjectBase_TrimPool(uint32_t keep) {
  while (!g_unreleased.empty() && g_unreleased.size() + g_objectPoolSize > keep) {
    delete g_unreleased.back();
    g_unreleased.pop_back();
  }
  while (g_objectPoolSize > keep) {
    QZObjectBase* object = g_objectPool;
    g_objectPool = object->poolLink;
    --g_objectPoolSize;
    delete object;
  }
}

GcRootRange::GcRootRange(const RValue* values, size_t count) : values_(values), count_(count), next_(g_rootRanges) {
  g_rootRanges = this;
}

GcRootRange::~GcRootRange() {
  // Nested order: this is the newest.
  g_rootRanges = next_;
}

void GcRootRange::MarkAll(GcMarker& marker) {
  for (const GcRootRange* r = g_rootRanges; r; r = r->next_) {
    for (size_t i = 0; i < r->count_; ++i) marker.Value(r->values_[i]);
  }
}

int QZObjectBase::PoolSize() { return static_cast<int>(g_objectPoolSize + g_unreleased.size()); }

void ObjectBaseTable_Sweep(const uint8_t* marks) {
  ObjectBaseTableRecord& t = ObjectBaseTable;
  int32_t firstFreed = -1;
  // Each one's table index is written: the objects a few entries ahead are
  // asked for meanwhile.
  constexpr int32_t kAhead = 16;
  for (int32_t i = 0; i < t.capacity; ++i) {
    if (i + kAhead < t.capacity && !marks[i + kAhead]) {
      if (const QZObjectBase* ahead = t.entries[i + kAhead]) __builtin_prefetch(&ahead->tableIndex, 1);
    }
    QZObjectBase* object = t.entries[i];
    if (marks[i] || !object) continue;
    if (t.instances[i]) {
      QZObjectBase::Free(object);
    } else {
      DebugHandles_Forget(object);
      t.entries[i] = nullptr;
      --t.count;
      object->tableIndex = -1;
      g_unreleased.push_back(object);
    }
    if (firstFreed < 0) firstFreed = i;
  }
  // New objects fill the table from its first free entry on.
  if (firstFreed >= 0) t.hint = firstFreed;
}

void QZObjectBase::Mark(QZObjectBase* root, uint8_t* marks, int32_t markCount) {
  GcMarker marker(marks, markCount);
  marker.Object(root);
  marker.Drain();
}

namespace {
// The work lists of the last marking, empty but keeping their room: asked of
// the heap anew for each collection, they went back to it each time, and it
// gave the top of its space back to the system and asked for it again.
std::vector<QZObjectBase*> g_spareObjects;
std::vector<RefArray*> g_spareArrays;
}  // namespace

GcMarker::GcMarker(uint8_t* marks, int32_t markCount) : marks_(marks), markCount_(markCount) {
  objects_.swap(g_spareObjects);
  arrays_.swap(g_spareArrays);
}

GcMarker::~GcMarker() {
  objects_.clear();
  arrays_.clear();
  // (A marking within a marking leaves the larger lists kept.)
  if (objects_.capacity() > g_spareObjects.capacity()) objects_.swap(g_spareObjects);
  if (arrays_.capacity() > g_spareArrays.capacity()) arrays_.swap(g_spareArrays);
}

void GcMarker::Object(QZObjectBase* object) {
  // Whether it was visited already is asked when it is taken from the list,
  // by then fetched ahead: asking here would wait on its line for each
  // reference in turn.
  if (object) objects_.push_back(object);
}

bool GcMarker::HeldByRunningCode(const void* address) const {
  return runningWords_ &&
         std::binary_search(runningWords_->begin(), runningWords_->end(), reinterpret_cast<uintptr_t>(address));
}

void GcMarker::Drain() {
  // How far ahead on the work list the objects, then what they point to, are
  // asked of the cache: the visits are short and each waits on memory
  // otherwise (most of what a collection visits is the built-ins, which point
  // to little).
  constexpr size_t kObjectsAhead = 8;
  constexpr size_t kPartsAhead = 5;
  constexpr size_t kNodesAhead = 1;
  for (;;) {
    if (!arrays_.empty()) {
      RefArray* array = arrays_.back();
      arrays_.pop_back();
      if (array->gcGeneration >= g_gcGeneration) continue;
      array->gcGeneration = g_gcGeneration;
      for (int32_t r = 0; r < array->rowCount; ++r) {
        // A row of numbers holds nothing to mark.
        const RefArrayRow& row = array->rows[r];
        if (row.block && !RefArrayRow_HoldsNumbers(row)) Values(reinterpret_cast<RValue*>(row.block), row.length);
      }
      continue;
    }
    const size_t waiting = objects_.size();
    if (waiting == 0) return;
    if (waiting > kObjectsAhead) __builtin_prefetch(objects_[waiting - 1 - kObjectsAhead]);
    if (waiting > kPartsAhead) {
      const QZObjectBase* ahead = objects_[waiting - 1 - kPartsAhead];
      if (ahead->gcGeneration < g_gcGeneration) {
        if (ahead->slots) __builtin_prefetch(ahead->slots);
        __builtin_prefetch(&ahead->properties->first);
      }
    }
    // Then the first node of its property list.
    if (waiting > kNodesAhead) {
      const QZObjectBase* ahead = objects_[waiting - 1 - kNodesAhead];
      if (const VariableNode* node = ahead->properties->first) __builtin_prefetch(node);
    }
    QZObjectBase* object = objects_.back();
    objects_.pop_back();
    if (object->gcGeneration >= g_gcGeneration) continue;
    object->gcGeneration = g_gcGeneration;
    if (object->tableIndex >= 0 && object->tableIndex < markCount_) marks_[object->tableIndex] = 1;
    Values(object->slots, object->slotCount);
    // A script object's outer scope (a closure's captured locals reach the
    // locals around them only so). An instance's link is a with-scope chain
    // left from a run that has ended: not followed.
    if (object->kindFlag != kObjectKindInstance) Object(object->scopeLink);
    const CVariableList& list = *object->properties;
    if (list.first) Nodes(list);
  }
}

void GcMarker::Nodes(const CVariableList& list) {
  if (!list.buckets) {
    // A small list: its nodes in the order they were added, the next asked
    // for while this one is visited.
    for (const VariableNode* node = list.first; node; node = node->after) {
      if (node->after) __builtin_prefetch(node->after);
      Value(node->value);
      Value(node->key);
    }
    return;
  }
  // The buckets' chains are walked side by side, a node of each in turn, and
  // each chain's next node is asked for when its turn ends: a large list (the
  // global object's, the built-ins') waits on one node's line at a time
  // otherwise.
  const VariableNode* chains[kVariableListBuckets];
  int32_t count = 0;
  for (uint64_t rest = list.used; rest; rest &= rest - 1) {
    if (const VariableNode* first = list.buckets[__builtin_ctzll(rest)]) {
      __builtin_prefetch(first);
      chains[count++] = first;
    }
  }
  while (count > 0) {
    for (int32_t k = 0; k < count;) {
      const VariableNode* node = chains[k];
      Value(node->value);
      Value(node->key);
      const VariableNode* next = node->next;
      if (next) {
        __builtin_prefetch(next);
        __builtin_prefetch(reinterpret_cast<const char*>(next) + offsetof(VariableNode, value) + sizeof(RValue) - 1);
        chains[k++] = next;
      } else {
        chains[k] = chains[--count];
      }
    }
  }
}

bool QZObjectBase::IsExtensible() const {
  const VariableNode* node = properties->FindByName("[[Extensible]]");
  return !node || IsNonZero(node->value);
}

RValue* QZObjectBase::FindOrAllocSlot(const char* name) {
  const int32_t index = CodeVariable_FindIn(this, name);
  if (index != -1 && index < slotCount) return &slots[index];
  if (VariableNode* node = properties->FindByName(name)) return &node->value;
  VariableNode* node = VariableNode_AllocNamed(name);
  properties->Add(node);
  return &node->value;
}

RValue* QZObjectBase::WritableSlot(const char* name) {
  if (!IsExtensible()) return nullptr;
  RValue* slot = FindOrAllocSlot(name);
  RValue_Clear(slot);
  return slot;
}

QZObjectBase* QZObjectBase::AddObject(const char* name, QZObjectBase* value, uint32_t flags) {
  if (RValue* slot = WritableSlot(name)) {
    slot->obj = value;
    slot->kind = VALUE_OBJECT;
    slot->flags = flags;
  }
  return value;
}

bool QZObjectBase::AddBool(const char* name, bool value, uint32_t flags) {
  RValue* slot = WritableSlot(name);
  if (!slot) return false;
  slot->real = value ? 1.0 : 0.0;
  slot->kind = VALUE_REAL;
  slot->flags = flags;
  return true;
}

void QZObjectBase::AddInt(const char* name, int64_t value, uint32_t flags) {
  AddReal(name, static_cast<double>(value), flags);
}

void QZObjectBase::AddReal(const char* name, double value, uint32_t flags) {
  if (RValue* slot = WritableSlot(name)) {
    slot->real = value;
    slot->kind = VALUE_REAL;
    slot->flags = flags;
  }
}

void QZObjectBase::AddString(const char* name, const char* value, uint32_t flags) {
  if (RValue* slot = WritableSlot(name)) {
    RValue_SetString(slot, value);
    slot->flags = flags;
  }
}

void QZObjectBase::AddPointer(const char* name, void* value, uint32_t flags) {
  if (RValue* slot = WritableSlot(name)) {
    slot->ptr = value;
    slot->kind = VALUE_PTR;
    slot->flags = flags;
  }
}

void QZObjectBase::AddNull(const char* name, uint32_t flags) {
  if (RValue* slot = WritableSlot(name)) {
    slot->v64 = 0;
    slot->kind = VALUE_NULL;
    slot->flags = flags;
  }
}

void QZObjectBase::AddValue(const char* name, const RValue* value, uint32_t flags) {
  if (RValue* slot = WritableSlot(name)) {
    RValue_Copy(slot, value);
    slot->flags = flags;
  }
}

void RValue_CreateObject(RValue* v) {
  v->obj = QZObjectBase::Alloc(g_instanceVariableCount, VALUE_UNSET);
  v->flags = 0;
  v->kind = VALUE_OBJECT;
}
