/*
 * Exercises the bucketed map through its public calls: inserting, looking up, walking, deleting,
 * cloning and clearing. Keys and values are passed as temporary Vals whose address operator yields
 * the RValue inside, so the map has to keep its own hold on what it stores. Tests that depend on a
 * fixed order use a single bucket, where iteration equals insertion order; the neighbour search
 * over many buckets takes its expected order from ForEach instead. Nested structures live in
 * global id tables, which the fixture empties around each test.
 */
#include "ds/ds_map.h"

#include <cmath>
#include <cstring>
#include <set>

#include "ds/ds_list.h"
#include "ds_test_values.h"

namespace {

using MapTest = DsTest;

// String keys come out as their text, other kinds through std::to_string with six decimals, so a
// real 2 becomes "2.000000".
std::vector<std::string> KeysInOrder(const CDS_Map& map) {
  std::vector<std::string> keys;
  map.ForEach([&](const MapPair* pair) {
    keys.push_back(pair->key.kind == VALUE_STRING ? Val(pair->key).Text() : std::to_string(pair->key.real));
  });
  return keys;
}

TEST_F(MapTest, AddKeepsTheFirstValueAndReplaceAddsAnAbsentKey) {
  CDS_Map map;
  EXPECT_TRUE(map.Add(&Val("k"), &Val(1)));
  EXPECT_FALSE(map.Add(&Val("k"), &Val(2)));
  EXPECT_EQ(map.Find(&Val("k"))->value.real, 1);
  // Replace returns whether the key was already there, not whether it stored something: here it
  // reports false and still inserts 3.
  EXPECT_FALSE(map.Replace(&Val("new"), &Val(3)));
  EXPECT_EQ(map.Find(&Val("new"))->value.real, 3);
  EXPECT_TRUE(map.Replace(&Val("k"), &Val(4)));
  EXPECT_EQ(map.Find(&Val("k"))->value.real, 4);
  map.Set(&Val("set"), &Val(5));
  EXPECT_EQ(map.Size(), 3);
}

TEST_F(MapTest, SetHandsOutTheOldValueOrTheNewOne) {
  CDS_Map map;
  Val out;
  map.Set(&Val("k"), &Val(1), &out);
  EXPECT_EQ(out.Real(), 1);
  // The key exists now, so out receives the replaced 1; for the absent key above it received the
  // value just stored.
  map.Set(&Val("k"), &Val(2), &out);
  EXPECT_EQ(out.Real(), 1);
  EXPECT_EQ(map.Find(&Val("k"))->value.real, 2);
}

TEST_F(MapTest, KeysAreTheirExactBitsAndKinds) {
  CDS_Map map;
  // 0.0 and -0.0 are equal as doubles but differ in the sign bit, 1.0 and "1" differ in kind, and
  // nextafter lies one bit away from 1.0, so five separate entries result.
  EXPECT_TRUE(map.Add(&Val(0.0), &Val(1)));
  EXPECT_TRUE(map.Add(&Val(-0.0), &Val(2)));
  EXPECT_TRUE(map.Add(&Val(1.0), &Val(3)));
  EXPECT_TRUE(map.Add(&Val("1"), &Val(4)));
  EXPECT_TRUE(map.Add(&Val(std::nextafter(1.0, 2.0)), &Val(5)));
  EXPECT_EQ(map.Size(), 5);
  EXPECT_EQ(map.Find(&Val(-0.0))->value.real, 2);
  EXPECT_EQ(map.Find(&Val("1"))->value.real, 4);
}

TEST_F(MapTest, AnyBucketCountFindsIteratesAndDeletesEveryKey) {
  // One bucket forces all 600 entries into a single chain, 4096 leaves many buckets empty, and 0
  // falls back to the default count checked at the end.
  for (int32_t buckets : {10, 1, 4096, 0, -5}) {
    CDS_Map map(buckets);
    for (int i = 0; i < 300; ++i) map.Add(&Val(i), &Val(i * 2));
    for (int i = 0; i < 300; ++i) map.Add(&Val(("s" + std::to_string(i)).c_str()), &Val(i));
    EXPECT_EQ(map.Size(), 600);
    int visited = 0;
    map.ForEach([&](const MapPair*) { ++visited; });
    EXPECT_EQ(visited, 600);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(map.Find(&Val(i))->value.real, i * 2) << buckets;
    for (int i = 0; i < 300; i += 2) EXPECT_TRUE(map.Delete(&Val(i)));
    // Key 0 already went in the loop above, so a second delete reports false; 150 of the 600
    // entries are gone, which leaves 450.
    EXPECT_FALSE(map.Delete(&Val(0)));
    for (int i = 1; i < 300; i += 2) ASSERT_NE(map.Find(&Val(i)), nullptr) << buckets;
    for (int i = 0; i < 300; i += 2) ASSERT_EQ(map.Find(&Val(i)), nullptr) << buckets;
    EXPECT_EQ(map.Size(), 450);
  }
  EXPECT_EQ(CDS_Map(0).BucketCount(), kDsMapDefaultBuckets);
}

TEST_F(MapTest, IterationFollowsBucketsThenInsertionOrder) {
  CDS_Map map(1);  // one chain: insertion order
  for (const char* k : {"c", "a", "b"}) map.Add(&Val(k), &Val(0));
  EXPECT_EQ(KeysInOrder(map), (std::vector<std::string>{"c", "a", "b"}));
  map.Delete(&Val("a"));
  // A deleted key that is added again goes to the end of the chain, not back to its old place.
  map.Add(&Val("a"), &Val(0));
  EXPECT_EQ(KeysInOrder(map), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(MapTest, FindNextAndPreviousWalkTheIterationOrder) {
  CDS_Map map;
  for (int i = 0; i < 50; ++i) map.Add(&Val(i), &Val(i));
  map.Add(&Val("text"), &Val(0));
  // The int64 7 is a different key from the real 7, so the neighbour search must tell the two
  // apart to follow the order.
  map.Add(&Val::Int64(7), &Val(0));
  std::vector<const MapPair*> order;
  map.ForEach([&](const MapPair* pair) { order.push_back(pair); });
  EXPECT_EQ(map.FindFirst(), order.front());
  EXPECT_EQ(map.FindLast(), order.back());
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    EXPECT_EQ(map.FindNext(&order[i]->key), order[i + 1]);
    EXPECT_EQ(map.FindPrevious(&order[i + 1]->key), order[i]);
  }
  EXPECT_EQ(map.FindNext(&order.back()->key), nullptr);
  EXPECT_EQ(map.FindPrevious(&order.front()->key), nullptr);
  EXPECT_EQ(map.FindNext(&Val("absent")), nullptr);
}

TEST_F(MapTest, FindNextMatchesKeysExactly) {
  CDS_Map map(1);
  map.Add(&Val(0.0), &Val(0));
  map.Add(&Val("after zero"), &Val(0));
  Val arr;
  arr.v.kind = VALUE_ARRAY;
  arr.v.arr = RefArray_Create(&arr.v);
  map.Add(&arr, &Val(0));
  map.Add(&Val("last"), &Val(0));
  // -0 equals 0 as a number although the two are different keys.
  EXPECT_EQ(Val(map.FindNext(&Val(-0.0))->key).Text(), "after zero");
  // Arrays never match, even one that is in the map.
  EXPECT_EQ(map.FindNext(&arr), nullptr);
  EXPECT_EQ(map.FindPrevious(&arr), nullptr);
  // A string key stored with a mark is still found by its text.
  Val markedKey("marked");
  markedKey.v.kind |= kValueMarkList;
  // The chain is now 0, "after zero", the array, "last", "marked", so the entry before "marked" is
  // "last".
  map.Add(&markedKey, &Val(0));
  markedKey.v.kind = VALUE_STRING;
  EXPECT_EQ(map.FindPrevious(&Val("marked")), map.Find(&Val("last")));
}

TEST_F(MapTest, AddNamedMakesStringKeysAndRealOrStringValues) {
  CDS_Map map;
  EXPECT_TRUE(map.AddNamed("n", 2.5, nullptr));
  // A non-null text wins over the number, so the 9 is not stored.
  EXPECT_TRUE(map.AddNamed("t", 9, "text"));
  EXPECT_FALSE(map.AddNamed("n", 1, nullptr));
  EXPECT_EQ(map.Find(&Val("n"))->value.real, 2.5);
  EXPECT_EQ(Val(map.Find(&Val("t"))->value).Text(), "text");
}

TEST_F(MapTest, ClearDestroysMarkedStructuresButAssignDoesNot) {
  const int32_t nestedMap = DsMap_AllocId(new CDS_Map());
  const int32_t nestedList = DsList_AllocId(new CDS_List());
  CDS_Map map;
  map.Add(&Val("m"), &Val::Marked(nestedMap, kValueMarkMap));
  map.Add(&Val("l"), &Val::Marked(nestedList, kValueMarkList));
  // No map has the id 500, so Clear has to pass over this entry without finding anything to
  // destroy.
  map.Add(&Val("out of range"), &Val::Marked(500, kValueMarkMap));
  CDS_Map copy;
  copy.Assign(&map);
  EXPECT_EQ(copy.Find(&Val("m"))->value.kind, VALUE_REAL | kValueMarkMap);
  copy.Assign(&map);  // replaces the entries without destroying what they name
  EXPECT_NE(DsMap_Lookup(nestedMap), nullptr);
  copy.Clear();
  EXPECT_EQ(DsMap_Lookup(nestedMap), nullptr);
  EXPECT_EQ(DsList_Lookup(nestedList), nullptr);
  EXPECT_EQ(copy.Size(), 0);
}

TEST_F(MapTest, SelfAssignKeepsTheEntries) {
  CDS_Map map;
  map.Add(&Val("a"), &Val(1));
  // Emptying the target before copying would lose the source here, since both are the same map.
  map.Assign(&map);
  EXPECT_EQ(map.Size(), 1);
}

}  // namespace
