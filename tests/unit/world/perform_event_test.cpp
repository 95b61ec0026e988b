// PerformEvent: lookup through parents, the event context, the nesting limit
// and the rule for events while a room change is pending.
#include "world/perform_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/builtin_variables.h"
#include "vm/variables.h"
#include "support/error_capture.h"
#include "support/native_events.h"
#include "support/world_fixture.h"

namespace {

// Checks how events are run on instances: which object's event is found, what the global event
// context holds meanwhile, and which events are held back while a room change is pending. The
// events are native functions that append a Seen to g_seen, so a test performs an event and then
// reads who ran, in what order and how deep. The context and the pending room code are global, so
// the fixture sets them before a test and checks or resets them afterwards.
struct Seen {
  CInstance* self;
  CInstance* other;
  int32_t type, number, object;
  int depth;
};
// Global because the native events are plain functions and cannot reach the fixture. SetUp clears
// it.
std::vector<Seen> g_seen;

// Copies the context as it stands during the call, since it is put back as soon as the event
// returns.
void Record(CInstance* self, CInstance* other) {
  const HeldVariableState& c = g_heldVariables;
  g_seen.push_back({self, other, c.eventType, c.eventNumber, c.eventObject, Event_NestingDepth()});
}

// Runs user event 0 of its own object inside, and records before and after.
void Outer(CInstance* self, CInstance* other) {
  Record(self, other);
  PerformEvent(self, other, self->objectIndex, 7, 10);
  Record(self, other);
}

// Performs itself again without end.
void Endless(CInstance* self, CInstance* other) {
  Record(self, other);
  PerformEvent(self, other, self->objectIndex, 7, 11);
}

// Takes its instance out of the room's list, as an instance change may.
void Unlink(CInstance* self, CInstance* other) {
  Record(self, other);
  // The walk over the active instances is standing on this one, so it must have a way on that does
  // not depend on the removed entry.
  InstanceList_Remove(&g_runState.currentRoom->activeList, self);
}

void StartRoomChange(CInstance* self, CInstance* other) {
  Record(self, other);
  // Any value but kRoomCodeNone counts as a pending change. The room does not change here, only
  // the mark is set.
  g_runState.pendingRoomCode = 2;
}

class PerformEventTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    record_ = native_.Add(Record);
    g_seen.clear();
    g_runState.pendingRoomCode = kRoomCodeNone;
    // Values that no test passes as a type and number together, so ExpectContextRestored can tell
    // a restored context from one left behind by an event.
    g_heldVariables.eventType = 9;
    g_heldVariables.eventNumber = 8;
    g_heldVariables.eventObject = 7;
  }
  void TearDown() override {
    // The code is global, and a pending change left over would hold back events in later tests.
    g_runState.pendingRoomCode = kRoomCodeNone;
    WorldFixture::TearDown();
  }
  void ExpectContextRestored() {
    EXPECT_EQ(g_heldVariables.eventType, 9);
    EXPECT_EQ(g_heldVariables.eventNumber, 8);
    EXPECT_EQ(g_heldVariables.eventObject, 7);
    // The depth goes back to zero only if each nested call counts down again on its way out.
    EXPECT_EQ(Event_NestingDepth(), 0);
  }

  NativeEvents native_;
  int record_ = 0;
};

TEST_F(PerformEventTest, AParentsEventRunsWithTheParentAsEventObject) {
  CObject* parent = AddObject(0, "parent");
  CObject* child = AddObject(1, "child");
  child->SetParent(0);
  NativeEvents::Give(parent, 3, 0, record_);
  CInstance* self = AddInstance(100001, 1);
  CInstance* other = AddInstance(100002, 0);
  PerformEvent(self, other, 1, 3, 0);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].self, self);
  EXPECT_EQ(g_seen[0].other, other);
  EXPECT_EQ(g_seen[0].type, 3);
  EXPECT_EQ(g_seen[0].number, 0);
  // The event object is the parent that owns the event, although self is an instance of object 1.
  EXPECT_EQ(g_seen[0].object, 0);
  EXPECT_EQ(g_seen[0].depth, 1);
  ExpectContextRestored();

  int32_t owner = -1;
  EXPECT_NE(Event_Find(1, 3, 0, &owner), nullptr);
  EXPECT_EQ(owner, 0);
  EXPECT_EQ(Event_Find(1, 3, 1, &owner), nullptr);
  EXPECT_EQ(Event_Find(5, 3, 0, &owner), nullptr);
  // Nothing to run: nothing happens.
  PerformEvent(self, other, 1, 3, 2);
  // Object 42 does not exist, which is treated like an object without the event.
  PerformEvent(self, other, 42, 3, 0);
  EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(PerformEventTest, NestedEventsPutTheContextBack) {
  CObject* a = AddObject(0, "a");
  NativeEvents::Give(a, 0, 0, native_.Add(Outer));
  NativeEvents::Give(a, 7, 10, record_);
  CInstance* self = AddInstance(100001, 0);
  PerformEvent(self, self, 0, 0, 0);
  // The order is the outer event, the user event inside it, and the outer event again after the
  // inner call returned.
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[1].type, 7);
  EXPECT_EQ(g_seen[1].number, 10);
  EXPECT_EQ(g_seen[1].depth, 2);
  // Back in the create event after the user event.
  EXPECT_EQ(g_seen[2].type, 0);
  EXPECT_EQ(g_seen[2].number, 0);
  EXPECT_EQ(g_seen[2].object, 0);
  EXPECT_EQ(g_seen[2].depth, 1);
  ExpectContextRestored();
}

TEST_F(PerformEventTest, NestingStopsAfter32Events) {
  CObject* a = AddObject(0, "a");
  NativeEvents::Give(a, 7, 11, native_.Add(Endless));
  CInstance* self = AddInstance(100001, 0);
  ErrorCapture capture;
  PerformEvent(self, self, 0, 7, 11);
  // Each call records before it nests, so 32 records mean that the 33rd call was refused before
  // its code ran.
  ASSERT_EQ(g_seen.size(), static_cast<size_t>(kEventNestingLimit));
  EXPECT_EQ(g_seen.back().depth, 32);
  const std::string text = capture.Take();
  const std::string message =
      "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting";
  EXPECT_NE(text.find("FATAL ERROR in"), std::string::npos) << text;
  const size_t at = text.find(message);
  EXPECT_NE(at, std::string::npos) << text;
  // The error is reported once, where the limit is met, and not again as the 32 levels return.
  EXPECT_EQ(text.find(message, at + 1), std::string::npos);
  ExpectContextRestored();
}

TEST_F(PerformEventTest, PendingRoomChangeLetsOnlySomeEventsRun) {
  CObject* a = AddObject(0, "a");
  for (int type : {0, 1, 2, 3, 4, 7, 8}) NativeEvents::Give(a, type, 0, record_);
  CInstance* self = AddInstance(100001, 0);
  // With no change pending, persistence does not matter. Otherwise types 0, 1, 2 and 7 run if the
  // instance or the room is persistent, while 3, 4 and 8 are held back even when both are. For
  // example, type 1 runs with either flag set and not with neither.
  struct Case {
    int pending;
    int type;
    bool persistentInstance, persistentRoom;
    bool runs;
  } cases[] = {
      {kRoomCodeNone, 3, false, false, true}, {kRoomCodeNone, 8, false, false, true},
      {2, 3, false, false, false},            {2, 3, true, true, false},
      {2, 1, true, false, true},              {2, 1, false, false, false},
      {2, 1, false, true, true},              {kRoomCodeRestartGame, 0, false, true, true},
      {kRoomCodeEndGame, 2, true, false, true}, {2, 7, true, false, true},
      {2, 8, true, true, false},              {2, 4, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pending " << c.pending << " type " << c.type << " persistent "
                                    << c.persistentInstance << c.persistentRoom);
    g_seen.clear();
    g_runState.pendingRoomCode = c.pending;
    self->persistent = c.persistentInstance;
    room.persistent = c.persistentRoom;
    // Both ways of performing an event are tried in each case, as the rule has to hold for the two
    // alike.
    Event_PerformForInstance(self, self, c.type, 0);
    EXPECT_EQ(g_seen.size(), c.runs ? 1u : 0u);
    g_seen.clear();
    Event_PerformWithObject(self, self, 0, c.type, 0);
    EXPECT_EQ(g_seen.size(), c.runs ? 1u : 0u);
  }
  // With the code reset, only the null instance can be the reason that nothing runs. g_seen is
  // empty already, since the last case ran nothing.
  g_runState.pendingRoomCode = kRoomCodeNone;
  Event_PerformForInstance(nullptr, self, 3, 0);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(PerformEventTest, PerformWithObjectRunsThatObjectsEvent) {
  CObject* a = AddObject(0, "a");
  AddObject(1, "b");
  NativeEvents::Give(a, 7, 12, record_);
  CInstance* self = AddInstance(100001, 1);
  // This looks for the event on the instance's own object, b, which has none.
  Event_PerformForInstance(self, self, 7, 12);
  EXPECT_TRUE(g_seen.empty());
  Event_PerformWithObject(self, self, 0, 7, 12);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].self, self);
  // Only the lookup moves to object 0. Self stays the same instance of object 1.
  EXPECT_EQ(g_seen[0].object, 0);
}

TEST_F(PerformEventTest, PerformForAllWalksTheActiveInstances) {
  CObject* a = AddObject(0, "a");
  NativeEvents::Give(a, 7, 4, native_.Add(Unlink));
  CInstance* first = AddInstance(100001, 0);
  CInstance* deactivated = AddInstance(100002, 0);
  CInstance* marked = AddInstance(100003, 0);
  CInstance* last = AddInstance(100004, 0);
  deactivated->deactivated = 1;
  marked->markedForDestruction = 1;
  Event_PerformForAll(7, 4);
  // The deactivated and the marked instance are passed over. The walk still gets from first to
  // last although both take themselves out of the list.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].self, first);
  EXPECT_EQ(g_seen[0].other, first);
  EXPECT_EQ(g_seen[1].self, last);
  // Just the two that were passed over are left, as their event never ran.
  EXPECT_EQ(room.activeList.count, 2);

  g_seen.clear();
  first->persistent = 1;
  InstanceList_InsertByDepth(&room.activeList, first);
  // A change that is pending before the walk starts stops it as a whole: even the persistent
  // instance gets no event, though type 7 would be allowed for it alone.
  g_runState.pendingRoomCode = 3;
  Event_PerformForAll(7, 4);
  // Without a current room there is no list to walk, and the call does nothing.
  g_runState.currentRoom = nullptr;
  g_runState.pendingRoomCode = kRoomCodeNone;
  Event_PerformForAll(7, 4);
  g_runState.currentRoom = &room;
  EXPECT_TRUE(g_seen.empty());
  // Puts back the instance that its event unlinked, so the room's list is complete again for the
  // fixture.
  InstanceList_InsertByDepth(&room.activeList, last);
}

TEST_F(PerformEventTest, ARoomChangeStartedDuringTheWalkFiltersTheRest) {
  CObject* starter = AddObject(0, "starter");
  CObject* rest = AddObject(1, "rest");
  NativeEvents::Give(starter, 7, 5, native_.Add(StartRoomChange));
  NativeEvents::Give(rest, 7, 5, record_);
  NativeEvents::Give(rest, 3, 0, record_);
  // Added first, so the walk reaches the starter before the two instances it is meant to affect.
  AddInstance(100001, 0);
  CInstance* plain = AddInstance(100002, 1);
  CInstance* kept = AddInstance(100003, 1);
  kept->persistent = 1;
  Event_PerformForAll(7, 5);
  // The rule is applied per instance from here on: the starter ran, plain was held back and kept
  // ran because it is persistent. This differs from a change that was pending beforehand, which
  // stops the walk altogether.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_NE(g_seen[1].self, plain);
  EXPECT_EQ(g_seen[1].self, kept);
}

TEST_F(PerformEventTest, NoMoreLivesReachesEveryInstance) {
  // Makes the built-in variables known, so that lives can be found by name. It is paired with the
  // BuiltinVariable_FreeAll at the end.
  BuiltinVariable_Init();
  CObject* a = AddObject(0, "a");
  NativeEvents::Give(a, 7, 6, record_);
  CInstance* self = AddInstance(100001, 0);
  AddInstance(100002, 0);
  RValue v = TestReal(1);
  ASSERT_TRUE(Variable_SetValue(self, BuiltinVariable_Find("lives"), kArrayNoIndex, &v));
  // Setting lives to a value above zero starts no event.
  EXPECT_TRUE(g_seen.empty());
  v = TestReal(0);
  ASSERT_TRUE(Variable_SetValue(self, BuiltinVariable_Find("lives"), kArrayNoIndex, &v));
  // The variable was set through one instance, but the event runs on both.
  EXPECT_EQ(g_seen.size(), 2u);
  BuiltinVariable_FreeAll();
}

}  // namespace
