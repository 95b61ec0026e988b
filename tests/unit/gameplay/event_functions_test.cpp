// Running events by hand, alarms and the overlay switch.
#include "gameplay/event_functions.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "vm/builtin_variables.h"
#include "core/value.h"
#include "core/debug_overlay_state.h"
#include "gameplay/gameplay_startup.h"
#include "support/native_events.h"
#include "support/world_fixture.h"
#include "world/perform_event.h"
#include "vm/function_lookup.h"

namespace {

// The native handlers carry no state of their own, so they write here; SetUp empties it.
std::vector<std::string> g_log;

// Reads the event type, number and owning object that are in force while the handler runs. The
// object is the one whose event is running, which during inheritance is not the instance's own
// object.
std::string Describe(const char* who) {
  const HeldVariableState& c = g_heldVariables;
  return std::string(who) + " " + std::to_string(c.eventType) + "/" + std::to_string(c.eventNumber) + " of " +
         std::to_string(c.eventObject);
}

void Log(CInstance*, CInstance*) { g_log.push_back(Describe("event")); }

// Each level logs itself and then calls event_inherited, as a game would.
void LogAndInherit(CInstance* self, CInstance* other) {
  // Logged before the call below, so the child's line precedes its parent's.
  g_log.push_back(Describe("level"));
  RValue result = TestEmpty();
  F_EventInherited(&result, self, other, 0, nullptr);
}

// A pending room change holds back some events, so it is cleared both before a test and after it.
class EventFunctionsTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    g_log.clear();
    g_runState.pendingRoomCode = kRoomCodeNone;
  }
  void TearDown() override {
    g_runState.pendingRoomCode = kRoomCodeNone;
    WorldFixture::TearDown();
  }

  NativeEvents native_;
};

TEST_F(EventFunctionsTest, UserEventsAreOtherEventsFromTen) {
  CObject* a = AddObject(0, "a");
  const int log = native_.Add(Log);
  // Type 7 holds the user events at their number plus 10: user event 3 is 7/13 and user event 20
  // is 7/30.
  NativeEvents::Give(a, 7, 13, log);
  NativeEvents::Give(a, 7, 30, log);
  CInstance* self = AddInstance(100001, 0);
  RValue result = TestEmpty();
  // User event 4 would be 7/14, which the object does not have; the call passes without a log
  // line.
  for (double n : {3.0, 20.0, 4.0}) {
    RValue args[1] = {TestReal(n)};
    F_EventUser(&result, self, self, 1, args);
  }
  EXPECT_EQ(g_log, (std::vector<std::string>{"event 7/13 of 0", "event 7/30 of 0"}));
  // No caller, no event.
  RValue three[1] = {TestReal(3)};
  // Event 7/13 exists, so only the missing caller can keep the log at two lines.
  F_EventUser(&result, nullptr, self, 1, three);
  EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(EventFunctionsTest, InheritedWalksUpTheChainChildFirst) {
  CObject* grand = AddObject(0, "grand");
  CObject* parent = AddObject(1, "parent");
  CObject* child = AddObject(2, "child");
  // The chain is 2, then 1, then 0.
  parent->SetParent(0);
  child->SetParent(1);
  const int level = native_.Add(LogAndInherit);
  // All three levels share one handler. The walk ends only because each inherited call moves the
  // current event object one step up; otherwise the handler would run the same parent again and
  // again.
  for (CObject* o : {grand, parent, child}) NativeEvents::Give(o, 3, 0, level);
  CInstance* self = AddInstance(100001, 2);
  PerformEvent(self, self, 2, 3, 0);
  // The instance stays of object 2 throughout; only the "of" part changes from line to line.
  EXPECT_EQ(g_log, (std::vector<std::string>{"level 3/0 of 2", "level 3/0 of 1", "level 3/0 of 0"}));

  // Without a parent it does nothing.
  g_log.clear();
  CObject* alone = AddObject(3, "alone");
  NativeEvents::Give(alone, 3, 0, level);
  CInstance* lone = AddInstance(100002, 3);
  PerformEvent(lone, lone, 3, 3, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"level 3/0 of 3"}));
}

TEST_F(EventFunctionsTest, PerformAndPerformObjectFollowThePendingRoomRule) {
  CObject* a = AddObject(0, "a");
  CObject* b = AddObject(1, "b");
  const int log = native_.Add(Log);
  NativeEvents::Give(a, 3, 0, log);
  NativeEvents::Give(a, 7, 10, log);
  NativeEvents::Give(b, 2, 5, log);
  CInstance* self = AddInstance(100001, 0);
  RValue result = TestEmpty();
  RValue step[2] = {TestReal(3), TestReal(0)};
  RValue user0[2] = {TestReal(7), TestReal(10)};
  // Object first, then event type and number. Object 1's event 2/5 runs although the caller is of
  // object 0, which has no such event.
  RValue alarmOfB[3] = {TestReal(1), TestReal(2), TestReal(5)};
  F_EventPerform(&result, self, self, 2, step);
  F_EventPerformObject(&result, self, self, 3, alarmOfB);
  EXPECT_EQ(g_log, (std::vector<std::string>{"event 3/0 of 0", "event 2/5 of 1"}));

  g_log.clear();
  // Any code but kRoomCodeNone would mean a room change is waiting.
  g_runState.pendingRoomCode = 1;
  // Being persistent does not let the step event through: of the two calls below only the user
  // event is logged.
  self->persistent = 1;
  F_EventPerform(&result, self, self, 2, step);   // a step event waits for the new room
  F_EventPerform(&result, self, self, 2, user0);  // a user event still runs
  EXPECT_EQ(g_log, (std::vector<std::string>{"event 7/10 of 0"}));
}

TEST_F(EventFunctionsTest, AlarmsOutsideZeroToElevenAreIgnored) {
  AddObject(0, "a");
  CInstance* self = AddInstance(100001, 0);
  RValue result = TestEmpty();
  struct Case {
    // 0 and 11 are the ends of the range; 12 and -1 lie just outside it.
    double index, value;
  } sets[] = {{0, 5}, {11, 7}, {12, 9}, {-1, 9}};
  for (const Case& c : sets) {
    RValue args[2] = {TestReal(c.index), TestReal(c.value)};
    F_AlarmSet(&result, self, self, 2, args);
  }
  struct Get {
    // -1 is the answer both for an alarm that was not set (5) and for a number out of range (12,
    // -1), even after the attempts to set those to 9.
    double index, expected;
  } gets[] = {{0, 5}, {11, 7}, {5, -1}, {12, -1}, {-1, -1}};
  for (const Get& g : gets) {
    SCOPED_TRACE(g.index);
    RValue args[1] = {TestReal(g.index)};
    // Made afresh in each round, so the kind check shows that this call wrote a result.
    RValue out = TestEmpty();
    F_AlarmGet(&out, self, self, 1, args);
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.real, g.expected);
  }
}

TEST_F(EventFunctionsTest, OverlaySwitchSetsOnlyTheTimingFlag) {
  // Another flag is on beforehand, so a switch that overwrote the whole set instead of its own bit
  // would show both when turning on and when turning off.
  DebugOverlay_SetFlags(kDebugOverlayMenu);
  RValue result = TestEmpty();
  RValue on[1] = {TestReal(1)};
  RValue off[1] = {TestReal(0)};
  F_ShowDebugOverlay(&result, nullptr, nullptr, 1, on);
  EXPECT_EQ(DebugOverlay_Flags(), kDebugOverlayMenu | kDebugOverlayFrameTiming);
  F_ShowDebugOverlay(&result, nullptr, nullptr, 1, off);
  EXPECT_EQ(DebugOverlay_Flags(), kDebugOverlayMenu);
  // The flags are global; later tests should find none set.
  DebugOverlay_SetFlags(0);
}

}  // namespace

namespace {

// Ids must rise in the order of the names, though not necessarily by one, and each entry must
// carry its argument count.
TEST(MiscBlock, EventAndAlarmFunctionsAreRegisteredInOrder) {
  Function_FreeTable();
  InitMiscFunctions();
  const char* names[] = {"event_inherited", "event_perform", "event_user", "event_perform_object",
                         "show_debug_message", "show_debug_overlay", "alarm_set", "alarm_get"};
  const int counts[] = {0, 2, 1, 3, 1, 1, 2, 1};
  // Below any valid id, so the first function may have id 0.
  int previous = -1;
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    int id = -1;
    ASSERT_TRUE(Function_Find(names[i], &id));
    EXPECT_GT(id, previous);
    previous = id;
    FunctionEntry* entry = nullptr;
    TRoutine handler = nullptr;
    // Not one of the expected counts, so an entry that was not filled in fails the check.
    int count = -2;
    Function_GetEntry(id, &entry, &handler, &count);
    EXPECT_EQ(count, counts[i]);
  }
  Function_FreeTable();
}

}  // namespace
