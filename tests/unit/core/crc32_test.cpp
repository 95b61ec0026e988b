/*
 * Pins the hash to known values and checks how the text and byte forms treat null, empty and short
 * input. The result is the CRC-32 register without the usual final inversion, so hashing nothing
 * returns the starting value 0xFFFFFFFF.
 */
#include "core/crc32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Crc32, KnownTexts) {
  struct {
    const char* text;
    uint32_t hash;
  } cases[] = {
      {"123456789", 0x340BC6D9u},  // the complement of the usual check value
      {"a", 0x174841BCu},
      {"", 0xFFFFFFFFu},
      {nullptr, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CRC32_HashString(c.text), c.hash) << (c.text ? c.text : "(null)");
    // The null row is skipped here because strlen needs a real string.
    if (c.text) {
      EXPECT_EQ(CRC32_HashBytes(c.text, static_cast<int64_t>(std::strlen(c.text))), c.hash);
    }
  }
}

TEST(Crc32, CountsBelowOneHashNothing) {
  EXPECT_EQ(CRC32_HashBytes("abc", 0), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_HashBytes("abc", -4), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_HashBytes(nullptr, 4), 0xFFFFFFFFu);
}

TEST(Crc32, StringStopsAtTheFirstNulButBytesGoOn) {
  const char bytes[] = {'a', 0, 'b'};
  EXPECT_EQ(CRC32_HashString(bytes), 0x174841BCu);
  EXPECT_EQ(CRC32_HashBytes(bytes, 1), 0x174841BCu);
  EXPECT_NE(CRC32_HashBytes(bytes, 3), 0x174841BCu);
  // The trailing byte after the NUL must change the hash too, so the byte form really reads all
  // three.
  EXPECT_NE(CRC32_HashBytes(bytes, 3), CRC32_HashBytes(bytes, 2));
}

TEST(Crc32, BuildingTheTableAgainChangesNothing) {
  const uint32_t before = CRC32_HashString("variable_name");
  EXPECT_EQ(CRC32_HashString("variable_name"), before);
  // Every byte value goes through the table.
  unsigned char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  // The inversion turns the standard checksum of bytes 0 to 255 into this function's form.
  EXPECT_EQ(CRC32_HashBytes(all, 256), ~0x29058C73u);
}

}  // namespace
