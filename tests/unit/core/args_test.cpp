/*
 * Checks how values of different kinds turn into C++ booleans, integers, reals and text, and what
 * is reported when a kind is refused. The Arg_ readers take an argument array and a zero-based
 * index, while the Value_ converters take one value and follow looser text rules. The fixture
 * installs a current function whose name appears in the error texts, and a capture that collects
 * them. Message() takes what was captured, so a group of good reads is closed by expecting an
 * empty message before an error is provoked.
 */
#include "core/args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <string>

#include "core/function_table.h"
#include "core/memory_manager.h"
#include "support/error_capture.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The value is marked empty before the setter runs, so the setter never meets whatever a fresh
// local happens to hold.
RValue Real(double r) {
  RValue v;
  RValue_MarkEmpty(&v);
  RValue_SetReal(&v, r);
  return v;
}
// Only the kind changes and the payload stays a real, which lets a test build bools holding
// unusual payloads such as NaN.
RValue Bool(double payload) {
  RValue v = Real(payload);
  v.kind = VALUE_BOOL;
  return v;
}
// The mark is an extra bit in the kind, so a reader that compares the whole kind with VALUE_REAL
// would miss this value.
RValue Marked(double r) {
  RValue v = Real(r);
  v.kind |= kValueMarkList;
  return v;
}
RValue Int32(int32_t i) {
  RValue v;
  RValue_MarkEmpty(&v);
  RValue_SetInt32(&v, i);
  return v;
}
RValue Int64(int64_t i) {
  RValue v;
  RValue_MarkEmpty(&v);
  RValue_SetInt64(&v, i);
  return v;
}
// Gives a value with a kind but no payload of its own; with VALUE_STRING it stands for a string
// whose record is null.
RValue Kind(uint32_t kind) {
  RValue v;
  RValue_MarkEmpty(&v);
  v.kind = kind;
  return v;
}

class ArgsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entry_.name = "test_function";
    // The readers take the function name in their messages from here, so it must be set before the
    // first read.
    g_currentFunction = &entry_;
  }
  void TearDown() override {
    for (int i = 0; i < used_; ++i) RValue_Clear(&strings_[i]);  // only the slots handed out
    g_currentFunction = nullptr;
  }
  // The returned value is a plain copy that shares the slot's record without adding a reference.
  // The slot owns the text until TearDown, so callers must not clear their copy. A test can make
  // at most eight strings.
  RValue String(const char* text) {
    RValue& v = strings_[used_++];
    RValue_MarkEmpty(&v);
    RValue_SetString(&v, text);
    return v;
  }
  // The message of the one error reported since the last call ("" for none).
  std::string Message() {
    const std::string text = capture_.Take();
    if (text.empty()) return "";
    // The message lies between the last run of three newlines and the line of 92 hash signs that
    // closes the report.
    const size_t end = text.find("\n" + std::string(92, '#'));
    const size_t start = text.rfind("\n\n\n", end) + 3;
    EXPECT_NE(end, std::string::npos) << text;
    return text.substr(start, end - start);
  }
  FunctionEntry entry_{};
  ErrorCapture capture_;
  RValue strings_[8];
  int used_ = 0;
};

TEST_F(ArgsTest, BoolReadsEachKind) {
  struct Case {
    RValue value;
    bool result;
  };
  // Reals count as true only above 0.5, so 0.5 and -3 are false, and NaN fails the comparison. A
  // bool holding NaN is still true, so bools cannot share that comparison. Negative integers are
  // false as well.
  const Case cases[] = {
      {Real(0.5), false}, {Real(0.5000001), true}, {Real(kNaN), false}, {Real(-3), false},
      {Bool(kNaN), true},  {Bool(0), false},       {Bool(1), true},     {Int32(1), true},
      {Int32(0), false},   {Int64(-5), false},     {Int64(7), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Arg_GetBool(&c.value, 0), c.result) << c.value.kind << " " << c.value.real;
  }
  EXPECT_EQ(Message(), "");
}

TEST_F(ArgsTest, Int32TruncatesAndGuardsItsRange) {
  struct Case {
    RValue value;
    int32_t result;
  };
  // Fractions are dropped toward zero before the range matters: -2147483648.9 becomes -2147483648
  // and fits, while 2147483648.0 does not and gives INT32_MIN. NaN and the infinities give 0
  // instead. An int64 keeps its low 32 bits, so 0x100000005 reads as 5.
  const Case cases[] = {
      {Real(3.99), 3},
      {Real(-3.99), -3},
      {Real(kNaN), 0},
      {Real(kInf), 0},
      {Real(-kInf), 0},
      {Real(3e10), INT32_MIN},
      {Real(2147483647.5), INT32_MAX},
      {Real(2147483648.0), INT32_MIN},
      {Real(-2147483648.9), INT32_MIN},
      {Real(-2147483649.0), INT32_MIN},
      {Real(-0.5), 0},
      {Bool(1), 1},
      {Int32(-9), -9},
      {Int64(0x100000005ll), 5},
      {Marked(7.5), 7},  // a real that a data structure marked reads as the real
      {Marked(kNaN), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Arg_GetInt32(&c.value, 0), c.result) << c.value.real;
  EXPECT_EQ(Message(), "");
}

TEST_F(ArgsTest, UnsignedAndWideReaders) {
  // Unsigned reads wrap modulo 2^32: -1 becomes 0xFFFFFFFF, and 4294967303 leaves 7.
  RValue minusOne = Real(-1);
  EXPECT_EQ(Arg_GetUInt32(&minusOne, 0), 0xFFFFFFFFu);
  RValue big = Real(4294967296.0 + 7);
  EXPECT_EQ(Arg_GetUInt32(&big, 0), 7u);
  RValue nan = Real(kNaN);
  EXPECT_EQ(Arg_GetUInt32(&nan, 0), 0u);
  EXPECT_EQ(Arg_GetInt64(&nan, 0), 0);
  RValue wide = Real(-1e15 - 0.75);
  EXPECT_EQ(Arg_GetInt64(&wide, 0), -1000000000000000ll);
  RValue negative32 = Int32(-2);
  EXPECT_EQ(Arg_GetInt64(&negative32, 0), -2);
  RValue huge = Real(1e300);
  EXPECT_EQ(Arg_GetInt64(&huge, 0), INT64_MIN);
  RValue lowest = Real(-9223372036854775808.0);
  EXPECT_EQ(Arg_GetInt64(&lowest, 0), INT64_MIN);
  RValue top = Real(9223372036854775808.0);
  EXPECT_EQ(Arg_GetInt64(&top, 0), INT64_MIN);
  // This is 2^63 - 1024, the largest double below 2^63, so it converts exactly while the value
  // above it is out of range.
  RValue below = Real(9223372036854774784.0);
  EXPECT_EQ(Arg_GetInt64(&below, 0), 9223372036854774784ll);
  RValue infinity = Real(-kInf);
  EXPECT_EQ(Arg_GetInt64(&infinity, 0), 0);
  EXPECT_EQ(Message(), "");
}

TEST_F(ArgsTest, RealAndFloatReaders) {
  RValue inf = Real(kInf), third = Real(1.0 / 3.0), i64 = Int64(1ll << 53), b = Bool(1);
  EXPECT_EQ(Arg_GetReal(&inf, 0), 0.0);
  EXPECT_EQ(Arg_GetReal(&third, 0), 1.0 / 3.0);
  EXPECT_EQ(Arg_GetReal(&i64, 0), 9007199254740992.0);
  EXPECT_EQ(Arg_GetReal(&b, 0), 1.0);
  RValue marked = Marked(2.5), markedInf = Marked(-kInf);
  EXPECT_EQ(Arg_GetReal(&marked, 0), 2.5);
  EXPECT_EQ(Arg_GetReal(&markedInf, 0), 0.0);
  EXPECT_EQ(Arg_GetFloat(&third, 0), 1.0f / 3.0f);
  EXPECT_EQ(Arg_GetFloat(&inf, 0), 0.0f);
  // 1e300 is finite as a double, so it is not turned into 0 like a real infinity; it overflows
  // only when narrowed to float.
  RValue beyond = Real(1e300);
  EXPECT_TRUE(std::isinf(Arg_GetFloat(&beyond, 0)));
  EXPECT_EQ(Message(), "");
}

TEST_F(ArgsTest, StringsAreReadAsNumbersByTheNumberReaders) {
  // Only the indexed element is examined: the undefined value in front of it causes no report.
  RValue args[3] = {Kind(VALUE_UNDEFINED), Real(1), String("12")};
  EXPECT_EQ(Arg_GetInt32(args, 2), 12);
  RValue hex = String(" 0x1F "), junk = String("12abc"), empty = String(""), inf = String("-Infinity");
  EXPECT_EQ(Arg_GetInt32(&hex, 0), 31);
  EXPECT_EQ(Arg_GetInt32(&junk, 0), 0);  // NaN reads as 0
  EXPECT_TRUE(std::isnan(Arg_GetReal(&junk, 0)));
  EXPECT_EQ(Arg_GetReal(&empty, 0), 0.0);
  // A real infinity reads as 0, but one parsed from text skips that replacement.
  EXPECT_EQ(Arg_GetReal(&inf, 0), -kInf);  // passes unchanged
  RValue decimal = String("2.5e2");
  EXPECT_EQ(Arg_GetInt64(&decimal, 0), 250);
  EXPECT_EQ(Arg_GetUInt32(&decimal, 0), 250u);
  EXPECT_EQ(Message(), "");
}

TEST_F(ArgsTest, WrongKindsAreReportedWithTheFunctionArgumentAndKind) {
  // The string at index 1 serves the readers that refuse text. The int32, uint32, int64 and real
  // readers parse strings, so they need the undefined value at index 2 to fail.
  RValue args[3] = {Real(1), String("x"), Kind(VALUE_UNDEFINED)};
  struct Case {
    const char* reader;
    // The read is wrapped in a function so that it runs inside the loop; run while the table is
    // built, the errors would pile up before Message() could take them singly.
    std::function<bool()> readsFallback;
    const char* message;
  };
  // The printed position is the index plus one, and the number in brackets is the value's kind.
  // The int64 text carries no kind number, so the messages cannot all come from one format.
  const Case cases[] = {
      {"bool", [&] { return Arg_GetBool(args, 1) == false; },
       "test_function argument 2 incorrect type (1) expecting a Number (QZGB)"},
      {"int32", [&] { return Arg_GetInt32(args, 2) == 0; },
       "test_function argument 3 incorrect type (5) expecting a Number (QZGI32)"},
      {"uint32", [&] { return Arg_GetUInt32(args, 2) == 0; },
       "test_function argument 3 incorrect type (5) expecting a Number (QZGU32)"},
      {"int64", [&] { return Arg_GetInt64(args, 2) == 0; },
       "test_function argument 3 incorrect type expecting a Number"},
      {"real", [&] { return Arg_GetReal(args, 2) == 0.0; },
       "test_function argument 3 incorrect type (5) expecting a Number (QZGR)"},
      {"float", [&] { return Arg_GetFloat(args, 1) == 0.0f; },
       "test_function argument 2 incorrect type (1) expecting a Number (QZGF)"},
      {"string", [&] { return Arg_GetString(args, 0) == nullptr; },
       "test_function argument 1 incorrect type (0) expecting a String (QZGS)"},
      {"ptr or int", [&] { return Arg_GetPtrOrInt(args, 1) == 0xFFFFFFFFu; },
       "test_function argument 2 incorrect type (1) expecting a Number or Pointer"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.readsFallback()) << c.reader;
    EXPECT_EQ(Message(), c.message) << c.reader;
  }
}

TEST_F(ArgsTest, StringReaderGivesTheRecordsTextAndNothingForObjects) {
  RValue s = String("hello");
  // Both sides are char pointers, so this compares addresses: the reader returns the record's own
  // text and not a copy.
  EXPECT_EQ(Arg_GetString(&s, 0), s.str->text);
  RValue object = Kind(VALUE_OBJECT);
  EXPECT_EQ(Arg_GetString(&object, 0), nullptr);
  RValue nullRecord = Kind(VALUE_STRING);
  EXPECT_EQ(Arg_GetString(&nullRecord, 0), nullptr);
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(s.str->refCount, 1);  // readers leave the argument alone
}

TEST_F(ArgsTest, PtrOrIntTakesNumbersAndPointersButNotBools) {
  RValue real = Real(-1.9), ptr = Kind(VALUE_PTR), b = Bool(1);
  ptr.ptr = reinterpret_cast<void*>(uintptr_t{0x1234});
  // -1.9 truncates to -1, whose bits equal the fallback for a wrong kind. Only the empty message
  // below tells this success from a failure.
  EXPECT_EQ(Arg_GetPtrOrInt(&real, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Arg_GetPtrOrInt(&ptr, 0), 0x1234u);
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(Arg_GetPtrOrInt(&b, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Message(), "test_function argument 1 incorrect type (13) expecting a Number or Pointer");
}

TEST_F(ArgsTest, ExplicitConversions) {
  // The converters parse the longest numeric start and ignore the rest, where the readers turn
  // text such as "12abc" into NaN. The pointer converter reads hexadecimal without a prefix, so
  // "ff" is 255.
  RValue text = String("  -12.5e1xyz"), none = String("abc"), hex = String("ff"), digits = String("-42z");
  EXPECT_EQ(Value_ToReal(&text), -125.0);
  EXPECT_EQ(Value_ToReal(&none), 0.0);
  EXPECT_EQ(Value_ToPointer(&hex), 255u);
  EXPECT_EQ(Value_ToInt64(&digits), -42);
  RValue nullRecord = Kind(VALUE_STRING);
  EXPECT_EQ(Value_ToReal(&nullRecord), 0.0);
  EXPECT_EQ(Value_ToPointer(&nullRecord), 0u);
  EXPECT_EQ(Value_ToInt64(&nullRecord), 0);
  RValue ptr = Kind(VALUE_PTR);
  // The low 32 bits of the pointer are read as a signed number, so 0xFFFFFFFF becomes -1 and not
  // 4294967295.
  ptr.ptr = reinterpret_cast<void*>(uintptr_t{0xFFFFFFFFu});
  EXPECT_EQ(Value_ToReal(&ptr), -1.0);
  EXPECT_EQ(Value_ToInt64(&ptr), -1);
  RValue real = Real(-7.9);
  EXPECT_EQ(Value_ToInt64(&real), -7);
  EXPECT_EQ(Value_ToPointer(&real), 0xFFFFFFF9u);
  RValue exact = Int64(1ll << 53);
  EXPECT_EQ(Value_ToReal(&exact), 9007199254740992.0);
  EXPECT_EQ(Message(), "");

  // 2^53 + 1 has no exact double and rounds to 2^53. The rounded result is still returned,
  // together with the report.
  RValue lossy = Int64((1ll << 53) + 1);
  EXPECT_EQ(Value_ToReal(&lossy), 9007199254740992.0);
  EXPECT_EQ(Message(), "test_function conversion results in loss of data");
  // INT64_MAX rounds up to 2^63, which does not fit back into an int64_t, so a check for loss by
  // converting back must handle this value apart.
  RValue top = Int64(INT64_MAX);
  EXPECT_EQ(Value_ToReal(&top), 9223372036854775808.0);
  EXPECT_EQ(Message(), "test_function conversion results in loss of data");
  // Bools are refused here, although Arg_GetReal accepts them.
  RValue b = Bool(1);
  EXPECT_EQ(Value_ToReal(&b), 0.0);
  EXPECT_EQ(Message(), "test_function argument incorrect type");
  RValue undefined = Kind(VALUE_UNDEFINED);
  EXPECT_EQ(Value_ToPointer(&undefined), 0u);
  EXPECT_EQ(Message(), "test_function argument incorrect type");
  EXPECT_EQ(Value_ToInt64(&undefined), 0);
  EXPECT_EQ(Message(), "test_function argument incorrect type");
}

}  // namespace
