#include "ds/ds_list.h"

#include "ds/ds_map.h"
#include "ds_test_values.h"

namespace {

using ListTest = DsTest;

std::vector<double> Reals(CDS_List& list) {
  std::vector<double> out;
  for (int32_t i = 0; i < list.Size(); ++i) out.push_back(list.Get(i)->real);
  return out;
}

TEST_F(ListTest, InsertAppendsAtTheEndAndIgnoresPositionsOutside) {
  CDS_List list;
  list.Add(&Val(1));
  list.Add(&Val(2));
  list.Insert(2, &Val(3));
  list.Insert(0, &Val(0));
  list.Insert(5, &Val(9));
  list.Insert(-1, &Val(9));
  EXPECT_EQ(Reals(list), (std::vector<double>{0, 1, 2, 3}));
}

TEST_F(ListTest, SetBeyondTheEndExtendsWithZeros) {
  CDS_List list;
  list.Set(10, &Val(5));
  EXPECT_EQ(list.Size(), 11);
  for (int32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(list.Get(i)->kind, VALUE_REAL);
    EXPECT_EQ(list.Get(i)->real, 0);
  }
  EXPECT_EQ(list.Get(10)->real, 5);
  EXPECT_EQ(list.Set(-1, &Val(1)), nullptr);
  EXPECT_EQ(list.Size(), 11);
}

TEST_F(ListTest, SetAfterClearReadsTheClearedSlotsAsUndefined) {
  CDS_List list;
  for (int i = 0; i < 5; ++i) list.Add(&Val(i));
  list.Clear();
  list.Set(2, &Val(7));
  EXPECT_EQ(list.Size(), 3);
  EXPECT_EQ(list.Get(0)->Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(list.Get(1)->Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(list.Get(2)->real, 7);
}

// Clear leaves slots of plain numbers as they are: whatever happens to the
// list between the clear and a Set past its end, the slots it then shows read
// as Clear leaves them (undefined), or as Delete leaves its last slot (0).
TEST_F(ListTest, SlotsAClearLeftReadAsUndefinedWhenASetShowsThemLater) {
  struct Case {
    const char* name;
    void (*between)(CDS_List& list);
    std::vector<uint32_t> kinds;  // of slots 0 .. 3 after Set(4, 7)
  };
  const Case cases[] = {
      {"nothing", [](CDS_List&) {}, {VALUE_UNDEFINED, VALUE_UNDEFINED, VALUE_UNDEFINED, VALUE_UNDEFINED}},
      {"add", [](CDS_List& l) { l.Add(&Val(9)); }, {VALUE_REAL, VALUE_UNDEFINED, VALUE_UNDEFINED, VALUE_UNDEFINED}},
      {"insert", [](CDS_List& l) { l.Insert(0, &Val(9)); }, {VALUE_REAL, VALUE_UNDEFINED, VALUE_UNDEFINED, VALUE_UNDEFINED}},
      {"add, add, delete",
       [](CDS_List& l) {
         l.Add(&Val(9));
         l.Add(&Val(8));
         l.Delete(0);
       },
       {VALUE_REAL, VALUE_REAL, VALUE_UNDEFINED, VALUE_UNDEFINED}},
      {"clear again", [](CDS_List& l) { l.Add(&Val("s")); l.Clear(); }, {VALUE_UNDEFINED, VALUE_UNDEFINED, VALUE_UNDEFINED, VALUE_UNDEFINED}},
  };
  for (const Case& c : cases) {
    for (const bool copied : {false, true}) {
      CDS_List list;
      for (int i = 1; i <= 6; ++i) list.Add(&Val(i));
      list.Clear();
      c.between(list);
      CDS_List copy;
      copy.Add(&Val(5));
      if (copied) copy.Assign(&list);
      CDS_List& shown = copied ? copy : list;
      shown.Set(4, &Val(7));
      ASSERT_EQ(shown.Size(), 5) << c.name;
      for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shown.Get(i)->kind, c.kinds[i]) << c.name << (copied ? " (copied)" : "") << " slot " << i;
        if (c.kinds[i] == VALUE_REAL) {
          EXPECT_NE(shown.Get(i)->real, i + 1.0) << c.name << " slot " << i;
        }
      }
      EXPECT_EQ(shown.Get(4)->real, 7);
    }
  }
}

// The size and the cleared slots are kept as places in the list's block:
// when a Set past the end moves the block, both follow it.
TEST_F(ListTest, ClearedSlotsAndTheSizeFollowTheBlockWhenItMoves) {
  CDS_List list;
  for (int i = 1; i <= 6; ++i) list.Add(&Val(i));
  list.Clear();
  list.Add(&Val(9));
  list.Set(3000, &Val(7));
  ASSERT_EQ(list.Size(), 3001);
  EXPECT_EQ(list.Get(0)->real, 9);
  // What the clear left reads as undefined, the slots never used as 0.
  for (int32_t i = 1; i < 3000; ++i) {
    ASSERT_EQ(list.Get(i)->kind, i < 6 ? VALUE_UNDEFINED : VALUE_REAL) << "slot " << i;
    if (i >= 6) {
      ASSERT_EQ(list.Get(i)->real, 0) << "slot " << i;
    }
  }
  EXPECT_EQ(list.Get(3000)->real, 7);
  list.Clear();
  for (int i = 0; i < 5000; ++i) list.Add(&Val(i));
  ASSERT_EQ(list.Size(), 5000);
  EXPECT_EQ(list.Get(4999)->real, 4999);
  list.Delete(0);
  EXPECT_EQ(list.Size(), 4999);
  EXPECT_EQ(list.Get(0)->real, 1);
}

TEST_F(ListTest, SetHandsOutTheOldValue) {
  CDS_List list;
  list.Add(&Val("old"));
  Val out;
  EXPECT_EQ(list.Set(0, &Val("new"), &out), &out);
  EXPECT_EQ(out.Text(), "old");
  EXPECT_EQ(Val(*list.Get(0)).Text(), "new");
}

TEST_F(ListTest, DeleteAndReplaceIgnorePositionsOutside) {
  CDS_List list;
  for (int i = 0; i < 4; ++i) list.Add(&Val(i));
  list.Delete(4);
  list.Delete(-1);
  list.Replace(4, &Val(9));
  EXPECT_EQ(Reals(list), (std::vector<double>{0, 1, 2, 3}));
  list.Delete(3);
  list.Delete(0);
  list.Replace(0, &Val(8));
  EXPECT_EQ(Reals(list), (std::vector<double>{8, 2}));
  EXPECT_EQ(list.Get(2), nullptr);
}

TEST_F(ListTest, GrowsByAnEighthAndAtLeastSixteen) {
  CDS_List list;
  list.Add(&Val(0));
  EXPECT_EQ(list.Capacity(), 16);
  for (int i = 1; i < 16; ++i) list.Add(&Val(i));
  list.Add(&Val(16));
  EXPECT_EQ(list.Capacity(), 32);
  for (int i = 17; i < 200; ++i) list.Add(&Val(i));
  EXPECT_EQ(list.Size(), 200);
  EXPECT_EQ(list.Get(199)->real, 199);
}

TEST_F(ListTest, FindUsesTheDsPrecisionAndSinglePrecision) {
  CDS_List list;
  list.Add(&Val("a"));
  list.Add(&Val(0.3));
  list.Add(&Val(16777216.0));
  EXPECT_EQ(list.Find(&Val(0.1 + 0.2)), 1);
  EXPECT_EQ(list.Find(&Val(16777217.0)), 2);
  EXPECT_EQ(list.Find(&Val("a")), 0);
  EXPECT_EQ(list.Find(&Val(0.31)), -1);
  DsPrecision_Set(0.05);
  EXPECT_EQ(list.Find(&Val(0.31)), 1);
}

TEST_F(ListTest, SortOrdersRealsBeforeStrings) {
  CDS_List list;
  list.Add(&Val(3));
  list.Add(&Val("b"));
  list.Add(&Val(1));
  list.Add(&Val("a"));
  list.Sort(true);
  EXPECT_EQ(list.Get(0)->real, 1);
  EXPECT_EQ(list.Get(1)->real, 3);
  EXPECT_EQ(Val(*list.Get(2)).Text(), "a");
  EXPECT_EQ(Val(*list.Get(3)).Text(), "b");
}

TEST_F(ListTest, DescendingSortReversesEqualValues) {
  CDS_List list;
  list.Add(&Val(1));
  list.Add(&Val::Int64(2));
  list.Add(&Val(2));
  list.Sort(false);
  EXPECT_EQ(list.Get(0)->Kind(), VALUE_REAL);
  EXPECT_EQ(list.Get(0)->real, 2);
  EXPECT_EQ(list.Get(1)->Kind(), VALUE_INT64);
  EXPECT_EQ(list.Get(2)->real, 1);
}

TEST_F(ListTest, ShuffleKeepsTheValues) {
  CDS_List one;
  one.Add(&Val(42));
  one.Shuffle();
  EXPECT_EQ(Reals(one), std::vector<double>{42});
  CDS_List list;
  for (int i = 0; i < 50; ++i) list.Add(&Val(i));
  list.Shuffle();
  std::vector<double> values = Reals(list);
  std::sort(values.begin(), values.end());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(values[static_cast<size_t>(i)], i);
  CDS_List empty;
  empty.Shuffle();
  EXPECT_EQ(empty.Size(), 0);
}

TEST_F(ListTest, ClearDestroysMarkedMapsButDeleteLeavesThemAlive) {
  const int32_t cleared = DsMap_AllocId(new CDS_Map());
  const int32_t deleted = DsMap_AllocId(new CDS_Map());
  CDS_List list;
  list.Add(&Val::Marked(deleted, kValueMarkMap));
  list.Add(&Val::Marked(cleared, kValueMarkMap));
  list.Delete(0);
  EXPECT_NE(DsMap_Lookup(deleted), nullptr);
  list.Clear();
  EXPECT_EQ(DsMap_Lookup(cleared), nullptr);
  EXPECT_NE(DsMap_Lookup(deleted), nullptr);
  EXPECT_EQ(list.Size(), 0);
}

// A list that held numbers only, refilled after a clear, then given a marked
// id by each way in: the next clear still destroys what the mark owns.
TEST_F(ListTest, EveryWayAMarkComesInIsSeenByTheNextClear) {
  struct Case {
    const char* way;
    void (*put)(CDS_List& list, int32_t nested);
  };
  const Case cases[] = {
      {"add into a slot the clear left", [](CDS_List& l, int32_t n) { l.Add(&Val::Marked(n, kValueMarkList)); }},
      {"add past the capacity",
       [](CDS_List& l, int32_t n) {
         while (l.Size() < l.Capacity()) l.Add(&Val(1));
         l.Add(&Val::Marked(n, kValueMarkList));
       }},
      {"set", [](CDS_List& l, int32_t n) { l.Set(3, &Val::Marked(n, kValueMarkList)); }},
      {"set past the end", [](CDS_List& l, int32_t n) { l.Set(500, &Val::Marked(n, kValueMarkList)); }},
      {"insert", [](CDS_List& l, int32_t n) { l.Insert(0, &Val::Marked(n, kValueMarkList)); }},
      {"replace", [](CDS_List& l, int32_t n) { l.Replace(1, &Val::Marked(n, kValueMarkList)); }},
      {"marked in place",
       [](CDS_List& l, int32_t n) {
         l.Set(2, &Val(n));
         l.Writable(2)->kind |= kValueMarkList;
       }},
      {"copied from another list",
       [](CDS_List& l, int32_t n) {
         CDS_List source;
         source.Add(&Val::Marked(n, kValueMarkList));
         l.Assign(&source);
         source.Writable(0)->kind = VALUE_REAL;
       }},
  };
  for (const Case& c : cases) {
    CDS_List list;
    for (int i = 0; i < 200; ++i) list.Add(&Val(i));
    list.Clear();
    for (int i = 0; i < 10; ++i) list.Add(&Val(i));
    const int32_t nested = DsList_AllocId(new CDS_List);
    c.put(list, nested);
    ASSERT_NE(DsList_Lookup(nested), nullptr) << c.way;
    list.Clear();
    EXPECT_EQ(DsList_Lookup(nested), nullptr) << c.way;
    // Numbers again after that clear: a plain refill, nothing left to destroy.
    const int32_t kept = DsList_AllocId(new CDS_List);
    for (int i = 0; i < 300; ++i) list.Add(&Val(kept));
    list.Clear();
    EXPECT_NE(DsList_Lookup(kept), nullptr) << c.way;
    DsList_Destroy(kept);
  }
}

TEST_F(ListTest, AssignSharesStringsArraysAndMarkedIds) {
  CDS_List source;
  Val arr;
  arr.v.kind = VALUE_ARRAY;
  arr.v.arr = RefArray_Create(&arr.v);
  source.Add(&Val("text"));
  source.Add(&arr);
  const int32_t nested = DsList_AllocId(new CDS_List);
  source.Add(&Val::Marked(nested, kValueMarkList));
  CDS_List copy;
  copy.Add(&Val(99));
  copy.Assign(&source);
  ASSERT_EQ(copy.Size(), 3);
  EXPECT_EQ(copy.Get(0)->str, source.Get(0)->str);
  EXPECT_EQ(copy.Get(1)->arr, arr.v.arr);
  EXPECT_EQ(arr.v.arr->refCount, 3);
  EXPECT_EQ(copy.Get(2)->kind, VALUE_REAL | kValueMarkList);
  copy.Clear();
  EXPECT_EQ(DsList_Lookup(nested), nullptr);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Size(), 0);
}

TEST_F(ListTest, RawMovesKeepTheArrayOwnerWithItsHolder) {
  CDS_List list;
  Val lone;
  lone.v.kind = VALUE_ARRAY;
  lone.v.arr = RefArray_Create(nullptr);
  RefArray* arr = lone.v.arr;
  list.Add(&Val(0));
  list.Add(&lone);  // an array without owner: the list's slot becomes it
  RValue_Clear(&lone.v);
  EXPECT_EQ(arr->owner, list.Get(1));
  list.Insert(0, &Val(5));
  EXPECT_EQ(arr->owner, list.Get(2));
  list.Delete(0);
  list.Delete(0);
  EXPECT_EQ(arr->owner, list.Get(0));
  for (int i = 0; i < 40; ++i) list.Add(&Val(i));  // the storage moves
  EXPECT_EQ(arr->owner, list.Get(0));
  list.Add(&Val(-1));
  list.Sort(true);
  EXPECT_EQ(arr->owner, list.Get(list.Size() - 1));
  // Growing in place keeps the block where it was: on until it moves.
  const RValue* before = list.Get(0);
  const int32_t last = list.Size() - 1;
  for (int i = 0; list.Get(0) == before && i < (1 << 22); ++i) list.Add(&Val(i));
  ASSERT_NE(list.Get(0), before);
  EXPECT_EQ(arr->owner, list.Get(last));
}

}  // namespace
