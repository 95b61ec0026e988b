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

}  // namespace
