/*
 * Exercises the room's active list, which is kept in depth order, and the hash that finds
 * instances by id. An instance is linked by its depth, which is then held as sortDepth; later
 * changes of depth wait in g_pendingDepthChanges until DepthChanges_Apply relinks the instance.
 * The tests walk the list both ways and compare ids, and one of them runs thousands of random
 * operations against a plain vector as a model. List and hash refer to the same instances, so one
 * that is deleted by hand must leave both first.
 */
#include "world/instance_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "support/world_fixture.h"

namespace {

using InstanceListsTest = WorldFixture;

std::vector<int32_t> Forward(const InstanceList& list) {
  std::vector<int32_t> ids;
  for (CInstance* i = list.first; i; i = i->next) ids.push_back(i->id);
  return ids;
}

// Walks the previous links from the end, so a link broken in one direction shows up even when the
// forward walk is right.
std::vector<int32_t> Backward(const InstanceList& list) {
  std::vector<int32_t> ids;
  for (CInstance* i = list.last; i; i = i->previous) ids.push_back(i->id);
  return ids;
}

TEST_F(InstanceListsTest, IdHashFindsByIdAmongIdsOfOneBucket) {
  AddObject(0, "obj");
  CInstance* a = AddInstance(100000, 0);
  CInstance* b = AddInstance(100512, 0);  // same bucket as 100000 (at 512 buckets or fewer)
  EXPECT_EQ(&g_instanceIdHash.BucketOf(100000), &g_instanceIdHash.BucketOf(100512));
  EXPECT_EQ(Instance_FindById(100000), a);
  EXPECT_EQ(Instance_FindById(100512), b);
  // 101024 is 1024 above 100000 and falls into the same bucket, so the search has to compare ids
  // and not settle for an entry in the bucket.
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
  // Lower depths come first, so the instance made last, at -10, leads; the three at depth 0 keep
  // the order they were made in.
  EXPECT_EQ(Forward(room.activeList), (std::vector<int32_t>{100004, 100001, 100002, 100003}));
  EXPECT_EQ(Backward(room.activeList), (std::vector<int32_t>{100003, 100002, 100001, 100004}));
  EXPECT_EQ(room.activeList.count, 4);
}

// Insertions, removals, relinks and appends at random over a few depths
// (both zeros, NaN among them) against the plain rule: an instance goes
// before the first one of a greater sort depth, appended ones go last.
TEST_F(InstanceListsTest, InsertionByDepthFollowsTheWalkOfTheListWhateverTheHistory) {
  AddObject(0, "obj");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Both zeros compare as equal and so share one place in the order. NaN stands last so that the
  // first round can leave it out by drawing from 8 entries instead of 9.
  const float depths[] = {-5.0f, 0.0f, -0.0f, 3.0f, 3.0f, 10.0f, 1e6f, -1e6f, nan};
  std::vector<CInstance*> pool;
  for (int32_t id = 100001; id <= 100040; ++id) {
    // These instances are entered in the hash but not yet linked into the active list; the steps
    // below do that.
    auto* inst = new CInstance(0, 0, id, 0, true);
    g_instanceIdHash.Insert(id, inst);
    pool.push_back(inst);
  }
  for (bool withNaN : {false, true}) {
    // Fixed seeds make a failing step come back on the next run.
    std::mt19937 random(withNaN ? 7 : 3);
    std::vector<CInstance*> model;
    // The reference rule: walk on while the listed sortDepth is at most the new depth. A
    // comparison with NaN is false, so the walk stops in front of a listed NaN, and an instance
    // whose own depth is NaN goes to the very front.
    auto modelInsert = [&model](CInstance* inst) {
      auto at = model.begin();
      while (at != model.end() && static_cast<double>((*at)->sortDepth) <= static_cast<double>(inst->depth)) ++at;
      inst->sortDepth = inst->depth;
      model.insert(at, inst);
    };
    auto ids = [](const std::vector<CInstance*>& v) {
      std::vector<int32_t> out;
      for (const CInstance* i : v) out.push_back(i->id);
      return out;
    };
    for (int step = 0; step < 4000; ++step) {
      CInstance* inst = pool[random() % pool.size()];
      const auto in = std::find(model.begin(), model.end(), inst);
      const unsigned op = random() % 8;
      // For a listed instance, draws 0 to 2 remove it, 3 to 5 relink it and 6 or 7 leave it alone.
      if (in != model.end() && op < 3) {
        model.erase(in);
        InstanceList_Remove(&room.activeList, inst);
      } else if (in != model.end() && op < 6) {
        // A depth change relinks it.
        inst->depth = depths[random() % (withNaN ? 9 : 8)];
        model.erase(in);
        InstanceList_Remove(&room.activeList, inst);
        modelInsert(inst);
        InstanceList_InsertByDepth(&room.activeList, inst);
      } else if (in == model.end() && op == 7 && step % 5 == 0) {
        // Appending ignores depth and the model leaves sortDepth as it was, so from here on the
        // list may be out of order. That is why the rule speaks of the first greater depth met on
        // the walk, not of a sorted list.
        model.push_back(inst);
        InstanceList_Append(&room.activeList, inst);
      } else if (in == model.end()) {
        inst->depth = depths[random() % (withNaN ? 9 : 8)];
        modelInsert(inst);
        InstanceList_InsertByDepth(&room.activeList, inst);
      }
      ASSERT_EQ(Forward(room.activeList), ids(model)) << "step " << step;
      std::vector<CInstance*> reversed(model.rbegin(), model.rend());
      ASSERT_EQ(Backward(room.activeList), ids(reversed)) << "step " << step;
      ASSERT_EQ(room.activeList.count, static_cast<int32_t>(model.size()));
    }
    // Unlinks what is left, because the second round uses the same pool and starts with an empty
    // model.
    for (CInstance* inst : model) InstanceList_Remove(&room.activeList, inst);
    ASSERT_EQ(room.activeList.first, nullptr);
  }
}

// Many instances of one depth, made and destroyed in every order, keep their
// creation order among themselves (the event and draw order).
TEST_F(InstanceListsTest, ManyInstancesOfOneDepthKeepTheirCreationOrder) {
  AddObject(0, "shallow", -1);
  AddObject(1, "level", 0);
  AddObject(2, "deep", 1);
  std::vector<int32_t> level;
  // The three depths take turns, 200 instances each, so instances of one depth are never created
  // directly after one another.
  for (int32_t i = 0; i < 600; ++i) {
    const int32_t id = 100001 + i;
    AddInstance(id, i % 3);
    if (i % 3 == 1) level.push_back(id);
  }
  // Every other one of the level goes, from the last back to the first.
  for (size_t k = level.size(); k-- > 0;) {
    // Keeps the even positions, 100 of the 200. Going from the back means an erase does not shift
    // the positions still to be visited.
    if (k % 2 == 0) continue;
    CInstance* inst = Instance_FindById(level[k]);
    InstanceList_Remove(&room.activeList, inst);
    // The instance has to leave both the list and the hash before it is deleted, or they would
    // keep a dangling pointer.
    g_instanceIdHash.RemoveValue(level[k], inst);
    delete inst;
    level.erase(level.begin() + static_cast<std::ptrdiff_t>(k));
  }
  for (int32_t i = 0; i < 50; ++i) {
    // The ids used so far end at 100700, so these are new.
    level.push_back(100701 + i);
    AddInstance(100701 + i, 1);
  }
  std::vector<int32_t> order = Forward(room.activeList);
  // 200 at depth -1, then 100 + 50 at depth 0, then 200 at depth 1, so the middle part starts at
  // position 200.
  ASSERT_EQ(order.size(), 200u + level.size() + 200u);
  EXPECT_EQ(std::vector<int32_t>(order.begin() + 200, order.begin() + 200 + static_cast<std::ptrdiff_t>(level.size())),
            level);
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
  // Removing unlinks an instance without deleting it, so the same three can be linked again.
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
  // Writing depth does not move anything by itself; the links still follow sortDepth.
  EXPECT_EQ(Forward(room.activeList), (std::vector<int32_t>{100001, 100002, 100003}));

  // A deactivated instance stays where it is.
  c->deactivated = 1;
  c->depth = -50.0f;
  PointerList_AddUnique(g_pendingDepthChanges, c);

  DepthChanges_Apply();
  EXPECT_EQ(g_pendingDepthChanges.count, 0);
  // The first instance goes behind the others with its latest depth, 3, not the 5 it had when it
  // was queued. The deactivated one is skipped and keeps its old sortDepth of 0 despite its depth
  // of -50.
  EXPECT_EQ(Forward(room.activeList), (std::vector<int32_t>{100002, 100003, 100001}));
  EXPECT_EQ(a->sortDepth, 3.0f);
  EXPECT_EQ(c->sortDepth, 0.0f);
  (void)b;
}

TEST_F(InstanceListsTest, DeleteAllEmptiesTheHashAndDeletesInstances) {
  AddObject(0, "obj");
  for (int id = 100001; id <= 100020; ++id) AddInstance(id, 0);
  // The table may hold other objects as well, so the check below is on the difference: 20 fewer,
  // one for each instance.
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
  // Hash_Remove takes out the entry and leaves the value alone, so the same instance can go in
  // again under key 3. The second call finds nothing and answers false.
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
