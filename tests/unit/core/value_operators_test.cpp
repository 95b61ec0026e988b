/*
 * Checks the operators on RValue: arithmetic, joining of texts, element access, assignment,
 * comparison and conversion to truth or integer. Operators write to a result the caller supplies,
 * and errors are captured as text, so a test performs an operation, then reads the result and
 * Message(). Values that hold strings or arrays come from the fixture's slots, which TearDown
 * clears; plain numbers are locals. Several tests look at reference counts and array owners
 * directly, because assignment shares strings and arrays.
 */
#include "core/value_operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "support/error_capture.h"

namespace {

constexpr double kValueOperatorsNaN = std::numeric_limits<double>::quiet_NaN();

// The value is marked empty before it is set, so the setter finds an empty value whatever the
// fresh RValue held.
RValue ValueOperatorsReal(double r) {
  RValue v;
  RValue_MarkEmpty(&v);
  RValue_SetReal(&v, r);
  return v;
}

// Only the kind word is replaced; the payload keeps the bits of a double. That suits a bool, whose
// 1 is read as the real 1, but an int32 needs ValueOperatorsInt32.
RValue OfKind(uint32_t kind, double payload = 0.0) {
  RValue v = ValueOperatorsReal(payload);
  v.kind = kind;
  return v;
}

// Goes through the setter so that the payload is stored as an integer and agrees with the kind.
RValue ValueOperatorsInt32(int32_t i) {
  RValue v;
  RValue_MarkEmpty(&v);
  RValue_SetInt32(&v, i);
  return v;
}

// Values that own strings or arrays are released with the fixture.
class ValueOperatorsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Only the slots handed out were ever set.
    for (int i = 0; i < used_; ++i) RValue_Clear(&owned_[i]);
    // The epsilon is global and outlives the test. ComparisonsAllowTheEpsilon raises it to 0.2,
    // which would make later comparisons far too lax.
    g_compareEpsilon = 1e-10;
  }
  RValue& String(const char* text) {
    RValue& v = Owned();
    RValue_SetString(&v, text);
    return v;
  }
  // Hands out the next slot, already marked empty. The slots are a plain array that never moves,
  // so a reference stays good for the whole test, and the owner checks can compare addresses. One
  // test can take at most 16, counting those taken by String and Array.
  RValue& Owned() {
    RValue& v = owned_[used_++];
    RValue_MarkEmpty(&v);
    return v;
  }
  // A two-row array: row 0 holds 0 .. n0 - 1, row 1 holds 100, 101.
  RValue& Array(int32_t n0) {
    RValue& a = Owned();
    for (int32_t i = 0; i < n0; ++i) {
      const RValue v = ValueOperatorsReal(i);
      Array_SetElement(&a, &v, i);
    }
    for (int32_t i = 0; i < 2; ++i) {
      const RValue v = ValueOperatorsReal(100 + i);
      // One index addresses both dimensions as row * kArrayRowStride + column, so adding one
      // stride lands in row 1.
      Array_SetElement(&a, &v, kArrayRowStride + i);
    }
    return a;
  }
  // The message of the one error reported since the last call ("" for none).
  std::string Message() {
    // Taking the text also empties the capture, so an error is seen by one call only. Tests that
    // provoke several errors read the message after each.
    const std::string text = capture_.Take();
    if (text.empty()) return "";
    // The message sits between three newlines and a line of 92 # signs. The end is found first,
    // then the last triple newline before it: in "\n\n\nabc\n###..." the end is 6, the start 0 +
    // 3, and the result "abc".
    const size_t end = text.find("\n" + std::string(92, '#'));
    const size_t start = text.rfind("\n\n\n", end) + 3;
    EXPECT_NE(end, std::string::npos) << text;
    return text.substr(start, end - start);
  }

  ErrorCapture capture_;
  RValue owned_[16];
  int used_ = 0;
};

TEST_F(ValueOperatorsTest, ArithmeticOnReals) {
  const RValue three = ValueOperatorsReal(3);
  const RValue half = ValueOperatorsReal(0.5);
  struct Case {
    const char* what;
    // The operators return the result pointer they were given, which the loop checks and the
    // one-line checks further down use to read ->real directly.
    RValue* (*op)(RValue*, const RValue*, const RValue*);
    double expected;
  };
  const Case cases[] = {
      {"value - value", RValue_SubValue, 2.5},
      {"value + value", RValue_AddValue, 3.5},
  };
  for (const Case& c : cases) {
    RValue& result = Owned();
    EXPECT_EQ(c.op(&result, &three, &half), &result) << c.what;
    EXPECT_EQ(result.Kind(), VALUE_REAL) << c.what;
    EXPECT_DOUBLE_EQ(result.real, c.expected) << c.what;
  }
  RValue r = ValueOperatorsReal(0);
  EXPECT_DOUBLE_EQ(RValue_MulReal(&r, &three, 4)->real, 12);
  EXPECT_DOUBLE_EQ(RValue_DivReal(&r, &three, 4)->real, 0.75);
  EXPECT_DOUBLE_EQ(RValue_SubInt(&r, &three, 5)->real, -2);
  EXPECT_DOUBLE_EQ(RValue_AddReal(&r, &three, 0.25)->real, 3.25);
  EXPECT_DOUBLE_EQ(RValue_AddInt(&r, &three, -1)->real, 2);
  EXPECT_DOUBLE_EQ(Real_MulValue(&r, 2, &three)->real, 6);
  // Dividing by zero is the processor's infinity, not an error.
  EXPECT_TRUE(std::isinf(RValue_DivReal(&r, &three, 0)->real));
  // Numbers of the other kinds count on the right of + and of a number's *.
  const RValue seven = ValueOperatorsInt32(7);
  const RValue yes = OfKind(VALUE_BOOL, 1);
  EXPECT_DOUBLE_EQ(RValue_AddValue(&r, &three, &seven)->real, 10);
  EXPECT_DOUBLE_EQ(RValue_AddValue(&r, &three, &yes)->real, 4);
  EXPECT_DOUBLE_EQ(Real_MulValue(&r, 3, &seven)->real, 21);
  EXPECT_EQ(Message(), "");
}

// A value-initialized RValue has to work as an operand without any setter call, which holds only
// as long as a zero kind word reads as VALUE_REAL.
TEST_F(ValueOperatorsTest, AZeroFilledConstantIsTheRealZero) {
  static const RValue kZero{};
  EXPECT_EQ(kZero.Kind(), VALUE_REAL);
  EXPECT_EQ(kZero.real, 0.0);
  RValue r = ValueOperatorsReal(5);
  EXPECT_DOUBLE_EQ(RValue_AddValue(&r, &r, &kZero)->real, 5);
  EXPECT_DOUBLE_EQ(Real_MulValue(&r, 3, &kZero)->real, 0);
}

// With result and operand the same object, the operator must finish reading before it writes: (2 +
// 3) * 4 = 20 here. For strings, the old text may be released only after it has been joined.
TEST_F(ValueOperatorsTest, TheResultMayBeTheLeftOperand) {
  RValue a = ValueOperatorsReal(2);
  RValue_AddReal(&a, &a, 3);
  RValue_MulReal(&a, &a, 4);
  EXPECT_DOUBLE_EQ(a.real, 20);
  RValue& s = String("ab");
  RValue_AddValue(&s, &s, &String("cd"));
  EXPECT_STREQ(RValue_GetString(&s), "abcd");
  // Joining a text with itself reads it before the result replaces it.
  RValue_AddValue(&s, &s, &s);
  EXPECT_STREQ(RValue_GetString(&s), "abcdabcd");
}

// The right operand is ignored in these cases, and no error is reported. An int32 on the left
// counts as another kind too, although on the right of + it is added as a number.
TEST_F(ValueOperatorsTest, OtherKindsOnTheLeftGiveACopyOfTheLeftValue) {
  RValue& text = String("hp");
  const RValue one = ValueOperatorsReal(1);
  const RValue undefined = OfKind(VALUE_UNDEFINED);
  const RValue fortyTwo = ValueOperatorsInt32(42);
  struct Case {
    const char* what;
    const RValue* left;
    RValue* (*op)(RValue*, const RValue*, const RValue*);
  };
  const Case cases[] = {
      {"string - value", &text, RValue_SubValue},
      {"undefined - value", &undefined, RValue_SubValue},
      {"int32 - value (not exactly real)", &fortyTwo, RValue_SubValue},
      {"undefined + value", &undefined, RValue_AddValue},
      {"int32 + value", &fortyTwo, RValue_AddValue},
  };
  for (const Case& c : cases) {
    RValue& result = Owned();
    c.op(&result, c.left, &one);
    EXPECT_EQ(result.Kind(), c.left->Kind()) << c.what;
    EXPECT_TRUE(RValue_Equals(&result, c.left)) << c.what;
    EXPECT_EQ(Message(), "") << c.what;
  }
  // The real on the right of a value - value must be exactly real too.
  const RValue three = ValueOperatorsReal(3);
  RValue& result = Owned();
  // 3 minus the int32 42 stays 3, since subtraction takes no other number kind on the right.
  RValue_SubValue(&result, &three, &fortyTwo);
  EXPECT_DOUBLE_EQ(result.real, 3);
  // Subtracting from a string yields it unchanged, with no error.
  const int32_t shared = text.str->refCount;
  RValue_SubInt(&result, &text, 2);
  EXPECT_STREQ(RValue_GetString(&result), "hp");
  EXPECT_EQ(text.str->refCount, shared + 1);  // shared, not copied
  RValue_AddReal(&result, &undefined, 2);
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Message(), "");
}

TEST_F(ValueOperatorsTest, TextsJoinAndNumbersCannotBeAddedToThem) {
  RValue& result = Owned();
  RValue_AddValue(&result, &String("snare"), &String("ball"));
  EXPECT_STREQ(RValue_GetString(&result), "snareball");
  EXPECT_EQ(Message(), "");
  RValue& text = String("score: ");
  const RValue five = ValueOperatorsReal(5);
  struct Case {
    const char* what;
    // The three calls take a double, an integer and a value on the right, so a single function
    // pointer type wouldn't fit them.
    std::function<void()> run;
  };
  const Case cases[] = {
      {"value + number", [&] { RValue_AddReal(&result, &text, 5); }},
      {"value + integer", [&] { RValue_AddInt(&result, &text, 5); }},
      {"value + value holding a number", [&] { RValue_AddValue(&result, &text, &five); }},
  };
  for (const Case& c : cases) {
    // Resets the result so that the "score: " checked below must come from this case and not from
    // the one before.
    RValue_SetReal(&result, 0);
    c.run();
    EXPECT_EQ(Message(), "unable to add a number to string") << c.what;
    EXPECT_STREQ(RValue_GetString(&result), "score: ") << c.what;  // the left value, when the error returns
  }
}

// Each operator reports the error and then still gives its left value, which is checked after most
// messages. In the message a whole number has no decimals, other reals have two (2.5 becomes
// 2.50), and undefined and NaN are spelled out.
TEST_F(ValueOperatorsTest, MultiplyingOrDividingAnythingButARealIsATypeError) {
  RValue& result = Owned();
  const RValue undefined = OfKind(VALUE_UNDEFINED);
  RValue_MulReal(&result, &String("ab"), 3);
  EXPECT_EQ(Message(), "invalid type for *= lhs=ab, rhs=3");
  EXPECT_STREQ(RValue_GetString(&result), "ab");
  RValue_DivReal(&result, &undefined, 2.5);
  EXPECT_EQ(Message(), "invalid type for /= lhs=undefined, rhs=2.50");
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
  const RValue fortyTwo = ValueOperatorsInt32(42);
  // An int32 is refused on the left of *=, although Real_MulValue accepts one on the right.
  RValue_MulReal(&result, &fortyTwo, kValueOperatorsNaN);
  EXPECT_EQ(Message(), "invalid type for *= lhs=42, rhs=NaN");
  // The choices left open: a real times or plus something that is no number.
  Real_MulValue(&result, 2, &String("x"));
  EXPECT_EQ(Message(), "invalid type for * lhs=2, rhs=x");
  EXPECT_DOUBLE_EQ(result.real, 2);
  const RValue two = ValueOperatorsReal(2);
  RValue_AddValue(&result, &two, &undefined);
  EXPECT_EQ(Message(), "invalid type for + lhs=2, rhs=undefined");
  EXPECT_DOUBLE_EQ(result.real, 2);
  RValue_AddValue(&result, &String("a"), &undefined);
  EXPECT_EQ(Message(), "invalid type for + lhs=a, rhs=undefined");
  EXPECT_STREQ(RValue_GetString(&result), "a");
}

TEST_F(ValueOperatorsTest, TypeErrorTextsGrowBeyondTheScratchSize) {
  const std::string longText(600, 'z');  // past the 256-byte scratch, within a message
  // The long text comes first, so the message shows both that it arrived whole and that the short
  // text after it wasn't lost.
  RValue_TypeError("*=", &String(longText.c_str()), &String("r"));
  EXPECT_EQ(Message(), "invalid type for *= lhs=" + longText + ", rhs=r");
}

// The need is the length plus one for the terminator, and the new capacity is the need plus half
// of it, rounded down: 4 + 2 = 6, later 7 + 3 = 10. While the need fits, the capacity stays as it
// is.
TEST_F(ValueOperatorsTest, TextBuilderGrowsByHalfAgainWhatItNeeds) {
  TextBuilder b;
  EXPECT_STREQ(TextBuilder_Text(&b), "");
  TextBuilder_Append(&b, "abc");
  EXPECT_EQ(b.length, 3u);
  EXPECT_EQ(b.capacity, 6u);  // 4 needed
  TextBuilder_Append(&b, "de");
  EXPECT_EQ(b.capacity, 6u);  // 6 needed: it fits
  TextBuilder_Append(&b, "f");
  EXPECT_EQ(b.capacity, 10u);  // 7 needed
  // This array lives outside the fixture's slots, so the test has to clear it itself.
  RValue array;
  RValue_MarkEmpty(&array);
  const RValue element = ValueOperatorsReal(2.5);
  Array_SetElement(&array, &element, 0);
  TextBuilder_AppendValue(&b, &array);
  // The outer braces hold the array and the inner ones its single row; the element is written with
  // two decimals.
  EXPECT_STREQ(TextBuilder_Text(&b), "abcdef{ { 2.50 },  }");
  RValue_Clear(&array);
  TextBuilder_Free(&b);
  EXPECT_EQ(b.text, nullptr);
}

// The index is divided by the stride of 32000: 31999 is the last column of row 0, and 32001 is row
// 1, column 1, which holds 101. Row 0 is filled to the full stride so that both sides of the
// border exist.
TEST_F(ValueOperatorsTest, ElementAccessSplitsTheIndexIntoRowAndColumn) {
  RValue& a = Array(32000);
  struct Case {
    int32_t index;
    double value;
  };
  const Case cases[] = {{0, 0}, {31999, 31999}, {32000, 100}, {32001, 101}};
  for (const Case& c : cases) {
    const RValue* element = RValue_Index(&a, c.index);
    // ASSERT ends the test here, because reading ->real from an element of another kind would mean
    // nothing.
    ASSERT_EQ(element->Kind(), VALUE_REAL) << c.index;
    EXPECT_DOUBLE_EQ(element->real, c.value) << c.index;
  }
  EXPECT_EQ(RValue_Index(&a, 5), &RefArrayRow_Values(&a.arr->rows[0])[5]);  // by reference
  EXPECT_EQ(Message(), "");
}

// Integer division cuts toward zero, so -1 splits into row 0 and column -1 and fails on the second
// index, while minus one whole stride is row -1 and fails on the first. The column limit belongs
// to the row: column 2 exists in row 0 but not in row 1, which has two.
TEST_F(ValueOperatorsTest, ElementAccessErrors) {
  RValue& a = Array(3);
  RValue& text = String("no");
  RValue number = ValueOperatorsReal(1);
  struct Case {
    RValue* value;
    int32_t index;
    std::string message;
  };
  const Case cases[] = {
      {&text, 0, "trying to index variable that is not an array"},
      {&number, 0, "trying to index variable that is not an array"},
      {&a, 2 * kArrayRowStride, "first index out of bounds request 2 maximum size is 2"},
      {&a, -1, "second index out of bounds request 0,-1 maximum size is 3"},
      {&a, -kArrayRowStride, "first index out of bounds request -1 maximum size is 2"},
      {&a, 3, "second index out of bounds request 0,3 maximum size is 3"},
      {&a, kArrayRowStride + 2, "second index out of bounds request 1,2 maximum size is 2"},
  };
  for (const Case& c : cases) {
    const RValue* element = RValue_Index(c.value, c.index);
    EXPECT_EQ(Message(), c.message) << c.index;
    // After an error the pointer still leads to a value, of kind undefined, so a caller can go on
    // reading.
    EXPECT_EQ(element->Kind(), VALUE_UNDEFINED) << c.index;
  }
}

TEST_F(ValueOperatorsTest, ReadingAnUnownedArrayMakesTheValueItsOwner) {
  RValue& a = Array(2);
  RValue& holder = Owned();
  RValue_Assign(&holder, &a);
  // The owner is cleared after the assignment, since assigning an unowned array would adopt it
  // before the read under test.
  a.arr->owner = nullptr;
  RValue_Index(&holder, 1);
  EXPECT_EQ(holder.arr->owner, &holder);
  // An owned array keeps its owner.
  RValue_Index(&a, 1);
  // Reading through a leaves the owner alone, even though a shares the array too.
  EXPECT_EQ(a.arr->owner, &holder);
}

// Releasing the old value before taking the new one would drop the only reference when both are
// the same, so the count must stay at 1 and the array pointer must not change.
TEST_F(ValueOperatorsTest, AssigningAValueToItselfChangesNothing) {
  RValue& s = String("same");
  RValue_Assign(&s, &s);
  EXPECT_EQ(s.str->refCount, 1);
  EXPECT_STREQ(RValue_GetString(&s), "same");
  RValue& a = Array(1);
  RefArray* arr = a.arr;
  RValue_Assign(&a, &a);
  EXPECT_EQ(a.arr, arr);
  EXPECT_EQ(arr->refCount, 1);
  // Into another value: strings and arrays shared, an unowned array adopted.
  RValue& b = Owned();
  RValue_Assign(&b, &s);
  EXPECT_EQ(b.str, s.str);
  EXPECT_EQ(s.str->refCount, 2);
  // Array() may already have left an owner, so it is removed to let the adoption by c be seen.
  arr->owner = nullptr;
  RValue& c = Owned();
  RValue_Assign(&c, &a);
  EXPECT_EQ(arr->owner, &c);
  EXPECT_EQ(arr->refCount, 2);
}

// The difference of 1e-11 lies below the epsilon of 1e-10, so the first two pairs are equal in
// either order and neither is greater. With NaN all five answers are false, so "less or equal"
// can't be written as "not greater".
TEST_F(ValueOperatorsTest, ComparisonsAllowTheEpsilon) {
  const double e = 1e-11;
  struct Case {
    double a, b;
    bool greater, less, greaterEqual, lessEqual, equal;
  };
  const Case cases[] = {
      {0.5 + e, 0.5, false, false, true, true, true},
      {0.5, 0.5 + e, false, false, true, true, true},
      {0.6, 0.5, true, false, true, false, false},
      {0.5, 0.6, false, true, false, true, false},
      {kValueOperatorsNaN, 0.5, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compiled_Greater(c.a, c.b), c.greater) << c.a << " " << c.b;
    EXPECT_EQ(Compiled_Less(c.a, c.b), c.less) << c.a << " " << c.b;
    EXPECT_EQ(Compiled_GreaterEqual(c.a, c.b), c.greaterEqual) << c.a << " " << c.b;
    EXPECT_EQ(Compiled_LessEqual(c.a, c.b), c.lessEqual) << c.a << " " << c.b;
    EXPECT_EQ(Compiled_Equal(c.a, c.b), c.equal) << c.a << " " << c.b;
  }
  // The epsilon is read at every comparison.
  g_compareEpsilon = 0.2;
  EXPECT_FALSE(Compiled_Greater(0.6, 0.5));
  EXPECT_TRUE(Compiled_Equal(0.6, 0.5));
}

// Values follow the same epsilon: 1 and 1 + 1e-11 are equal, hence not less. The two strings "x"
// are set up separately, so they match by content. A string and a number are unequal.
TEST_F(ValueOperatorsTest, ComparisonsOfUntrackedValues) {
  const RValue a = ValueOperatorsReal(1);
  const RValue b = ValueOperatorsReal(1 + 1e-11);
  const RValue c = ValueOperatorsReal(2);
  EXPECT_TRUE(Compiled_ValuesEqual(&a, &b));
  EXPECT_FALSE(Compiled_ValueLess(&a, &b));
  EXPECT_TRUE(Compiled_ValueLess(&a, &c));
  EXPECT_FALSE(Compiled_ValueLess(&c, &a));
  EXPECT_TRUE(Compiled_ValuesEqual(&String("x"), &String("x")));
  EXPECT_FALSE(Compiled_ValuesEqual(&String("x"), &a));
}

// Truth starts above one half, and exactly 0.5 is false. Operands of && and || follow another
// rule: they are cut to an integer first, so 0.75 is true to Compiled_IsTrue while 0.9 is false as
// an operand.
TEST_F(ValueOperatorsTest, TruthAndIntegerConversions) {
  EXPECT_FALSE(Compiled_IsTrue(0.5));
  EXPECT_TRUE(Compiled_IsTrue(0.5000001));
  EXPECT_FALSE(Compiled_IsTrue(0.5 + 1e-11 - 1e-11));
  EXPECT_FALSE(Compiled_IsTrue(kValueOperatorsNaN));
  const RValue yes = ValueOperatorsReal(0.75);
  const RValue no = ValueOperatorsReal(0.25);
  const RValue bigInt = ValueOperatorsInt32(3);
  EXPECT_TRUE(Compiled_IsTrue(&yes));
  EXPECT_FALSE(Compiled_IsTrue(&no));
  EXPECT_TRUE(Compiled_IsTrue(&bigInt));
  EXPECT_FALSE(Compiled_IsTrue(&String("1")));  // no number: false
  struct Case {
    double v;
    int32_t truncated;
    bool operand;  // of && and ||
  };
  // In each row the operand is true just when the truncated integer is above 0. NaN and 3e10 have
  // no int32 value and give INT32_MIN, so even the large positive number counts as false.
  // 2147483647.9 still fits once its fraction is cut.
  const Case cases[] = {
      {3.99, 3, true},   {-3.99, -3, false}, {0.9, 0, false}, {1.0, 1, true},
      {kValueOperatorsNaN, INT32_MIN, false}, {3e10, INT32_MIN, false}, {-2147483648.5, INT32_MIN, false},
      {2147483647.9, INT32_MAX, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compiled_ToInt(c.v), c.truncated) << c.v;
    EXPECT_EQ(Compiled_LogicalOperand(c.v), c.operand) << c.v;
  }
}

}  // namespace
