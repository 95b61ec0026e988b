// The ds_* script functions, called directly with argument values.
#include "ds/ds_functions.h"

#include <gmock/gmock.h>

#include "core/function_table.h"
#include "vm/function_lookup.h"
#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_startup.h"
#include "ds_test_values.h"
#include "gfx/release_mode.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using DsFunctionsTest = DsErrorTest;

// Ids are slot numbers. Destroying list 1 opens a gap that the next creation fills before the
// table moves on to 3, so an id kept after destruction may come to name another structure.
TEST_F(DsFunctionsTest, IdsTakeTheLowestFreeSlot) {
  EXPECT_EQ(CallDs(F_DsListCreate, {}).Real(), 0);
  EXPECT_EQ(CallDs(F_DsListCreate, {}).Real(), 1);
  EXPECT_EQ(CallDs(F_DsListCreate, {}).Real(), 2);
  CallDs(F_DsListDestroy, {1});
  EXPECT_EQ(CallDs(F_DsListCreate, {}).Real(), 1);
  EXPECT_EQ(CallDs(F_DsListCreate, {}).Real(), 3);
  // Each kind has its own table.
  EXPECT_EQ(CallDs(F_DsMapCreate, {}).Real(), 0);
  EXPECT_EQ(CallDs(F_DsGridCreate, {2, 2}).Real(), 0);
}

TEST_F(DsFunctionsTest, TablesGrowSixteenSlotsAtATime) {
  for (int i = 0; i < 16; ++i) CallDs(F_DsStackCreate, {});
  EXPECT_EQ(g_dsStacks.capacity, 16);
  // The seventeenth stack no longer fits in slots 0 to 15, so the capacity goes from 16 to 32. The
  // count handed out with the table is 17, the slots reached so far, and not the capacity.
  EXPECT_EQ(CallDs(F_DsStackCreate, {}).Real(), 16);
  EXPECT_EQ(g_dsStacks.capacity, 32);
  int32_t count = 0;
  ASSERT_NE(DsStack_GetTable(&count), nullptr);
  EXPECT_EQ(count, 17);
}

// The second argument selects the kind, with 2 standing for lists. List 0 therefore does not make
// id 0 exist for kind 1, and an unknown kind or a negative id simply answers 0.
TEST_F(DsFunctionsTest, ExistsAnswersPerKindAndNeverReports) {
  EXPECT_EQ(CallDs(F_DsExists, {0, 2}).Real(), 0);
  CallDs(F_DsListCreate, {});
  EXPECT_EQ(CallDs(F_DsExists, {0, 2}).Real(), 1);
  EXPECT_EQ(CallDs(F_DsExists, {0, 1}).Real(), 0);
  EXPECT_EQ(CallDs(F_DsExists, {0, 7}).Real(), 0);
  EXPECT_EQ(CallDs(F_DsExists, {-1, 1}).Real(), 0);
  EXPECT_THAT(errors_.Take(), Not(HasSubstr(kMissing)));
}

TEST_F(DsFunctionsTest, MissingStructuresAreReported) {
  // Discards whatever was reported before, so that the next check sees only the calls made after
  // this line.
  errors_.Take();
  CallDs(F_DsMapDestroy, {-1});
  EXPECT_THAT(errors_.Take(), HasSubstr(kMissing));
  const int32_t map = static_cast<int32_t>(CallDs(F_DsMapCreate, {}).Real());
  CallDs(F_DsMapDestroy, {map});
  CallDs(F_DsMapDestroy, {map});  // destroyed before: silent
  CallDs(F_DsListCreate, {});
  CallDs(F_DsListDestroy, {0});
  // A list destroyed twice is as silent as a map, but the stack below is reported on its second
  // destruction. The kinds differ here, and scripts can see the difference.
  CallDs(F_DsListDestroy, {0});
  EXPECT_THAT(errors_.Take(), Not(HasSubstr(kMissing)));
  CallDs(F_DsStackCreate, {});
  CallDs(F_DsStackDestroy, {0});
  CallDs(F_DsStackDestroy, {0});
  EXPECT_THAT(errors_.Take(), HasSubstr(kMissing));
  // The third argument of CallDs is what the result holds before the call. The 7 shows that
  // ds_map_add writes a 0 of its own when the map is missing.
  EXPECT_EQ(CallDs(F_DsMapAdd, {map, "k", 1}, Val(7)).Real(), 0);
  EXPECT_THAT(errors_.Take(), HasSubstr(kMissing));
  // The size of a missing list leaves the result as it was, so the preset text comes back.
  const Val size = CallDs(F_DsListSize, {9}, Val("unchanged"));
  EXPECT_EQ(size.Text(), "unchanged");
}

// All three structures exist, so the report comes from the absence of values to add and not from a
// bad id. The message is nevertheless the one used for a missing structure.
TEST_F(DsFunctionsTest, AddAndPushWithTheIdAloneReportButEnqueueIsSilent) {
  CallDs(F_DsListCreate, {});
  CallDs(F_DsStackCreate, {});
  CallDs(F_DsQueueCreate, {});
  errors_.Take();
  CallDs(F_DsQueueEnqueue, {0});
  EXPECT_THAT(errors_.Take(), Not(HasSubstr(kMissing)));
  CallDs(F_DsListAdd, {0});
  EXPECT_THAT(errors_.Take(), HasSubstr(kMissing));
  CallDs(F_DsStackPush, {0});
  EXPECT_THAT(errors_.Take(), HasSubstr(kMissing));
}

TEST_F(DsFunctionsTest, StackAndQueueOrder) {
  CallDs(F_DsStackCreate, {});
  CallDs(F_DsStackPush, {0, 1, 2, 3});
  EXPECT_EQ(CallDs(F_DsStackPop, {0}).Real(), 3);
  EXPECT_EQ(CallDs(F_DsStackTop, {0}).Real(), 2);
  CallDs(F_DsQueueCreate, {});
  CallDs(F_DsQueueEnqueue, {0, 1, 2, 3});
  // Taking 1 from the front leaves 2 and 3, so the head is then 2 and the tail, where values are
  // added, is 3.
  EXPECT_EQ(CallDs(F_DsQueueDequeue, {0}).Real(), 1);
  EXPECT_EQ(CallDs(F_DsQueueTail, {0}).Real(), 3);
  EXPECT_EQ(CallDs(F_DsQueueHead, {0}).Real(), 2);
  CallDs(F_DsStackCreate, {});
  errors_.Take();
  // Popping an empty stack replaces the preset 5 with undefined. That is an ordinary answer and
  // not an error, unlike a missing stack.
  EXPECT_EQ(CallDs(F_DsStackPop, {1}, Val(5)).Kind(), VALUE_UNDEFINED);
  EXPECT_THAT(errors_.Take(), Not(HasSubstr(kMissing)));
}

// Structure i holds the single value i * 10, so the value that arrives tells which source was
// read. The queue copy rounds 1.6 to 2 and brings 20; the stack copy truncates it to 1 and brings
// 10.
TEST_F(DsFunctionsTest, CopySourceIdsRoundOrTruncateAsEachFunctionReadsThem) {
  for (int i = 0; i < 3; ++i) {
    CallDs(F_DsQueueCreate, {});
    CallDs(F_DsStackCreate, {});
    CallDs(F_DsQueueEnqueue, {i, i * 10});
    CallDs(F_DsStackPush, {i, i * 10});
  }
  CallDs(F_DsQueueCopy, {0, 1.6});
  EXPECT_EQ(CallDs(F_DsQueueHead, {0}).Real(), 20);
  CallDs(F_DsStackCopy, {0, 1.6});
  EXPECT_EQ(CallDs(F_DsStackTop, {0}).Real(), 10);
}

TEST_F(DsFunctionsTest, ListFindUsesThePrecision) {
  CallDs(F_DsListCreate, {});
  CallDs(F_DsListAdd, {0, 1, 0.3});
  // In doubles 0.1 + 0.2 is slightly more than 0.3, so an exact comparison would miss the element
  // at index 1.
  EXPECT_EQ(CallDs(F_DsListFindIndex, {0, 0.1 + 0.2}).Real(), 1);
  EXPECT_EQ(CallDs(F_DsListFindIndex, {0, 1.005}).Real(), -1);
  CallDs(F_DsSetPrecision, {0.01});
  // The difference of 0.005 is within 0.01, so the element 1 at index 0 now matches. The precision
  // is shared state and stays in force for the calls that follow.
  EXPECT_EQ(CallDs(F_DsListFindIndex, {0, 1.005}).Real(), 0);
  CallDs(F_DsSetPrecision, {0});
  // With a precision of 0 even an equal number is not found, which fits a rule that the difference
  // must be smaller than the precision.
  EXPECT_EQ(CallDs(F_DsListFindIndex, {0, 1}).Real(), -1);
}

TEST_F(DsFunctionsTest, ListSortOfMixedValues) {
  CallDs(F_DsListCreate, {});
  CallDs(F_DsListAdd, {0, 3, "b", 1, "a"});
  // A true second argument sorts upwards, with numbers ahead of texts: 3, "b", 1, "a" becomes 1,
  // 3, "a", "b". Reading one past the end or at -1 gives undefined.
  CallDs(F_DsListSort, {0, 1});
  EXPECT_EQ(CallDs(F_DsListFindValue, {0, 0}).Real(), 1);
  EXPECT_EQ(CallDs(F_DsListFindValue, {0, 1}).Real(), 3);
  EXPECT_EQ(CallDs(F_DsListFindValue, {0, 2}).Text(), "a");
  EXPECT_EQ(CallDs(F_DsListFindValue, {0, 3}).Text(), "b");
  EXPECT_EQ(CallDs(F_DsListFindValue, {0, 4}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(CallDs(F_DsListFindValue, {0, -1}).Kind(), VALUE_UNDEFINED);
}

TEST_F(DsFunctionsTest, ListSetFormsHandBackTheOldOrNewValue) {
  CallDs(F_DsListCreate, {});
  CallDs(F_DsListAdd, {0, 1, 2});
  // Writing at index 5 stretches the list from two elements to six. There was no old value to hand
  // back, so the result is a real 0; the next call finds the 7 stored here and returns it.
  const Val post = CallDs(F_DsListSetPost, {0, 5, 7});
  EXPECT_EQ(post.Kind(), VALUE_REAL);
  EXPECT_EQ(post.Real(), 0);
  EXPECT_EQ(CallDs(F_DsListSize, {0}).Real(), 6);
  EXPECT_EQ(CallDs(F_DsListSetPost, {0, 5, 8}).Real(), 7);
  EXPECT_EQ(CallDs(F_DsListSetPre, {0.6, 0, 9}).Text(), "");
  EXPECT_EQ(CallDs(F_DsListSetPre, {0, 0, "nine"}).Text(), "nine");
  // A negative index is ignored and does not grow the list.
  CallDs(F_DsListSet, {0, -1, 3});
  EXPECT_EQ(CallDs(F_DsListSize, {0}).Real(), 6);
}

TEST_F(DsFunctionsTest, MarkedElementsOwnTheirStructures) {
  CallDs(F_DsListCreate, {});
  const int32_t map = static_cast<int32_t>(CallDs(F_DsMapCreate, {}).Real());
  CallDs(F_DsListAdd, {0, map});
  const Val marked = CallDs(F_DsListMarkAsMap, {0, 0});
  // The raw kind is compared because it would show a mark. Marks stay inside the list: neither the
  // marking call nor a later read hands one to the script, which sees a plain id.
  EXPECT_EQ(marked.v.kind, VALUE_REAL);
  EXPECT_EQ(marked.Real(), map);
  EXPECT_EQ(CallDs(F_DsListFindValue, {0, 0}).v.kind, VALUE_REAL);
  // There is no element 5 to mark, so the result is undefined.
  EXPECT_EQ(CallDs(F_DsListMarkAsList, {0, 5}).Kind(), VALUE_UNDEFINED);
  // The mark made the list the owner of the map, so the map goes with it. An unmarked id would be
  // just a number.
  CallDs(F_DsListDestroy, {0});
  EXPECT_EQ(DsMap_Lookup(map), nullptr);
}

TEST_F(DsFunctionsTest, MapAddReplaceAndSetForms) {
  CallDs(F_DsMapCreate, {});
  // The result of an add tells whether the key was new; a refused add keeps the old value, 1.
  // Replace always stores, and answers 1 only if the key was there before.
  EXPECT_EQ(CallDs(F_DsMapAdd, {0, "k", 1}).Real(), 1);
  EXPECT_EQ(CallDs(F_DsMapAdd, {0, "k", 2}).Real(), 0);
  EXPECT_EQ(CallDs(F_DsMapFindValue, {0, "k"}).Real(), 1);
  EXPECT_EQ(CallDs(F_DsMapReplace, {0, "new", 3}).Real(), 0);
  EXPECT_EQ(CallDs(F_DsMapReplace, {0, "new", 4}).Real(), 1);
  // The post form normally returns the old value, but an absent key has none, so the first call
  // returns the new 5. The second returns that 5 while storing 6.
  EXPECT_EQ(CallDs(F_DsMapSetPost, {0, "absent", 5}).Real(), 5);
  EXPECT_EQ(CallDs(F_DsMapSetPost, {0, "absent", 6}).Real(), 5);
  EXPECT_EQ(CallDs(F_DsMapSetPre, {0, "absent", 7}).Real(), 7);
  // Even without a map 9 the pre form hands back the value it was given.
  EXPECT_EQ(CallDs(F_DsMapSetPre, {9, "x", 8}).Real(), 8);
  EXPECT_EQ(CallDs(F_DsMapFindValue, {0, "nothing"}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(CallDs(F_DsMapExists, {0, "k"}).Real(), 1);
  CallDs(F_DsMapDelete, {0, "k"});
  EXPECT_EQ(CallDs(F_DsMapExists, {0, "k"}).Real(), 0);
}

TEST_F(DsFunctionsTest, MapNestedValuesAreCheckedAndMarked) {
  CallDs(F_DsMapCreate, {});
  const int32_t list = static_cast<int32_t>(CallDs(F_DsListCreate, {}).Real());
  EXPECT_EQ(CallDs(F_DsMapAddList, {0, "l", list}).Real(), 1);
  // A script reads the bare id, while the entry itself, looked up directly on the next line,
  // carries the list mark.
  EXPECT_EQ(CallDs(F_DsMapFindValue, {0, "l"}).v.kind, VALUE_REAL);
  EXPECT_EQ(DsMap_Lookup(0)->Find(&Val("l"))->value.kind, VALUE_REAL | kValueMarkList);
  errors_.Take();
  const int32_t gone = static_cast<int32_t>(CallDs(F_DsListCreate, {}).Real());
  CallDs(F_DsListDestroy, {gone});
  EXPECT_EQ(CallDs(F_DsMapAddList, {0, "gone", gone}).Real(), 0);
  EXPECT_THAT(errors_.Take(), HasSubstr("Invalid list index for value"));
  // Map 0 exists, but its id given as a text is refused. The failed add leaves no "m" behind,
  // which is why the first replace below answers 0 and the second 1.
  EXPECT_EQ(CallDs(F_DsMapAddMap, {0, "m", "0"}).Real(), 0);
  EXPECT_THAT(errors_.Take(), HasSubstr("Invalid map index for value"));
  const int32_t inner = static_cast<int32_t>(CallDs(F_DsMapCreate, {}).Real());
  EXPECT_EQ(CallDs(F_DsMapReplaceMap, {0, "m", inner}).Real(), 0);
  EXPECT_EQ(CallDs(F_DsMapReplaceMap, {0, "m", inner}).Real(), 1);
  // Clearing destroys the marked list and map along with their entries, but map 0 itself stays
  // usable.
  CallDs(F_DsMapClear, {0});
  EXPECT_EQ(DsList_Lookup(list), nullptr);
  EXPECT_EQ(DsMap_Lookup(inner), nullptr);
  EXPECT_NE(DsMap_Lookup(0), nullptr);
}

TEST_F(DsFunctionsTest, FindValueRoundsTheIdAndSizeTruncatesIt) {
  for (int i = 0; i < 4; ++i) {
    CallDs(F_DsMapCreate, {});
    CallDs(F_DsMapAdd, {i, "id", i});
  }
  // Map i stores i under "id", which reveals the map that was read. Finding takes 2.5 to 2 and 2.7
  // to 3.
  EXPECT_EQ(CallDs(F_DsMapFindValue, {2.5, "id"}).Real(), 2);
  EXPECT_EQ(CallDs(F_DsMapFindValue, {2.7, "id"}).Real(), 3);
  CallDs(F_DsMapAdd, {2, "more", 1});
  // Map 2 now has two entries and map 3 only one, so the answer 2 shows that the size function cut
  // 2.7 down to 2.
  EXPECT_EQ(CallDs(F_DsMapSize, {2.7}).Real(), 2);
}

TEST_F(DsFunctionsTest, MapWalkReturnsKeysWithoutMarks) {
  CallDs(F_DsMapCreate, {});
  EXPECT_EQ(CallDs(F_DsMapFindFirst, {0}).Kind(), VALUE_UNDEFINED);
  CallDs(F_DsMapAdd, {0, "a", 1});
  CallDs(F_DsMapAdd, {0, "b", 2});
  // The test does not assume which key comes first; it only requires that next, previous and last
  // agree with each other. The walk holds no position of its own: each step starts from the key
  // passed in.
  const Val first = CallDs(F_DsMapFindFirst, {0});
  const Val next = CallDs(F_DsMapFindNext, {0, first});
  EXPECT_EQ(CallDs(F_DsMapFindNext, {0, next}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(CallDs(F_DsMapFindPrevious, {0, next}).Text(), first.Text());
  EXPECT_EQ(CallDs(F_DsMapFindLast, {0}).Text(), next.Text());
}

TEST_F(DsFunctionsTest, TextFormsThroughTheScriptFunctions) {
  CallDs(F_DsListCreate, {});
  EXPECT_EQ(CallDs(F_DsListWrite, {0}).Text(), "2D01000000000000");
  CallDs(F_DsListAdd, {0, 1});
  EXPECT_EQ(CallDs(F_DsListWrite, {0}).Text(), "2D0100000100000000000000000000000000F03F");
  CallDs(F_DsStackCreate, {});
  CallDs(F_DsStackPush, {0, "hi"});
  const Val stackText = CallDs(F_DsStackWrite, {0});
  EXPECT_EQ(stackText.Text(), "650000000100000001000000020000006869");
  // A stack's text is not accepted by a list, and the list keeps its single element 1 instead of
  // being emptied.
  CallDs(F_DsListRead, {0, stackText});
  EXPECT_EQ(CallDs(F_DsListSize, {0}).Real(), 1);
  EXPECT_EQ(CallDs(F_DsListFindValue, {0, 0}).Real(), 1);
  CallDs(F_DsMapCreate, {});
  CallDs(F_DsMapAdd, {0, "a", 1});
  EXPECT_EQ(CallDs(F_DsMapWrite, {0}).Text(), "1:61:3FF0");
  // Reading replaces the old contents but keeps both entries of the repeated key: appending would
  // give three entries and merging one. A find then returns the first of the two, 1.
  CallDs(F_DsMapRead, {0, "1:61:3FF0,1:61:40"});
  EXPECT_EQ(CallDs(F_DsMapSize, {0}).Real(), 2);
  EXPECT_EQ(CallDs(F_DsMapFindValue, {0, "a"}).Real(), 1);
  CallDs(F_DsPriorityCreate, {});
  CallDs(F_DsPriorityCreate, {});
  CallDs(F_DsPriorityCreate, {});
  CallDs(F_DsPriorityAdd, {2, "two", 1});
  // Only queue 2 has an entry, so finding "two" afterwards shows that 1.5 was rounded up to 2.
  const Val written = CallDs(F_DsPriorityWrite, {1.5});
  CallDs(F_DsPriorityRead, {0, written});
  EXPECT_EQ(CallDs(F_DsPriorityFindMin, {0}).Text(), "two");
  CallDs(F_DsGridCreate, {2, 2});
  CallDs(F_DsGridSet, {0, 1, 1, "cell"});
  const Val grid = CallDs(F_DsGridWrite, {0});
  CallDs(F_DsGridCreate, {1, 1});
  // Grid 1 starts as a single cell. Reading takes over the written size too, otherwise the cell at
  // 1, 1 would be out of bounds.
  CallDs(F_DsGridRead, {1, grid});
  EXPECT_EQ(CallDs(F_DsGridGet, {1, 1, 1}).Text(), "cell");
}

TEST_F(DsFunctionsTest, PriorityMinAndMax) {
  CallDs(F_DsPriorityCreate, {});
  EXPECT_EQ(CallDs(F_DsPriorityFindMin, {0}, Val(3)).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(CallDs(F_DsPriorityDeleteMin, {0}).Real(), 0);
  CallDs(F_DsPriorityAdd, {0, "A", 1});
  CallDs(F_DsPriorityAdd, {0, "B", 1});
  CallDs(F_DsPriorityAdd, {0, "C", 1});
  // Added last on purpose for the order below: when A is removed, this entry moves into its slot
  // and gives "high", "B", "C". Had C been last, it would have overtaken B.
  CallDs(F_DsPriorityAdd, {0, "high", 9});
  EXPECT_EQ(CallDs(F_DsPriorityFindMax, {0}).Text(), "high");
  EXPECT_EQ(CallDs(F_DsPriorityDeleteMin, {0}).Text(), "A");
  // The last entry moved into the gap, so B is the first of the lowest now.
  EXPECT_EQ(CallDs(F_DsPriorityFindMin, {0}).Text(), "B");
  EXPECT_EQ(CallDs(F_DsPriorityFindPriority, {0, "C"}).Real(), 1);
  // Lowering C to 0 puts it below B's 1, so it is removed next, and B and "high" remain.
  CallDs(F_DsPriorityChangePriority, {0, "C", 0});
  EXPECT_EQ(CallDs(F_DsPriorityDeleteMin, {0}).Text(), "C");
  EXPECT_EQ(CallDs(F_DsPrioritySize, {0}).Real(), 2);
}

TEST_F(DsFunctionsTest, GridBoundsAndResize) {
  CallDs(F_DsGridCreate, {4, 3});
  errors_.Take();
  const Val outside = CallDs(F_DsGridGet, {0, -1, 0}, Val(5));
  EXPECT_EQ(outside.Kind(), VALUE_UNDEFINED);
  EXPECT_THAT(errors_.Take(), HasSubstr("Grid 0, index out of bounds writing [-1,0] - size is [4,3]"));
  CallDs(F_DsGridSet, {0, 1, 1, 5});
  EXPECT_EQ(CallDs(F_DsGridSetPost, {0, 1, 1, 7}).Real(), 5);
  EXPECT_EQ(CallDs(F_DsGridGet, {0, 1, 1}).Real(), 7);
  EXPECT_EQ(CallDs(F_DsGridSetPre, {0, 1, 1, 8}).Real(), 8);
  // A dimension of 0 is refused with a fatal message and the grid keeps its size, as the width of
  // 4 shows. The call still returns here, so the test can go on.
  CallDs(F_DsGridResize, {0, 0, 5});
  const std::string fatal = errors_.Take();
  EXPECT_THAT(fatal, HasSubstr("Error: Can not resize a grid with a dimension of <=0"));
  EXPECT_THAT(fatal, HasSubstr("FATAL"));
  EXPECT_EQ(CallDs(F_DsGridWidth, {0}).Real(), 4);
  CallDs(F_DsGridResize, {0, 1, 1});
  EXPECT_EQ(CallDs(F_DsGridHeight, {0}).Real(), 1);
  CallDs(F_DsGridDestroy, {0});
  errors_.Take();
  // Unlike the size of a missing list, the width of a missing grid overwrites the preset result,
  // with 0.
  EXPECT_EQ(CallDs(F_DsGridWidth, {0}, Val(9)).Real(), 0);
  EXPECT_THAT(errors_.Take(), HasSubstr(kMissing));
  // A refused creation answers -1, which is not a valid id.
  EXPECT_EQ(CallDs(F_DsGridCreate, {-1, 2}).Real(), -1);
  EXPECT_THAT(errors_.Take(), HasSubstr("FATAL"));
}

TEST_F(DsFunctionsTest, GridSortDirectionIsABool) {
  CallDs(F_DsGridCreate, {1, 3});
  for (int y = 0; y < 3; ++y) CallDs(F_DsGridSet, {0, 0, y, y});
  // The column holds 0, 1, 2. The direction 0.4 reads as false and sorts downwards, bringing 2 to
  // the top; 0.6 reads as true and brings back 0.
  CallDs(F_DsGridSort, {0, 0, 0.4});
  EXPECT_EQ(CallDs(F_DsGridGet, {0, 0, 0}).Real(), 2);
  CallDs(F_DsGridSort, {0, 0, 0.6});
  EXPECT_EQ(CallDs(F_DsGridGet, {0, 0, 0}).Real(), 0);
}

TEST_F(DsFunctionsTest, GridRegionsQueriesAndCopies) {
  CallDs(F_DsGridCreate, {3, 3});
  CallDs(F_DsGridSetRegion, {0, 0, 0, 2, 2, 1});
  // The disk of radius 1 covers the centre and its four direct neighbours; the corners are farther
  // away. Five of the nine ones become 2, hence the sum of 9 + 5 = 14.
  CallDs(F_DsGridAddDisk, {0, 1, 1, 1, 1});
  EXPECT_EQ(CallDs(F_DsGridGetSum, {0, 0, 0, 2, 2}).Real(), 14);
  EXPECT_EQ(CallDs(F_DsGridGetDiskMax, {0, 1, 1, 1}).Real(), 2);
  EXPECT_EQ(CallDs(F_DsGridValueDiskExists, {0, 0, 0, 0, 2}).Real(), 0);
  // Both 0, 1 and 1, 0 hold a 2. The answer 0, 1 shows that the search goes down a column before
  // moving to the next x.
  EXPECT_EQ(CallDs(F_DsGridValueX, {0, 0, 0, 2, 2, 2}).Real(), 0);
  EXPECT_EQ(CallDs(F_DsGridValueY, {0, 0, 0, 2, 2, 2}).Real(), 1);
  CallDs(F_DsGridCreate, {1, 1});
  CallDs(F_DsGridCopy, {1, 0});
  EXPECT_EQ(CallDs(F_DsGridWidth, {1}).Real(), 3);
  // Multiplies grid 1 by the same region of grid 0. The copy made them equal, so the centre
  // becomes 2 * 2 = 4.
  CallDs(F_DsGridMultiplyGridRegion, {1, 0, 0, 0, 2, 2, 0, 0});
  EXPECT_EQ(CallDs(F_DsGridGet, {1, 1, 1}).Real(), 4);
  errors_.Take();
  // The target exists but the source, grid 5, does not; that is reported as well.
  CallDs(F_DsGridSetGridRegion, {1, 5, 0, 0, 2, 2, 0, 0});
  EXPECT_THAT(errors_.Take(), HasSubstr(kMissing));
}

TEST_F(DsFunctionsTest, StructuresThatReachThemselvesAreFreedOnce) {
  // A map holding its own id, marked.
  CallDs(F_DsMapCreate, {});
  CallDs(F_DsMapAddMap, {0, "self", 0});
  // Following the mark leads back to the map being cleared, which must survive its own clearing.
  // Destroying it, below, must not free it a second time.
  CallDs(F_DsMapClear, {0});
  ASSERT_NE(DsMap_Lookup(0), nullptr) << "clearing never destroys the map being cleared";
  CallDs(F_DsMapAddMap, {0, "self", 0});
  CallDs(F_DsMapDestroy, {0});
  EXPECT_EQ(DsMap_Lookup(0), nullptr);
  // A list and a map holding each other.
  CallDs(F_DsListCreate, {});
  CallDs(F_DsMapCreate, {});
  CallDs(F_DsListAdd, {0, 0});
  CallDs(F_DsListMarkAsMap, {0, 0});
  CallDs(F_DsMapAddList, {0, "list", 0});
  // Clearing the list destroys the map it owns, and the map in turn owns this list. The list must
  // come out of that alive.
  CallDs(F_DsListClear, {0});
  EXPECT_NE(DsList_Lookup(0), nullptr);
  EXPECT_EQ(DsMap_Lookup(0), nullptr);
  // A deep chain of lists, each owning the next.
  for (int i = 0; i < 20000; ++i) CallDs(F_DsListCreate, {});
  // List 0 survived, so the new ids run from 1 to 20000 and list i comes to own list i + 1.
  // Destroying list 1 must reach the far end, a depth at which one nested call per list could
  // exhaust the stack.
  for (int i = 1; i < 20000; ++i) {
    CallDs(F_DsListAdd, {i, i + 1});
    CallDs(F_DsListMarkAsList, {i, 0});
  }
  CallDs(F_DsListDestroy, {1});
  EXPECT_EQ(DsList_Lookup(20000), nullptr);
  EXPECT_NE(DsList_Lookup(0), nullptr);
}

TEST_F(DsFunctionsTest, RegistrationAndTheReleaseModeAccessors) {
  // Starts from an empty table, so that the count and the positions checked below come from this
  // registration alone.
  Function_FreeTable();
  InitDSFunctions();
  EXPECT_EQ(Function_Count(), 128);
  const FunctionEntry* table = Function_Table();
  EXPECT_STREQ(table[0].name, "ds_set_precision");
  EXPECT_STREQ(table[Function_Count() - 1].name, "ds_grid_sort");
  EXPECT_EQ(table[Function_Count() - 1].argumentCount, 3);
  int id = -1;
  // The secure map files come right after ds_map_read.
  ASSERT_TRUE(Function_Find("ds_map_read", &id));
  EXPECT_STREQ(table[id + 1].name, "ds_map_secure_save");
  EXPECT_EQ(table[id + 1].argumentCount, 2);
  EXPECT_STREQ(table[id + 2].name, "ds_map_secure_load");
  EXPECT_EQ(table[id + 2].argumentCount, 1);
  EXPECT_STREQ(table[id + 3].name, "ds_priority_create");
  ASSERT_TRUE(Function_Find("ds_grid_get", &id));
  EXPECT_EQ(table[id].handler, F_DsGridGet);
  ASSERT_TRUE(Function_Find("ds_stack_push", &id));
  // An argument count of -1 marks a function that takes a variable number of arguments.
  EXPECT_EQ(table[id].argumentCount, -1);

  CallDs(F_DsGridCreate, {4, 3});
  CallDs(F_DsGridSet, {0, 2, 2, "v"});
  // Switching the mode off exchanges the grid accessors in the table for fast ones. They still
  // check id and bounds, but give undefined or skip the write without reporting.
  ReleaseMode_Set(false);
  ASSERT_TRUE(Function_Find("ds_grid_get", &id));
  TRoutine get = Function_Table()[id].handler;
  EXPECT_EQ(get, F_DsGridGetFast);
  errors_.Take();
  EXPECT_EQ(CallDs(get, {0, 2, 2}).Text(), "v");
  EXPECT_EQ(CallDs(get, {0, 9, 2}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(CallDs(get, {7, 0, 0}).Kind(), VALUE_UNDEFINED);
  ASSERT_TRUE(Function_Find("ds_grid_set", &id));
  CallDs(Function_Table()[id].handler, {0, -1, 0, 1});
  // Covers all the calls since the last take: two reads outside any cell and one write at -1.
  EXPECT_EQ(errors_.Take(), "");
  // The mode is global, so it is switched back, which also puts the reporting accessor back into
  // the table.
  ReleaseMode_Set(true);
  ASSERT_TRUE(Function_Find("ds_grid_get", &id));
  EXPECT_EQ(Function_Table()[id].handler, F_DsGridGet);
  Function_FreeTable();
}

}  // namespace
