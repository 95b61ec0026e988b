#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/string_ops.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "world/error_report.h"

namespace {

using StringFunctions = MathGroupTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct TextCase {
  const char* name;
  std::vector<TestValue> args;
  std::string expected;
};

struct NumberCase {
  const char* name;
  std::vector<TestValue> args;
  double expected;
};

TEST_F(StringFunctions, TextResults) {
  const TextCase cases[] = {
      {"string", {3.5}, "3.50"},
      {"string", {"as is"}, "as is"},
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
      {"string_format", {kNaN, 5, 2}, "   0.00"},
      {"string_format", {kInf, 3, 1}, " 0.0"},
      {"string_format", {2.5, kNaN, kInf}, "2"},
      {"chr", {kNaN}, ""},
      {"string_copy", {"hello", kNaN, 2}, "he"},
      {"string_copy", {"hello", 2, kInf}, ""},
      {"string_char_at", {"\xC3\xA9", -kInf}, "\xC3\xA9"},
      {"string_delete", {"abc", kNaN, 1}, "abc"},
      {"string_insert", {"X", "abc", kInf}, "Xabc"},
      {"string_repeat", {"ab", kInf}, ""},
      {"string_set_byte_at", {"abc", 1, kNaN}, ""},
      // Empty texts everywhere.
      {"string_copy", {"", 1, 5}, ""},
      {"string_insert", {"", "", 1}, ""},
      {"string_insert", {"\xE2\x82\xAC", "", 3}, "\xE2\x82\xAC"},
      {"string_lower", {""}, ""},
      {"string_letters", {""}, ""},
      {"string_replace", {"", "", ""}, ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(CallText(c.name, c.args), c.expected) << c.name << " " << ::testing::PrintToString(c.expected);
  }
}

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
      {"string_ord_at", {"abc", kNaN}, 97},
      {"string_byte_at", {"abc", kInf}, 97},
      {"string_byte_at", {"h\xC3\xA9", 100}, -87},
      {"string_byte_length", {""}, 0},
      {"string_byte_length", {"\xE2\x82\xAC"}, 3},
      {"string_length", {"\xE2\x82\xAC\xC3\xA9" "a"}, 3},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(CallReal(c.name, c.args), c.expected) << c.name << " " << ::testing::PrintToString(c.expected);
  }
}

TEST_F(StringFunctions, SetByteOutsideTheTextIsReportedAndGivesItBack) {
  ErrorCapture capture;
  for (int index : {4, 0, -100}) {
    EXPECT_EQ(CallText("string_set_byte_at", {"abc", index, 90}), "abc") << index;
    EXPECT_NE(capture.Take().find("string_set_byte_at : index beyond end of string"), std::string::npos);
    EXPECT_FALSE(Error_AbortRequested());
  }
}

TEST_F(StringFunctions, TextArgumentsOfAnotherKindReadAsEmpty) {
  ErrorCapture capture;
  EXPECT_EQ(CallReal("string_length", {42}), 0.0);
  EXPECT_NE(capture.Take().find("string_length argument 1 incorrect type (0) expecting a String"),
            std::string::npos);
  EXPECT_EQ(CallText("string_upper", {TestValue::OfKind(VALUE_UNDEFINED)}), "");
  capture.Take();
}

TEST_F(StringFunctions, FormatHasNoFixedBuffer) {
  // Far past the 256 bytes that a fixed buffer would hold: the whole text.
  const std::string wide = CallText("string_format", {1.0, 400, 100});
  ASSERT_EQ(wide.size(), 500u);
  EXPECT_EQ(wide.find_first_not_of(' '), 398u);
  EXPECT_EQ(wide.substr(398, 3), "1.0");
  EXPECT_EQ(CallText("string_format", {1e300, 0, 2}).size(), 304u);
  // Millions of decimals are printed in full.
  const std::string precise = CallText("string_format", {0.5, -3000000, 3000000});
  ASSERT_EQ(precise.size(), 3000002u);
  EXPECT_EQ(precise.substr(0, 3), "0.5");
  EXPECT_EQ(precise.find_first_not_of('0', 3), std::string::npos);
}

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
  std::string text = "left over";
  EXPECT_FALSE(String_Format(1.0, 2147483647, 1, &text));
  EXPECT_EQ(text, "");
}

TEST_F(StringFunctions, RepeatRefusesATextBeyondTheLimit) {
  ErrorCapture capture;
  EXPECT_EQ(CallText("string_repeat", {"abcd", 2147483647}), "");
  EXPECT_NE(capture.Take().find("string_repeat"), std::string::npos);
}

TEST(StringCores, DeleteAndCopyCountCharactersNotBytes) {
  EXPECT_EQ(String_DeleteChars("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 2, 1), "\xE2\x82\xAC\xE2\x82\xAC");
  EXPECT_EQ(String_CopyChars(nullptr, 1, 3), "");
  EXPECT_EQ(String_Insert(nullptr, nullptr, 1), "");
  EXPECT_EQ(String_Replace("abab", "ab", "", true), "");
}

}  // namespace
