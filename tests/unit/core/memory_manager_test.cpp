/*
 * Checks an allocator that puts a 16-byte header in front of each block and keeps running totals
 * of bytes and blocks in use. The totals are shared by the whole process, so the tests note them
 * first and compare differences, not absolute numbers. Realloc and Grow may move a block when it
 * grows, so the returned pointer replaces the old one from then on. Blocks are given back within
 * each test to bring the totals back to where they started.
 */
#include "core/memory_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(MemoryManager, ZeroSizeAllocationGivesNullAndCountsNothing) {
  const uint32_t bytes = MemoryManager_BytesInUse();
  const uint32_t blocks = MemoryManager_BlockCount();
  EXPECT_EQ(MemoryManager_Alloc(0, __FILE__, __LINE__, true), nullptr);
  EXPECT_EQ(MemoryManager_BytesInUse(), bytes);
  EXPECT_EQ(MemoryManager_BlockCount(), blocks);
}

// The header is four 32-bit words: the requested size, two guard words and a zero. The size is the
// 24 bytes asked for, without the header.
TEST(MemoryManager, HeaderCarriesSizeAndGuards) {
  void* p = MemoryManager_Alloc(24, __FILE__, __LINE__, true);
  // The caller's pointer lies just behind the header, so the header starts 16 bytes before it.
  const auto* header = reinterpret_cast<const uint32_t*>(static_cast<char*>(p) - 16);
  EXPECT_EQ(header[0], 24u);
  EXPECT_EQ(header[1], kMemoryGuardWord1);
  EXPECT_EQ(header[2], kMemoryGuardWord2);
  EXPECT_EQ(header[3], 0u);
  EXPECT_TRUE(MemoryManager_IsAllocated(p));
  for (int i = 0; i < 24; ++i) EXPECT_EQ(static_cast<char*>(p)[i], 0);
  MemoryManager_Free(p);
}

TEST(MemoryManager, IsAllocatedIsFalseForForeignPointers) {
  static const char kProgramData[64] = "text that lies in the program's data";
  EXPECT_FALSE(MemoryManager_IsAllocated(nullptr));
  // Pointing 32 bytes into the array keeps the 16 bytes in front of the pointer inside it, so
  // looking for a header there reads valid memory.
  EXPECT_FALSE(MemoryManager_IsAllocated(kProgramData + 32));
}

// A block without a header was not counted when it was made, so freeing it must leave the byte
// total alone.
TEST(MemoryManager, FreeAcceptsNullAndHeaderlessBlocks) {
  const uint32_t bytes = MemoryManager_BytesInUse();
  MemoryManager_Free(nullptr);
  // Zeroed in front, so the guard test cannot mistake it for a manager block.
  auto* raw = static_cast<char*>(std::calloc(1, 64));
  MemoryManager_Free(raw);
  EXPECT_EQ(MemoryManager_BytesInUse(), bytes);
}

// From null, Realloc acts as an allocation: size 0 gives null, another size gives a zeroed block.
TEST(MemoryManager, ReallocOfNull) {
  EXPECT_EQ(MemoryManager_Realloc(nullptr, 0, __FILE__, __LINE__), nullptr);
  auto* p = static_cast<unsigned char*>(MemoryManager_Realloc(nullptr, 32, __FILE__, __LINE__));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 0);
  MemoryManager_Free(p);
}

TEST(MemoryManager, ReallocNeverShrinksAndZeroFillsGrowth) {
  auto* p = static_cast<unsigned char*>(MemoryManager_Alloc(100, __FILE__, __LINE__, false));
  // A pattern other than zero tells the old bytes apart from the cleared tail after the growth.
  std::memset(p, 0xAB, 100);
  // Asking for less, even for 0, returns the same block and does not free it. The recorded size
  // stays 100, so later growth is counted from 100 and not from 40.
  EXPECT_EQ(MemoryManager_Realloc(p, 40, __FILE__, __LINE__), p);
  EXPECT_EQ(MemoryManager_Realloc(p, 0, __FILE__, __LINE__), p);
  EXPECT_EQ(MemoryManager_GetSize(p), 100u);

  const uint32_t bytes = MemoryManager_BytesInUse();
  const uint32_t blocks = MemoryManager_BlockCount();
  auto* q = static_cast<unsigned char*>(MemoryManager_Realloc(p, 150, __FILE__, __LINE__));
  // Growing from 100 to 150 adds only the 50 new bytes, and the block is still counted as one.
  EXPECT_EQ(MemoryManager_BytesInUse(), bytes + 50);
  EXPECT_EQ(MemoryManager_BlockCount(), blocks);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], 0xAB) << i;
  for (int i = 100; i < 150; ++i) ASSERT_EQ(q[i], 0) << i;
  MemoryManager_Free(q);
}

// Growth one step at a time, as tables grown by one entry do, and in large
// steps that take the block to the heap's mapped sizes: the bytes written so
// far stay, every new byte reads zero, and the counts follow.
TEST(MemoryManager, ReallocGrowthKeepsTheBytesAndClearsTheTail) {
  const uint32_t bytes = MemoryManager_BytesInUse();
  const uint32_t blocks = MemoryManager_BlockCount();
  unsigned char* p = nullptr;
  size_t size = 0;
  // Checks one growth step, then writes the pattern into the new bytes so that the next step can
  // verify them too. The value changes from byte to byte, so a copy shifted by a few bytes is
  // noticed. A failing ASSERT leaves only this lambda, not the test around it.
  const auto grow = [&](size_t to) {
    p = static_cast<unsigned char*>(MemoryManager_Realloc(p, to, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(MemoryManager_GetSize(p), to);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7 + 1)) << i << " of " << to;
    for (size_t i = size; i < to; ++i) ASSERT_EQ(p[i], 0) << i << " of " << to;
    for (size_t i = size; i < to; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
    size = to;
  };
  // 256 small steps of 8 bytes, each checked over the whole block.
  for (size_t to = 8; to <= 2048; to += 8) grow(to);
  for (size_t to : {size_t{100000}, size_t{300000}, size_t{4u << 20}}) grow(to);
  EXPECT_EQ(MemoryManager_BytesInUse(), bytes + size);
  EXPECT_EQ(MemoryManager_BlockCount(), blocks + 1);
  MemoryManager_Free(p);
  EXPECT_EQ(MemoryManager_BytesInUse(), bytes);
  EXPECT_EQ(MemoryManager_BlockCount(), blocks);
}

// Grow is Realloc without the clearing: from null it makes a block, it never
// shrinks one, and growth keeps the bytes written so far (whatever the new
// ones read) with the header and the counts as Realloc leaves them.
TEST(MemoryManager, GrowKeepsTheBytesAndTheCounts) {
  const uint32_t bytes = MemoryManager_BytesInUse();
  const uint32_t blocks = MemoryManager_BlockCount();
  EXPECT_EQ(MemoryManager_Grow(nullptr, 0, __FILE__, __LINE__), nullptr);
  auto* p = static_cast<unsigned char*>(MemoryManager_Grow(nullptr, 24, __FILE__, __LINE__));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(MemoryManager_IsAllocated(p));
  EXPECT_EQ(MemoryManager_BlockCount(), blocks + 1);
  size_t size = 24;
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(i * 5 + 3);
  // A smaller size returns the block unchanged, still with its size of 24.
  EXPECT_EQ(MemoryManager_Grow(p, 16, __FILE__, __LINE__), p);
  EXPECT_EQ(MemoryManager_GetSize(p), 24u);
  for (size_t to : {size_t{40}, size_t{1000}, size_t{1500}, size_t{300000}, size_t{4u << 20}}) {
    p = static_cast<unsigned char*>(MemoryManager_Grow(p, to, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(MemoryManager_IsAllocated(p));
    ASSERT_EQ(MemoryManager_GetSize(p), to);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(i * 5 + 3)) << i << " of " << to;
    // The new bytes may hold anything after Grow, so they are written before the next round
    // compares them.
    for (size_t i = size; i < to; ++i) p[i] = static_cast<unsigned char>(i * 5 + 3);
    size = to;
  }
  EXPECT_EQ(MemoryManager_BytesInUse(), bytes + size);
  EXPECT_EQ(MemoryManager_BlockCount(), blocks + 1);
  MemoryManager_Free(p);
  EXPECT_EQ(MemoryManager_BytesInUse(), bytes);
  EXPECT_EQ(MemoryManager_BlockCount(), blocks);
}

// After a is freed exactly 20 bytes remain counted, which shows that headers are not part of the
// total.
TEST(MemoryManager, UsageCountsLiveBlocks) {
  const uint32_t bytes = MemoryManager_BytesInUse();
  void* a = QZ_ALLOC(10);
  void* b = QZ_ALLOC(20);
  MemoryManager_Free(a);
  EXPECT_EQ(MemoryManager_BytesInUse(), bytes + 20);
  MemoryManager_Free(b);
  EXPECT_EQ(MemoryManager_BytesInUse(), bytes);
}

// Resize updates the pointer variable it is given, so the caller has nothing to assign. The growth
// from 4 to 64 ints keeps element 3 and clears the new element 63.
TEST(MemoryManager, ResizeStoresTheGrownBlock) {
  int* table = nullptr;
  MemoryManager_Resize(table, sizeof(int) * 4, __FILE__, __LINE__);
  ASSERT_NE(table, nullptr);
  table[3] = 7;
  MemoryManager_Resize(table, sizeof(int) * 64, __FILE__, __LINE__);
  EXPECT_EQ(table[3], 7);
  EXPECT_EQ(table[63], 0);
  MemoryManager_Free(table);
}

}  // namespace
