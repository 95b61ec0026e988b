/*
 * Tests a list of variables whose nodes are keyed by integer id, by name or by a whole value. A
 * short list is searched in the order of adding; past kVariableListSmall nodes it also gets
 * buckets, where ids 64 apart meet and the newest node comes first. Removed nodes go to a pool
 * that all lists share, so the tests look at both the links left behind and the pool. The options
 * and the registry of names are global too, and a test that changes them puts them back.
 */
#include "vm/variable_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "world/game_options.h"
#include "core/value.h"
#include "vm/variables.h"
#include "core/crc32.h"

namespace {

// Sets payload, flags and kind together, so that no field is left to whatever the local held
// before.
RValue Real(double v) {
  RValue r;
  r.real = v;
  r.flags = 0;
  r.kind = VALUE_REAL;
  return r;
}

// Serves as the target of reads and of string or array setters, which then find a defined kind in
// it.
RValue Empty() {
  RValue r;
  RValue_MarkEmpty(&r);
  return r;
}

TEST(VariableList, ReadingAMissingIdGivesZeroOrTheUnsetMarker) {
  CVariableList list;
  RValue out = Empty();
  // The same missing id is read under both settings: with the option off the read succeeds with 0,
  // with it on the read fails but still writes the marker 12345678.9.
  g_gameOptions.unsetVariableIsError = false;
  EXPECT_TRUE(list.GetValue(100005, kArrayNoIndex, &out));
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.real, 0.0);

  g_gameOptions.unsetVariableIsError = true;
  EXPECT_FALSE(list.GetValue(100005, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 12345678.9);
  // The option is global, so leaving it on would change how later tests read missing variables.
  g_gameOptions.unsetVariableIsError = false;
}

// A small list (searched in the order of adding) and one with buckets (the
// filler takes it past the small count) find the same nodes.
TEST(VariableList, SetThenGetByIdAndSharedBucket) {
  for (const int32_t filler : {0, kVariableListSmall}) {
    SCOPED_TRACE(filler);
    CVariableList list;
    RValue three = Real(3.5);
    RValue sixtySeven = Real(67.5);
    list.SetValue(3, kArrayNoIndex, &three);
    list.SetValue(67, kArrayNoIndex, &sixtySeven);
    // The fillers must stay out of bucket 3, or 67 would no longer be its head. Id 1000 is 15 * 64
    // + 40, and the first filler to reach bucket 3 would be 1027.
    for (int32_t id = 1000; id < 1000 + filler; ++id) list.SetValue(id, kArrayNoIndex, &three);
    EXPECT_EQ(list.count, 2 + filler);
    EXPECT_EQ(list.buckets != nullptr, filler > 0);
    if (list.buckets) {
      // 67 was added last, so it is first in bucket 3 and the lookup of 3 walks past it.
      ASSERT_NE(list.buckets[3], nullptr);
      EXPECT_EQ(list.buckets[3]->key.v32, 67);
    }
    ASSERT_NE(list.FindById(3), nullptr);
    EXPECT_EQ(list.FindById(3)->value.real, 3.5);
    EXPECT_TRUE(list.HasId(67));
    // 131 is 2 * 64 + 3, so it shares the bucket of 3 and 67 without being there: the lookup has
    // to compare ids, not just find a filled bucket.
    EXPECT_FALSE(list.HasId(131));

    RValue out = Empty();
    EXPECT_TRUE(list.GetValue(67, kArrayNoIndex, &out));
    EXPECT_EQ(out.real, 67.5);

    RValue again = Real(1.0);
    // Writing to an id already present replaces the value in its node, so the count stays the
    // same.
    list.SetValue(3, kArrayNoIndex, &again);
    EXPECT_EQ(list.count, 2 + filler);
    EXPECT_EQ(list.FindById(3)->value.real, 1.0);
  }
}

TEST(VariableList, NamedNodesAreFoundByNameWithTheirCrcHash) {
  CVariableList list;
  for (const char* name : {"alpha", "beta", "gamma", "delta"}) {
    list.Add(VariableNode_AllocNamed(name));
  }
  EXPECT_EQ(list.count, 4);
  VariableNode* node = list.FindByName("gamma");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->hash, CRC32_HashString("gamma"));
  EXPECT_STREQ(node->key.str->text, "gamma");
  // A node made from a name alone already holds a number, so it can be read before anything is
  // written to it.
  EXPECT_EQ(node->value.Kind(), VALUE_REAL);
  // Names are matched with their case.
  EXPECT_EQ(list.FindByName("Gamma"), nullptr);
  EXPECT_EQ(list.FindByName("epsilon"), nullptr);
}

TEST(VariableList, NamesAndIdsAreSeparateKeys) {
  CVariableList list;
  // The id belongs to the very text used as a name below, so a list that mixed up the two kinds of
  // key would find the wrong node.
  const int32_t id = CodeVariable_FindOrAdd("vl_separate_name");
  RValue v = Real(2.0);
  list.SetValue(id, kArrayNoIndex, &v);
  EXPECT_EQ(list.FindByName("vl_separate_name"), nullptr);
  list.Add(VariableNode_AllocNamed("vl_separate_name"));
  EXPECT_EQ(list.FindById(id)->value.real, 2.0);
  // Drops the name this test registered, as the registry outlives the list.
  CodeVariable_Shutdown();
}

TEST(VariableList, ListsGrowPastManyNodesAndFindEach) {
  CVariableList list;
  for (int i = 0; i < 500; ++i) {
    RValue v = Real(i);
    list.SetValue(100000 + i, kArrayNoIndex, &v);
  }
  EXPECT_EQ(list.count, 500);
  // A step of 37 samples 14 ids, from 0 to 481 above the base, and since 37 is odd they all fall
  // in different buckets.
  for (int i = 0; i < 500; i += 37) EXPECT_EQ(list.FindById(100000 + i)->value.real, i);
}

TEST(VariableList, FindByKeyMatchesEqualValues) {
  CVariableList list;
  RValue key = Empty();
  RValue_SetString(&key, "k");
  RValue value = Real(9.0);
  list.Add(VariableNode_InitKeyValue(&key, &value));
  RValue probe = Empty();
  // The probe is a second string made apart from the key, so a match has to come from equal text.
  RValue_SetString(&probe, "k");
  VariableNode* node = list.FindByKey(&probe);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->value.real, 9.0);
  RValue number = Real(4.0);
  // A number never equals the text key, so the search must cope with keys of different kinds.
  EXPECT_EQ(list.FindByKey(&number), nullptr);
  RValue_Clear(&key);
  RValue_Clear(&probe);
}

TEST(VariableList, RemoveKeepsTheChainAndPoolsTheNode) {
  CVariableList list;
  RValue v = Real(1.0);
  list.SetValue(1, kArrayNoIndex, &v);
  list.SetValue(65, kArrayNoIndex, &v);
  list.SetValue(129, kArrayNoIndex, &v);
  list.SetValue(2, kArrayNoIndex, &v);
  // Past the small list's count, so that the list has buckets.
  for (int32_t id = 10; id < 10 + kVariableListSmall; ++id) list.SetValue(id, kArrayNoIndex, &v);
  ASSERT_NE(list.buckets, nullptr);
  // Only 1, 65, 129 and 2 remain after this. The list has to keep its buckets although it has
  // shrunk, because the checks below read them directly.
  for (int32_t id = 10; id < 10 + kVariableListSmall; ++id) list.Remove(list.FindById(id));

  // Bucket 1 holds 129, 65, 1: remove the middle one.
  VariableNode* middle = list.FindById(65);
  list.Remove(middle);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.buckets[1]->key.v32, 129);
  EXPECT_EQ(list.buckets[1]->next->key.v32, 1);

  // The removed node is the next one any list creates.
  CVariableList other;
  other.SetValue(7, kArrayNoIndex, &v);
  // Only the address is compared: the pool hands out the node it received last.
  EXPECT_EQ(other.FindById(7), middle);

  // Removing the only node of a bucket empties it.
  list.Remove(list.FindById(2));
  EXPECT_EQ(list.buckets[2], nullptr);
  EXPECT_EQ(list.count, 2);
}

TEST(VariableList, ResetPoolsEveryNode) {
  CVariableList list;
  RValue v = Real(1.0);
  for (int i = 0; i < 10; ++i) list.SetValue(i, kArrayNoIndex, &v);
  // Earlier tests may have left nodes in the shared pool, so the growth is measured and not the
  // size itself.
  const int pooled = VariableNode_PoolSize();
  list.Reset();
  EXPECT_EQ(VariableNode_PoolSize(), pooled + 10);
  EXPECT_EQ(list.count, 0);
  // Reset keeps the bucket array and empties its heads. Ten nodes must therefore be enough to pass
  // the small count, or there would be no array here.
  ASSERT_NE(list.buckets, nullptr);
  for (int i = 0; i < kVariableListBuckets; ++i) EXPECT_EQ(list.buckets[i], nullptr);
  EXPECT_EQ(list.first, nullptr);
}

TEST(VariableList, CopyFromSharesArraysAndKeepsTheOrderOfAdding) {
  CVariableList source;
  RValue array = Empty();
  RValue element = Real(5.0);
  // Writing element 0 is what turns the empty value into an array.
  Array_SetElement(&array, &element, 0);
  ASSERT_EQ(array.Kind(), VALUE_ARRAY);
  source.SetValue(1, kArrayNoIndex, &array);
  RValue v = Real(2.0);
  source.SetValue(65, kArrayNoIndex, &v);
  RefArray* shared = source.FindById(1)->value.arr;
  // Taken after the source has stored the array, so the one extra reference expected later can
  // only be the copy's.
  const int32_t before = shared->refCount;

  CVariableList copy;
  RValue junk = Real(3.0);
  // Gives the target a node of its own, which CopyFrom has to drop and not merge.
  copy.SetValue(9, kArrayNoIndex, &junk);
  copy.CopyFrom(source);
  EXPECT_EQ(copy.count, 2);
  EXPECT_FALSE(copy.HasId(9));
  EXPECT_EQ(copy.FindById(1)->value.arr, shared);
  EXPECT_EQ(shared->refCount, before + 1);
  // The copy's nodes are added in the order the source's were: 1, then 65.
  ASSERT_NE(copy.first, nullptr);
  EXPECT_EQ(copy.first->key.v32, 1);
  ASSERT_NE(copy.first->after, nullptr);
  EXPECT_EQ(copy.first->after->key.v32, 65);
  EXPECT_EQ(copy.last, copy.first->after);

  // A source with buckets: the copy's bucket 1, newest first, is 65 then 1,
  // as the source's.
  for (int32_t id = 1000; id < 1000 + kVariableListSmall; ++id) source.SetValue(id, kArrayNoIndex, &v);
  // The second copy goes over the first, so nodes 1 and 65 must be replaced and not doubled.
  copy.CopyFrom(source);
  ASSERT_NE(copy.buckets, nullptr);
  EXPECT_EQ(copy.count, 2 + kVariableListSmall);
  EXPECT_EQ(copy.buckets[1]->key.v32, 65);
  EXPECT_EQ(copy.buckets[1]->next->key.v32, 1);
  EXPECT_EQ(copy.first->key.v32, 1);
  EXPECT_EQ(copy.last->key.v32, 1000 + kVariableListSmall - 1);
  // The local value holds a reference of its own besides those of the lists.
  RValue_Clear(&array);
}

TEST(VariableList, IndexedWriteMakesAnArrayAndReadsElements) {
  CVariableList list;
  RValue v = Real(8.0);
  list.SetValue(100001, 2, &v);
  RValue out = Empty();
  EXPECT_TRUE(list.GetValue(100001, 2, &out));
  EXPECT_EQ(out.real, 8.0);
  // Only index 2 was written, so index 5 lies past the end and the read reports failure.
  EXPECT_FALSE(list.GetValue(100001, 5, &out));
  RValue_Clear(&out);
}

TEST(VariableListIterator, VisitsEveryNodeOnceAndEndsWithNull) {
  CVariableList list;
  RValue v = Real(1.0);
  // 3 and 67 share a bucket while 10 and 63 have their own, so a walk by buckets has to follow a
  // chain as well as skip gaps.
  for (int id : {3, 67, 10, 63}) list.SetValue(id, kArrayNoIndex, &v);
  int seen = 0;
  VariableListIterator it = VariableListIterator_Begin(list);
  for (; it.node; it = VariableListIterator_Next(it)) ++seen;
  EXPECT_EQ(seen, 4);
  EXPECT_EQ(it.node, nullptr);

  CVariableList empty;
  // An empty list begins at the end, so a loop on it.node needs no check beforehand.
  EXPECT_EQ(VariableListIterator_Begin(empty).node, nullptr);
}

// The walk, a clear and a copy visit only the buckets that hold nodes: after
// removals that empty a bucket or leave some of its nodes, and after a reset,
// they still see exactly the nodes present.
std::vector<int32_t> IdsOf(const CVariableList& list) {
  std::vector<int32_t> ids;
  for (VariableListIterator it = VariableListIterator_Begin(list); it.node; it = VariableListIterator_Next(it)) {
    ids.push_back(it.node->key.v32);
  }
  // Sorting takes the order of the walk out of the comparison. The ids are read from key.v32, so
  // this suits only lists keyed by id.
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(VariableListIterator, SeesExactlyTheNodesLeftAfterRemovalsAndResets) {
  CVariableList list;
  RValue v = Real(1.0);
  // 5, 69 and 133 share a bucket; 63 and 0 have one each.
  for (int32_t id : {5, 69, 133, 63, 0}) list.SetValue(id, kArrayNoIndex, &v);
  list.Remove(list.FindById(69));  // the bucket keeps two
  list.Remove(list.FindById(63));  // the bucket empties
  EXPECT_EQ(IdsOf(list), (std::vector<int32_t>{0, 5, 133}));
  // Removes one of the bucket's two remaining nodes, so 133 has to stay reachable.
  list.Remove(list.FindById(5));
  list.SetValue(127, kArrayNoIndex, &v);  // back into the emptied bucket
  EXPECT_EQ(IdsOf(list), (std::vector<int32_t>{0, 127, 133}));

  CVariableList copy;
  copy.CopyFrom(list);
  EXPECT_EQ(IdsOf(copy), (std::vector<int32_t>{0, 127, 133}));
  EXPECT_EQ(copy.count, 3);

  list.Reset();
  EXPECT_EQ(list.count, 0);
  EXPECT_TRUE(IdsOf(list).empty());
  for (int32_t id : {1, 65}) list.SetValue(id, kArrayNoIndex, &v);
  EXPECT_EQ(IdsOf(list), (std::vector<int32_t>{1, 65}));
  // 133 was present before the reset, so finding it now would mean that an old link survived.
  EXPECT_EQ(list.FindById(133), nullptr);
}

}  // namespace
