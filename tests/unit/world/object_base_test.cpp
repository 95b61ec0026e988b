#include "world/object_base.h"

#include <gtest/gtest.h>

#include <vector>

#include "vm/code.h"
#include "vm/variable_list.h"
#include "vm/variables.h"
#include "support/world_fixture.h"

namespace {

class ObjectBaseTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // A global object left by an earlier test may hold objects that test
    // freed: collections here start from none.
    Variable_FreeGlobalObject();
    QZObjectBase::DrainPool();
  }
  void TearDown() override {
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
  EXPECT_EQ(a->slots[1].Kind(), VALUE_UNDEFINED);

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
  QZObjectBase object(0, VALUE_UNSET);
  EXPECT_EQ(object.slots, nullptr);
  EXPECT_EQ(object.slotCount, 0);
  EXPECT_EQ(object.tableIndex, -1);
  EXPECT_EQ(object.gcGeneration, 0u);
  EXPECT_EQ(object.kindFlag, kObjectKindPlain);
  ASSERT_NE(object.properties, nullptr);
}

TEST_F(ObjectBaseTest, TableGrowsByHalfAndReusesFreedEntries) {
  ObjectBaseTable_Free();
  ObjectBaseTable_Create();
  EXPECT_EQ(ObjectBaseTable.capacity, 128);
  std::vector<QZObjectBase*> objects;
  for (int i = 0; i < 128; ++i) objects.push_back(QZObjectBase::Alloc(0, VALUE_UNDEFINED));
  EXPECT_EQ(ObjectBaseTable.capacity, 128);
  objects.push_back(QZObjectBase::Alloc(0, VALUE_UNDEFINED));
  EXPECT_EQ(ObjectBaseTable.capacity, 192);
  EXPECT_EQ(objects.back()->tableIndex, 128);

  const int32_t freed = objects[40]->tableIndex;
  QZObjectBase::Free(objects[40]);
  EXPECT_EQ(ObjectBaseTable.hint, freed);
  objects[40] = QZObjectBase::Alloc(0, VALUE_UNDEFINED);
  EXPECT_EQ(objects[40]->tableIndex, freed);
  for (QZObjectBase* o : objects) QZObjectBase::Free(o);
  EXPECT_EQ(ObjectBaseTable.count, 0);
}

TEST_F(ObjectBaseTest, NamedPropertyWriters) {
  QZObjectBase* o = QZObjectBase::Alloc(0, VALUE_UNSET);
  QZObjectBase* other = QZObjectBase::Alloc(0, VALUE_UNSET);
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
  o->AddBool("[[Extensible]]", false, 0);
  EXPECT_FALSE(o->IsExtensible());
  o->AddReal("later", 1.0, 0);
  EXPECT_FALSE(o->AddBool("flag", true, 0));
  EXPECT_EQ(o->properties->FindByName("later"), nullptr);
  EXPECT_EQ(o->properties->FindByName("flag"), nullptr);
  QZObjectBase::Free(o);
}

TEST_F(ObjectBaseTest, FindOrAllocSlotUsesTheInstanceNameTable) {
  CodeVariable_Init(0, 2);
  CodeVariable_SetName("slot_one", kScopeSelf, 1);
  QZObjectBase* o = QZObjectBase::Alloc(2, VALUE_UNSET);
  EXPECT_EQ(o->FindOrAllocSlot("slot_one"), &o->slots[1]);
  RValue* named = o->FindOrAllocSlot("not_a_slot");
  EXPECT_EQ(named, &o->properties->FindByName("not_a_slot")->value);
  EXPECT_EQ(named->Kind(), VALUE_REAL);
  EXPECT_EQ(o->FindOrAllocSlot("not_a_slot"), named);
  QZObjectBase::Free(o);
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
  EXPECT_FALSE(GC_Collect(loose));
  EXPECT_FALSE(GC_Collect(nullptr));
  EXPECT_GE(loose->tableIndex, 0);
  QZObjectBase::Free(loose);
}

TEST_F(ObjectBaseTest, CollectionFreesWhatNoRootReaches) {
  g_javaScriptMode = true;
  Variable_SetSlotCounts(2, 0);
  QZObjectBase* held = QZObjectBase::Alloc(0, VALUE_UNSET);
  g_globalObject->slots[0].obj = held;
  g_globalObject->slots[0].kind = VALUE_OBJECT;
  QZObjectBase* viaProperty = QZObjectBase::Alloc(0, VALUE_UNSET);
  held->AddObject("child", viaProperty, 0);

  QZObjectBase* orphanParent = QZObjectBase::Alloc(1, VALUE_UNSET);
  QZObjectBase* orphan = QZObjectBase::Alloc(0, VALUE_UNSET);
  orphanParent->slots[0].obj = orphan;
  orphanParent->slots[0].kind = VALUE_OBJECT;

  EXPECT_TRUE(GC_Collect(orphan));
  EXPECT_FALSE(GC_Collect(held));
  EXPECT_GE(orphan->tableIndex, 0);

  EXPECT_FALSE(GC_Collect(nullptr));
  EXPECT_EQ(orphan->tableIndex, -1);
  EXPECT_EQ(orphanParent->tableIndex, -1);
  EXPECT_GE(held->tableIndex, 0);
  EXPECT_GE(viaProperty->tableIndex, 0);
  EXPECT_GE(QZObjectBase::PoolSize(), 2);

  g_globalObject->slots[0].kind = VALUE_UNSET;
  QZObjectBase::Free(viaProperty);
  QZObjectBase::Free(held);
  Variable_FreeGlobalObject();
}

TEST_F(ObjectBaseTest, InstancesOutsideTheRoomKeepWhatTheyHold) {
  g_javaScriptMode = true;
  AddObject(0, "obj");
  auto* away = new CInstance(0, 0, 100500, 0, false);
  QZObjectBase* kept = QZObjectBase::Alloc(0, VALUE_UNSET);
  away->properties->Add(VariableNode_AllocNamed("ref"));
  VariableNode* node = away->properties->FindByName("ref");
  node->value.obj = kept;
  node->value.kind = VALUE_OBJECT;

  EXPECT_FALSE(GC_Collect(nullptr));
  EXPECT_GE(away->tableIndex, 0);
  EXPECT_GE(kept->tableIndex, 0);

  node->value.kind = VALUE_UNSET;
  delete away;
  QZObjectBase::Free(kept);
}

}  // namespace
