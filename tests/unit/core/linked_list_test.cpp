#include "core/linked_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<int*> Values(const SLinkedList<int>& list) {
  std::vector<int*> out;
  for (auto* node = list.first; node; node = node->next) out.push_back(node->value);
  std::vector<int*> back;
  for (auto* node = list.last; node; node = node->prev) back.push_back(node->value);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(out, back);
  return out;
}

// Appends and removals at random, a value held by several nodes among them,
// against the plain rule: a removal takes the first node holding the value.
TEST(LinkedListTest, RemoveTakesTheFirstNodeOfTheValueWhateverTheHistory) {
  int pool[12] = {};
  std::mt19937 random(11);
  SLinkedList<int> list;
  std::vector<int*> model;
  for (int step = 0; step < 5000; ++step) {
    int* value = &pool[random() % 12];
    if (random() % 2 == 0) {
      list.Append(value);
      model.push_back(value);
    } else {
      const auto at = std::find(model.begin(), model.end(), value);
      ASSERT_EQ(list.Remove(value), at != model.end());
      if (at != model.end()) model.erase(at);
    }
    ASSERT_EQ(Values(list), model) << "step " << step;
    ASSERT_EQ(list.count, static_cast<int>(model.size()));
    for (int& v : pool) ASSERT_EQ(list.Contains(&v), std::count(model.begin(), model.end(), &v) > 0);
  }
  list.Clear();
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.count, 0);
  EXPECT_FALSE(list.Contains(&pool[0]));
  EXPECT_FALSE(list.Remove(&pool[0]));
  list.Append(&pool[0]);
  EXPECT_EQ(Values(list), std::vector<int*>{&pool[0]});
  list.Clear();
}

// Nodes taken by appends come back for later appends; a clear and the
// list's end give back every block.
TEST(LinkedListTest, NodesAreReusedAndEveryBlockIsGivenBack) {
  std::vector<int> values(1000);
  const uint32_t before = MemoryManager_BlockCount();
  {
    SLinkedList<int> list;
    for (int& v : values) list.Append(&v);
    const uint32_t full = MemoryManager_BlockCount();
    EXPECT_GT(full, before);
    // Far fewer blocks than nodes.
    EXPECT_LT(full - before, 20u);
    for (int i = 0; i < 1000; i += 2) ASSERT_TRUE(list.Remove(&values[i]));
    for (int i = 0; i < 1000; i += 2) list.Append(&values[i]);
    EXPECT_EQ(MemoryManager_BlockCount(), full);
    EXPECT_EQ(list.count, 1000);
    list.Clear();
    EXPECT_EQ(MemoryManager_BlockCount(), before + 0u);
    for (int i = 0; i < 10; ++i) list.Append(&values[i]);
    EXPECT_GT(MemoryManager_BlockCount(), before);
  }
  EXPECT_EQ(MemoryManager_BlockCount(), before);
}

}  // namespace
