/*
 * Checks UTF-8 decoding, encoding, length, comparison and search on byte strings with known
 * answers. Decoding and encoding move a cursor that the caller passes by address, so those tests
 * check how far it went as well as the character. Broken input is covered too: it must yield
 * something and must not swallow the bytes that follow.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// advance is the number of bytes the cursor must move, which for cut sequences is less than the
// lead byte announces.
struct DecodeCase {
  const char* name;
  std::string bytes;
  uint32_t character;
  int advance;
};

// A cut sequence keeps the bits read so far, in their final places: E4 B8 gives 0x4000 | 0xE00 =
// 0x4E00, and the cursor rests on the terminator. Literals are split as "\x80" "a" because a hex
// escape would take the a as another digit.
TEST(Utf8Test, DecodesEachFormAndStopsAtTheTerminator) {
  const DecodeCase cases[] = {
      {"ascii", "A", 'A', 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2},
      {"three bytes", "\xE4\xB8\xAD", 0x4E2D, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"two bytes cut by the end", "\xC3", (0xC3u & 0x1F) << 6, 1},
      {"three bytes cut by the end", "\xE4\xB8", (0x4u << 12) | (0x38u << 6), 2},
      {"stray continuation", "\x80" "a", 0xFFFD, 1},
      {"never a lead", "\xFF" "a", 0xFFFD, 1},
      {"cut by an ascii byte", "\xE4" "ab", 0x4u << 12, 1},
      {"empty", "", 0, 0},
  };
  for (const DecodeCase& c : cases) {
    const char* cursor = c.bytes.c_str();
    EXPECT_EQ(UTF8_DecodeChar(&cursor), c.character) << c.name;
    EXPECT_EQ(cursor - c.bytes.c_str(), c.advance) << c.name;
  }
}

TEST(Utf8Test, EncodesEachForm) {
  struct Case {
    uint32_t character;
    std::string bytes;
  };
  const Case cases[] = {
      {0x7F, "\x7F"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x4E2D, "\xE4\xB8\xAD"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // The zero fill ends the encoded bytes with a terminator, which the decoding below relies on.
    char out[8] = {};
    char* cursor = out;
    UTF8_EncodeChar(&cursor, c.character);
    EXPECT_EQ(std::string(out, cursor), c.bytes) << c.character;
    EXPECT_EQ(UTF8_EncodedSize(c.character), static_cast<int>(c.bytes.size())) << c.character;
    const char* back = out;
    // 0x110000 lies past the last code point and is encoded as U+FFFD, so it can't come back as
    // itself.
    if (c.character <= 0x10FFFF) {
      EXPECT_EQ(UTF8_DecodeChar(&back), c.character);
    }
  }
}

TEST(Utf8Test, LengthCountsCharacters) {
  EXPECT_EQ(UTF8_Length(""), 0);
  EXPECT_EQ(UTF8_Length(nullptr), 0);
  EXPECT_EQ(UTF8_Length("ab\xE4\xB8\xAD"), 3);
  EXPECT_EQ(UTF8_Length("\xF0\x9F\x98\x80" "a"), 2);
  // A broken sequence does not swallow the letters after it.
  EXPECT_EQ(UTF8_Length("\xE4" "ab"), 3);
  EXPECT_EQ(UTF8_Length("\x80\x80z"), 3);
}

// The result is the difference of the first characters that differ, with the terminator counting
// as 0: "ab" against "abc" gives 0 - 99. The bracket and the brace are 32 apart just like the two
// cases of a letter, so folding by that bit alone would wrongly match them.
TEST(Utf8Test, CompareFoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    int32_t result;
  };
  const Case cases[] = {
      {"Abc", "abd", 'c' - 'd'},
      {"ABC", "abc", 0},
      {"ab", "abc", -'c'},
      {"abc", "ab", 'c'},
      {"", "", 0},
      {"\xC3\x89", "\xC3\xA9", 0xC9 - 0xE9},  // no folding beyond A-Z
      {"[", "{", '[' - '{'},
  };
  for (const Case& c : cases) EXPECT_EQ(UTF8_Compare(c.a, c.b), c.result) << c.a << " " << c.b;
}

TEST(Utf8Test, CompareNIsCaseSensitiveAndBounded) {
  EXPECT_EQ(UTF8_CompareN("Abc", "abc", 3), 'A' - 'a');
  EXPECT_EQ(UTF8_CompareN("Abc", "abc", 0), 0);
  EXPECT_EQ(UTF8_CompareN("abX", "abY", 2), 0);
  EXPECT_EQ(UTF8_CompareN("ab", "abc", 3), -'c');
  // A bound past the end is harmless: the comparison stops at the terminators.
  EXPECT_EQ(UTF8_CompareN("ab", "ab", 5), 0);
}

TEST(Utf8Test, FindReturnsThePlaceAndPositionsCountFromOne) {
  // Seven characters in 12 bytes. The c is character 5 but starts at byte offset 9, so a position
  // counted in bytes would fail.
  const char* text = "\xE4\xB8\xAD" "ab\xF0\x9F\x98\x80" "cab";
  struct Case {
    const char* pattern;
    int32_t position;  // 0: not found
  };
  const Case cases[] = {
      {"ab", 2},
      {"\xF0\x9F\x98\x80" "c", 4},
      {"cab", 5},
      {"b", 3},
      {"\xE4\xB8\xAD", 1},
      {"abc", 0},
      {"", 1},
      {"\xE4\xB8\xAD" "ab\xF0\x9F\x98\x80" "cabX", 0},
  };
  for (const Case& c : cases) {
    const char* at = UTF8_Find(text, c.pattern);
    EXPECT_EQ(UTF8_Position(text, at), c.position) << c.pattern;
  }
  // An empty pattern matches at the start of a text that has characters, but not in an empty one.
  EXPECT_EQ(UTF8_Find("", ""), nullptr);
  EXPECT_EQ(UTF8_Find("ab", "abc"), nullptr);
  const char* plain = "xab";
  EXPECT_EQ(UTF8_Find(plain, "ab"), plain + 1);
}

}  // namespace
