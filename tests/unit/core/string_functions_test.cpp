/*
 * Checks the text functions of the script language, mostly by name through the function table and
 * partly by direct calls of the String_ cores beneath them. Two tables of calls fix the results
 * for text and for numbers; further tests cover reported errors, very long results, malformed
 * UTF-8 and texts with a zero byte inside. The last part looks at the string values themselves:
 * their reference counts, which results share one string, and the character count a string keeps
 * once it has been measured. Expected texts are compared byte by byte, so non-ASCII characters are
 * written as their UTF-8 bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/string_ops.h"
#include "core/utf8.h"
#include "core/value.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "core/memory_manager.h"
#include "world/error_report.h"

namespace {

using StringFunctions = MathGroupTest;

constexpr double kStringFunctionsNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kStringFunctionsInf = std::numeric_limits<double>::infinity();

// The arguments are script values, so a row can mix texts and numbers in one call.
struct TextCase {
  const char* name;
  std::vector<TestValue> args;
  std::string expected;
};

// The same for functions that give a number, which is compared exactly.
struct NumberCase {
  const char* name;
  std::vector<TestValue> args;
  double expected;
};

// string_format pads to the sum of its last two arguments: 3.14159 with 5 and 2 is 7 characters
// wide, so three spaces stand before 3.14. The sum keeps its sign: -7 and 2 make -5, which pads
// 1.50 on the right to five characters, and 3 with -1 makes a width of 2. A text given instead of
// a number comes back without padding.
TEST_F(StringFunctions, TextResults) {
  // Positions count from 1 and in characters, not bytes. A position below 1 is treated differently
  // by each function: string_copy and string_char_at start at the first character, string_insert
  // puts the text in front, and string_delete changes nothing. Deleting 2 characters at 3 from
  // abcdef removes c and d. chr keeps sixteen bits, so 0x1F600 becomes 0xF600 and is written as
  // three bytes. string_replace_all does not search what it has just inserted: replacing a by aa
  // in aa gives four letters and stops.
  const TextCase cases[] = {
      {"string", {3.5}, "3.50"},
      {"string", {"as is"}, "as is"},
      {"string", {5}, "5"},
      {"string", {-12345.678}, "-12345.68"},
      {"string", {""}, ""},
      {"string_format", {3.14159, 5, 2}, "   3.14"},
      {"string_format", {3.14159, 3, 2}, " 3.14"},
      {"string_format", {"x", 5, 2}, "x"},
      {"string_format", {-2.5, 0, 0}, "-2"},  // ties to even, as printf rounds
      {"string_format", {1.5, -7, 2}, "1.50 "},  // a negative width pads on the right
      {"string_format", {1.0, 3, -1}, " 1"},  // negative decimals: none
      {"chr", {65}, "A"},
      {"chr", {233}, "\xC3\xA9"},
      {"chr", {8364}, "\xE2\x82\xAC"},
      {"chr", {0}, ""},
      {"chr", {-191}, "A"},  // below 128: the low seven bits
      {"chr", {0x1F600}, "\xEF\x98\x80"},  // bits above the sixteenth are dropped
      {"ansi_char", {0x1E9}, "\xE9"},
      {"ansi_char", {256}, ""},
      {"string_copy", {"hello", 2, 3}, "ell"},
      {"string_copy", {"hello", 0, 2}, "he"},
      {"string_copy", {"hello", 4, 10}, "lo"},
      {"string_copy", {"hello", 9, 2}, ""},
      {"string_copy", {"hello", 1, -1}, ""},
      {"string_copy", {"h\xC3\xA9llo", 2, 2}, "\xC3\xA9l"},
      {"string_char_at", {"abc", 0}, "a"},
      {"string_char_at", {"abc", 3}, "c"},
      {"string_char_at", {"abc", 4}, ""},
      {"string_char_at", {"\xE2\x82\xAC!", 1}, "\xE2\x82\xAC"},
      {"string_set_byte_at", {"abc", 2, 90}, "aZc"},
      {"string_set_byte_at", {"abc", 2, 0}, "a"},
      {"string_set_byte_at", {"abc", 1, 0x17A}, "zbc"},  // the low eight bits
      {"string_delete", {"abcdef", 3, 2}, "abef"},
      {"string_delete", {"abcdef", 3, 0}, "abcdef"},
      {"string_delete", {"abcdef", 5, 10}, "abcd"},
      {"string_delete", {"abcdef", 0, 2}, "abcdef"},
      {"string_delete", {"abcdef", 7, 1}, "abcdef"},
      {"string_delete", {"a\xC3\xA9z", 2, 1}, "az"},
      {"string_insert", {"XY", "abc", 2}, "aXYbc"},
      {"string_insert", {"XY", "abc", 0}, "XYabc"},
      {"string_insert", {"XY", "abc", 10}, "abcXY"},
      {"string_insert", {"-", "\xC3\xA9\xC3\xA9", 2}, "\xC3\xA9-\xC3\xA9"},
      {"string_lower", {"HeLLo 42"}, "hello 42"},
      {"string_upper", {"HeLLo 42"}, "HELLO 42"},
      {"string_upper", {"\xC3\xA9t\xC3\xA9"}, "\xC3\x89T\xC3\x89"},
      {"string_lower", {"\xC3\x89T\xC3\x89"}, "\xC3\xA9t\xC3\xA9"},
      {"string_repeat", {"ab", 3}, "ababab"},
      {"string_repeat", {"ab", 0}, ""},
      {"string_repeat", {"ab", -2}, ""},
      {"string_letters", {"a1-B2\xC3\xA9"}, "aB"},
      {"string_digits", {"a1-B2\xC3\xA9"}, "12"},
      {"string_lettersdigits", {"a1-B2\xC3\xA9"}, "a1B2"},
      {"string_replace", {"abcabc", "b", "-"}, "a-cabc"},
      {"string_replace_all", {"abcabc", "b", "-"}, "a-ca-c"},
      {"string_replace_all", {"aa", "a", "aa"}, "aaaa"},
      {"string_replace_all", {"abc", "", "x"}, "abc"},
      {"string_replace_all", {"", "a", "x"}, ""},
      {"string_replace_all", {"abc", "abcd", "x"}, "abc"},
      {"string_replace_all", {"h\xC3\xA9h\xC3\xA9", "\xC3\xA9", "e"}, "hehe"},
      {"string_replace", {"abc", "c", ""}, "ab"},
      // Numbers that are NaN or infinite read as 0.
      {"string_format", {kStringFunctionsNaN, 5, 2}, "   0.00"},
      {"string_format", {kStringFunctionsInf, 3, 1}, " 0.0"},
      {"string_format", {2.5, kStringFunctionsNaN, kStringFunctionsInf}, "2"},
      {"chr", {kStringFunctionsNaN}, ""},
      {"string_copy", {"hello", kStringFunctionsNaN, 2}, "he"},
      {"string_copy", {"hello", 2, kStringFunctionsInf}, ""},
      {"string_char_at", {"\xC3\xA9", -kStringFunctionsInf}, "\xC3\xA9"},
      {"string_delete", {"abc", kStringFunctionsNaN, 1}, "abc"},
      {"string_insert", {"X", "abc", kStringFunctionsInf}, "Xabc"},
      {"string_repeat", {"ab", kStringFunctionsInf}, ""},
      {"string_set_byte_at", {"abc", 1, kStringFunctionsNaN}, ""},
      // Empty texts everywhere.
      {"string_copy", {"", 1, 5}, ""},
      {"string_insert", {"", "", 1}, ""},
      {"string_insert", {"\xE2\x82\xAC", "", 3}, "\xE2\x82\xAC"},
      {"string_lower", {""}, ""},
      {"string_letters", {""}, ""},
      // Results of one character and of two, from the ASCII paths.
      {"string_upper", {"q"}, "Q"},
      {"string_lower", {"Qr"}, "qr"},
      {"string_upper", {""}, ""},
      {"string_insert", {"", "a", 1}, "a"},
      {"string_insert", {"z", "", 1}, "z"},
      {"string_insert", {"", "ab", 2}, "ab"},
      {"string_insert", {"z", "a", 2}, "az"},
      {"string_delete", {"ab", 1, 1}, "b"},
      {"string_replace", {"", "", ""}, ""},
  };
  for (const TextCase& c : cases) {
    // The expected text is printed in escaped form on failure, so bytes that cannot be displayed
    // still show.
    EXPECT_EQ(CallText(c.name, c.args), c.expected) << c.name << " " << ::testing::PrintToString(c.expected);
  }
}

// string_count counts overlapping matches, so aa occurs three times in aaaa, and an empty pattern
// counts once for each character, while string_pos gives 0 for it. string_byte_at returns a signed
// byte: 0xC3 is 195, which reads as 195 - 256 = -61. Its index is brought back into the text, so 5
// in a two-byte text reads the last byte, 0xA9, as -87. string_ord_at treats the ends differently:
// below 1 it reads the first character, past the end it gives -1.
TEST_F(StringFunctions, NumberResults) {
  const NumberCase cases[] = {
      {"string_length", {"h\xC3\xA9llo"}, 5},
      {"string_length", {""}, 0},
      {"string_byte_length", {"h\xC3\xA9llo"}, 6},
      {"ord", {""}, 0},
      {"ord", {"\xC3\xA9"}, 233},
      {"ord", {"\xE2\x82\xAC"}, 8364},
      {"string_pos", {"lo", "hello"}, 4},
      {"string_pos", {"", "hello"}, 0},
      {"string_pos", {"x", ""}, 0},
      {"string_pos", {"z", "hello"}, 0},
      {"string_pos", {"l", "\xC3\xA9\xC3\xA9l"}, 3},  // counted in characters
      {"string_ord_at", {"abc", 4}, -1},
      {"string_ord_at", {"abc", -5}, 97},
      {"string_ord_at", {"a\xE2\x82\xAC", 2}, 8364},
      {"string_byte_at", {"\xC3\xA9", 1}, -61},
      {"string_byte_at", {"\xC3\xA9", 5}, -87},
      {"string_byte_at", {"abc", 0}, 97},
      {"string_byte_at", {"", 1}, 0},
      {"string_count", {"aa", "aaaa"}, 3},
      {"string_count", {"aa", "aaa"}, 2},
      {"string_count", {"", "abc"}, 3},
      {"string_count", {"a", ""}, 0},
      {"string_count", {"\xC3\xA9", "\xC3\xA9x\xC3\xA9"}, 2},
      {"string_count", {"", ""}, 0},
      {"string_count", {"\xE2\x82\xAC", "\xE2\x82\xAC\xE2\x82\xAC"}, 2},
      {"string_pos", {"", ""}, 0},
      {"string_pos", {"\xE2\x82\xAC", "a\xC3\xA9\xE2\x82\xAC"}, 3},
      {"string_ord_at", {"", 1}, -1},
      {"string_ord_at", {"abc", kStringFunctionsNaN}, 97},
      {"string_byte_at", {"abc", kStringFunctionsInf}, 97},
      {"string_byte_at", {"h\xC3\xA9", 100}, -87},
      {"string_byte_length", {""}, 0},
      {"string_byte_length", {"\xE2\x82\xAC"}, 3},
      {"string_length", {"\xE2\x82\xAC\xC3\xA9" "a"}, 3},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(CallReal(c.name, c.args), c.expected) << c.name << " " << ::testing::PrintToString(c.expected);
  }
}

// Writing is stricter than reading: string_byte_at moves an index outside the text to the nearest
// byte, but string_set_byte_at reports it and returns the text unchanged. For abc the valid
// indexes are 1 to 3, so 4 and 0 are the nearest ones that fail.
TEST_F(StringFunctions, SetByteOutsideTheTextIsReportedAndGivesItBack) {
  ErrorCapture capture;
  for (int index : {4, 0, -100}) {
    EXPECT_EQ(CallText("string_set_byte_at", {"abc", index, 90}), "abc") << index;
    // Take empties the log, so each index has to produce its own message.
    EXPECT_NE(capture.Take().find("string_set_byte_at : index beyond end of string"), std::string::npos);
    EXPECT_FALSE(Error_AbortRequested());
  }
}

// A number is not converted to text here: 42 would have two characters, but the length is 0 and
// the wrong type is reported.
TEST_F(StringFunctions, TextArgumentsOfAnotherKindReadAsEmpty) {
  ErrorCapture capture;
  EXPECT_EQ(CallReal("string_length", {42}), 0.0);
  EXPECT_NE(capture.Take().find("string_length argument 1 incorrect type (0) expecting a String"),
            std::string::npos);
  EXPECT_EQ(CallText("string_upper", {TestValue::OfKind(VALUE_UNDEFINED)}), "");
  // Whatever the undefined argument logged is taken out of the log without being checked.
  capture.Take();
}

TEST_F(StringFunctions, FormatHasNoFixedBuffer) {
  // Far past the 256 bytes that a fixed buffer would hold: the whole text.
  const std::string wide = CallText("string_format", {1.0, 400, 100});
  ASSERT_EQ(wide.size(), 500u);
  // The width is 400 + 100 = 500. The number itself takes 102 characters, a digit, the point and
  // 100 decimals, which leaves 398 spaces in front.
  EXPECT_EQ(wide.find_first_not_of(' '), 398u);
  EXPECT_EQ(wide.substr(398, 3), "1.0");
  // 1e300 has 301 digits before the point; with the point and two decimals that makes 304.
  EXPECT_EQ(CallText("string_format", {1e300, 0, 2}).size(), 304u);
  // Millions of decimals are printed in full.
  const std::string precise = CallText("string_format", {0.5, -3000000, 3000000});
  ASSERT_EQ(precise.size(), 3000002u);
  EXPECT_EQ(precise.substr(0, 3), "0.5");
  EXPECT_EQ(precise.find_first_not_of('0', 3), std::string::npos);
}

// The sizes are extreme on purpose: in the first row the sum of both numbers is beyond 32 bits, in
// the second only the padding is huge, in the third only the decimals. Each call must give an
// empty text and a message, and the script goes on.
TEST_F(StringFunctions, FormatRefusesATextBeyondTheLimit) {
  ErrorCapture capture;
  const struct {
    int32_t total;
    int32_t decimals;
  } cases[] = {
      {2147483647, 2147483647},
      {-2147483647 - 1, -1},  // padded on the right, just as wide
      {0, 2147483647},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallText("string_format", {1.0, c.total, c.decimals}), "") << c.total << " " << c.decimals;
    EXPECT_NE(capture.Take().find("string_format : the formatted text would be too long"), std::string::npos);
    EXPECT_FALSE(Error_AbortRequested());
  }
  // Filled beforehand to show that a refused format clears the output text and does not leave the
  // old contents.
  std::string text = "left over";
  EXPECT_FALSE(String_Format(1.0, 2147483647, 1, &text));
  EXPECT_EQ(text, "");
}

TEST_F(StringFunctions, RepeatRefusesATextBeyondTheLimit) {
  ErrorCapture capture;
  // Four bytes repeated 2147483647 times would be 8589934588 bytes, more than a 32-bit size can
  // express.
  EXPECT_EQ(CallText("string_repeat", {"abcd", 2147483647}), "");
  EXPECT_NE(capture.Take().find("string_repeat"), std::string::npos);
}

// Each of the three characters is three bytes long, so deleting one at position 2 must remove
// bytes 4 to 6 and leave two whole characters. The cores accept null and read it as an empty text.
// The last argument of String_Replace asks for every occurrence, which leaves nothing of abab.
TEST(StringCores, DeleteAndCopyCountCharactersNotBytes) {
  EXPECT_EQ(String_DeleteChars("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 2, 1), "\xE2\x82\xAC\xE2\x82\xAC");
  EXPECT_EQ(String_CopyChars(nullptr, 1, 3), "");
  EXPECT_EQ(String_Insert(nullptr, nullptr, 1), "");
  EXPECT_EQ(String_Replace("abab", "ab", "", true), "");
}

// Texts of one byte per character are indexed by byte, others walked: every
// position of every kind of text gives what the walking text operations
// give, bytes that are not valid UTF-8 included.
TEST_F(StringFunctions, PositionsAgreeWithTheWalkingOperationsForEveryKindOfText) {
  const char* const texts[] = {
      "", "a", "hello world", "h\xC3\xA9llo", "\xE2\x82\xAC\xE2\x82\xAC",
      "\x80z",        // a stray continuation byte: one character of one byte
      ("\xC3" "A"),   // a lead byte cut short by an ASCII byte
      "x\xC1\x81y",   // an overlong form of 'A'
      "\xF0\x9F\x98\x80!",
  };
  // Covers positions before the text, at its start, inside it, just past the end and far beyond it
  // for the texts above.
  const int positions[] = {-3, 0, 1, 2, 3, 4, 5, 12};
  for (const char* text : texts) {
    // Names the text, and further down the position, in the message of a failure inside these
    // nested loops.
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    EXPECT_EQ(CallReal("string_length", {text}), UTF8_Length(text));
    EXPECT_EQ(CallText("string_lower", {text}), String_Lower(text));
    EXPECT_EQ(CallText("string_upper", {text}), String_Upper(text));
    // The bytes C1 81 would decode to 0x41, the letter A, so searching for both forms shows
    // whether the two routes agree on which of them match.
    for (const char* pattern : {"l", "lo", "A", "\xC3\xA9", "\xC1\x81", "z", "\x80"}) {
      EXPECT_EQ(CallReal("string_pos", {pattern, text}), String_Pos(pattern, text)) << pattern;
    }
    for (int at : positions) {
      SCOPED_TRACE(at);
      EXPECT_EQ(CallText("string_char_at", {text, at}), String_CharAt(text, at));
      EXPECT_EQ(CallReal("string_ord_at", {text, at}), String_OrdAt(text, at));
      EXPECT_EQ(CallText("string_insert", {"<>", text, at}), String_Insert("<>", text, at));
      // A count may be negative, zero or larger than what is left of the text, and both routes
      // must handle it alike.
      for (int count : {-1, 0, 1, 2, 100}) {
        EXPECT_EQ(CallText("string_copy", {text, at, count}), String_CopyChars(text, at, count)) << count;
        EXPECT_EQ(CallText("string_delete", {text, at, count}), String_DeleteChars(text, at, count)) << count;
      }
    }
  }
}

// A string value that holds bytes past a zero byte (as a buffer read may
// make one): every function sees the text up to the zero byte.
TEST_F(StringFunctions, TextsEndAtTheirFirstZeroByte) {
  TestValue held;
  auto* text = static_cast<char*>(MemoryManager_Alloc(6, __FILE__, __LINE__, true));
  // Six bytes: a, b, the zero byte, c, d and the final terminator.
  std::memcpy(text, "ab\0cd", 6);
  held.v.kind = VALUE_STRING;
  // Built by hand with one reference and a stated size of 5, although the text visible to the
  // functions ends after 2.
  held.v.str = new RefString{text, 1, 5};
  EXPECT_EQ(CallReal("string_length", {held}), 2.0);
  EXPECT_EQ(CallText("string_char_at", {held, 4}), "");
  EXPECT_EQ(CallText("string_copy", {held, 1, 10}), "ab");
  // Position 9 lies past the text, so nothing is deleted. The result must still have size 2:
  // handing back the held string as it is would pass on its size of 5.
  const TestValue unchanged = CallFunction("string_delete", {held, 9, 1});
  EXPECT_EQ(unchanged.v.str->size, 2u);
  EXPECT_EQ(unchanged.Text(), "ab");
  // The insertion goes right behind the b, not behind the bytes after the zero.
  EXPECT_EQ(CallText("string_insert", {"-", held, 9}), "ab-");
}

// One-character and empty results are shared values: each holder keeps its
// own reference, so a result outlives the value it was taken from and the
// other holders of the same text.
TEST_F(StringFunctions, SharedOneCharacterResultsOutliveTheirMakers) {
  std::vector<TestValue> kept;
  {
    // The maker lives only in this block, so its string is given up before the results are looked
    // at.
    const TestValue maker("xyz");
    kept.push_back(CallFunction("string_char_at", {maker, 1}));
    // 120 is the code of x, so chr must arrive at the same shared string as the two functions that
    // take the x out of xyz.
    kept.push_back(CallFunction("chr", {120}));
    kept.push_back(CallFunction("string_copy", {maker, 1, 1}));
    kept.push_back(CallFunction("string_char_at", {maker, 9}));
    kept.push_back(CallFunction("string_copy", {maker, 1, 0}));
  }
  ASSERT_EQ(kept[0].Kind(), VALUE_STRING);
  // Comparing the pointers, not the texts, proves that the string is shared. The first three
  // results are x, the last two are the empty text.
  EXPECT_EQ(kept[0].v.str, kept[1].v.str);
  EXPECT_EQ(kept[0].v.str, kept[2].v.str);
  EXPECT_EQ(kept[3].v.str, kept[4].v.str);
  // The count is read, not assumed, because holders outside this test may add to it.
  const int32_t references = kept[0].v.str->refCount;
  kept.erase(kept.begin());
  // After the erase, index 0 is the former second result, and the shared string must have lost
  // exactly one reference.
  EXPECT_EQ(kept[0].v.str->refCount, references - 1);
  // Drops the remaining two x results, so only the two empty texts are left at index 0 and 1.
  kept.erase(kept.begin(), kept.begin() + 2);
  // Makes and drops the shared x a thousand times; a count that went down once too often would end
  // the string's life while it is still in use.
  for (int i = 0; i < 1000; ++i) CallText("string_char_at", {"xyz", 1});
  const TestValue again = CallFunction("string_lower", {"X"});
  EXPECT_EQ(again.Text(), "x");
  // The terminator is checked directly, since the shared text must remain a one-character C
  // string.
  EXPECT_EQ(again.v.str->text[1], '\0');
  EXPECT_EQ(kept[0].Text(), "");
  EXPECT_EQ(kept[1].Text(), "");
  // A text that is kept whole is the same value.
  const TestValue whole("unchanged");
  // Position 0 deletes nothing, so the very same string comes back with one more holder instead of
  // a copy.
  const TestValue same = CallFunction("string_delete", {whole, 0, 1});
  EXPECT_EQ(same.v.str, whole.v.str);
  EXPECT_EQ(same.v.flags, 0u);
  const TestValue text = CallFunction("string", {whole});
  EXPECT_EQ(text.v.str, whole.v.str);
}

// string() of a number gives the text the general text form writes for it,
// for every kind of number, as a value already measured as ASCII.
TEST_F(StringFunctions, NumbersBecomeTheirGeneralTextForm) {
  auto real = [](double r) { return TestValue(r); };
  // Sets the real field under another kind, which the two boolean rows need because their number
  // is held as a real.
  auto bits = [](uint32_t kind, double r) {
    TestValue t = TestValue::OfKind(kind);
    t.v.real = r;
    return t;
  };
  struct Case {
    TestValue value;
    const char* text;  // null: only as the general form writes it
  };
  // Whole numbers are written without decimals, others with two. 2.675 is stored slightly below
  // its decimal value and so becomes 2.67. A small negative number keeps its sign when it rounds
  // to zero, giving -0.00, while -0.0 itself counts as whole and gives 0.
  const Case cases[] = {
      {real(0), "0"},
      {real(7), "7"},
      {real(-3), "-3"},
      {real(12345678), "12345678"},
      {real(0.5), "0.50"},
      {real(-0.001), "-0.00"},
      {real(-0.0), "0"},
      {real(2.675), "2.67"},
      {real(9223372036854775807.0), nullptr},
      {real(-9223372036854775808.0), "-9223372036854775808"},
      {real(1e300), nullptr},
      {real(-1e-300), "-0.00"},
      {real(kStringFunctionsNaN), "NaN"},
      {real(kStringFunctionsInf), "inf"},
      {real(-kStringFunctionsInf), "-inf"},
      {TestValue::OfKind(VALUE_INT32, -42), "-42"},
      {TestValue::OfKind(VALUE_INT32, 5), "5"},
      {TestValue::OfKind(VALUE_INT64, int64_t{1} << 40), "1099511627776"},
      {TestValue::OfKind(VALUE_INT64, INT64_MIN), "-9223372036854775808"},
      {bits(VALUE_BOOL, 1.0), "1"},
      {bits(VALUE_BOOL, 0.0), "0"},
  };
  for (const Case& c : cases) {
    // The text belongs to the caller, who gives it back to the memory manager at the end of the
    // round.
    char* general = Value_ToString(&c.value.v);
    const TestValue result = CallFunction("string", {c.value});
    ASSERT_EQ(result.Kind(), VALUE_STRING) << general;
    EXPECT_EQ(result.Text(), general);
    if (c.text) {
      EXPECT_EQ(result.Text(), c.text);
    }
    EXPECT_EQ(result.v.str->size, std::strlen(general)) << general;
    // The character count is already filled in, whereas a string from RefString_New starts with
    // -1. For digits, signs, NaN and inf it equals the byte count.
    EXPECT_EQ(result.v.str->chars, static_cast<int32_t>(std::strlen(general))) << general;
    EXPECT_TRUE(result.v.str->ascii) << general;
    MemoryManager_Free(general);
  }
}

// The count a string value keeps is measured once and agrees with the walk.
TEST(StringValues, CharacterCountsAreMeasuredOnceAndAgreeWithTheWalk) {
  for (const char* text : {"", "plain", "h\xC3\xA9", "\x80", "\xC3" "A", "\xE2\x82"}) {
    RefString* s = RefString_New(text);
    // -1 means not measured yet; the call below walks the text once and stores the count in the
    // string.
    EXPECT_EQ(s->chars, -1);
    EXPECT_EQ(RefString_Chars(s), UTF8_Length(text)) << text;
    EXPECT_EQ(s->chars, UTF8_Length(text));
    // Each non-ASCII text in this list contains at least one of these three bytes, so finding none
    // of them means the text is plain ASCII.
    EXPECT_EQ(RefString_Ascii(s), std::string(text).find_first_of("\x80\xC3\xE2") == std::string::npos) << text;
    RefString_Release(s);
  }
  EXPECT_EQ(RefString_Chars(nullptr), 0);
  // A string without text counts as empty and as one byte per character. It lives on the stack, so
  // unlike the ones above it must not be released.
  RefString empty{nullptr, 1, 0};
  EXPECT_EQ(RefString_Chars(&empty), 0);
  EXPECT_TRUE(RefString_OneByte(&empty));
}

}  // namespace
