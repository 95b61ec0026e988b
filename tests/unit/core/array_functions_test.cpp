/*
 * Calls the array functions by name, as a script would, and checks lengths, reads, writes and the
 * values the pre and post forms give back. Arrays are flat: a row and column become row *
 * kArrayRowStride + column, so the one-index and two-index functions reach the same elements.
 * ArrayOf builds the input and Element looks at the stored result directly, without passing
 * through the functions under test. Out-of-range reads also set ArrayIndexError, which stays set
 * until a test resets it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/function_call.h"

namespace {

using ArrayFunctions = MathGroupTest;

// An array whose row r holds rows[r].
TestValue ArrayOf(const std::vector<std::vector<double>>& rows) {
  // Rows may differ in length; an empty row writes nothing, so a trailing one would not add to the
  // height.
  TestValue a;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      TestValue element(rows[r][c]);
      Array_SetElement(&a.v, &element.v, static_cast<int32_t>(r * kArrayRowStride + c));
    }
  }
  return a;
}

double Element(const TestValue& array, int32_t index) {
  RValue out;
  RValue_MarkEmpty(&out);
  Array_GetElement(&out, const_cast<RValue*>(&array.v), index);
  // The number is copied out before the clear, which gives up whatever the fetched value holds.
  const double v = out.real;
  RValue_Clear(&out);
  return v;
}

TEST_F(ArrayFunctions, LengthsAndHeights) {
  const TestValue a = ArrayOf({{1, 2, 3, 4, 5}, {1}, {1, 2}});
  const struct {
    const char* name;
    std::vector<TestValue> args;
    double expected;
  } cases[] = {
      {"array_length_1d", {a}, 5},
      {"array_length_1d", {7}, 0},
      {"array_length_1d", {"text"}, 0},
      {"array_length_2d", {a, 2}, 2},
      {"array_length_2d", {a, 3}, 0},
      {"array_length_2d", {a, -1}, 0},
      {"array_length_2d", {7, 0}, 0},
      {"array_height_2d", {a}, 3},
      {"array_height_2d", {a, 0}, 0},  // only with exactly one argument
      {"array_height_2d", {3}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CallReal(c.name, c.args), c.expected) << c.name;
}

TEST_F(ArrayFunctions, ReadsByIndexAndOutsideTheArray) {
  const TestValue a = ArrayOf({{10, 11, 12}, {20, 21, 22, 23}});
  EXPECT_EQ(CallReal("array_get", {a, 2}), 12.0);
  EXPECT_EQ(CallReal("array_get", {a, kArrayRowStride + 1}), 21.0);
  EXPECT_EQ(CallReal("array_get_2D", {a, 1, 3}), 23.0);

  // The flag is reset before each bad read, so that finding it set proves this very call raised
  // it.
  ArrayIndexError.set = false;
  EXPECT_EQ(CallReal("array_get", {a, 7}), 0.0);
  EXPECT_TRUE(ArrayIndexError.set);
  ArrayIndexError.set = false;
  // The lowest int32 is written as a subtraction because 2147483648 does not fit in an int and
  // cannot simply be negated as one.
  EXPECT_EQ(CallReal("array_get", {a, -2147483647 - 1}), 0.0);  // not "the whole array"
  EXPECT_TRUE(ArrayIndexError.set);
  ArrayIndexError.set = false;
  EXPECT_EQ(CallReal("array_get_2D", {a, 1000000, 5}), 0.0);  // the index would not fit in 32 bits
  EXPECT_TRUE(ArrayIndexError.set);

  // NaN and infinite indices read as 0.
  EXPECT_EQ(CallReal("array_get", {a, std::numeric_limits<double>::quiet_NaN()}), 10.0);
  EXPECT_EQ(CallReal("array_get_2D", {a, std::numeric_limits<double>::infinity(), 1}), 11.0);
  // Minus infinity becomes row 0, which has three elements; were it taken as a negative row, the
  // length would be 0.
  EXPECT_EQ(CallReal("array_length_2d", {a, -std::numeric_limits<double>::infinity()}), 3.0);

  // Not an array, or the wrong argument count: the prepared result stays.
  EXPECT_EQ(CallReal("array_get", {5, 0}), 0.0);
  const TestValue kept = CallFunction("array_get_2D", {a, 1});
  EXPECT_EQ(kept.Kind(), VALUE_REAL);
  EXPECT_EQ(kept.Real(), 0.0);
  EXPECT_EQ(CallFunction("array_get", {a}).Real(), 0.0);
}

TEST_F(ArrayFunctions, WritesGoIntoTheSharedRecord) {
  const TestValue a = ArrayOf({{1, 2, 3}});
  const TestValue b(a.v);  // another variable holding the same array
  CallFunction("array_set", {b, 0, 9});
  EXPECT_EQ(Element(a, 0), 9.0);
  // Writing to row 2 of a one-row array extends it, so the height becomes 3 although row 1 was
  // never written.
  CallFunction("array_set_2D", {b, 2, 1, 5});
  EXPECT_EQ(Element(a, 2 * kArrayRowStride + 1), 5.0);
  EXPECT_EQ(CallReal("array_height_2d", {a}), 3.0);

  // Wrong counts and negative indices write nothing.
  CallFunction("array_set", {a, 1});
  CallFunction("array_set", {a, 1, 7, 0});
  CallFunction("array_set", {a, -1, 7});
  CallFunction("array_set_2D", {a, 0, 1});
  EXPECT_EQ(Element(a, 1), 2.0);
  EXPECT_EQ(CallReal("array_length_1d", {a}), 3.0);
}

TEST_F(ArrayFunctions, PreAndPostForms) {
  const TestValue a = ArrayOf({{1, 2, 5}});
  EXPECT_EQ(CallReal("array_set_pre", {a, 1, 7}), 7.0);
  EXPECT_EQ(Element(a, 1), 7.0);
  // The post form returns the element as it was before the write, 5, while the pre form above
  // returns the new value.
  EXPECT_EQ(CallReal("array_set_post", {a, 2, 8}), 5.0);
  EXPECT_EQ(Element(a, 2), 8.0);
  // Row 1 does not exist yet, so this write creates it and gives the post form below an old value
  // of 4 to return.
  EXPECT_EQ(CallReal("array_set_2D_pre", {a, 1, 0, 4}), 4.0);
  EXPECT_EQ(Element(a, kArrayRowStride), 4.0);
  EXPECT_EQ(CallReal("array_set_2D_post", {a, 1, 0, 6}), 4.0);
  EXPECT_EQ(Element(a, kArrayRowStride), 6.0);
  // The pre form of a short call has no value to give back.
  EXPECT_EQ(CallFunction("array_set_2D_pre", {a, 1, 0}).Real(), 0.0);
}

}  // namespace
