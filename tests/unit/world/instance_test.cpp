/*
 * Builds instances against a small world of objects and reads their fields and the engine's shared
 * lists directly afterwards. An instance starts from its object's settings, joins that object's
 * lists and the ancestors' lists, and has to leave every one of them again when it is deleted.
 * Changing the object is done in two stages: the fields follow at once, the list membership only
 * when ObjectChanges_Apply runs. The lists, the id hash and ObjectBaseTable are globals, so a test
 * that deletes an instance by hand must also remove what still points at it.
 */
#include "world/instance.h"

#include <gtest/gtest.h>

#include "vm/variable_list.h"
#include "support/world_fixture.h"

namespace {

using InstanceTest = WorldFixture;

TEST_F(InstanceTest, NewInstanceHasTheDefaults) {
  CObject* object = AddObject(3, "obj_three", 7);
  // Flags and mask are set before the instance is made, because it takes them over at creation.
  // Visible is left out of the flags, which is why the instance is expected to have visible 0.
  object->flags = kObjectFlagSolid | kObjectFlagPersistent;
  object->mask = 2;
  CInstance* inst = AddInstance(100001, 3, 12.5f, -4.0f);

  EXPECT_EQ(inst->id, 100001);
  EXPECT_EQ(inst->objectIndex, 3);
  EXPECT_EQ(inst->object, object);
  EXPECT_EQ(inst->x, 12.5f);
  EXPECT_EQ(inst->y, -4.0f);
  EXPECT_EQ(inst->xstart, 12.5f);
  EXPECT_EQ(inst->ystart, -4.0f);
  EXPECT_EQ(inst->xprevious, 12.5f);
  EXPECT_EQ(inst->yprevious, -4.0f);
  EXPECT_EQ(inst->depth, 7.0f);
  EXPECT_EQ(inst->maskIndex, 2);
  EXPECT_EQ(inst->solid, 1);
  EXPECT_EQ(inst->visible, 0);
  EXPECT_EQ(inst->persistent, 1);
  EXPECT_EQ(inst->spriteIndex, -1);
  EXPECT_EQ(inst->gravityDirection, 270.0f);
  for (int32_t a : inst->alarm) EXPECT_EQ(a, -1);
  EXPECT_EQ(inst->pathIndex, -1);
  EXPECT_EQ(inst->timelineIndex, -1);
  EXPECT_EQ(inst->timelineSpeed, 1.0f);
  EXPECT_EQ(inst->pathScale, 1.0f);
  EXPECT_EQ(inst->imageBlend, 0xFFFFFFu);
  EXPECT_EQ(inst->imageSpeed, 1.0f);
  EXPECT_EQ(inst->imageXScale, 1.0f);
  EXPECT_EQ(inst->imageAlpha, 1.0f);
  EXPECT_EQ(inst->mouseOverState, 2u);
  EXPECT_EQ(inst->layerId, -1);
  EXPECT_EQ(inst->bboxDirty, 1);
  EXPECT_EQ(inst->markedForDestruction, 0);
  EXPECT_EQ(inst->deactivated, 0);
  EXPECT_EQ(inst->kindFlag, kObjectKindInstance);
  EXPECT_EQ(inst->eventPassStamp, g_eventPassStamp);
  ASSERT_GE(inst->tableIndex, 0);
  EXPECT_EQ(ObjectBaseTable.entries[inst->tableIndex], inst);
  EXPECT_EQ(inst->slotCount, g_instanceVariableCount);
  for (int i = 0; i < inst->slotCount; ++i) EXPECT_EQ(inst->slots[i].Kind(), VALUE_UNSET);
  EXPECT_TRUE(object->instances.Contains(inst));
}

TEST_F(InstanceTest, ObjectIndexMinusOneIsStoredAsZeroWithoutObject) {
  // Object 0 exists on purpose: index -1 is stored as 0, and the instance must still not be bound
  // to the real object 0 or join its list.
  AddObject(0, "obj_zero");
  CInstance inst(0, 0, 100002, -1, true);
  EXPECT_EQ(inst.objectIndex, 0);
  EXPECT_EQ(inst.object, nullptr);
  EXPECT_EQ(Object_FindByIndex(0)->instances.count, 0);
}

TEST_F(InstanceTest, InstancesJoinTheirObjectAndAncestorLists) {
  CObject* parent = AddObject(1, "parent");
  CObject* child = AddObject(2, "child");
  child->parentIndex = 1;
  // The parent link has to be in place before the instance is made, so that it can join the
  // parent's descendant list as well.
  Object_LinkParents();
  CInstance* inst = AddInstance(100003, 2);
  EXPECT_TRUE(child->instances.Contains(inst));
  EXPECT_TRUE(child->instancesWithDescendants.Contains(inst));
  EXPECT_FALSE(parent->instances.Contains(inst));
  EXPECT_TRUE(parent->instancesWithDescendants.Contains(inst));
  // Remove takes the instance out of the id hash and hands it back, so the hash keeps no pointer
  // to the deleted record.
  delete g_instanceIdHash.Remove(100003);
  EXPECT_EQ(child->instances.count, 0);
  EXPECT_EQ(parent->instancesWithDescendants.count, 0);
  // The room's active list still names the deleted instance, its one member; emptying it keeps
  // later code from following that pointer.
  room.activeList = InstanceList{};
}

TEST_F(InstanceTest, SpriteChangeKeepsOrResetsTheImageIndex) {
  const int32_t sprite = Sprite_New();
  Sprite_Get(sprite)->frameCount = 4;
  AddObject(0, "obj");
  CInstance* inst = AddInstance(100004, 0);
  // With 4 frames, 4.5 is past the end and goes back to 0, while 3.9 is kept. A negative index is
  // kept too, since just the upper end is checked.
  struct Case {
    float imageIndex;
    float expected;
  } cases[] = {{4.5f, 0.0f}, {3.9f, 3.9f}, {-0.5f, -0.5f}};
  for (const Case& c : cases) {
    inst->imageIndex = c.imageIndex;
    // Cleared in each pass, so the check below shows that the call marks the box dirty even when
    // the sprite stays the same.
    inst->bboxDirty = 0;
    inst->SetSpriteIndex(sprite);
    EXPECT_EQ(inst->imageIndex, c.expected) << c.imageIndex;
    EXPECT_EQ(inst->bboxDirty, 1);
  }
  EXPECT_EQ(inst->GetFrameCount(), 4);
  inst->SetSpriteIndex(99);
  EXPECT_EQ(inst->GetFrameCount(), 0);
}

TEST_F(InstanceTest, ObjectChangeWaitsForTheEndOfTheStage) {
  CObject* a = AddObject(1, "a", 5);
  CObject* b = AddObject(7, "b", -3);
  b->flags = kObjectFlagSolid;
  CInstance* inst = AddInstance(100005, 1);
  CInstance* other = AddInstance(100006, 1);
  ASSERT_EQ(room.activeList.first, inst);

  // The instance takes b's index, depth and flags now but stays in a's list, with a remembered in
  // pendingOldObject until the change is applied.
  inst->ChangeObject(7);
  EXPECT_EQ(inst->objectIndex, 7);
  EXPECT_EQ(inst->object, b);
  EXPECT_EQ(inst->pendingOldObject, a);
  EXPECT_EQ(inst->depth, -3.0f);
  EXPECT_EQ(inst->solid, 1);
  EXPECT_EQ(inst->visible, 0);
  EXPECT_TRUE(a->instances.Contains(inst));
  EXPECT_FALSE(b->instances.Contains(inst));
  EXPECT_TRUE(g_pendingObjectChanges.Contains(inst));
  EXPECT_TRUE(g_pendingDepthChanges.Contains(inst));

  ObjectChanges_Apply();
  EXPECT_EQ(g_pendingObjectChanges.count, 0);
  EXPECT_FALSE(a->instances.Contains(inst));
  EXPECT_TRUE(b->instances.Contains(inst));
  EXPECT_EQ(inst->pendingOldObject, nullptr);
  // Moving between object lists leaves the room's order alone: inst is still ahead of other.
  EXPECT_EQ(room.activeList.first, inst);
  EXPECT_EQ(room.activeList.last, other);
  EXPECT_EQ(room.activeList.count, 2);
}

TEST_F(InstanceTest, CopyTakesFieldsVariablesAndId) {
  AddObject(0, "obj");
  CInstance* source = AddInstance(100007, 0, 3.0f, 4.0f);
  source->imageAngle = 45.0f;
  source->alarm[3] = 12;
  source->pathSpeed = 2.0f;
  RValue text = TestEmpty();
  RValue_SetString(&text, "own");
  RValue_Copy(&source->slots[1], &text);
  RValue named = TestReal(6.0);
  source->properties->SetValue(100050, kArrayNoIndex, &named);

  CInstance* copy = AddInstance(100008, 0);
  copy->CopyFrom(source, true);
  EXPECT_EQ(copy->id, 100007);
  copy->id = 100008;  // instance_copy keeps its own id
  EXPECT_EQ(copy->x, 3.0f);
  EXPECT_EQ(copy->imageAngle, 45.0f);
  EXPECT_EQ(copy->alarm[3], 12);
  EXPECT_EQ(copy->pathSpeed, 2.0f);
  // The pointers are compared, not the text: the copy shares the string record with its source.
  EXPECT_EQ(copy->slots[1].str, text.str);
  EXPECT_EQ(copy->properties->FindById(100050)->value.real, 6.0);
  EXPECT_EQ(copy->slots[0].Kind(), VALUE_UNSET);
  EXPECT_EQ(Object_FindByIndex(0)->instances.count, 2);
  RValue_Clear(&text);
}

TEST_F(InstanceTest, DeletionLeavesEveryListAndTheTable) {
  CObject* a = AddObject(1, "a");
  AddObject(2, "b");
  auto* inst = new CInstance(0, 0, 100009, 1, true);
  // Puts the instance in both pending lists while it is still in a's list, so the destructor has
  // to find it under its old object, not under b.
  inst->ChangeObject(2);
  PointerList_AddUnique(g_pendingActivations, inst);
  const int32_t count = ObjectBaseTable.count;
  delete inst;
  EXPECT_EQ(ObjectBaseTable.count, count - 1);
  EXPECT_FALSE(a->instances.Contains(inst));
  EXPECT_FALSE(g_pendingObjectChanges.Contains(inst));
  EXPECT_FALSE(g_pendingDepthChanges.Contains(inst));
  EXPECT_FALSE(g_pendingActivations.Contains(inst));
}

TEST_F(InstanceTest, DeletedObjectUnbindsItsInstances) {
  AddObject(1, "a");
  CInstance* inst = AddInstance(100010, 1);
  // The objects go while the instance lives on, so its object pointer must be cleared or it would
  // point at freed memory.
  Object_FreeAll();
  EXPECT_EQ(inst->object, nullptr);
}

}  // namespace
