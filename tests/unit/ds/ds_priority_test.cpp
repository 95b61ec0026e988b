/*
 * Checks the priority queue as an unsorted array of value and priority pairs that is searched from
 * index 0. Ties therefore depend on position, and a removal changes positions because the last
 * entry fills the gap. Priorities are compared with the rules and the precision shared by the data
 * structures, which the fixture resets to 1e-08.
 */
#include "ds/ds_priority.h"

#include "ds_test_values.h"

namespace {

using PriorityTest = DsTest;

TEST_F(PriorityTest, TiesGoToTheLowestIndexAndRemovalMovesTheLastEntry) {
  CDS_Priority p;
  p.Add(&Val("A"), &Val(1));
  p.Add(&Val("B"), &Val(1));
  p.Add(&Val("C"), &Val(1));
  EXPECT_EQ(Val(*p.FindMin()).Text(), "A");
  Val out;
  p.DeleteMin(&out);
  EXPECT_EQ(out.Text(), "A");
  // Removing A from index 0 moved C there, so C now wins the tie against B although B was added
  // earlier.
  EXPECT_EQ(Val(*p.ValueAt(0)).Text(), "C");
  EXPECT_EQ(Val(*p.FindMin()).Text(), "C");
}

TEST_F(PriorityTest, MaximumIsTheFirstOfTheHighest) {
  CDS_Priority p;
  p.Add(&Val("five"), &Val(5));
  p.Add(&Val("seven a"), &Val(7));
  p.Add(&Val("seven b"), &Val(7));
  EXPECT_EQ(Val(*p.FindMax()).Text(), "seven a");
}

TEST_F(PriorityTest, RealPrioritiesComeBeforeStrings) {
  CDS_Priority p;
  p.Add(&Val("two"), &Val(2));
  // The string "1" ranks above the real 2 because kinds are ordered before any numeric meaning is
  // considered.
  p.Add(&Val("one"), &Val("1"));
  EXPECT_EQ(Val(*p.FindMin()).Text(), "two");
  EXPECT_EQ(Val(*p.FindMax()).Text(), "one");
}

TEST_F(PriorityTest, EmptyQueueGivesZeroOnDeleteAndNothingOnFind) {
  CDS_Priority p;
  Val out("stale");
  // An empty queue still writes to out: the old string is replaced by a real 0.
  p.DeleteMin(&out);
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.Real(), 0);
  p.DeleteMax(&out);
  EXPECT_EQ(out.Real(), 0);
  EXPECT_EQ(p.FindMin(), nullptr);
  EXPECT_EQ(p.FindMax(), nullptr);
  EXPECT_EQ(p.FindPriority(&Val(1)), nullptr);
}

TEST_F(PriorityTest, ChangeAndDeleteActOnTheFirstOccurrenceOnly) {
  CDS_Priority p;
  p.Add(&Val("x"), &Val(1));
  p.Add(&Val("x"), &Val(2));
  p.ChangePriority(&Val("x"), &Val(9));
  EXPECT_EQ(p.PriorityAt(0)->real, 9);
  EXPECT_EQ(p.PriorityAt(1)->real, 2);
  // This removes the entry at index 0, whose priority became 9, and leaves the second "x" with 2.
  p.DeleteValue(&Val("x"));
  EXPECT_EQ(p.Size(), 1);
  EXPECT_EQ(p.FindPriority(&Val("x"))->real, 2);
}

TEST_F(PriorityTest, NearlyEqualPrioritiesLetTheEarlierEntryWin) {
  CDS_Priority p;
  // The two priorities differ by 1e-09, below the precision of 1e-08, so they count as a tie for
  // both searches.
  p.Add(&Val("early"), &Val(1.000000001));
  p.Add(&Val("late"), &Val(1.0));
  EXPECT_EQ(Val(*p.FindMin()).Text(), "early");
  EXPECT_EQ(Val(*p.FindMax()).Text(), "early");
}

TEST_F(PriorityTest, DeleteMaxReturnsTheValueAndCopyIsIndependent) {
  CDS_Priority p;
  for (int i = 0; i < 20; ++i) p.Add(&Val(i * 10), &Val(i));
  CDS_Priority copy;
  copy.Assign(&p);
  Val out;
  copy.DeleteMax(&out);
  EXPECT_EQ(out.Real(), 190);
  EXPECT_EQ(copy.Size(), 19);
  EXPECT_EQ(p.Size(), 20);
}

}  // namespace
