// Per-event object lists and the collision pairs.
#include "world/object_event_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "core/memory_manager.h"
#include "support/native_events.h"
#include "support/world_fixture.h"

namespace {

// Checks the object lists kept per event type and subtype, and the list of collision pairs,
// against small object tables made by hand or at random. A test adds objects, gives them events
// that share one empty native function, builds the lists and compares them with the expected
// indices. Lists and object table are global state, so the order counts: objects and events first,
// then parent links, then the build. A later change to the table shows up only after another
// build.
void NoEventCode(CInstance*, CInstance*) {}

class EventListsTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    code_ = native_.Add(NoEventCode);
  }
  void TearDown() override {
    Object_FreeEventLists();
    WorldFixture::TearDown();
  }
  // Stores the parent as an index only; Object_LinkParents has to run before the build for
  // inheritance to count. The object count only grows here: adding index 3 after 1 makes it 4 and
  // leaves 2 as a gap.
  CObject* Add(int32_t index, int32_t parent = -1) {
    CObject* o = AddObject(index, "obj");
    o->parentIndex = parent;
    if (index >= g_objectCount) g_objectCount = index + 1;
    return o;
  }
  void Give(CObject* o, int type, int subtype) { NativeEvents::Give(o, type, subtype, code_); }

  // Gives an empty vector both for a missing list and for one without objects. Tests that must
  // tell these apart call Object_GetEventList themselves.
  static std::vector<int32_t> List(int type, int subtype) {
    const EventObjectList* list = Object_GetEventList(type, subtype);
    return list ? std::vector<int32_t>(list->objects, list->objects + list->count) : std::vector<int32_t>{};
  }
  // Also checks that the record pointers stored in a pair match what a lookup by index returns.
  static std::vector<std::pair<int32_t, int32_t>> Pairs() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < ObjectCollisionPairs.count; ++i) {
      const ObjectCollisionPair& p = ObjectCollisionPairs.pairs[i];
      EXPECT_EQ(p.objectRecord, Object_FindByIndex(p.object));
      EXPECT_EQ(p.otherRecord, Object_FindByIndex(p.other));
      out.emplace_back(p.object, p.other);
    }
    return out;
  }

  NativeEvents native_;
  int code_ = 0;
};

using Objects = std::vector<int32_t>;

TEST_F(EventListsTest, ObjectsWithTheirOwnOrInheritedEventsInIncreasingOrder) {
  CObject* parent = Add(0);
  Add(1, 0);
  Add(3);
  CObject* last = Add(4, 0);
  for (int i = 5; i < 12; ++i) Give(Add(i), 3, 0);  // more than one growth step
  Give(parent, 0, 0);
  Give(parent, 2, 12);
  Give(last, 3, 16);
  Give(last, 8, 0);
  Give(last, 8, 64);
  Object_LinkParents();
  Object_BuildEventLists();
  EXPECT_EQ(List(0, 0), (Objects{0, 1, 4}));
  EXPECT_EQ(List(2, 12), (Objects{0, 1, 4}));
  EXPECT_EQ(List(3, 0), (Objects{5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(List(3, 16), (Objects{4}));
  EXPECT_EQ(List(8, 0), (Objects{4}));
  EXPECT_EQ(List(8, 64), Objects{});  // draw lists hold subtype 0 only
  EXPECT_EQ(List(1, 0), Objects{});
  // A type or subtype out of range has no list at all, so the result is null and not an empty
  // list.
  EXPECT_EQ(Object_GetEventList(12, 0), nullptr);
  EXPECT_EQ(Object_GetEventList(3, 256), nullptr);
}

TEST_F(EventListsTest, KeyEventsOfEveryKeyCode) {
  CObject* o = Add(0);
  Give(o, 5, 65);
  Give(o, 5, 190);
  Give(o, 9, 255);
  Give(o, 10, 129);
  Give(o, 6, 61);
  Give(o, 7, 75);
  Object_BuildEventLists();
  for (auto [type, subtype] : {std::pair{5, 65}, {5, 190}, {9, 255}, {10, 129}, {6, 61}, {7, 75}}) {
    EXPECT_EQ(List(type, subtype), (Objects{0})) << type << "," << subtype;
  }
  // The neighbour of subtype 190 stays empty, so an event lands under its exact key code only.
  EXPECT_EQ(List(5, 191), Objects{});
}

TEST_F(EventListsTest, CollisionPairs) {
  CObject* a = Add(0);
  CObject* b = Add(1);
  CObject* self = Add(2);
  Add(3);
  Add(4, 3);
  Add(5);
  Give(a, 4, 1);
  Give(b, 4, 0);     // the same pair seen from the other side
  Give(self, 4, 2);  // with itself
  Give(b, 4, 3);     // with a parent: its child counts as well
  // Nothing on object 5 answers this event, so the pair keeps its owner first and comes out as (6,
  // 5), not sorted by index.
  Give(Add(6), 4, 5);
  Object_LinkParents();
  Object_BuildEventLists();
  EXPECT_EQ(Pairs(), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 3}, {1, 4}, {2, 2}, {6, 5}}));
  // Collision events fill the pairs and leave the per-subtype lists empty.
  EXPECT_EQ(List(4, 1), Objects{});
}

// Random objects, parents (loops among them too) and events: every list and
// the pairs hold what asking each object for each event finds.
TEST_F(EventListsTest, ListsHoldWhatEveryLookFinds) {
  // The fixed seed makes each run draw the same tables.
  std::mt19937 random(7);
  constexpr int kTypes[] = {0, 2, 3, 4, 5, 8, 9, 11};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const int32_t count = 2 + static_cast<int32_t>(random() % 12);
    std::vector<CObject*> objects;
    for (int32_t i = 0; i < count; ++i) {
      // A gap in the indices now and then: no object there.
      if (random() % 9 == 0) {
        objects.push_back(nullptr);
        continue;
      }
      CObject* o = Add(i, random() % 3 == 0 ? -1 : static_cast<int32_t>(random() % count));
      for (int e = static_cast<int>(random() % 4); e > 0; --e) {
        const int type = kTypes[random() % std::size(kTypes)];
        // Collision subtypes reach count + 1, so some name an index past the table.
        Give(o, type, static_cast<int>(random() % (type == 4 ? count + 2 : 20)));
      }
      objects.push_back(o);
    }
    // Add counts only objects it creates; with a gap at index 4 of 5, the count could stop short
    // of the table's end.
    g_objectCount = count;
    Object_LinkParents();
    Object_BuildEventLists();
    for (int type = 0; type < 12; ++type) {
      if (type == 4) continue;
      for (int subtype = 0; subtype < 20; ++subtype) {
        Objects expected;
        for (int32_t i = 0; i < count; ++i) {
          if (objects[i] && objects[i]->HasEvent(type, subtype)) expected.push_back(i);
        }
        // The last subtype with a list, per type.
        constexpr int kLast[12] = {0, 0, 12, 16, -1, 255, 128, 128, 0, 255, 255, -1};
        // An event past the last listed subtype still exists on its object but must not be listed:
        // type 2 stops at 12, and -1 means no lists.
        const bool listed = subtype <= kLast[type];
        EXPECT_EQ(List(type, subtype), listed ? expected : Objects{}) << type << "," << subtype;
      }
    }
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int32_t i = 0; i < count; ++i) {
      for (int32_t j = 0; objects[i] && j < count; ++j) {
        if (!objects[i]->FindEvent(4, j)) continue;
        // The outer index rises, so only a lower partner can have recorded the pair already: once
        // (0, 1) is in, (1, 0) is skipped.
        if (j < i && std::find(pairs.begin(), pairs.end(), std::pair{j, i}) != pairs.end()) continue;
        pairs.emplace_back(i, j);
      }
    }
    EXPECT_EQ(Pairs(), pairs);
    Object_FreeEventLists();
    Object_FreeAll();
    Object_Init();
  }
}

TEST_F(EventListsTest, ParentChangesRebuildTheLists) {
  CObject* parent = Add(0);
  CObject* child = Add(1);
  Give(parent, 3, 0);
  Object_BuildEventLists();
  EXPECT_EQ(List(3, 0), (Objects{0}));
  // SetParent alone updates the link; no Object_LinkParents call is needed before the rebuild.
  child->SetParent(0);
  Object_BuildEventLists();
  EXPECT_EQ(List(3, 0), (Objects{0, 1}));
  child->SetParent(-1);
  Object_BuildEventLists();
  EXPECT_EQ(List(3, 0), (Objects{0}));
}

TEST_F(EventListsTest, ARebuildEmptiesTheListsNoObjectFillsAnyMore) {
  Give(Add(0), 3, 0);
  Object_BuildEventLists();
  EXPECT_EQ(List(3, 0), (Objects{0}));
  // Hides the object without deleting it, so that restoring the count below brings it back.
  g_objectCount = 0;
  Object_BuildEventLists();
  EXPECT_EQ(List(3, 0), Objects{});
  g_objectCount = 1;
  Object_FreeEventLists();
  EXPECT_EQ(List(3, 0), Objects{});
  Object_BuildEventLists();
  EXPECT_EQ(List(3, 0), (Objects{0}));
}

TEST_F(EventListsTest, FreeingReleasesEveryArray) {
  CObject* a = Add(0);
  // A collision with itself yields a pair, so the pair array is allocated and must be released
  // too.
  Give(a, 4, 0);
  Give(a, 0, 0);
  // Taken after the objects and events exist, so the difference comes from the lists alone.
  const uint32_t withObjects = MemoryManager_BlockCount();
  Object_BuildEventLists();
  EXPECT_GT(MemoryManager_BlockCount(), withObjects);
  Object_FreeEventLists();
  EXPECT_EQ(MemoryManager_BlockCount(), withObjects);
  EXPECT_EQ(ObjectCollisionPairs.count, 0);
}

}  // namespace
