// The instance, room and game script functions over a small room.
#include "gameplay/instance_functions.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/native_events.h"
#include "support/world_fixture.h"
#include "world/instance_life.h"
#include "app/step.h"

namespace {

// Script functions take object indexes, instance ids and negative codes in the same argument.
// Small indexes keep these apart from the ids, which start at 100001 here.
constexpr int32_t kParent = 0;
constexpr int32_t kChild = 1;
constexpr int32_t kOther = 2;

// Tallies kept outside the fixture because the event handlers are plain functions with no test
// object to write to. SetUp zeroes them, so every test counts from nothing.
int g_destroyed = 0;
int g_created = 0;
void CountDestroy(CInstance*, CInstance*) { ++g_destroyed; }
void CountCreate(CInstance*, CInstance*) { ++g_created; }

// Each test starts with a, b and c in a row at y 10, with x at 10, 30 and 50. kChild descends from
// kParent, so a query for kParent meets both a and b, while c stands apart.
class InstanceFunctionsTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // The table is emptied before registering because the registration test compares it slot by
    // slot from index 0 and checks the total as well.
    Function_FreeTable();
    Instance_RegisterFunctions();
    g_runState.pendingRoomCode = kRoomCodeNone;
    g_destroyed = g_created = 0;
    // The copy test leans on the first counter: it expects the new instance's id to lie above
    // 100010, clear of the ids given by hand.
    Instance_SetIdCounters(100010, 10000000);
    AddObject(kParent, "parent");
    AddObject(kChild, "child")->SetParent(kParent);
    CObject* other = AddObject(kOther, "other");
    // Only kOther gets handlers, event type 1 counting destroys and type 0 counting creates. The
    // tallies therefore move only when an instance of kOther is involved.
    NativeEvents::Give(other, 1, 0, native_.Add(CountDestroy));
    NativeEvents::Give(other, 0, 0, native_.Add(CountCreate));
    a = AddInstance(100001, kParent, 10, 10);
    b = AddInstance(100002, kChild, 30, 10);
    c = AddInstance(100003, kOther, 50, 10);
  }
  void TearDown() override {
    Function_FreeTable();
    // Deactivating sets this global, so it is cleared to keep a pending change from reaching the
    // next test.
    g_activationChanged = false;
    WorldFixture::TearDown();
  }
  // The caller is passed as the other instance too. Without one, both are null.
  double Real(const char* name, const std::vector<TestValue>& args, CInstance* self = nullptr) {
    return CallFunction(name, args, self, self).Real();
  }

  NativeEvents native_;
  CInstance* a = nullptr;
  CInstance* b = nullptr;
  CInstance* c = nullptr;
};

TEST_F(InstanceFunctionsTest, QueriesCountDescendantsAndSkipAbsentInstances) {
  EXPECT_EQ(Real("instance_number", {kParent}), 2.0);
  // -3 takes in every instance, hence 3; -1 means the caller, hence 1.
  EXPECT_EQ(Real("instance_number", {-3}), 3.0);
  EXPECT_EQ(Real("instance_number", {-1}, a), 1.0);
  EXPECT_EQ(Real("instance_number", {42}), 0.0);
  EXPECT_EQ(Real("instance_find", {kParent, 1}), 100002.0);
  // kParent has two matches, at indexes 0 and 1. Index 2 and index -1 both fall outside and give
  // -4, the answer for no instance.
  EXPECT_EQ(Real("instance_find", {kParent, 2}), -4.0);
  EXPECT_EQ(Real("instance_find", {kParent, -1}), -4.0);
  // An instance id behaves like a list of one: index 0 is the instance itself and index 1 is
  // already past the end.
  EXPECT_EQ(Real("instance_find", {100003, 0}), 100003.0);
  EXPECT_EQ(Real("instance_find", {100003, 1}), -4.0);
  EXPECT_EQ(Real("instance_exists", {-4}), 0.0);
  EXPECT_EQ(Real("instance_exists", {kChild}), 1.0);
  // Equal distances: the first met wins.
  EXPECT_EQ(Real("instance_nearest", {20, 10, kParent}), 100001.0);
  EXPECT_EQ(Real("instance_furthest", {0, 0, -3}), 100003.0);

  // Setting the mark alone is enough to hide b. The count for kParent drops from 2 to 1 although b
  // has not been removed.
  b->markedForDestruction = 1;
  EXPECT_EQ(Real("instance_number", {kParent}), 1.0);
  EXPECT_EQ(Real("instance_exists", {100002}), 0.0);
}

TEST_F(InstanceFunctionsTest, DeactivationCountsAtOnceBeforeTheListsFollow) {
  // Naming the parent reaches b through its object's ancestry; c's object is unrelated, so c stays
  // active.
  Real("instance_deactivate_object", {kParent});
  EXPECT_TRUE(a->deactivated && b->deactivated && !c->deactivated);
  EXPECT_TRUE(g_activationChanged);
  // Still in the active list, yet absent for the queries.
  EXPECT_EQ(Real("instance_find", {kParent, 0}), -4.0);
  EXPECT_EQ(Real("instance_exists", {kChild}), 0.0);
  // Ancestry is followed downwards only: naming the child brings b back and leaves a, an instance
  // of the parent, deactivated.
  Real("instance_activate_object", {kChild});
  EXPECT_TRUE(a->deactivated);
  EXPECT_FALSE(b->deactivated);
  Real("instance_activate_all", {});
  EXPECT_FALSE(a->deactivated);

  // A region that only touches a's position counts as inside; the caller stays.
  Real("instance_deactivate_region", {0, 0, 10, 10, true, true}, a);
  EXPECT_FALSE(a->deactivated);
  // The last argument is now false and c is the caller, so nothing spares a. b at x 30 lies beyond
  // the region and stays active.
  Real("instance_deactivate_region", {0, 0, 10, 10, true, false}, c);
  EXPECT_TRUE(a->deactivated);
  EXPECT_FALSE(b->deactivated);
  // Outside: what lies wholly outside the region goes.
  Real("instance_activate_all", {});
  // A false fifth argument turns the choice round: b at x 30 and c at x 50 go, and a at (10, 10)
  // stays.
  Real("instance_deactivate_region", {0, 0, 10, 10, false, true}, a);
  EXPECT_FALSE(a->deactivated);
  EXPECT_TRUE(b->deactivated && c->deactivated);
  Real("instance_deactivate_all", {true}, a);
  EXPECT_FALSE(a->deactivated);
}

TEST_F(InstanceFunctionsTest, DestroyRunsOnceAndCopyTakesTheCallersState) {
  Real("instance_destroy", {}, c);
  // c is already marked by the first call, so its destroy event does not run again and the tally
  // stays at 1.
  Real("instance_destroy", {}, c);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_TRUE(c->markedForDestruction);

  CInstance* d = AddInstance(100004, kOther, 70, 15);
  d->speed = 3.0f;
  // False means the copy is made without running its create event. The later call with true runs
  // it, taking g_created from 0 to 1.
  const double id = Real("instance_copy", {false}, d);
  ASSERT_GT(id, 100010.0);
  CInstance* copy = Instance_FindById(static_cast<int>(id));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->x, 70.0f);
  EXPECT_EQ(copy->speed, 3.0f);
  EXPECT_EQ(g_created, 0);
  Real("instance_copy", {true}, d);
  EXPECT_EQ(g_created, 1);

  ErrorCapture capture;
  EXPECT_EQ(Real("instance_create", {0, 0, 99}), -1.0);
  EXPECT_NE(capture.Take().find("Creating instance for non-existing object: 99"), std::string::npos);
  EXPECT_EQ(Instance_CreateDirect(0, 0, 99), -1);
  Real("instance_sprite", {77}, d);
  EXPECT_NE(capture.Take().find("Setting instance to non-existing sprite: 77"), std::string::npos);
}

TEST_F(InstanceFunctionsTest, TheBlockIsRegisteredInOrderWithItsArgumentCounts) {
  struct Entry {
    const char* name;
    int count;
  };
  const Entry entries[] = {
      {"instance_find", 2},           {"instance_exists", 1},          {"instance_number", 1},
      {"instance_nearest", 3},        {"instance_furthest", 3},        {"instance_create", 3},
      {"instance_copy", 1},           {"instance_change", 2},          {"instance_destroy", 0},
      {"instance_sprite", 1},         {"instance_deactivate_all", 1},  {"instance_deactivate_object", 1},
      {"instance_deactivate_region", 6}, {"instance_activate_all", 0}, {"instance_activate_object", 1},
      {"instance_activate_region", 5}, {"room_goto", 1},               {"room_goto_previous", 0},
      {"room_goto_next", 0},          {"room_previous", 1},            {"room_next", 1},
      {"room_restart", 0},            {"game_end", 0},                 {"game_restart", 0},
      {"game_load", 1},               {"game_save", 1},                {"game_save_buffer", 1},
      {"game_load_buffer", 1},        {"transition_define", 2},        {"transition_exists", 1},
      {"sleep", 1},
  };
  // The count has to match before the loop starts: the loop runs to the table's length and would
  // read past entries if the table were longer.
  ASSERT_EQ(Function_Count(), static_cast<int>(std::size(entries)));
  for (int i = 0; i < Function_Count(); ++i) {
    EXPECT_STREQ(Function_Table()[i].name, entries[i].name) << i;
    EXPECT_EQ(Function_Table()[i].argumentCount, entries[i].count) << entries[i].name;
  }
}

TEST_F(InstanceFunctionsTest, ChangeRunsTheEventsAsAskedAndNeverIntoItsOwnObject) {
  // One capture spans the whole test. Its only expected message is taken midway, so the empty text
  // at the end shows that no later change reported an error.
  ErrorCapture capture;
  // Into its own object: nothing, even with the events asked for.
  Real("instance_change", {kOther, true}, c);
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(g_created, 0);
  // A missing object is reported and changes nothing.
  Real("instance_change", {77, true}, a);
  EXPECT_NE(capture.Take().find("Asking to change into non-existing object: 77"), std::string::npos);
  EXPECT_EQ(a->objectIndex, kParent);
  // Without the events, then with them: the old object's destroy event, the
  // new one's create event.
  Real("instance_change", {kParent, false}, c);
  EXPECT_EQ(c->objectIndex, kParent);
  EXPECT_EQ(g_destroyed + g_created, 0);
  Real("instance_change", {kOther, true}, a);
  EXPECT_EQ(a->objectIndex, kOther);
  EXPECT_EQ(g_destroyed, 0);  // the parent object has no destroy event
  EXPECT_EQ(g_created, 1);
  // a leaves kOther this time, so that object's destroy handler runs and brings the tally to 1.
  Real("instance_change", {kChild, true}, a);
  EXPECT_EQ(g_destroyed, 1);
  // A destroy event that already ran does not run again.
  CInstance* d = AddInstance(100004, kOther, 0, 0);
  // This destroy takes the tally from 1 to 2. The change after it also leaves kOther with events
  // asked for, yet must keep it at 2.
  Real("instance_destroy", {}, d);
  Real("instance_change", {kParent, true}, d);
  EXPECT_EQ(g_destroyed, 2);
  EXPECT_EQ(capture.Take(), "");
}

TEST_F(InstanceFunctionsTest, ExistsSeesAnInstanceActivatedDuringTheStage) {
  // Deactivated, the lists brought up to date, then activated again: back in
  // the object's lists only once the lists follow.
  Real("instance_deactivate_object", {kChild});
  // Bringing the lists up to date here really takes b out of them. Without this call b would still
  // be listed when it is activated again, and the case would go untested.
  UpdateActiveLists();
  EXPECT_EQ(Real("instance_exists", {kChild}), 0.0);
  EXPECT_EQ(Real("instance_exists", {kParent}), 1.0);  // a is still there
  Real("instance_activate_object", {kChild});
  EXPECT_EQ(Real("instance_exists", {kChild}), 1.0);
  Real("instance_deactivate_object", {kParent});
  EXPECT_EQ(Real("instance_exists", {kParent}), 0.0);
  EXPECT_EQ(Real("instance_exists", {-3}), 1.0);  // c
  // a is deactivated by now, and passing it as the caller does not make -1 find it.
  EXPECT_EQ(Real("instance_exists", {-1}, a), 0.0);
  EXPECT_EQ(Real("instance_exists", {-7}), 0.0);
}

TEST_F(InstanceFunctionsTest, TransitionsAreNotThere) {
  EXPECT_EQ(Real("transition_exists", {0}), -1.0);
  EXPECT_EQ(Real("transition_define", {0, "x"}), -1.0);
  EXPECT_EQ(Real("room_next", {5}), -1.0);
  EXPECT_EQ(Real("room_previous", {-1}), -1.0);
}

}  // namespace
