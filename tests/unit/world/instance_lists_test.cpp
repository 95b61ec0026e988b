#include "world/instance_lists.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/world_fixture.h"

namespace {

using InstanceListsTest = WorldFixture;

std::vector<int32_t> Forward(const InstanceList& list) {
  std::vector<int32_t> ids;
  for (CInstance* i = list.first; i; i = i->next) ids.push_back(i->id);
  return ids;
}

std::vector<int32_t> Backward(const InstanceList& list) {
  std::vector<int32_t> ids;
  for (CInstance* i = list.last; i; i = i->previous) ids.push_back(i->id);
  return ids;
}

TEST_F(InstanceListsTest, IdHashHas512BucketsAndFindsById) {
  EXPECT_EQ(g_instanceIdHash.mask, 511);
  AddObject(0, "obj");
  CInstance* a = AddInstance(100000, 0);
  CInstance* b = AddInstance(100512, 0);  // same bucket as 100000
  EXPECT_EQ(&g_instanceIdHash.BucketOf(100000), &g_instanceIdHash.BucketOf(100512));
  EXPECT_EQ(Instance_FindById(100000), a);
  EXPECT_EQ(Instance_FindById(100512), b);
  EXPECT_EQ(Instance_FindById(101024), nullptr);
  EXPECT_EQ(Instance_FindById(-1), nullptr);
  EXPECT_EQ(Instance_FindById(-100000), nullptr);
}

TEST_F(InstanceListsTest, EqualDepthsKeepInsertionOrder) {
  AddObject(0, "shallow", 0);
  AddObject(1, "deep", -10);
  AddInstance(100001, 0);
  AddInstance(100002, 0);
  AddInstance(100003, 0);
  AddInstance(100004, 1);
  EXPECT_EQ(Forward(room.activeList), (std::vector<int32_t>{100004, 100001, 100002, 100003}));
  EXPECT_EQ(Backward(room.activeList), (std::vector<int32_t>{100003, 100002, 100001, 100004}));
  EXPECT_EQ(room.activeList.count, 4);
}

TEST_F(InstanceListsTest, RemoveUnlinksFirstMiddleAndLast) {
  AddObject(0, "obj");
  CInstance* a = AddInstance(100001, 0);
  CInstance* b = AddInstance(100002, 0);
  CInstance* c = AddInstance(100003, 0);
  EXPECT_TRUE(InstanceList_Remove(&room.activeList, b));
  EXPECT_EQ(Forward(room.activeList), (std::vector<int32_t>{100001, 100003}));
  InstanceList_Remove(&room.activeList, a);
  InstanceList_Remove(&room.activeList, c);
  EXPECT_EQ(room.activeList.first, nullptr);
  EXPECT_EQ(room.activeList.last, nullptr);
  EXPECT_EQ(room.activeList.count, 0);
  for (CInstance* i : {a, b, c}) InstanceList_InsertByDepth(&room.activeList, i);
}

TEST_F(InstanceListsTest, DepthChangesAreQueuedOnceAndRelinkedAtTheEnd) {
  AddObject(0, "obj");
  CInstance* a = AddInstance(100001, 0);
  CInstance* b = AddInstance(100002, 0);
  CInstance* c = AddInstance(100003, 0);
  a->depth = 5.0f;
  PointerList_AddUnique(g_pendingDepthChanges, a);
  a->depth = 3.0f;
  PointerList_AddUnique(g_pendingDepthChanges, a);
  EXPECT_EQ(g_pendingDepthChanges.count, 1);
  EXPECT_EQ(Forward(room.activeList), (std::vector<int32_t>{100001, 100002, 100003}));

  // A deactivated instance stays where it is.
  c->deactivated = 1;
  c->depth = -50.0f;
  PointerList_AddUnique(g_pendingDepthChanges, c);

  DepthChanges_Apply();
  EXPECT_EQ(g_pendingDepthChanges.count, 0);
  EXPECT_EQ(Forward(room.activeList), (std::vector<int32_t>{100002, 100003, 100001}));
  EXPECT_EQ(a->sortDepth, 3.0f);
  EXPECT_EQ(c->sortDepth, 0.0f);
  (void)b;
}

TEST_F(InstanceListsTest, DeleteAllEmptiesTheHashAndDeletesInstances) {
  AddObject(0, "obj");
  for (int id = 100001; id <= 100020; ++id) AddInstance(id, 0);
  const int32_t registered = ObjectBaseTable.count;
  Instance_DeleteAll();
  EXPECT_EQ(g_instanceIdHash.count, 0);
  EXPECT_EQ(ObjectBaseTable.count, registered - 20);
  EXPECT_EQ(Object_FindByIndex(0)->instances.count, 0);
  EXPECT_EQ(room.activeList.count, 0);
  EXPECT_EQ(Instance_FindById(100005), nullptr);
}

TEST_F(InstanceListsTest, HashDeleteActsOnTheValueByMode) {
  Hash<CInstance> hash;
  hash.Init(8);
  AddObject(0, "obj");
  auto* kept = new CInstance(0, 0, 100030, 0, false);
  hash.Insert(1, kept);
  hash.Insert(2, new CInstance(0, 0, 100031, 0, false));
  EXPECT_TRUE(Hash_Remove(hash, 1));
  EXPECT_FALSE(Hash_Remove(hash, 1));
  EXPECT_TRUE(Hash_Delete(hash, 2, kHashValueDelete));
  EXPECT_EQ(hash.count, 0);
  hash.Insert(3, kept);
  Hash_Clear(hash, kHashValueDelete);
  EXPECT_EQ(hash.count, 0);
  hash.Free();
}

}  // namespace
