// The base of everything that carries variables (instances, layers, script
// objects): value slots reached by variable id, named properties, the
// collection mark, the pool of plain objects and the object-base table.
#pragma once

#include <cstdint>
#include <vector>

#include "core/value.h"
#include "vm/variable_list.h"

class CInstanceBase {
 public:
  virtual ~CInstanceBase() = default;
};

// Kind flag: how Free disposes of the object.
constexpr uint32_t kObjectKindPlain = 0;
constexpr uint32_t kObjectKindInstance = 1;
// An instance that has left the game while a value may still name it
// (Instance_Delete): its record stays, holding nothing, so that the value
// reads as no instance, until the collector finds nothing naming it.
constexpr uint32_t kObjectKindRetired = 3;

// A bit of scriptFlags: the object has value slots only for the script
// object runtime's own uses, not one for each game variable (a compact script
// object). A game variable it has no slot for is its named property of the
// variable's name, which the runtime's lookups find; on any other object it is
// a node under the variable's id (an instance made before the name was),
// except in JavaScript mode, where every object keeps it by name.
constexpr uint32_t kObjectNamedVariables = 1u << 30;

class QZObjectBase : public CInstanceBase {
 public:
  QZObjectBase(int32_t slotCount, uint32_t slotKind);
  ~QZObjectBase() override;
  QZObjectBase(const QZObjectBase&) = delete;
  QZObjectBase& operator=(const QZObjectBase&) = delete;

  // A registered object, from the pool when it holds one.
  static QZObjectBase* Alloc(int32_t slotCount, uint32_t slotKind);
  // Unregisters the object, then pools a plain one or deletes an instance
  // (or a retired one).
  static void Free(QZObjectBase* object);
  static void DrainPool();
  static int PoolSize();
  static void Mark(QZObjectBase* object, uint8_t* marks, int32_t markCount);
  // Asks the cache for what freeing or reusing the object reads first.
  static void Prefetch(const QZObjectBase* object);

  bool IsExtensible() const;
  RValue* FindOrAllocSlot(const char* name);
  QZObjectBase* AddObject(const char* name, QZObjectBase* value, uint32_t flags);
  bool AddBool(const char* name, bool value, uint32_t flags);
  void AddInt(const char* name, int64_t value, uint32_t flags);
  void AddReal(const char* name, double value, uint32_t flags);
  void AddString(const char* name, const char* value, uint32_t flags);
  void AddPointer(const char* name, void* value, uint32_t flags);
  void AddNull(const char* name, uint32_t flags);
  void AddValue(const char* name, const RValue* value, uint32_t flags);

  RValue* slots = nullptr;
  QZObjectBase* poolLink = nullptr;
  uint32_t linkWord = 0;
  int32_t slotCount = 0;
  int32_t slotCapacity = 0;
  // The object's own list (ownProperties), held by a pointer that every
  // reader goes through.
  CVariableList* properties = nullptr;
  uint32_t gcGeneration = 0;
  int32_t tableIndex = -1;
  uint32_t kindFlag = kObjectKindPlain;
  // The next outer scope of JavaScript-mode name lookup (locals, closures).
  QZObjectBase* scopeLink = nullptr;
  // What the script object runtime keeps known about the object (its class,
  // whether its internal methods are the ordinary ones); 0 for others.
  uint32_t scriptFlags = 0;

 protected:
  // Releases what the object holds, as before it is pooled.
  void Release();

 private:
  // The named properties, in the object's own room: a new object asks the
  // heap for no list of its own, and the list's first words share its lines.
  CVariableList ownProperties;

  RValue* WritableSlot(const char* name);
  void ReleaseSlots();
};

struct ObjectBaseTableRecord {
  QZObjectBase** entries;
  int32_t capacity;
  int32_t count;
  int32_t hint;
  // One byte for each entry, 1 where it holds an instance, 2 a retired one:
  // the collector's pass over the instances (every live one a root) reads
  // these, not the objects, and its sweep deletes both kinds.
  uint8_t* instances = nullptr;
};

constexpr uint8_t kTableInstance = 1;
constexpr uint8_t kTableRetiredInstance = 2;

constexpr int32_t kObjectBaseTableInitialCapacity = 128;

extern ObjectBaseTableRecord ObjectBaseTable;
// The collection generation: advanced once per collection.
extern uint32_t g_gcGeneration;

void ObjectBaseTable_Create();
void ObjectBaseTable_Free();
// Registers the object; an instance is one by its kind flag, set before.
int32_t ObjectBaseTable_Add(QZObjectBase* object);
// Clears the object's entry, if it holds one.
void ObjectBaseTable_Remove(QZObjectBase* object);
// The instance's entry becomes a retired instance's: no longer a root.
void ObjectBaseTable_Retire(QZObjectBase* object);
// The sweep of a collection: every entry not marked (marks has a byte for
// each) leaves the table. An instance is deleted; any other object is put by
// for reuse as it is, releasing what it holds only when it is taken again,
// so the sweep writes only its table index.
void ObjectBaseTable_Sweep(const uint8_t* marks);

// The marking of one collection. What a value holds (an object, or an array
// whose elements may hold more) waits on a work list rather than the native
// stack, so nesting of any depth costs heap, and the generation stamp stops
// each object and array at its first visit, so cycles end there. Every object
// and array reached is visited once: the cost is linear in what is reached.
class GcMarker {
 public:
  GcMarker(uint8_t* marks, int32_t markCount);
  ~GcMarker();
  GcMarker(const GcMarker&) = delete;
  GcMarker& operator=(const GcMarker&) = delete;

  void Object(QZObjectBase* object);
  void Value(const RValue& value) {
    const uint32_t kind = value.Kind();
    if (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) {
      Object(value.obj);
    } else if (kind == VALUE_ARRAY && value.arr && value.arr->gcGeneration < g_gcGeneration) {
      arrays_.push_back(value.arr);
    }
  }
  void Values(const RValue* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) Value(values[i]);
  }
  void Array(RefArray* array) {
    if (array && array->gcGeneration < g_gcGeneration) arrays_.push_back(array);
  }
  // In a collection while code runs: whether the address is a word of what
  // the running code holds (its stacks; see GC_CollectRunning). Always false
  // in a collection between steps.
  bool HeldByRunningCode(const void* address) const;
  void SetRunningWords(const std::vector<uintptr_t>* sortedWords) { runningWords_ = sortedWords; }
  // Visits what is waiting, and what that reaches, until nothing is left.
  void Drain();

 private:
  // What the nodes of an object's property list hold.
  void Nodes(const CVariableList& list);

  uint8_t* marks_;
  int32_t markCount_;
  std::vector<QZObjectBase*> objects_;
  std::vector<RefArray*> arrays_;
  const std::vector<uintptr_t>* runningWords_ = nullptr;
};

// --- collection while code runs ---
// Registered objects made since the last collection, and how many may be made
// before the running code's next safe point (a call of a built-in or of a
// function object) collects: the collector sets the limit from what it found
// alive, so what a collection frees is at least as much as it had to mark.
extern uint32_t g_gcAllocations;
extern uint32_t g_gcAllocationLimit;
// QZ_GC_STRESS=1 in the environment: running code collects at every safe
// point, so that a root the collector misses frees a live object at once.
extern const bool g_gcStress;
inline bool GC_Due() { return g_gcAllocations >= g_gcAllocationLimit; }
// The collection at a safe point of running code (instance_lists.h): besides
// the roots of GC_Collect, whatever the running code holds, found in the
// value stacks of every open run, the native stack and registers (each word
// that is the address of a registered object or a live array), the runs'
// locals, self and other, the name-lookup scope chain and the ranges of
// GcRootRange. A native function that runs script code keeps the objects it
// still needs in its locals or in such a range, not only pointers into them.
void GC_CollectRunning();
inline void GC_CollectIfDue() {
  if (GC_Due()) [[unlikely]] GC_CollectRunning();
}
// The fewest allocations between two collections.
constexpr uint32_t kGcMinimumAllocations = 16384;

// Values that a native function keeps in a heap block of its own while it
// runs script code (a sort's copy of the elements): the collector marks them
// while the range lives. Ranges are made and ended in nested order.
class GcRootRange {
 public:
  GcRootRange(const RValue* values, size_t count);
  ~GcRootRange();
  GcRootRange(const GcRootRange&) = delete;
  GcRootRange& operator=(const GcRootRange&) = delete;
  // The block moved or changed its size.
  void Set(const RValue* values, size_t count) {
    values_ = values;
    count_ = count;
  }
  static void MarkAll(GcMarker& marker);

 private:
  const RValue* values_;
  size_t count_;
  GcRootRange* next_;
};

// Keeps at most this many freed plain objects for reuse; the rest are deleted.
void QZObjectBase_TrimPool(uint32_t keep);

// Marks what a subsystem keeps outside every object (the script object
// runtime's prototypes, its exception value): the collector calls it during
// the collection. What it hands the marker is visited after it returns.
using ObjectRootMarker = void (*)(GcMarker& marker);
void ObjectBase_SetRootMarker(ObjectRootMarker marker);
ObjectRootMarker ObjectBase_RootMarker();
