/*
 * Checks how values are compared, marked and copied by the data structures. The comparison is
 * driven by a table with one row per pair of kinds, and its precision is passed in, so it does not
 * depend on the global setting. The remaining tests cover that setting, the marks that turn a real
 * into the id of a nested structure, and the sharing of strings between copies.
 */
#include "ds/ds_value.h"

#include <cmath>
#include <limits>

#include "ds_test_values.h"

namespace {

// One row of the table; name is printed on failure, and expected is the result of comparing a with
// b in that order.
struct CompareCase {
  const char* name;
  Val a;
  Val b;
  double precision;
  int expected;
};

TEST(ValueCompare, FollowsTheRulesOfEachPairOfKinds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double two24 = 16777216.0;
  // A string value without a text record. The reference is released before the pointer is cleared,
  // because afterwards nothing could release it.
  Val noRecord("x");
  RefString_Release(noRecord.v.str);
  noRecord.v.str = nullptr;
  int cell1 = 0;
  int cell2 = 0;
  Val p1;
  p1.v.kind = VALUE_PTR;
  p1.v.ptr = &cell1;
  Val p2;
  p2.v.kind = VALUE_PTR;
  p2.v.ptr = &cell2;
  // The order of two locals in memory is not fixed, so the expected sign is worked out from the
  // real addresses.
  const bool p1Lower = &cell1 < &cell2;
  // Reals count as equal only if their difference is below the precision, so precision 0 finds no
  // equal pair and gives 1, and NaN, which fails each comparison, gives 1 as well. 2^24 + 1 has no
  // exact float and rounds to 2^24, hence equal even at 1e-30. Against an int64 the real is
  // truncated first: 1.5 becomes 1, and 2.9 becomes 2.
  const CompareCase cases[] = {
      {"0.1 + 0.2 equals 0.3", Val(0.1 + 0.2), Val(0.3), 1e-08, 0},
      {"1 equals 1.00000001", Val(1.0), Val(1.00000001), 1e-08, 0},
      {"2^24 and 2^24 + 1 round together", Val(two24), Val(two24 + 1), 1e-30, 0},
      {"precision 0 never finds equal reals", Val(1.0), Val(1.0), 0.0, 1},
      {"smaller real", Val(1.0), Val(2.0), 1e-08, -1},
      {"larger real", Val(3.0), Val(2.0), 1e-08, 1},
      {"NaN against a number", Val(nan), Val(1.0), 1e-08, 1},
      {"a number against NaN", Val(1.0), Val(nan), 1e-08, 1},
      {"NaN against itself", Val(nan), Val(nan), 1e-08, 1},
      {"bool and real as numbers", Val::Bool(true), Val(1.0), 1e-08, 0},
      {"real 1.5 against int64 1 truncates", Val(1.5), Val::Int64(1), 1e-08, 0},
      {"real -1.5 against int64 -1 truncates", Val(-1.5), Val::Int64(-1), 1e-08, 0},
      {"int64 against real", Val::Int64(2), Val(2.9), 1e-08, 0},
      {"int64 below real", Val::Int64(1), Val(2.9), 1e-08, -1},
      {"real against int32", Val(2.0), Val::Int32(2), 1e-08, 0},
      {"int32 against real", Val::Int32(3), Val(2.0), 1e-08, 1},
      {"int32 against bool", Val::Int32(1), Val::Bool(true), 1e-08, 0},
      {"int32 against int64", Val::Int32(-5), Val::Int64(7), 1e-08, -1},
      {"NaN against int64 stays defined", Val(nan), Val::Int64(0), 1e-08, 0},
      {"B before a", Val("B"), Val("a"), 1e-08, -1},
      {"a before ab", Val("a"), Val("ab"), 1e-08, -1},
      {"equal texts", Val("same"), Val("same"), 1e-08, 0},
      {"bytes compare unsigned", Val("\xC3\xA9"), Val("z"), 1e-08, 1},
      {"no text record against a string", noRecord, Val("x"), 1e-08, 1},
      {"a string against no text record", Val("x"), noRecord, 1e-08, 1},
      {"real before string", Val(5.0), Val("5"), 1e-08, -1},
      {"string after real", Val("5"), Val(5.0), 1e-08, 1},
      {"undefined equals undefined", Val::Undefined(), Val::Undefined(), 1e-08, 0},
      {"undefined after real", Val::Undefined(), Val(1.0), 1e-08, 1},
      {"same pointer", p1, p1, 1e-08, 0},
      {"lower pointer first gives 1", p1, p2, 1e-08, p1Lower ? 1 : -1},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(Value_Compare(&c.a, &c.b, c.precision), c.expected) << c.name;
  }
}

TEST(ValueCompare, TwoArraysNeverCompareEqualNotEvenWithThemselves) {
  Val a;
  a.v.kind = VALUE_ARRAY;
  a.v.arr = RefArray_Create(&a.v);
  // The result is 1 in both directions, so swapping the operands does not flip the sign once an
  // array is involved.
  EXPECT_EQ(Value_Compare(&a, &a, 1e-08), 1);
  EXPECT_EQ(Value_Compare(&a, &Val("s"), 1e-08), 1);
  EXPECT_EQ(Value_Compare(&Val("s"), &a, 1e-08), 1);
}

TEST(DsPrecision, StoresTheAbsoluteValue) {
  DsPrecision_Set(-0.5);
  EXPECT_EQ(DsPrecision_Get(), 0.5);
  // Puts the default back, since plain TEST cases have no fixture to reset the global precision.
  DsPrecision_Set(1e-08);
  EXPECT_EQ(DsPrecision_Get(), 1e-08);
}

TEST(DsValue, MarksCountOnlyOnReals) {
  EXPECT_TRUE(DsValue_IsMarked(&Val::Marked(3, kValueMarkMap)));
  EXPECT_TRUE(DsValue_IsMarked(&Val::Marked(3, kValueMarkList)));
  EXPECT_FALSE(DsValue_IsMarked(&Val(3)));
  Val s("x");
  s.v.kind |= kValueMarkMap;
  EXPECT_FALSE(DsValue_IsMarked(&s));
  // Takes the mark off so that the value is a plain string again when its destructor runs.
  s.v.kind = VALUE_STRING;
}

TEST(DsValue, CopiesShareStringsAndKeepMarks) {
  Val text("shared");
  Val slot;
  Value_Assign(&slot, &text);
  EXPECT_EQ(slot.v.str, text.v.str);
  // One reference for text and one for slot; overwriting slot below gives the second back.
  EXPECT_EQ(text.v.str->refCount, 2);
  const Val marked = Val::Marked(4, kValueMarkList);
  Value_Assign(&slot, &marked);
  EXPECT_EQ(text.v.str->refCount, 1);
  EXPECT_EQ(slot.v.kind, VALUE_REAL | kValueMarkList);
  Val out;
  // With true as the last argument the mark is stripped, so the receiver gets a plain real 4.
  DsValue_CopyOut(&out, &slot, true);
  EXPECT_EQ(out.v.kind, VALUE_REAL);
  EXPECT_EQ(out.Real(), 4);
}

}  // namespace
