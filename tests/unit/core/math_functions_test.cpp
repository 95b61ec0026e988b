/*
 * Exercises the numeric built-in functions along two paths: by name through the function table,
 * with script values going in and out, and by direct calls of the Math_ cores. The large result
 * table runs row by row through CallFunction and is compared exactly, so its expected values carry
 * the single precision rounding of the functions. Errors are read from an ErrorCapture, which has
 * to exist before the failing call and whose Take empties the log. The compare epsilon is a global
 * shared by later comparisons, so the test that changes it saves it and puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "vm/function_lookup.h"
#include "core/math.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "world/error_report.h"

namespace {

constexpr double kMathFunctionsNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMathFunctionsInf = std::numeric_limits<double>::infinity();

using MathFunctions = MathGroupTest;

// An id is simply a position in the table, so one function registered too early or too late shifts
// the ids behind it and the sampled rows stop matching. An argument count of -1 stands for
// functions such as min and choose, which are called with differing numbers of arguments.
TEST_F(MathFunctions, RegistersTheWholeGroupInItsOrder) {
  // ASSERT rather than EXPECT: the ids up to 107 below index the table directly, and a shorter
  // table would be read past its end.
  ASSERT_EQ(Function_Count(), 108);
  struct Entry {
    int id;
    const char* name;
    int argumentCount;
  } sample[] = {
      {0, "is_bool", 1},          {11, "array_length_1d", 1}, {18, "array_get_2D", 2},
      {21, "array_set_2D_post", 3}, {22, "random", 1},        {28, "random_get_seed", 0},
      {29, "randomize", 0},       {30, "abs", 1},             {48, "arctan2", 2},
      {60, "min", -1},            {62, "min3", 3},            {66, "choose", -1},
      {69, "real", 1},            {73, "string_format", 3},   {95, "string_count", 2},
      {96, "point_distance", 4},  {100, "point_distance_3d", 6}, {105, "math_set_epsilon", 1},
      {106, "math_get_epsilon", 0}, {107, "angle_difference", 1},
  };
  for (const Entry& e : sample) {
    const FunctionEntry& entry = Function_Table()[e.id];
    EXPECT_STREQ(entry.name, e.name) << e.id;
    EXPECT_EQ(entry.argumentCount, e.argumentCount) << e.name;
  }
  // min3 and max3 are min and max under another name.
  EXPECT_EQ(Function_Table()[62].handler, Function_Table()[60].handler);
  EXPECT_EQ(Function_Table()[63].handler, Function_Table()[61].handler);
}

// One call and its exact result; args may be empty, which makes a call without arguments.
struct RealCase {
  const char* name;
  std::vector<double> args;
  double expected;
};

// Values that went through single precision look slightly off: sin of 1 is expected as
// 0.8414709568023682, the float nearest to the sine, widened back to double, and dcos of 60 is the
// float just below 0.5. Replacing these with more precise constants would make the rows fail.
TEST_F(MathFunctions, NumericResults) {
  // degtorad of 180 must give exactly this float, and radtodeg must turn it back into exactly 180.
  const float piSingle = static_cast<float>(kMathPiSingle);
  // Rules the rows fix: round takes ties to the even neighbour (2.5 gives 2, 3.5 gives 4) and
  // gives -2147483648 when the result does not fit 32 bits. The median of an even count is the
  // upper of the two middle values, so 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 3. Directions
  // treat y as growing downwards, so a point at y -10 lies at 90 degrees. angle_difference wraps
  // into -180 up to but not including 180: 10 minus 350 is -340, which becomes 20, and 0 against
  // 180 gives -180.
  const RealCase cases[] = {
      {"abs", {-3.5}, 3.5},
      {"abs", {kMathFunctionsNaN}, 0.0},  // NaN and infinities read as 0
      {"round", {2.5}, 2},
      {"round", {3.5}, 4},
      {"round", {-2.5}, -2},
      {"round", {0.5}, 0},
      {"round", {1.5}, 2},
      {"round", {-1.5}, -2},
      {"round", {3000000000.0}, -2147483648.0},
      {"round", {kMathFunctionsInf}, 0},
      {"floor", {-0.5}, -1},
      {"ceil", {-0.5}, 0},
      {"sign", {-0.0}, 0},
      {"sign", {-7}, -1},
      {"sign", {0.001}, 1},
      {"frac", {-2.75}, -0.75},
      {"frac", {3.25}, 0.25},
      {"sqrt", {16}, 4},
      {"sqrt", {kMathFunctionsInf}, 0},
      {"sqr", {-3}, 9},
      {"exp", {0}, 1},
      {"ln", {0}, -kMathFunctionsInf},
      {"log2", {8}, 3},
      {"log10", {1000}, 3},
      {"sin", {1}, 0.8414709568023682},
      {"sin", {3.1415927}, 0},  // snapped
      {"sin", {kMathFunctionsNaN}, 0},
      {"cos", {0}, 1},
      {"tan", {1}, 1.5574077367782593},
      {"arcsin", {1}, static_cast<double>(static_cast<float>(M_PI / 2))},
      {"arccos", {1}, 0},
      {"arctan", {0}, 0},
      {"arctan2", {1, 1}, 0.7853981852531433},
      {"dsin", {180}, 0},
      {"dcos", {90}, 0},
      {"dcos", {60}, 0.4999999701976776},
      {"dtan", {45}, 1},
      {"darcsin", {0.5}, 30},
      {"darccos", {0}, 90},
      {"darctan", {1}, 45},
      {"darctan2", {1, 1}, 45},
      {"darctan2", {-1, 0}, -90},
      {"degtorad", {180}, piSingle},
      {"radtodeg", {piSingle}, 180},
      {"power", {2, 10}, 1024},
      {"power", {0, -1}, kMathFunctionsInf},
      {"logn", {2, 8}, 3},
      {"mean", {1, 2, 6}, 3},
      {"mean", {}, 0},
      {"median", {5, 1, 3}, 3},
      {"median", {4, 1, 3, 2}, 3},
      {"median", {1, 2, 3, 4}, 3},
      {"median", {}, 0},
      {"clamp", {5, 0, 3}, 3},
      {"clamp", {-1, 0, 3}, 0},
      {"clamp", {2, 0, 3}, 2},
      {"lerp", {10, 20, 0.25}, 12.5},
      {"point_distance", {0, 0, 3, 4}, 5},
      {"point_distance", {0, 0, 1, 1}, 1.4142135381698608},
      {"point_distance_3d", {0, 0, 0, 2, 3, 6}, 7},
      {"point_direction", {0, 0, 0, -10}, 90},
      {"point_direction", {0, 0, -10, 0}, 180},
      {"point_direction", {0, 0, 0, 10}, 270},
      {"point_direction", {0, 0, 0, 0}, 0},
      {"point_direction", {0, 0, 10, 10}, 315},
      {"point_direction", {1.5, 2.5, -3, 7}, 225},
      {"lengthdir_x", {10, 90}, 0},
      {"lengthdir_y", {10, 90}, -10},
      {"lengthdir_x", {10, 45}, 7.071067810058594},
      {"lengthdir_x", {3.00001, 0}, 3},  // just past a whole number: snapped
      {"lengthdir_x", {2.99999, 0}, static_cast<double>(2.99999f)},
      {"dot_product", {1, 2, 3, 4}, 11},
      {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
      {"dot_product_normalised", {3, 4, 6, 8}, 1},
      {"dot_product_normalised", {1, 0, 0, 1}, 0},
      {"dot_product_3d_normalised", {0, 0, 2, 0, 0, -5}, -1},
      {"angle_difference", {10, 350}, 20},
      {"angle_difference", {350, 10}, -20},
      {"angle_difference", {0, 180}, -180},
      {"angle_difference", {180, 0}, -180},
      {"angle_difference", {720, 90}, -90},
      // NaN and infinities read as 0 wherever they stand.
      {"point_direction", {kMathFunctionsNaN, 0, 0, kMathFunctionsInf}, 0},
      {"clamp", {kMathFunctionsNaN, 1, 3}, 1},
      {"angle_difference", {kMathFunctionsInf, 10}, -10},
      {"power", {kMathFunctionsNaN, 2}, 0},
      {"mean", {kMathFunctionsInf, 2}, 1},
      {"median", {kMathFunctionsNaN, 5, 3}, 3},
      {"lengthdir_y", {10, -kMathFunctionsInf}, -0.0},
      {"darctan2", {kMathFunctionsNaN, -1}, 180},
  };
  for (const RealCase& c : cases) {
    // The iterator range turns each double into one argument value.
    const TestValue result = CallFunction(c.name, std::vector<TestValue>(c.args.begin(), c.args.end()));
    EXPECT_EQ(result.Kind(), VALUE_REAL) << c.name;
    // Exact comparison suits infinities, and -0.0 equals 0.0, so the rows do not check the sign of
    // a zero. A NaN result could not pass here since NaN equals nothing, which is why that case
    // has a test of its own.
    EXPECT_EQ(result.Real(), c.expected) << c.name << " of " << ::testing::PrintToString(c.args);
  }
}

// The first vector has length 0, so the normalised product is 0 divided by 0, and the NaN goes
// back to the caller instead of being replaced by 0.
TEST_F(MathFunctions, ZeroLengthVectorsGiveTheIeeeQuotient) {
  EXPECT_TRUE(std::isnan(CallReal("dot_product_normalised", {0, 0, 1, 0})));
}

// Arguments outside the domain log a message and leave a real 0, without asking for an abort. The
// degree variants report under the radian name: darcsin of -1.5 logs arcsin().
TEST_F(MathFunctions, DomainErrorsAreReportedAndTheGameGoesOn) {
  ErrorCapture capture;
  struct Case {
    const char* name;
    double argument;
    const char* message;
    double result;  // the caller prepared real 0; arccos sets 0 itself
  } cases[] = {
      {"sqrt", -1, "Cannot apply sqrt to negative number.", 0},
      {"arcsin", 2, "Error in function arcsin().", 0},
      {"darcsin", -1.5, "Error in function arcsin().", 0},
      {"arccos", 2, "Error in function arccos().", 0},
      {"darccos", -2, "Error in function arccos().", 0},
  };
  for (const Case& c : cases) {
    const TestValue r = CallFunction(c.name, {c.argument});
    // Taken once for each row, so the message of arcsin cannot satisfy the check for darcsin,
    // which expects the same text.
    const std::string log = capture.Take();
    EXPECT_NE(log.find(c.message), std::string::npos) << c.name << ": " << log;
    EXPECT_EQ(r.Kind(), VALUE_REAL) << c.name;
    EXPECT_EQ(r.Real(), c.result) << c.name;
    EXPECT_FALSE(Error_AbortRequested()) << c.name;
  }
  // A valid call after the failures works as usual and adds nothing to the log.
  EXPECT_EQ(CallReal("sqrt", {9}), 3.0);
  EXPECT_EQ(capture.Take(), "");
}

// Calls the handler directly, because only then can the test choose what the result value holds
// beforehand. The failing sqrt leaves a real 12 untouched, which is why the 0 seen through
// CallFunction is the caller's and not the function's.
TEST_F(MathFunctions, ResultOfAFailedSqrtKeepsWhatTheCallerPrepared) {
  ErrorCapture capture;
  int id = -1;
  // The id stays -1 when the name is not found, and that must not reach the table index below.
  ASSERT_TRUE(Function_Find("sqrt", &id));
  TestValue prepared(12.0);
  TestValue argument(-4.0);
  Function_Table()[id].handler(&prepared.v, nullptr, nullptr, 1, &argument.v);
  EXPECT_EQ(prepared.Kind(), VALUE_REAL);
  EXPECT_EQ(prepared.Real(), 12.0);
  TestValue text("held");
  // A result that holds text cannot be kept as it is, since the function has to give back a real.
  Function_Table()[id].handler(&text.v, nullptr, nullptr, 1, &argument.v);
  EXPECT_EQ(text.Kind(), VALUE_REAL);  // the text is released, not leaked
}

TEST_F(MathFunctions, MinAndMaxGiveBackAnArgumentInItsOwnKind) {
  // Text is compared by its numeric value: 10 is greater than 2, so 2 wins, although "10" sorts
  // before "2" as text. In the next call the text "1" wins and comes back as text, not converted
  // to a number.
  TestValue r = CallFunction("min", {"10", 2});
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.Real(), 2.0);
  r = CallFunction("min", {"1", 2});
  EXPECT_EQ(r.Kind(), VALUE_STRING);
  EXPECT_EQ(r.Text(), "1");
  r = CallFunction("max", {"x7"});  // one argument: a copy of it
  EXPECT_EQ(r.Text(), "x7");
  r = CallFunction("max", {2, "2"});  // equal values keep the earlier one
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  r = CallFunction("max3", {1, 5, 3});
  EXPECT_EQ(r.Real(), 5.0);
  // Without arguments there is nothing to give back, and the result is real 0.
  EXPECT_EQ(CallReal("min", {}), 0.0);
  EXPECT_EQ(CallReal("max", {}), 0.0);
}

TEST_F(MathFunctions, EpsilonChangesEveryLaterComparison) {
  // The epsilon is global and would otherwise carry over into other tests.
  const double saved = g_compareEpsilon;
  EXPECT_EQ(CallReal("math_get_epsilon", {}), 1e-10);
  CallFunction("math_set_epsilon", {0.5});
  EXPECT_EQ(CallReal("math_get_epsilon", {}), 0.5);
  const RValue one = TestValue(1.0).v;
  const RValue oneAndABit = TestValue(1.4).v;
  // 1.0 and 1.4 differ by 0.4, which lies within the epsilon of 0.5, so they count as equal.
  EXPECT_TRUE(RValue_Equals(&one, &oneAndABit));
  // Values below 0, and 1 or more, are ignored without changing the epsilon; 0 itself is accepted,
  // as the call after the loop shows.
  for (double ignored : {1.0, -0.1, 2.0}) {
    CallFunction("math_set_epsilon", {ignored});
    EXPECT_EQ(g_compareEpsilon, 0.5) << ignored;
  }
  CallFunction("math_set_epsilon", {0});
  EXPECT_EQ(g_compareEpsilon, 0.0);
  g_compareEpsilon = saved;
}

TEST_F(MathFunctions, MissingArgumentsAreReportedNotReadPastTheCall) {
  ErrorCapture capture;
  // angle_difference is registered with one argument but reads two.
  const TestValue r = CallFunction("angle_difference", {10});
  // Arguments are numbered from 1 in the message, and an absent one is reported as type 5. The
  // call still ends with a real result.
  EXPECT_NE(capture.Take().find("angle_difference argument 2 incorrect type (5)"), std::string::npos);
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  CallFunction("point_distance_3d", {});
  EXPECT_NE(capture.Take().find("point_distance_3d argument 1 incorrect type (5)"), std::string::npos);
}

// The core takes NaN as it comes: it is neither 0 nor greater than 0, and is expected to give -1.
TEST(MathCores, SignOfNaNIsMinusOne) {
  EXPECT_EQ(Math_Sign(std::nan("")), -1.0);
  EXPECT_EQ(Math_Sign(0.0), 0.0);
  EXPECT_EQ(Math_Sign(2.0), 1.0);
}

// With y growing downwards, a length of 10 at 90 degrees has a y part of -10.
TEST(MathCores, DirectionsAndLengths) {
  EXPECT_EQ(Math_PointDirection(0, 0, 0, -10), 90.0f);
  EXPECT_EQ(Math_LengthDirY(10, 90), -10.0f);
  EXPECT_EQ(Math_LengthDirX(10, 180), -10.0f);
  // Only values just past a whole number snap, never those just short of it.
  EXPECT_EQ(Math_LengthDirY(-3.00001f, 90), 3.0f);
  // The y part is the negated length here, so 2.99999 lies just short of 3 and stays as it is.
  EXPECT_EQ(Math_LengthDirY(-2.99999f, 90), 2.99999f);
}

// INT32_MIN is both a proper result and the answer for whatever does not fit, NaN included.
// 2147483647.5 is a tie that goes to the even 2147483648, one too many, while -2147483648.5 goes
// to the even -2147483648, which fits. 0.49999999999999994 catches rounding done by adding 0.5 and
// cutting off, because that sum already rounds up to 1.
TEST(MathCores, RoundToInt32Edges) {
  const struct {
    double x;
    int32_t rounded;
  } cases[] = {
      {2147483647.4, 2147483647}, {2147483647.5, INT32_MIN}, {-2147483648.5, INT32_MIN},
      {-2147483648.4, INT32_MIN}, {-2147483649.0, INT32_MIN}, {1e300, INT32_MIN},
      {-INFINITY, INT32_MIN},     {std::nan(""), INT32_MIN},   {2.5, 2},
      {3.5, 4},                   {-2.5, -2},                  {-0.5, 0},
      {0.49999999999999994, 0},   {-1.5000000000000002, -2},   {4503599627370497.0, INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(Math_RoundToInt32(c.x), c.rounded) << c.x;
}

// NaN has no place in an ordinary less-than order, so the sort has to place it explicitly. The
// values are sorted in the caller's array to 1, 2, 3, NaN, and the element at index 4 / 2 is 3.
TEST(MathCores, MedianPutsNaNLast) {
  std::vector<double> values = {std::nan(""), 3, 1, 2};
  EXPECT_EQ(Math_Median(values.data(), 4), 3.0);
  EXPECT_TRUE(std::isnan(values[3]));
}

}  // namespace
