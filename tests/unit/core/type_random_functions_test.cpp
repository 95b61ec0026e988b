/*
 * Calls the type-test, conversion and random functions by name and compares the kind and payload
 * of what they return. Most checks are table rows run by one loop, with the cases that don't fit
 * the row format written out after it. The random functions draw from generator state that
 * outlives a single call, so their fixture initializes that state before and after each test. A
 * test that needs a repeatable sequence sets a seed first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/function_call.h"
#include "core/random.h"

namespace {

using TypeFunctions = MathGroupTest;

// The generator is state outside the fixture, so a seed set in one test would carry over into the
// next. Initializing it on both sides keeps the tests independent of their order.
class RandomFunctions : public MathGroupTest {
 protected:
  void SetUp() override {
    MathGroupTest::SetUp();
    Random_StaticInit();
  }
  // Undoes SetUp in reverse. The old-version switch goes off before the generator is initialized
  // again, because ChooseAndRandomize turns it on.
  void TearDown() override {
    Random_UseOldVersion(false);
    Random_StaticInit();
    MathGroupTest::TearDown();
  }
};

// Runs 11 test functions over 10 values, and a pair gives 1 only where the kinds match. No value
// here is an array, so is_array has to answer 0 for the whole list.
TEST_F(TypeFunctions, KindTestsCompareTheWholeKindWord) {
  const struct {
    TestValue value;
    uint32_t kind;
  } values[] = {
      {TestValue(1.5), VALUE_REAL},
      {TestValue("s"), VALUE_STRING},
      {TestValue::OfKind(VALUE_PTR, 4), VALUE_PTR},
      {TestValue::OfKind(VALUE_UNDEFINED), VALUE_UNDEFINED},
      {TestValue::OfKind(VALUE_INT32, 3), VALUE_INT32},
      {TestValue::OfKind(VALUE_INT64, 3), VALUE_INT64},
      {TestValue::OfKind(VALUE_BOOL, 0), VALUE_BOOL},
      {TestValue::OfKind(VALUE_VEC3), VALUE_VEC3},
      {TestValue::OfKind(VALUE_VEC4), VALUE_VEC4},
      {TestValue::OfKind(VALUE_MATRIX), VALUE_MATRIX},
  };
  const struct {
    const char* name;
    uint32_t kind;
  } tests[] = {
      {"is_real", VALUE_REAL},     {"is_string", VALUE_STRING}, {"is_array", VALUE_ARRAY},
      {"is_ptr", VALUE_PTR},       {"is_vec3", VALUE_VEC3},     {"is_undefined", VALUE_UNDEFINED},
      {"is_int32", VALUE_INT32},   {"is_vec4", VALUE_VEC4},     {"is_matrix", VALUE_MATRIX},
      {"is_int64", VALUE_INT64},   {"is_bool", VALUE_BOOL},
  };
  for (const auto& t : tests) {
    for (const auto& v : values) {
      EXPECT_EQ(CallReal(t.name, {v.value}), v.kind == t.kind ? 1.0 : 0.0) << t.name << " of kind " << v.kind;
    }
  }
  // A value marked by a data structure is not of the plain kind.
  TestValue marked = TestValue::OfKind(VALUE_REAL);
  // The mark is or-ed into the kind word, so the word no longer equals VALUE_REAL. A test that
  // masked the mark off first would answer 1 here.
  marked.v.kind |= kValueMarkList;
  EXPECT_EQ(CallReal("is_real", {marked}), 0.0);
}

TEST_F(TypeFunctions, Conversions) {
  EXPECT_EQ(CallReal("real", {"12.5abc"}), 12.5);
  EXPECT_EQ(CallReal("real", {TestValue::OfKind(VALUE_INT32, 7)}), 7.0);
  TestValue r = CallFunction("int64", {"-42"});
  EXPECT_EQ(r.Kind(), VALUE_INT64);
  EXPECT_EQ(r.v.v64, -42);
  // The fraction is cut toward zero, so 3.9 gives 3 and not 4.
  r = CallFunction("int64", {3.9});
  EXPECT_EQ(r.v.v64, 3);
  // Text is read as hexadecimal for ptr: ff is 15 * 16 + 15 = 255.
  r = CallFunction("ptr", {"ff"});
  EXPECT_EQ(r.Kind(), VALUE_PTR);
  EXPECT_EQ(r.v.v64, 255);
}

// Texts are read as far as they go; NaN and infinities never become numbers
// out of range.
TEST_F(TypeFunctions, ConversionEdgeCases) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // A row that expects NaN can't stand here, since EXPECT_EQ finds NaN unequal even to itself;
  // that case follows the loop. For int64, infinities give 0 while the finite but too large 1e30
  // gives INT64_MIN.
  const struct {
    const char* name;
    TestValue arg;
    double expected;  // the payload as a real, or as a 64-bit integer for int64 and ptr
  } cases[] = {
      {"real", "", 0},
      {"real", "  12", 12},
      {"real", "1e3x", 1000},
      {"real", "\xC3\xA9", 0},
      {"real", "-0.5", -0.5},
      {"real", kInf, kInf},
      {"real", TestValue::OfKind(VALUE_PTR, 0xFFFFFFFF), -1},
      {"int64", "", 0},
      {"int64", "12abc", 12},
      {"int64", "\xE2\x82\xAC" "5", 0},
      {"int64", kNaN, 0},
      {"int64", kInf, 0},
      {"int64", -kInf, 0},
      {"int64", -3.9, -3},
      {"int64", 1e30, static_cast<double>(INT64_MIN)},
      {"int64", TestValue::OfKind(VALUE_INT32, -7), -7},
      {"ptr", "", 0},
      {"ptr", "FFFFFFFF", 4294967295.0},
      {"ptr", "1FFFFFFFF", 4294967295.0},  // the low 32 bits
      {"ptr", "zz", 0},
      {"ptr", kNaN, 0},
      {"ptr", kInf, 0},
      {"ptr", -1, 4294967295.0},
  };
  for (const auto& c : cases) {
    const TestValue r = CallFunction(c.name, {c.arg});
    const std::string name = c.name;
    EXPECT_EQ(r.Kind(), name == "real" ? VALUE_REAL : name == "int64" ? VALUE_INT64 : VALUE_PTR) << c.name;
    // A ptr payload is converted as unsigned. If 0xFFFFFFFF had been sign-extended into v64, it
    // would show up here as a huge number instead of 4294967295.
    const double got = name == "real"  ? r.Real()
                       : name == "ptr" ? static_cast<double>(static_cast<uint64_t>(r.v.v64))
                                       : static_cast<double>(r.v.v64);
    EXPECT_EQ(got, c.expected) << c.name << " of " << ::testing::PrintToString(c.arg.Text()) << " " << c.arg.Real();
  }
  // NaN stays NaN: real() does not read its argument as a number of the maths.
  EXPECT_TRUE(std::isnan(CallReal("real", {kNaN})));
  // NaN and infinity are reals all the same.
  EXPECT_EQ(CallReal("is_real", {kNaN}), 1.0);
  EXPECT_EQ(CallReal("is_real", {-kInf}), 1.0);
}

TEST_F(RandomFunctions, SeedsAreUnsignedAndRepeatTheirSequence) {
  // The seed is kept as 32 unsigned bits, so -1 becomes 2^32 - 1 = 4294967295.
  CallFunction("random_set_seed", {-1});
  EXPECT_EQ(CallReal("random_get_seed", {}), 4294967295.0);
  CallFunction("random_set_seed", {4294967295.0});  // a seed given back seeds it again
  EXPECT_EQ(CallReal("random_get_seed", {}), 4294967295.0);

  // Mixes three functions in a fixed order, 12 numbers in all, so a repeat also proves that each
  // call uses up the same share of the sequence both times.
  auto draw = [] {
    std::vector<double> out;
    for (int i = 0; i < 4; ++i) {
      out.push_back(CallReal("random", {100}));
      out.push_back(CallReal("irandom_range", {-5, 5}));
      out.push_back(CallReal("random_range", {1, 2}));
    }
    return out;
  };
  EXPECT_EQ(CallReal("random_set_seed", {42}), 0.0);
  const std::vector<double> first = draw();
  CallFunction("random_set_seed", {42});
  EXPECT_EQ(draw(), first);
  // After 12 draws the getter still reports 42: it gives the seed that was set, not the state the
  // draws have moved on.
  EXPECT_EQ(CallReal("random_get_seed", {}), 42.0);
}

// The sets collect what was drawn, so they show both that no value falls outside the range and
// that both ends are reached. With four possible values, 400 even draws miss one with a chance
// near (3/4)^400. The real-valued functions leave out the upper end, hence EXPECT_LT.
TEST_F(RandomFunctions, RangesAreInclusiveInEitherOrder) {
  CallFunction("random_set_seed", {7});
  std::set<double> upTo1, minus3, range, same;
  for (int i = 0; i < 400; ++i) {
    EXPECT_EQ(CallReal("irandom", {0}), 0.0);
    upTo1.insert(CallReal("irandom", {1}));
    minus3.insert(CallReal("irandom", {-3}));
    range.insert(CallReal("irandom_range", {5, 2}));
    same.insert(CallReal("random_range", {10, 10}));
    const double r = CallReal("random", {3});
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 3.0);
    const double rr = CallReal("random_range", {4, -4});
    EXPECT_GE(rr, -4.0);
    EXPECT_LT(rr, 4.0);
  }
  EXPECT_EQ(upTo1, (std::set<double>{0, 1}));
  EXPECT_EQ(minus3, (std::set<double>{-3, -2, -1, 0}));
  EXPECT_EQ(range, (std::set<double>{2, 3, 4, 5}));
  EXPECT_EQ(same, (std::set<double>{10}));
}

// From INT64_MIN to INT64_MAX there are 2^64 values, one more than a uint64_t can count, so a
// width taken as high - low + 1 wraps to 0. INT64_MIN also has no positive counterpart to negate
// into.
TEST_F(RandomFunctions, ExtremeIntegerRangesDoNotOverflow) {
  const TestValue top = TestValue::OfKind(VALUE_INT64, INT64_MAX);
  const TestValue bottom = TestValue::OfKind(VALUE_INT64, INT64_MIN);
  for (int i = 0; i < 50; ++i) {
    EXPECT_GE(CallReal("irandom", {top}), 0.0);
    EXPECT_LE(CallReal("irandom", {bottom}), 0.0);
    const double r = CallReal("irandom_range", {bottom, top});
    EXPECT_GE(r, -9223372036854775808.0);
    // The bound is 2^63 and not INT64_MAX, because a result near the top rounds up to 2^63 when it
    // becomes a double.
    EXPECT_LE(r, 9223372036854775808.0);
  }
}

// With its arguments read as 0, each range shrinks to 0 .. 0, so the result is exactly 0 whatever
// the generator draws.
TEST_F(RandomFunctions, NonFiniteArgumentsReadAsZero) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  CallFunction("random_set_seed", {3});
  const struct {
    const char* name;
    std::vector<TestValue> args;
  } cases[] = {
      {"random", {kNaN}},         {"random", {kInf}},           {"random_range", {kNaN, -kInf}},
      {"irandom", {kNaN}},        {"irandom", {-kInf}},         {"irandom_range", {kInf, kNaN}},
  };
  for (int i = 0; i < 20; ++i) {
    for (const auto& c : cases) EXPECT_EQ(CallReal(c.name, c.args), 0.0) << c.name;
  }
  CallFunction("random_set_seed", {kNaN});
  EXPECT_EQ(CallReal("random_get_seed", {}), 0.0);
}

TEST_F(RandomFunctions, ChooseAndRandomize) {
  EXPECT_EQ(CallReal("choose", {}), 0.0);
  EXPECT_EQ(CallText("choose", {"only"}), "only");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) seen.insert(CallFunction("choose", {"a", "b", 3}).Text());
  // Text() gives "" for the number 3, so the empty string in the set stands for the third choice.
  EXPECT_EQ(seen, (std::set<std::string>{"a", "b", ""}));

  const TestValue seed = CallFunction("randomize", {});
  EXPECT_EQ(seed.Kind(), VALUE_REAL);
  // The returned seed is taken as a signed 32-bit number: -1 would match a stored 4294967295.
  // Casting a negative double straight to uint32_t would be undefined.
  EXPECT_EQ(static_cast<uint32_t>(static_cast<int32_t>(seed.Real())), Random_GetSeed());

  EXPECT_EQ(CallReal("random_use_old_version", {1}), 0.0);
}

}  // namespace
