#include "core/pointer_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/stack_trace.h"

namespace {

TEST(PointerList, AddUniqueKeepsOneCopyAndDoubles) {
  PointerList<int> list;
  list.Init();
  int values[40];
  PointerList_AddUnique(list, &values[0]);
  PointerList_AddUnique(list, &values[0]);
  EXPECT_EQ(list.count, 1);
  for (int i = 1; i < 33; ++i) PointerList_AddUnique(list, &values[i]);
  EXPECT_EQ(list.count, 33);
  EXPECT_EQ(list.capacity, 64);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(list[i], &values[i]);
  list.Free();
}

TEST(PointerList, ListWithoutRoomGrowsToUsableSize) {
  PointerList<int> list;
  int v = 0;
  PointerList_AddUnique(list, &v);
  EXPECT_EQ(list.count, 1);
  EXPECT_GT(list.capacity, 0);
  list.Free();
}

TEST(HashIterator, EmptyHashEndsAtOnce) {
  Hash<int> hash;
  hash.Init(512);
  HashIterator<int> it;
  EXPECT_EQ(Hash_IterBegin(hash, it), nullptr);
  EXPECT_EQ(it.bucket, -1);
  hash.Free();
}

TEST(HashIterator, VisitsBucketsInOrderAndChainsInInsertionOrder) {
  Hash<int> hash;
  hash.Init(256);
  int a = 1, b = 2, c = 3, d = 4;
  hash.Insert(200, &c);
  hash.Insert(3, &a);
  hash.Insert(3 + 256, &b);
  hash.Insert(200 + 512, &d);
  HashIterator<int> it;
  std::vector<int> seen;
  for (int* v = Hash_IterBegin(hash, it); v; v = Hash_IterStep(it)) seen.push_back(*v);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(it.bucket, -1);
  EXPECT_EQ(hash.Find(3 + 256), &b);
  EXPECT_EQ(hash.Remove(3), &a);
  EXPECT_EQ(hash.Find(3), nullptr);
  EXPECT_EQ(hash.Find(3 + 256), &b);
  hash.Free();
}

TEST(Hash, AGrowingTableKeepsChainsShortAndTwinsInOrder) {
  Hash<int> hash;
  hash.Init(4);
  hash.grows = true;
  std::vector<int> values(100);
  // Two values under key 7, the first made before the table grows.
  int first = -1, second = -2;
  hash.Insert(7, &first);
  for (int i = 0; i < 100; ++i) hash.Insert(1000 + i, &values[i]);
  hash.Insert(7, &second);
  EXPECT_EQ(hash.count, 102);
  // Never more than two elements a bucket on average.
  EXPECT_GE(hash.mask + 1, 64);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(hash.Find(1000 + i), &values[i]);
  EXPECT_EQ(hash.Find(7), &first);
  HashIterator<int> it;
  int visited = 0;
  for (int* v = Hash_IterBegin(hash, it); v; v = Hash_IterStep(it)) ++visited;
  EXPECT_EQ(visited, 102);
  EXPECT_TRUE(hash.RemoveValue(7, &second));
  EXPECT_EQ(hash.Find(7), &first);
  EXPECT_EQ(hash.Remove(7), &first);
  EXPECT_EQ(hash.Find(7), nullptr);
  EXPECT_EQ(hash.count, 100);
  hash.Free();
}

TEST(Hash, AFixedTableKeepsItsBuckets) {
  Hash<int> hash;
  hash.Init(4);
  int v = 0;
  for (int i = 0; i < 50; ++i) hash.Insert(i, &v);
  EXPECT_EQ(hash.mask, 3);
  EXPECT_EQ(hash.count, 50);
  hash.Free();
}

// A table that keeps its buckets makes them as its keys need them; its
// order must still be that of every bucket made at once: bucket by bucket
// (a key's bucket is the key modulo their number), each in insertion order.
TEST(Hash, AFixedTableMadeAsNeededKeepsTheOrderOfAllItsBuckets) {
  const std::vector<std::vector<int64_t>> cases = {
      {0, 1, 2, 3},                         // all within the first buckets
      {5, 3, 40, 3, 17, 200, 0},            // widened step by step, a key twice
      {2, 7, 511, 1, 2},                    // up to the last bucket
      {9, 4, 512 + 9, 4, 1000, 512 + 4},    // a key past all of them: all made
      {-1, 3, 6},                           // a negative key takes them all at once
      {300, 12, 300 + 512, 12 + 1024, 44},  // twins of a bucket after the widening
  };
  for (const auto& keys : cases) {
    Hash<int64_t> hash;
    hash.Init(512);
    std::vector<int64_t> values(keys.size());
    std::vector<std::vector<int64_t>> model(512);
    for (size_t i = 0; i < keys.size(); ++i) {
      values[i] = static_cast<int64_t>(i);
      hash.Insert(keys[i], &values[i]);
      model[static_cast<uint64_t>(keys[i]) & 511].push_back(static_cast<int64_t>(i));
    }
    std::vector<int64_t> expected, seen;
    for (const auto& bucket : model) expected.insert(expected.end(), bucket.begin(), bucket.end());
    HashIterator<int64_t> it;
    for (int64_t* v = Hash_IterBegin(hash, it); v; v = Hash_IterStep(it)) seen.push_back(*v);
    EXPECT_EQ(seen, expected) << "keys starting " << keys[0];
    // Every key finds its first value.
    for (size_t i = 0; i < keys.size(); ++i) {
      size_t first = 0;
      while (keys[first] != keys[i]) ++first;
      EXPECT_EQ(hash.Find(keys[i]), &values[first]);
    }
    EXPECT_EQ(hash.Find(100000), nullptr);
    EXPECT_LE(hash.mask, 511);
    hash.Free();
  }
  // A few small keys make a few buckets, not all of them.
  Hash<int> small;
  small.Init(512);
  int v = 0;
  for (int key = 0; key < 5; ++key) small.Insert(key, &v);
  EXPECT_LT(small.mask, 511);
  small.Free();
}

TEST(StackTrace, FramesPopWhenLeftEvenByException) {
  ASSERT_EQ(StackTraceFrame::top, nullptr);
  try {
    StackTraceFrame outer("outer", 1);
    {
      StackTraceFrame inner("inner", 2);
      EXPECT_EQ(StackTraceFrame::top, &inner);
      EXPECT_EQ(inner.previous, &outer);
    }
    EXPECT_EQ(StackTraceFrame::top, &outer);
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(StackTraceFrame::top, nullptr);
}

}  // namespace
