// Time line moments: adding, replacing, removing and finding them by time,
// and running one in the event context of a time line.
#include "world/timeline_moments.h"

#include <gtest/gtest.h>

#include <vector>

#include "vm/builtin_variables.h"
#include "world/timeline.h"
#include "support/event_log_fixture.h"
#include "world/event.h"

namespace {

// Reads through GetCount and GetTime, so the comparison sees moments in their stored order.
std::vector<int32_t> Times(const CTimeLine& t) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < t.GetCount(); ++i) out.push_back(t.GetTime(i));
  return out;
}

// Gives -1 for an entry that is not a script, which keeps the result in step with Times.
std::vector<int32_t> Scripts(const CTimeLine& t) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < t.GetCount(); ++i) {
    const CTimeLine::Entry e = t.GetEvent(i);
    out.push_back(CTimeLine::IsScript(e) ? CTimeLine::ScriptOf(e) : -1);
  }
  return out;
}

// A time line of script moments at the times, script i at times[i].
void Fill(CTimeLine& t, const std::vector<int32_t>& times) {
  // Numbering scripts by position lets a test see which entry belongs to which time after moments
  // are moved or removed.
  for (size_t i = 0; i < times.size(); ++i) t.InsertMomentScript(times[i], static_cast<int32_t>(i));
}

TEST(TimeLineMoments, ScriptMomentsGoInTimeOrder) {
  struct Case {
    int32_t time;
    std::vector<int32_t> times;
    std::vector<int32_t> scripts;
  };
  // Each case adds script 7 to moments at 10 and 20, which hold scripts 0 and 1. Time 15 goes to
  // index 1 and pushes script 1 to index 2.
  const Case cases[] = {
      {15, {10, 15, 20}, {0, 7, 1}},
      {5, {5, 10, 20}, {7, 0, 1}},
      {25, {10, 20, 25}, {0, 1, 7}},
      {20, {10, 20}, {0, 1}},  // the time is taken: nothing changes
  };
  for (const Case& c : cases) {
    CTimeLine t;
    Fill(t, {10, 20});
    t.InsertMomentScript(c.time, 7);
    EXPECT_EQ(Times(t), c.times) << c.time;
    EXPECT_EQ(Scripts(t), c.scripts) << c.time;
    // Times and entries are parallel arrays, so their counts must stay equal.
    EXPECT_EQ(t.entryCount, t.timeCount);
  }
  CTimeLine empty;
  empty.InsertMomentScript(3, 4);
  EXPECT_EQ(Times(empty), (std::vector<int32_t>{3}));
}

TEST(TimeLineMoments, SettingAScriptReplacesTheMomentsEntry) {
  CTimeLine t;
  Fill(t, {10, 20});
  t.SetMomentScript(20, 9);
  EXPECT_EQ(Scripts(t), (std::vector<int32_t>{0, 9}));
  // Setting does not insert: a time without a moment leaves both arrays alone.
  t.SetMomentScript(15, 8);  // no such moment
  EXPECT_EQ(Times(t), (std::vector<int32_t>{10, 20}));
  EXPECT_EQ(Scripts(t), (std::vector<int32_t>{0, 9}));
}

TEST(TimeLineMoments, DeletingAMomentKeepsTheOthersWithTheirEntries) {
  CTimeLine t;
  Fill(t, {10, 20, 30});
  t.DeleteMoment(20);
  EXPECT_EQ(Times(t), (std::vector<int32_t>{10, 30}));
  // Script 2 must move down together with time 30. If only the times closed up, 30 would be paired
  // with script 1.
  EXPECT_EQ(Scripts(t), (std::vector<int32_t>{0, 2}));
  // These lie before, between and after the remaining times 10 and 30.
  for (int32_t absent : {5, 25, 35}) t.DeleteMoment(absent);
  EXPECT_EQ(Times(t), (std::vector<int32_t>{10, 30}));
  t.DeleteMoment(30);
  t.DeleteMoment(10);
  EXPECT_EQ(t.GetCount(), 0);
  t.DeleteMoment(10);
  EXPECT_EQ(t.GetCount(), 0);
}

TEST(TimeLineMoments, FindsByTimeAndPosition) {
  CTimeLine t;
  EXPECT_EQ(t.FindFirstAtOrAfter(0.0), 0);
  EXPECT_EQ(t.FindLastAtOrBefore(0.0), -1);
  EXPECT_EQ(t.FindTime(0), -1);
  Fill(t, {10, 20, 30});
  struct Case {
    double position;
    int32_t firstAtOrAfter, lastAtOrBefore;
  };
  // Position 20.5 falls between indexes 1 and 2, so the first at or after is 2 and the last at or
  // before is 1. Past the end, the first search gives the count, 3; before the start, the second
  // gives -1.
  const Case cases[] = {{35.0, 3, 2}, {5.0, 0, -1}, {20.0, 1, 1}, {20.5, 2, 1}, {-1.0, 0, -1}, {30.0, 2, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(t.FindFirstAtOrAfter(c.position), c.firstAtOrAfter) << c.position;
    EXPECT_EQ(t.FindLastAtOrBefore(c.position), c.lastAtOrBefore) << c.position;
  }
  EXPECT_EQ(t.FindTime(20), 1);
  EXPECT_EQ(t.FindTime(21), -1);
  // An index out of range gives 0, which is also a valid time, so a caller cannot detect the error
  // from the result.
  EXPECT_EQ(t.GetTime(3), 0);
  EXPECT_EQ(t.GetEvent(-1), 0u);
}

TEST(TimeLineMoments, ClearingDropsEveryMoment) {
  CTimeLine t;
  Fill(t, {1, 2, 3});
  t.Clear();
  EXPECT_EQ(t.GetCount(), 0);
  EXPECT_EQ(t.entries, nullptr);
  // Clearing drops the moments but leaves the time line's pointer to itself intact.
  EXPECT_EQ(t.self, &t);
}

// A copy of the event context as it stood while a moment ran, since the context is put back
// afterwards.
struct TimelineMomentsSeen {
  int32_t type, number, object;
};
// Global because the recording function receives nothing but the two instances. SetUp empties it
// before each test.
std::vector<TimelineMomentsSeen> g_timelineMomentsSeen;

void TimelineMomentsRecord(CInstance*, CInstance*) {
  const HeldVariableState& c = g_heldVariables;
  g_timelineMomentsSeen.push_back({c.eventType, c.eventNumber, c.eventObject});
}

// Takes its own moment away while it runs.
void RemoveSelf(CInstance* self, CInstance* other) {
  // Recording comes first, while the context is in place. The moment and then the whole list are
  // dropped before this function returns, so the runner must not depend on the entry after the
  // call.
  TimelineMomentsRecord(self, other);
  TimeLine_Get(1)->DeleteMoment(4);
  TimeLine_Get(1)->Clear();
}

class RunMomentTest : public EventLogFixture {
 protected:
  void SetUp() override {
    EventLogFixture::SetUp();
    g_timelineMomentsSeen.clear();
    // Arbitrary values that differ from those a moment sets, so a context that was not restored is
    // noticed.
    g_heldVariables.eventType = 9;
    g_heldVariables.eventNumber = 8;
    g_heldVariables.eventObject = 7;
    const int record = native_.Add(TimelineMomentsRecord);
    const int removeSelf = native_.Add(RemoveSelf);
    LoadTimeLines({{.name = "tl_a", .moments = {{0, record}, {5, std::nullopt}}},
                   {.name = "tl_b", .moments = {{4, removeSelf}}}});
    self_ = AddInstance(100001, 0);
  }

  CInstance* self_ = nullptr;
};

TEST_F(RunMomentTest, RunsInTheContextOfTheTimeLineAndRestoresIt) {
  TimeLine_RunMoment(self_, self_, 0, 0);
  ASSERT_EQ(g_timelineMomentsSeen.size(), 1u);
  EXPECT_EQ(g_timelineMomentsSeen[0].type, 100000);
  EXPECT_EQ(g_timelineMomentsSeen[0].number, 0);
  EXPECT_EQ(g_timelineMomentsSeen[0].object, 0);
  EXPECT_EQ(g_heldVariables.eventType, 9);
  EXPECT_EQ(g_heldVariables.eventNumber, 8);
  EXPECT_EQ(g_heldVariables.eventObject, 7);
}

TEST_F(RunMomentTest, RunsNothingWithoutCodeATimeLineOrWhileARoomChangeIsPending) {
  TimeLine_RunMoment(self_, self_, 0, 1);  // a moment without event data
  TimeLine_RunMoment(self_, self_, 0, 2);  // no such moment
  TimeLine_RunMoment(self_, self_, 5, 0);  // no such time line
  // Any room index counts as a pending change, even 0. The call below is the one that does run its
  // moment in the test above.
  g_runState.pendingRoomCode = 0;
  TimeLine_RunMoment(self_, self_, 0, 0);
  EXPECT_TRUE(g_timelineMomentsSeen.empty());
}

TEST_F(RunMomentTest, AMomentMayRemoveItselfWhileItRuns) {
  TimeLine_RunMoment(self_, self_, 1, 0);
  ASSERT_EQ(g_timelineMomentsSeen.size(), 1u);
  // The event number is the moment's time, 4, and not its index, 0.
  EXPECT_EQ(g_timelineMomentsSeen[0].number, 4);
  EXPECT_EQ(TimeLine_Get(1)->GetCount(), 0);
}

}  // namespace
