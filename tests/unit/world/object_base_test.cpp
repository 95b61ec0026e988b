/*
 * Follows script objects from allocation through the table, the pool and their named properties to
 * the garbage collector. QZObjectBase::Alloc registers an object in ObjectBaseTable, and Free or a
 * collection takes it out again, so a tableIndex of -1 tells the tests that an object is gone.
 * GC_Collect given an object just answers whether it is unreachable and frees nothing; given null
 * it runs a collection and returns false. The collection tests need g_javaScriptMode on, and many
 * hang objects from the slots of g_globalObject, which act as roots. That object, the table and
 * the pool outlive a single test, so they are reset around the tests.
 */
#include "world/object_base.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_priority.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "ds/ds_tables.h"
#include "vm/code.h"
#include "vm/variable_list.h"
#include "vm/variables.h"
#include "world/instance.h"
#include "support/world_fixture.h"

namespace {

class ObjectBaseTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // A global object left by an earlier test may hold objects that test
    // freed: collections here start from none.
    Variable_FreeGlobalObject();
    // Tests below rely on an empty pool: one expects its size to be 1 after a single Free.
    QZObjectBase::DrainPool();
  }
  void TearDown() override {
    // Tests turn this global on and do not turn it off themselves.
    g_javaScriptMode = false;
    QZObjectBase::DrainPool();
    WorldFixture::TearDown();
  }
};

TEST_F(ObjectBaseTest, PooledObjectComesBackWithGrownSlots) {
  QZObjectBase* a = QZObjectBase::Alloc(3, VALUE_UNDEFINED);
  ASSERT_GE(a->tableIndex, 0);
  EXPECT_EQ(ObjectBaseTable.entries[a->tableIndex], a);
  EXPECT_EQ(a->slotCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a->slots[i].Kind(), VALUE_UNDEFINED);
  RValue_SetString(&a->slots[1], "held");

  const int32_t count = ObjectBaseTable.count;
  QZObjectBase::Free(a);
  EXPECT_EQ(ObjectBaseTable.count, count - 1);
  EXPECT_EQ(a->tableIndex, -1);
  EXPECT_EQ(QZObjectBase::PoolSize(), 1);
  // The freed object can still be read because its storage sits in the pool. Its slots are reset
  // at this point, so the string is not held while the storage waits.
  EXPECT_EQ(a->slots[1].Kind(), VALUE_UNDEFINED);

  // The pool holds one storage with room for 3 slots, and it is reused and grown to 5. All five
  // slots must have the new fill value, the three old ones included.
  QZObjectBase* b = QZObjectBase::Alloc(5, VALUE_REAL);
  EXPECT_EQ(b, a);
  EXPECT_EQ(b->slotCapacity, 5);
  EXPECT_EQ(b->slotCount, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(b->slots[i].Kind(), VALUE_REAL);
    EXPECT_EQ(b->slots[i].real, 0.0);
  }
  QZObjectBase::Free(b);
}

TEST_F(ObjectBaseTest, ConstructionLeavesTheObjectUnregistered) {
  // Running the constructor alone does not enter the object in the table, unlike Alloc. With no
  // slots asked for, no slot array is made, but the property list is there from the start.
  QZObjectBase object(0, VALUE_UNSET);
  EXPECT_EQ(object.slots, nullptr);
  EXPECT_EQ(object.slotCount, 0);
  EXPECT_EQ(object.tableIndex, -1);
  EXPECT_EQ(object.gcGeneration, 0u);
  EXPECT_EQ(object.kindFlag, kObjectKindPlain);
  ASSERT_NE(object.properties, nullptr);
}

TEST_F(ObjectBaseTest, TableGrowsByHalfAndReusesFreedEntries) {
  // A new table gives a known capacity and no entries left over from elsewhere, which the exact
  // numbers below depend on.
  ObjectBaseTable_Free();
  ObjectBaseTable_Create();
  EXPECT_EQ(ObjectBaseTable.capacity, 128);
  std::vector<QZObjectBase*> objects;
  for (int i = 0; i < 128; ++i) objects.push_back(QZObjectBase::Alloc(0, VALUE_UNDEFINED));
  EXPECT_EQ(ObjectBaseTable.capacity, 128);
  // Entries 0 to 127 are taken, so object 129 forces growth by half, 128 + 64 = 192, and gets
  // entry 128.
  objects.push_back(QZObjectBase::Alloc(0, VALUE_UNDEFINED));
  EXPECT_EQ(ObjectBaseTable.capacity, 192);
  EXPECT_EQ(objects.back()->tableIndex, 128);

  const int32_t freed = objects[40]->tableIndex;
  QZObjectBase::Free(objects[40]);
  // Freeing leaves the hint at the free entry, and the next Alloc takes that one instead of an
  // entry further up.
  EXPECT_EQ(ObjectBaseTable.hint, freed);
  objects[40] = QZObjectBase::Alloc(0, VALUE_UNDEFINED);
  EXPECT_EQ(objects[40]->tableIndex, freed);
  for (QZObjectBase* o : objects) QZObjectBase::Free(o);
  EXPECT_EQ(ObjectBaseTable.count, 0);
}

TEST_F(ObjectBaseTest, NamedPropertyWriters) {
  QZObjectBase* o = QZObjectBase::Alloc(0, VALUE_UNSET);
  QZObjectBase* other = QZObjectBase::Alloc(0, VALUE_UNSET);
  // The last argument ends up in the flags of the stored value, as the check on "r" shows.
  o->AddReal("r", 2.5, 1);
  o->AddInt("i", 7, 0);
  EXPECT_TRUE(o->AddBool("b", true, 0));
  o->AddString("s", "text", 0);
  o->AddNull("n", 0);
  int marker = 0;
  o->AddPointer("p", &marker, 0);
  EXPECT_EQ(o->AddObject("o", other, 0), other);

  CVariableList& props = *o->properties;
  EXPECT_EQ(props.FindByName("r")->value.real, 2.5);
  EXPECT_EQ(props.FindByName("r")->value.flags, 1u);
  // Integers and bools are both kept as doubles, so they are read back through real.
  EXPECT_EQ(props.FindByName("i")->value.real, 7.0);
  EXPECT_EQ(props.FindByName("b")->value.real, 1.0);
  EXPECT_STREQ(props.FindByName("s")->value.str->text, "text");
  EXPECT_EQ(props.FindByName("n")->value.Kind(), VALUE_NULL);
  EXPECT_EQ(props.FindByName("p")->value.ptr, &marker);
  EXPECT_EQ(props.FindByName("o")->value.obj, other);

  // AddValue shares a string record.
  RValue shared = TestEmpty();
  RValue_SetString(&shared, "shared");
  const int32_t before = shared.str->refCount;
  o->AddValue("v", &shared, 0);
  EXPECT_EQ(props.FindByName("v")->value.str, shared.str);
  // One more reference and the same pointer: the text itself is not copied.
  EXPECT_EQ(shared.str->refCount, before + 1);
  RValue_Clear(&shared);

  // Writing the same name again replaces the value in place.
  o->AddReal("s", 1.0, 0);
  EXPECT_EQ(props.FindByName("s")->value.real, 1.0);
  QZObjectBase::Free(other);
  QZObjectBase::Free(o);
}

TEST_F(ObjectBaseTest, NonExtensibleObjectIgnoresWrites) {
  QZObjectBase* o = QZObjectBase::Alloc(0, VALUE_UNSET);
  EXPECT_TRUE(o->IsExtensible());
  // Extensibility is kept as an ordinary property of this name. An object without it counts as
  // extensible, as the check before this line shows.
  o->AddBool("[[Extensible]]", false, 0);
  EXPECT_FALSE(o->IsExtensible());
  o->AddReal("later", 1.0, 0);
  // AddBool reports the refused write through its result; AddReal has nothing to return.
  EXPECT_FALSE(o->AddBool("flag", true, 0));
  EXPECT_EQ(o->properties->FindByName("later"), nullptr);
  EXPECT_EQ(o->properties->FindByName("flag"), nullptr);
  QZObjectBase::Free(o);
}

// "[[Extensible]]" as the script object runtime and others keep it: a bool
// holding a double or an integer, or a number.
TEST_F(ObjectBaseTest, ExtensibilityReadsBoolsHeldEitherWay) {
  struct Case {
    const char* what;
    uint32_t kind;
    // The raw 64 bits of the value. 0x3FF0000000000000 is the double 1.0, while the bits 1 read as
    // a double are about 4.9e-324, so a comparison with 0.5 would wrongly take that true for
    // false.
    int64_t bits;
    bool extensible;
  };
  const Case cases[] = {
      {"bool true as a double", VALUE_BOOL, 0x3FF0000000000000, true},
      {"bool false as a double", VALUE_BOOL, 0, false},
      {"bool true as an integer", VALUE_BOOL, 1, true},
      {"real 0", VALUE_REAL, 0, false},
      {"real 1", VALUE_REAL, 0x3FF0000000000000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QZObjectBase* o = QZObjectBase::Alloc(0, VALUE_UNSET);
    RValue v;
    v.v64 = c.bits;
    v.flags = 0;
    v.kind = c.kind;
    o->AddValue("[[Extensible]]", &v, 0);
    EXPECT_EQ(o->IsExtensible(), c.extensible);
    o->AddReal("later", 1.0, 0);
    // The write that follows must agree with IsExtensible, so both are tested for each form.
    EXPECT_EQ(o->properties->FindByName("later") != nullptr, c.extensible);
    QZObjectBase::Free(o);
  }
}

TEST_F(ObjectBaseTest, FindOrAllocSlotUsesTheInstanceNameTable) {
  // Gives instances two named slots, of which "slot_one" is number 1. A name in this table leads
  // to the slot array.
  CodeVariable_Init(0, 2);
  CodeVariable_SetName("slot_one", kScopeSelf, 1);
  QZObjectBase* o = QZObjectBase::Alloc(2, VALUE_UNSET);
  EXPECT_EQ(o->FindOrAllocSlot("slot_one"), &o->slots[1]);
  // A name outside the table becomes a named property, created on first use as a real.
  RValue* named = o->FindOrAllocSlot("not_a_slot");
  EXPECT_EQ(named, &o->properties->FindByName("not_a_slot")->value);
  EXPECT_EQ(named->Kind(), VALUE_REAL);
  // The second lookup must find the same node, not add another with the same name.
  EXPECT_EQ(o->FindOrAllocSlot("not_a_slot"), named);
  QZObjectBase::Free(o);
  // The name table is global, so it is emptied again for later tests.
  CodeVariable_Init(0, 0);
}

TEST_F(ObjectBaseTest, CreateObjectMakesAnObjectValueWithUnsetSlots) {
  RValue v = TestEmpty();
  RValue_CreateObject(&v);
  EXPECT_EQ(v.Kind(), VALUE_OBJECT);
  ASSERT_NE(v.obj, nullptr);
  EXPECT_EQ(v.obj->slotCount, g_instanceVariableCount);
  for (int i = 0; i < v.obj->slotCount; ++i) EXPECT_EQ(v.obj->slots[i].Kind(), VALUE_UNSET);
  EXPECT_GE(v.obj->tableIndex, 0);
  QZObjectBase::Free(v.obj);
}

TEST_F(ObjectBaseTest, CollectionOutsideJavaScriptModeDoesNothing) {
  g_javaScriptMode = false;
  QZObjectBase* loose = QZObjectBase::Alloc(0, VALUE_UNSET);
  // The object is unreachable, yet outside JavaScript mode the answer is false, and the collection
  // after it leaves the object in the table.
  EXPECT_FALSE(GC_Collect(loose));
  EXPECT_FALSE(GC_Collect(nullptr));
  EXPECT_GE(loose->tableIndex, 0);
  QZObjectBase::Free(loose);
}

TEST_F(ObjectBaseTest, CollectionFreesWhatNoRootReaches) {
  g_javaScriptMode = true;
  // The first count is for the global object's slots, the second for instance variables. The slots
  // of g_globalObject are used right after this.
  Variable_SetSlotCounts(2, 0);
  QZObjectBase* held = QZObjectBase::Alloc(0, VALUE_UNSET);
  g_globalObject->slots[0].obj = held;
  g_globalObject->slots[0].kind = VALUE_OBJECT;
  QZObjectBase* viaProperty = QZObjectBase::Alloc(0, VALUE_UNSET);
  held->AddObject("child", viaProperty, 0);

  // The parent refers to the orphan, but nothing refers to the parent. Being held by an
  // unreachable object does not keep an object alive, so both must go.
  QZObjectBase* orphanParent = QZObjectBase::Alloc(1, VALUE_UNSET);
  QZObjectBase* orphan = QZObjectBase::Alloc(0, VALUE_UNSET);
  orphanParent->slots[0].obj = orphan;
  orphanParent->slots[0].kind = VALUE_OBJECT;

  EXPECT_TRUE(GC_Collect(orphan));
  EXPECT_FALSE(GC_Collect(held));
  // The query above answered true, but asking must not free anything.
  EXPECT_GE(orphan->tableIndex, 0);

  EXPECT_FALSE(GC_Collect(nullptr));
  EXPECT_EQ(orphan->tableIndex, -1);
  EXPECT_EQ(orphanParent->tableIndex, -1);
  EXPECT_GE(held->tableIndex, 0);
  EXPECT_GE(viaProperty->tableIndex, 0);
  // The two collected objects are in the pool, which is also why their tableIndex could still be
  // read.
  EXPECT_GE(QZObjectBase::PoolSize(), 2);

  // The slot is cleared before held is freed, so the global object does not name a freed object.
  g_globalObject->slots[0].kind = VALUE_UNSET;
  QZObjectBase::Free(viaProperty);
  QZObjectBase::Free(held);
  Variable_FreeGlobalObject();
}

// Fills in the pointer and the kind by hand and counts no reference: how long an object lives is
// decided by the collector, not by the values that name it.
RValue ObjectValue(QZObjectBase* o) {
  RValue v = TestEmpty();
  v.obj = o;
  v.kind = VALUE_OBJECT;
  return v;
}

// An instance that leaves the game while a value may name it is retired: its
// record holds nothing, is no root, and stays while a value names it; the
// collection after the last value lets it go deletes it. Outside JavaScript
// mode only an instance that @@This@@ named is retired; any other is deleted
// at once.
TEST_F(ObjectBaseTest, ARetiredInstanceLastsAsLongAsAValueNamesIt) {
  struct Case {
    bool javaScript;
    bool named;
    bool retired;
  };
  // In JavaScript mode the instance is retired even if it was not marked as named; outside that
  // mode the namedByValue mark decides.
  for (const Case c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
    g_javaScriptMode = c.javaScript;
    Variable_SetSlotCounts(2, 2);
    auto* inst = new CInstance(0.0f, 0.0f, 100500, -1, false);
    // The entry number is kept apart because the instance may no longer exist when the table is
    // checked.
    const int32_t entry = inst->tableIndex;
    ASSERT_GE(entry, 0);
    inst->namedByValue = c.named ? 1 : 0;
    RValue_SetString(&inst->slots[1], "held");
    g_globalObject->slots[0] = ObjectValue(inst);
    Instance_Delete(inst);
    // (Only the entry is read once the record may be gone.)
    if (!c.retired) {
      EXPECT_NE(ObjectBaseTable.entries[entry], inst);
      g_globalObject->slots[0].kind = VALUE_UNSET;
      continue;
    }
    ASSERT_EQ(ObjectBaseTable.entries[entry], inst);
    EXPECT_EQ(inst->kindFlag, kObjectKindRetired);
    // The table keeps its own mark for a retired instance, so the entry no longer counts as a root
    // the way a live instance's does.
    EXPECT_EQ(ObjectBaseTable.instances[entry], kTableRetiredInstance);
    EXPECT_EQ(inst->slots[1].Kind(), VALUE_UNDEFINED);
    if (!c.javaScript) {
      // No collection runs: the record goes with the table.
      g_globalObject->slots[0].kind = VALUE_UNSET;
      QZObjectBase::Free(inst);
      continue;
    }
    EXPECT_FALSE(GC_Collect(nullptr));
    EXPECT_EQ(ObjectBaseTable.entries[entry], inst);
    // With the last value gone, the next collection must delete the record.
    g_globalObject->slots[0].kind = VALUE_UNSET;
    EXPECT_FALSE(GC_Collect(nullptr));
    EXPECT_NE(ObjectBaseTable.entries[entry], inst);
  }
  Variable_FreeGlobalObject();
}

// Holds the value somewhere only the collector's walk through containers can
// find it; the function returned lets it go again.
struct HolderCase {
  const char* name;
  std::function<std::function<void()>(const RValue&)> hold;
};

// Each case puts the value where the global slots do not show it directly and returns the way to
// undo that. The release functions keep the container's id by value, as the locals are gone by the
// time they run.
std::vector<HolderCase> HolderCases() {
  const RValue one = TestReal(1);
  return {
      {"ds_list",
       [one](const RValue& v) {
         auto* list = new CDS_List;
         const int32_t id = DsList_AllocId(list);
         list->Add(&one);
         list->Add(&v);
         return std::function<void()>([id] { DsList_Destroy(id); });
       }},
      {"ds_list that names itself",
       [](const RValue& v) {
         auto* list = new CDS_List;
         const int32_t id = DsList_AllocId(list);
         RValue self = TestReal(id);
         // The mark turns a plain number into a reference to the list with that id, here the list
         // itself. The walk has to notice that it has been there and still reach the object in the
         // next element.
         self.kind |= kValueMarkList;
         list->Add(&self);
         list->Add(&v);
         return std::function<void()>([id] { DsList_Destroy(id); });
       }},
      {"ds_map value",
       [](const RValue& v) {
         auto* map = new CDS_Map;
         const int32_t id = DsMap_AllocId(map);
         map->AddNamed("other", 2, nullptr);
         RValue key = TestEmpty();
         RValue_SetString(&key, "k");
         map->Add(&key, &v);
         // Drops the test's own hold on the key string; the map keeps what it needs.
         RValue_Clear(&key);
         return std::function<void()>([id] { DsMap_Destroy(id); });
       }},
      {"ds_map key",
       [one](const RValue& v) {
         auto* map = new CDS_Map;
         const int32_t id = DsMap_AllocId(map);
         map->Add(&v, &one);
         return std::function<void()>([id] { DsMap_Destroy(id); });
       }},
      {"ds_grid",
       [](const RValue& v) {
         auto* grid = new CDS_Grid(3, 2);
         const int32_t id = g_dsGrids.Add(grid);
         // The last cell of a 3 by 2 grid, found only if the walk covers the full width and
         // height.
         grid->SetCell(2, 1, &v);
         return std::function<void()>([id] { delete g_dsGrids.Take(id); });
       }},
      {"ds_stack",
       [one](const RValue& v) {
         auto* stack = new CDS_Stack;
         const int32_t id = g_dsStacks.Add(stack);
         stack->Push(&one);
         // Placed between two numbers, so that looking at just the top or the bottom would miss
         // it.
         stack->Push(&v);
         stack->Push(&one);
         return std::function<void()>([id] { delete g_dsStacks.Take(id); });
       }},
      {"ds_queue",
       [one](const RValue& v) {
         auto* queue = new CDS_Queue;
         const int32_t id = g_dsQueues.Add(queue);
         queue->Enqueue(&one);
         queue->Enqueue(&v);
         queue->Dequeue();  // the head moves past the first slot
         return std::function<void()>([id] { delete g_dsQueues.Take(id); });
       }},
      {"ds_priority value",
       [one](const RValue& v) {
         auto* priority = new CDS_Priority;
         const int32_t id = g_dsPriorities.Add(priority);
         priority->Add(&one, &one);
         // Both entries have the same priority, and the object is the second of them.
         priority->Add(&v, &one);
         return std::function<void()>([id] { delete g_dsPriorities.Take(id); });
       }},
      {"ds_priority priority",
       [one](const RValue& v) {
         auto* priority = new CDS_Priority;
         const int32_t id = g_dsPriorities.Add(priority);
         // Here the object is the priority and not the value, so both halves of an entry must be
         // walked.
         priority->Add(&one, &v);
         return std::function<void()>([id] { delete g_dsPriorities.Take(id); });
       }},
      {"array in an array",
       [one](const RValue& v) {
         RValue inner = TestEmpty();
         Array_SetElement(&inner, &one, 0);
         // Index 1 is skipped, so the walk has to get past an element that was not set.
         Array_SetElement(&inner, &v, 2);
         RValue* slot = &g_globalObject->slots[0];
         Array_SetElement(slot, &inner, kArrayRowStride + 1);  // row 1
         // The outer array holds its own reference to the inner one, so this drops just the local
         // reference.
         RValue_Clear(&inner);
         return std::function<void()>([slot] { RValue_Clear(slot); });
       }},
      {"array that holds itself",
       [](const RValue& v) {
         RValue* slot = &g_globalObject->slots[0];
         Array_SetElement(slot, &v, 1);
         RefArray* array = slot->arr;
         RValue& self = RefArrayRow_Values(&array->rows[0])[0];
         self.arr = array;
         self.kind = VALUE_ARRAY;
         // The element was written directly, so the reference it stands for is counted by hand:
         // the slot's and the array's own make 2.
         ++array->refCount;
         return std::function<void()>([slot, &self, array] {
           // The cycle is broken first. Clearing the slot alone would bring the count from 2 to 1,
           // and the array would stay allocated.
           self = TestReal(0);
           --array->refCount;
           RValue_Clear(slot);
         });
       }},
  };
}

TEST_F(ObjectBaseTest, WhatAContainerHoldsLivesUntilTheContainerLetsItGo) {
  g_javaScriptMode = true;
  Variable_SetSlotCounts(1, 0);
  for (const HolderCase& c : HolderCases()) {
    SCOPED_TRACE(c.name);
    QZObjectBase* held = QZObjectBase::Alloc(1, VALUE_UNSET);
    QZObjectBase* child = QZObjectBase::Alloc(0, VALUE_UNSET);
    // The child hangs from the held object, so finding the holder's value is not enough: the walk
    // must go on through what it finds.
    held->AddObject("child", child, 0);
    const std::function<void()> release = c.hold(ObjectValue(held));

    EXPECT_FALSE(GC_Collect(held));
    EXPECT_FALSE(GC_Collect(nullptr));
    EXPECT_GE(held->tableIndex, 0);
    EXPECT_GE(child->tableIndex, 0);
    // A second collection checks that surviving the first left nothing behind that would make the
    // object look dead now.
    EXPECT_FALSE(GC_Collect(nullptr));
    EXPECT_GE(held->tableIndex, 0);

    release();
    EXPECT_TRUE(GC_Collect(held));
    EXPECT_FALSE(GC_Collect(nullptr));
    // Reading tableIndex after the collection works because the storage of the two objects went to
    // the pool.
    EXPECT_EQ(held->tableIndex, -1);
    EXPECT_EQ(child->tableIndex, -1);
  }
  Variable_FreeGlobalObject();
}

// Objects and arrays nested far deeper than native recursion could follow:
// the walk keeps its work on the heap.
TEST_F(ObjectBaseTest, MarkingFollowsNestingOfAnyDepth) {
  g_javaScriptMode = true;
  Variable_SetSlotCounts(1, 0);
  // Each level adds an object and an array, so the walk passes through nearly 400000 nested
  // values.
  constexpr int kDepth = 200000;
  std::vector<QZObjectBase*> chain;
  chain.reserve(kDepth);
  for (int i = 0; i < kDepth; ++i) chain.push_back(QZObjectBase::Alloc(1, VALUE_UNSET));
  // Each object holds an array whose one element is the next object.
  for (int i = 0; i + 1 < kDepth; ++i) {
    chain[i]->slots[0] = TestEmpty();
    const RValue next = ObjectValue(chain[i + 1]);
    Array_SetElement(&chain[i]->slots[0], &next, 0);
  }
  g_globalObject->slots[0] = ObjectValue(chain[0]);

  EXPECT_FALSE(GC_Collect(nullptr));
  // The last object is checked because it is reached only if the whole chain was followed.
  EXPECT_GE(chain.back()->tableIndex, 0);
  EXPECT_FALSE(GC_Collect(chain.back()));

  // Let go, every object of the chain goes (and may be given back to the
  // heap, so only the table is read afterwards).
  g_globalObject->slots[0] = TestEmpty();
  const int32_t before = ObjectBaseTable.count;
  EXPECT_FALSE(GC_Collect(nullptr));
  // The exact difference shows that the whole chain went and that nothing else did.
  EXPECT_EQ(ObjectBaseTable.count, before - kDepth);
  Variable_FreeGlobalObject();
}

// An object that has lived through collections is given new objects, in a
// value slot and in a named property: the next collection keeps them, and
// their storage is not handed out again.
TEST_F(ObjectBaseTest, AnOldObjectKeepsTheNewObjectsItIsGiven) {
  g_javaScriptMode = true;
  Variable_SetSlotCounts(1, 0);
  QZObjectBase* old = QZObjectBase::Alloc(1, VALUE_UNSET);
  g_globalObject->slots[0] = ObjectValue(old);
  // Two collections make the object an old one before it is given anything new.
  EXPECT_FALSE(GC_Collect(nullptr));
  EXPECT_FALSE(GC_Collect(nullptr));
  ASSERT_GE(old->tableIndex, 0);

  QZObjectBase* inSlot = QZObjectBase::Alloc(0, VALUE_UNSET);
  QZObjectBase* inProperty = QZObjectBase::Alloc(0, VALUE_UNSET);
  // Written straight into the slot, with no call that could tell the collector that an old object
  // now refers to a new one.
  old->slots[0] = ObjectValue(inSlot);
  old->AddObject("child", inProperty, 0);
  // Garbage beside them, so that the collection has storage to put by.
  for (int i = 0; i < 8; ++i) QZObjectBase::Alloc(0, VALUE_UNSET);
  EXPECT_FALSE(GC_Collect(nullptr));
  EXPECT_GE(inSlot->tableIndex, 0);
  EXPECT_GE(inProperty->tableIndex, 0);
  std::vector<QZObjectBase*> made;
  // Sixteen is twice the garbage made above, so storage put by in error, such as that of the two
  // kept objects, would be likely to turn up here.
  for (int i = 0; i < 16; ++i) {
    made.push_back(QZObjectBase::Alloc(0, VALUE_UNSET));
    EXPECT_NE(made.back(), inSlot);
    EXPECT_NE(made.back(), inProperty);
  }
  EXPECT_EQ(ObjectBaseTable.entries[inSlot->tableIndex], inSlot);
  EXPECT_EQ(ObjectBaseTable.entries[inProperty->tableIndex], inProperty);

  for (QZObjectBase* o : made) QZObjectBase::Free(o);
  g_globalObject->slots[0] = TestEmpty();
  Variable_FreeGlobalObject();
}

QZObjectBase* g_nativeRoot = nullptr;
// Called by the collector during marking; it reports the one object that the test keeps outside
// script values.
void MarkNativeRoot(GcMarker& marker) { marker.Object(g_nativeRoot); }

// Objects that no script value holds, only the native code around the
// collection: a root range, a subsystem's root marker, or a pointer on the
// native stack of a collection while code runs.
TEST_F(ObjectBaseTest, ObjectsKeptOnlyByANativeRootLive) {
  g_javaScriptMode = true;
  Variable_SetSlotCounts(1, 0);
  // Kept so that every case can put it back and the marker above does not stay installed for other
  // tests.
  const ObjectRootMarker previous = ObjectBase_RootMarker();
  struct Case {
    const char* name;
    std::function<void(QZObjectBase*)> collectHolding;
  };
  const Case cases[] = {
      {"root range",
       [](QZObjectBase* o) {
         // The object is the second element, so the range must be walked by its count and not just
         // at its first value.
         const RValue held[2] = {TestEmpty(), ObjectValue(o)};
         GcRootRange range(held, 2);
         GC_CollectRunning();
       }},
      {"root marker",
       [](QZObjectBase* o) {
         g_nativeRoot = o;
         ObjectBase_SetRootMarker(MarkNativeRoot);
         GC_CollectRunning();
         // The root marker is also honoured by an ordinary collection, not just by one that runs
         // while code is running.
         EXPECT_FALSE(GC_Collect(nullptr));
       }},
      {"native stack",
       [](QZObjectBase* o) {
         // Volatile makes the compiler really store the pointer on the stack, where the collection
         // is to find it, and the read after the collection uses that copy.
         QZObjectBase* volatile onStack = o;
         GC_CollectRunning();
         EXPECT_EQ(onStack->tableIndex, o->tableIndex);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QZObjectBase* kept = QZObjectBase::Alloc(0, VALUE_UNSET);
    QZObjectBase* child = QZObjectBase::Alloc(0, VALUE_UNSET);
    kept->AddObject("child", child, 0);
    // Unreachable objects, so the collection has something to free while it spares the kept ones.
    for (int i = 0; i < 8; ++i) QZObjectBase::Alloc(0, VALUE_UNSET);
    c.collectHolding(kept);
    EXPECT_GE(kept->tableIndex, 0);
    EXPECT_GE(child->tableIndex, 0);
    // Put back before the object is freed, so the marker cannot report a freed object later.
    ObjectBase_SetRootMarker(previous);
    g_nativeRoot = nullptr;
    QZObjectBase::Free(child);
    QZObjectBase::Free(kept);
  }
  ObjectBase_SetRootMarker(previous);
  Variable_FreeGlobalObject();
}

// An instance's table entry, once the instance is gone, makes no root of the
// plain object registered there next.
TEST_F(ObjectBaseTest, AnEntryAnInstanceLeftRootsNothing) {
  g_javaScriptMode = true;
  AddObject(0, "obj");
  auto* instance = new CInstance(0, 0, 100501, 0, false);
  const int32_t entry = instance->tableIndex;
  ASSERT_GE(entry, 0);
  // The mark of a live instance, which makes its entry a root. Deleting the instance must reset it
  // to 0 along with the entry.
  EXPECT_EQ(ObjectBaseTable.instances[entry], 1);
  delete instance;
  EXPECT_EQ(ObjectBaseTable.instances[entry], 0);
  QZObjectBase* plain = QZObjectBase::Alloc(0, VALUE_UNSET);
  // The test means something only if the new object really gets the same entry, hence the
  // assertion.
  ASSERT_EQ(plain->tableIndex, entry);
  EXPECT_TRUE(GC_Collect(plain));
  EXPECT_FALSE(GC_Collect(nullptr));
  EXPECT_EQ(plain->tableIndex, -1);
}

// What an unreachable object held is let go once its storage is taken again,
// or dropped from the pool; it comes back empty.
TEST_F(ObjectBaseTest, ACollectedObjectLetsGoOfWhatItHeld) {
  g_javaScriptMode = true;
  Variable_SetSlotCounts(1, 0);
  for (const bool reuse : {true, false}) {
    SCOPED_TRACE(reuse ? "taken again" : "pool trimmed");
    // Whatever earlier tests left unreachable is collected and dropped first:
    // the lost object is then the one storage a collection gives back.
    GC_Collect(nullptr);
    QZObjectBase_TrimPool(0);
    RValue text = TestEmpty();
    RValue_SetString(&text, "held by a lost object");
    RefString* s = text.str;
    QZObjectBase* lost = QZObjectBase::Alloc(1, VALUE_UNSET);
    RValue_Copy(&lost->slots[0], &text);
    lost->AddValue("named", &text, 0);
    lost->scriptFlags = 1;
    lost->scopeLink = lost;
    // One reference each from the local value, the slot and the named property.
    EXPECT_EQ(s->refCount, 3);
    EXPECT_FALSE(GC_Collect(nullptr));
    EXPECT_EQ(lost->tableIndex, -1);
    if (reuse) {
      std::vector<QZObjectBase*> made;
      // Allocates until the lost storage is handed out again. The bound ends the loop if that
      // never happens, and the assertion after it then fails.
      while (made.size() < 4096 && (made.empty() || made.back() != lost)) {
        made.push_back(QZObjectBase::Alloc(1, VALUE_UNSET));
      }
      ASSERT_EQ(made.back(), lost);
      // Taking the storage again let go of both the slot's and the property's reference, leaving
      // just the local one.
      EXPECT_EQ(s->refCount, 1);
      EXPECT_EQ(lost->properties->count, 0);
      EXPECT_EQ(lost->slots[0].Kind(), VALUE_UNSET);
      // The object had been linked to itself and given a script flag, so anything left over from
      // its former life would show here.
      EXPECT_EQ(lost->scopeLink, nullptr);
      EXPECT_EQ(lost->scriptFlags, 0u);
      for (QZObjectBase* o : made) QZObjectBase::Free(o);
    } else {
      // Dropping the storage from the pool must release the string just as reuse does.
      QZObjectBase_TrimPool(0);
      EXPECT_EQ(QZObjectBase::PoolSize(), 0);
      EXPECT_EQ(s->refCount, 1);
    }
    RValue_Clear(&text);
  }
  Variable_FreeGlobalObject();
}

TEST_F(ObjectBaseTest, InstancesOutsideTheRoomKeepWhatTheyHold) {
  g_javaScriptMode = true;
  AddObject(0, "obj");
  // Made directly and not through the room. Its place in the table as an instance is what makes it
  // a root.
  auto* away = new CInstance(0, 0, 100500, 0, false);
  QZObjectBase* kept = QZObjectBase::Alloc(0, VALUE_UNSET);
  away->properties->Add(VariableNode_AllocNamed("ref"));
  VariableNode* node = away->properties->FindByName("ref");
  node->value.obj = kept;
  node->value.kind = VALUE_OBJECT;

  EXPECT_FALSE(GC_Collect(nullptr));
  EXPECT_GE(away->tableIndex, 0);
  EXPECT_GE(kept->tableIndex, 0);

  // The reference is removed while both objects still exist, so the property does not name a freed
  // object when the instance is deleted.
  node->value.kind = VALUE_UNSET;
  delete away;
  QZObjectBase::Free(kept);
}

}  // namespace
