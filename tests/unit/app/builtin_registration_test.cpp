#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "app/runner.h"
#include "core/function_table.h"

namespace {

// FNV-1a over every entry of the table in order: its name, its argument
// count and the index of the first entry with the same handler (so that an
// entry bound to another entry's handler changes the digest as well).
uint64_t TableDigest() {
  uint64_t digest = 14695981039346656037ull;
  const auto mix = [&digest](const void* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      digest ^= static_cast<const uint8_t*>(bytes)[i];
      digest *= 1099511628211ull;
    }
  };
  std::unordered_map<TRoutine, int32_t> firstWithHandler;
  const FunctionEntry* table = Function_Table();
  for (int i = 0; i < Function_Count(); ++i) {
    const FunctionEntry& e = table[i];
    mix(e.name, std::strlen(e.name) + 1);
    mix(&e.argumentCount, sizeof e.argumentCount);
    const int32_t first = firstWithHandler.try_emplace(e.handler, i).first->second;
    mix(&first, sizeof first);
  }
  return digest;
}

// The start's registration of the built-in functions gives the table every
// game's function ids index: the same names, in the same order, with the same
// argument counts and handlers, start after start.
TEST(BuiltinRegistration, StartRegistersTheKnownTableInOrder) {
  Function_FreeTable();
  InitTWLFunctions();
  const int count = Function_Count();
  const uint64_t digest = TableDigest();
  ASSERT_GT(count, 0);
  const std::string first = Function_Table()[0].name;
  const std::string last = Function_Table()[count - 1].name;
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(Function_Table()[i].id, -1) << i;
    EXPECT_NE(Function_Table()[i].handler, nullptr) << Function_Table()[i].name;
  }
  Function_FreeTable();

  EXPECT_EQ(count, 2204);
  EXPECT_EQ(digest, 0x95974c0085013b92u) << std::hex << digest;
  EXPECT_EQ(first, "move_random");
  EXPECT_EQ(last, "win8_livetile_notification_end");
}

}  // namespace
