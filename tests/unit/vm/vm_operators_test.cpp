// The operator instructions over every pair of operand types that they take,
// and their error texts. Each case is a small program whose result (converted
// to a whole value, unless it is one already) the code returns.
#include <cmath>
#include <limits>

#include "support/vm_fixture.h"

namespace {

// With text set the result is compared as text; otherwise the kind that comes back picks the field
// compared with real. A double cannot tell every 64-bit whole number from its neighbours, so rows
// that need the exact digits convert their result to text first.
struct OpCase {
  const char* program;
  uint32_t kind;         // of the value returned
  double real;           // or the text, for strings
  // Null means a numeric case. An empty text is not null, so the rows that expect "" still compare
  // text.
  const char* text = nullptr;
};

struct ErrorCase {
  const char* program;
  const char* error;
};

// Operand forms: an item of each type, and variables holding each kind.
#define REAL(x) "push.d " #x "\n"
// The argument is turned into text as written, so INT(-3) gives "push.i -3". Adjacent literals
// join, which lets a case list its operands and then its instructions without any operator between
// them.
#define INT(x) "push.i " #x "\n"
#define LONG(x) "push.l " #x "\n"
#define BOOL(x) "push.b " #x "\n"
// The argument must be a string literal, since it is joined to its neighbours. Its escapes are
// resolved before the joining, so a \x sequence cannot swallow the closing quote.
#define STR(x) "push.s \"" x "\"\n"
#define VREAL(x) "push.d " #x "\nconv.d.v\n"
// The call is needed to get the int32 kind: conv.i.v answers a real, as the rows with INT and
// conv.i.v show.
#define VINT(x) "push.d " #x "\nconv.d.v\ncall.i test_int32 argc=1\n"
// The number travels as a double on its way to int64, so a whole number beyond 2^53 may arrive
// rounded.
#define VLONG(x) "push.d " #x "\nconv.d.v\ncall.i test_int64 argc=1\n"
#define VSTR(x) "push.s \"" x "\"\nconv.s.v\n"
#define VBOOL(x) "push.b " #x "\nconv.b.v\n"

class VMOperatorTest : public VMTest {
 protected:
  // A mismatch does not stop the function, and the branches go by the kind returned, not the kind
  // expected. Bools have no branch of their own and are compared through the real field.
  void Check(const OpCase& c) {
    SCOPED_TRACE(c.program);
    // The return is added here, so each program must leave a whole value on top of the stack and
    // not spell out its own ret.v.
    const RValue v = RunAsm(std::string(c.program) + "ret.v\n");
    ExpectNoErrors();
    EXPECT_EQ(v.Kind(), c.kind);
    if (c.text) {
      EXPECT_EQ(TextOf(v), c.text);
    } else if (v.Kind() == VALUE_INT32) {
      EXPECT_EQ(v.v32, static_cast<int32_t>(c.real));
    } else if (v.Kind() == VALUE_INT64) {
      EXPECT_EQ(v.v64, static_cast<int64_t>(c.real));
    } else if (std::isnan(c.real)) {
      // NaN is unequal even to itself, so the comparison below would fail on a correct result.
      EXPECT_TRUE(std::isnan(v.real));
    } else {
      EXPECT_DOUBLE_EQ(v.real, c.real);
      // Zero and minus zero compare equal above; only the sign bit tells them apart, as the row
      // that negates REAL(0) needs.
      EXPECT_EQ(std::signbit(v.real), std::signbit(c.real));
    }
  }
  void CheckError(const ErrorCase& c) {
    SCOPED_TRACE(c.program);
    // The programs end in their errors: what follows is not spelt out.
    verifyCode_ = false;
    // The returned value is dropped, because only the reported text matters here.
    RunAsm(std::string(c.program) + "ret.v\n");
    verifyCode_ = true;
    const std::string text = Errors();
    // The expected error may stand anywhere in the captured text, so a case can leave out whatever
    // surrounds it.
    EXPECT_NE(text.find(c.error), std::string::npos) << text;
  }
};

constexpr uint32_t R = VALUE_REAL, I = VALUE_INT32, L = VALUE_INT64, S = VALUE_STRING, B = VALUE_BOOL;

// The first operand listed is pushed first and is the left one. The type letters run the other
// way, top of the stack first: REAL(1) INT(3) "sub.i.d" works out 1 - 3 = -2.
TEST_F(VMOperatorTest, Arithmetic) {
  // Whole sums wrap: 2147483647 + 1 gives -2147483648. A text is repeated by the count beneath it,
  // cut to a whole number (2.9 gives two copies), and a count of zero or less gives an empty text.
  // A bool variable plus 1 stays a bool, yet holds 2.
  const OpCase cases[] = {
      {REAL(2.5) REAL(1.25) "add.d.d\nconv.d.v\n", R, 3.75},
      {INT(2147483647) INT(1) "add.i.i\nconv.i.v\n", R, -2147483648.0},
      {INT(2) LONG(3) "add.l.i\nconv.l.v\n", R, 5},
      {LONG(9223372036854775807) INT(1) "add.i.l\nconv.l.s\nconv.s.v\n", S, 0, "-9223372036854775808"},
      {INT(3) REAL(0.5) "mul.d.i\nconv.d.v\n", R, 1.5},
      {REAL(1) INT(3) "sub.i.d\nconv.d.v\n", R, -2},
      {LONG(10) REAL(0.5) "sub.d.l\nconv.d.v\n", R, 9.5},
      {INT(7) INT(-3) "mul.i.i\nconv.i.v\n", R, -21},
      {STR("ab") STR("cd") "add.s.s\nconv.s.v\n", S, 0, "abcd"},
      {INT(3) STR("ab") "mul.s.i\nconv.s.v\n", S, 0, "ababab"},
      {INT(0) STR("ab") "mul.s.i\nconv.s.v\n", S, 0, ""},
      {INT(-2) STR("ab") "mul.s.i\nconv.s.v\n", S, 0, ""},
      {REAL(2.9) STR("ab") "mul.s.d\nconv.s.v\n", S, 0, "abab"},
      // Variables keep their own kind when the result fits it.
      {VBOOL(true) INT(1) "add.i.v\n", B, 2},
      {VINT(5) REAL(0.5) "sub.d.v\n", R, 4.5},
      {VINT(5) INT(2) "mul.i.v\n", I, 10},
      {VINT(5) VLONG(2) "add.v.v\n", L, 7},
      {VLONG(6) INT(-2) "mul.i.v\n", L, -12},
      {VSTR("x") VSTR("y") "add.v.v\n", S, 0, "xy"},
      {REAL(2) VSTR("q") "mul.v.d\n", S, 0, "qq"},
      {VREAL(1.5) VREAL(2) "add.v.v\n", R, 3.5},
  };
  for (const OpCase& c : cases) Check(c);
}

TEST_F(VMOperatorTest, ArithmeticErrors) {
  // Order and form both matter. A count on top of a text fails, though the reverse order repeats
  // the text, and a bool item cannot be added to, though a bool in a variable can.
  const ErrorCase cases[] = {
      {STR("ab") INT(3) "mul.i.s\n", "DoMul :: Execution Error"},
      {REAL(1) STR("a") "add.s.d\n", "DoAdd :: Execution Error"},
      {VSTR("a") INT(1) "sub.i.v\n", "DoSub :: Execution Engine - Cannot operate on string type"},
      {BOOL(true) INT(1) "add.i.b\n", "DoAdd :: Execution Error"},
      {INT(1) "push.v $nothing$ scope=-14\nadd.v.i\n", "DoAdd :1: Malformed variable"},
  };
  for (const ErrorCase& c : cases) CheckError(c);
}

TEST_F(VMOperatorTest, BitwiseAndShifts) {
  // Reals lose their fraction towards zero first, so 6.9 and 3.2 become 6 & 3 = 2, and -1.5 | 0 is
  // -1. Shift counts differ by width: a 32-bit shift by 33 acts as a shift by 1, while a 64-bit
  // shift by 64 gives 0 and one by 256 leaves the value as it was.
  const OpCase cases[] = {
      {INT(6) INT(3) "and.i.i\nconv.i.v\n", R, 2},
      {REAL(6.9) REAL(3.2) "and.d.d\nconv.d.v\n", R, 2},
      {REAL(-1.5) INT(0) "or.i.d\nconv.d.v\n", R, -1},
      {BOOL(true) BOOL(false) "and.b.b\nconv.b.v\n", B, 0},
      {BOOL(true) BOOL(false) "or.b.b\nconv.b.v\n", B, 1},
      {BOOL(true) BOOL(false) "xor.b.b\nconv.b.v\n", B, 1},
      {BOOL(true) REAL(3) "and.d.b\nconv.d.v\n", R, 1},
      {INT(5) LONG(6) "xor.l.i\nconv.l.v\n", R, 3},
      {INT(1) INT(33) "shl.i.i\nconv.i.v\n", R, 2},
      {LONG(1) INT(33) "shl.i.l\nconv.l.v\n", R, 8589934592.0},
      {LONG(1) INT(64) "shl.i.l\nconv.l.v\n", R, 0},
      {LONG(1) INT(256) "shl.i.l\nconv.l.v\n", R, 1},
      {INT(-8) INT(1) "shr.i.i\nconv.i.v\n", R, -4},
      {LONG(-8) INT(1) "shr.i.l\nconv.l.v\n", R, -4},
      {REAL(-8) INT(1) "shr.i.d\nconv.d.v\n", R, -4},
      {INT(-8) INT(1) "shr.i.i unsigned\nconv.i.v\n", R, 2147483644},
      {LONG(-1) INT(4) "shr.i.l unsigned\nconv.l.s\nconv.s.v\n", S, 0, "9223372036854775807"},
      {LONG(-1) INT(100) "shr.i.l\nconv.l.v\n", R, -1},
      {INT(3) REAL(1) "shl.d.i\nconv.d.v\n", R, 6},
      {VINT(12) INT(2) "shr.i.v\n", I, 3},
      {VLONG(3) INT(1) "and.i.v\n", L, 1},
  };
  for (const OpCase& c : cases) Check(c);
}

TEST_F(VMOperatorTest, Unary) {
  // Negating the lowest int32 wraps back to itself, and negating a true bool leaves it true. On a
  // bool "not" is logical, on numbers it flips the bits: 2.7 is cut to 2 and becomes -3.
  const OpCase cases[] = {
      {INT(-2147483648) "neg.i\nconv.i.v\n", R, -2147483648.0},
      {BOOL(true) "neg.b\nconv.b.s\nconv.s.v\n", S, 0, "true"},
      {BOOL(true) "neg.b\nconv.b.i\nconv.i.v\n", R, 1},
      {REAL(0) "neg.d\nconv.d.v\n", R, -0.0},
      {BOOL(false) "not.b\nconv.b.v\n", B, 1},
      {INT(5) "not.i\nconv.i.v\n", R, -6},
      {REAL(2.7) "not.d\nconv.d.v\n", R, -3},
      {VINT(7) "neg.v\n", I, -7},
      {VREAL(1.5) "neg.v\n", R, -1.5},
      {LONG(4) "not.l\nconv.l.v\n", R, -5},
  };
  for (const OpCase& c : cases) Check(c);
}

TEST_F(VMOperatorTest, UnaryErrors) {
  // The marker after the operation's name is part of the match: the xor row, with its text
  // variable on top of an int, expects ":1:" where the others expect "::".
  const ErrorCase cases[] = {
      {STR("a") "neg.s\n", "DoNeg :: Execution Engine - Cannot operate on string type"},
      {VSTR("a") "not.v\n", "DoNot :: Execution Engine - Cannot operate on string type"},
      {STR("a") INT(1) "and.i.s\n", "DoAnd :: Execution Engine - Cannot operate on string type"},
      {INT(1) STR("a") "shl.s.i\n", "DoShl :: Execution Engine - Cannot operate on string type"},
      {INT(1) VSTR("a") "xor.v.i\n", "DoXor :1: Execution Engine - Cannot operate on string type"},
  };
  for (const ErrorCase& c : cases) CheckError(c);
}

TEST_F(VMOperatorTest, Division) {
  // "rem" gives the whole quotient and "mod" the remainder: 7 rem 2 is 3, -7 rem 2 is -3, and -7
  // mod 3 is -1, with the sign of the left operand. A real zero divisor gives infinity under
  // "div". In the long subtraction the expected sum itself rounds to -2^63, just as the exact
  // result does when it becomes a real.
  const OpCase cases[] = {
      {INT(7) INT(2) "rem.i.i\nconv.i.v\n", R, 3},
      {INT(-7) INT(2) "rem.i.i\nconv.i.v\n", R, -3},
      {REAL(7.9) REAL(2.5) "rem.d.d\nconv.d.v\n", R, 3},
      {INT(-7) INT(3) "mod.i.i\nconv.i.v\n", R, -1},
      {REAL(7.5) INT(2) "mod.i.d\nconv.d.v\n", R, 1.5},
      {REAL(1) REAL(0) "div.d.d\nconv.d.v\n", R, std::numeric_limits<double>::infinity()},
      {INT(7) INT(2) "div.i.i\nconv.i.v\n", R, 3},
      {INT(7) REAL(2) "div.d.i\nconv.d.v\n", R, 3.5},
      {LONG(-9223372036854775807) LONG(-1) "sub.l.l\nconv.l.v\n", R, -9223372036854775807.0 + 1.0},
      {VINT(9) INT(2) "div.i.v\n", I, 4},
      {VLONG(9) INT(4) "mod.i.v\n", L, 1},
      // The one quotient that does not fit wraps, with no trap.
      {INT(-2147483648) INT(-1) "div.i.i\nconv.i.v\n", R, -2147483648.0},
      {INT(-2147483648) INT(-1) "mod.i.i\nconv.i.v\n", R, 0},
      {INT(-2147483648) REAL(-1) "rem.d.i\nconv.d.v\n", R, 2147483648.0},
  };
  for (const OpCase& c : cases) Check(c);
}

TEST_F(VMOperatorTest, DivisionErrors) {
  // A divisor need not be exactly zero to be refused: "rem" by 0.5 and "mod" by 1e-11 both report
  // a division by zero.
  const ErrorCase cases[] = {
      {INT(1) INT(0) "div.i.i\n", "DoDiv :: Divide by zero"},
      {INT(5) REAL(0.5) "rem.d.i\n", "DoRem :: Divide by zero"},
      {INT(1) REAL(1e-11) "mod.d.i\n", "DoMod :: Divide by zero"},
      {INT(5) INT(0) "mod.i.i\n", "DoMod :: Divide by zero"},
      {LONG(5) LONG(0) "mod.l.l\n", "DoMod :: Divide by zero"},
      {INT(1) STR("a") "div.s.i\n", "DoDiv :: Execution Engine - Cannot operate on string type"},
      {BOOL(true) INT(1) "rem.i.b\n", "DoRem :: Execution Error"},
  };
  for (const ErrorCase& c : cases) CheckError(c);
}

// Comparisons answer a bool item; the cases convert it to a whole value.
TEST_F(VMOperatorTest, Comparison) {
  // Reals compare with a tolerance: 0.1 + 0.2 equals 0.3 despite rounding, but 1 and 1.000000001
  // differ. Texts order by unsigned value, so "B" comes before "a" and bytes above 127 come after
  // "z". A number and a text are unequal and have no order. The rows with extreme whole numbers
  // would fail if the comparison subtracted, since -2147483648 - 1 wraps to a positive number.
  const OpCase cases[] = {
      {REAL(0.3) REAL(0.1) REAL(0.2) "add.d.d\nset.d.d cmp=eq\nconv.b.v\n", B, 1},
      {REAL(1) REAL(1.000000001) "set.d.d cmp=eq\nconv.b.v\n", B, 0},
      {REAL(1) INT(1) "set.i.d cmp=eq\nconv.b.v\n", B, 1},
      {LONG(5) INT(3) "set.i.l cmp=gt\nconv.b.v\n", B, 1},
      {REAL(0.7) BOOL(false) "set.b.d cmp=eq\nconv.b.v\n", B, 1},
      {REAL(1.5) BOOL(true) "set.b.d cmp=eq\nconv.b.v\n", B, 1},
      {REAL(2) BOOL(true) "set.b.d cmp=eq\nconv.b.v\n", B, 0},
      {STR("abc") STR("abd") "set.s.s cmp=lt\nconv.b.v\n", B, 1},
      {STR("ab") STR("ac") "set.s.s cmp=lt\nconv.b.v\n", B, 1},
      {STR("a") STR("ab") "set.s.s cmp=lt\nconv.b.v\n", B, 1},
      {STR("ab") STR("a") "set.s.s cmp=gt\nconv.b.v\n", B, 1},
      {STR("ab") STR("ab") "set.s.s cmp=eq\nconv.b.v\n", B, 1},
      {STR("a\xc3\xa9") STR("az") "set.s.s cmp=gt\nconv.b.v\n", B, 1},
      {STR("") STR("a") "set.s.s cmp=lt\nconv.b.v\n", B, 1},
      {STR("B") STR("a") "set.s.s cmp=lt\nconv.b.v\n", B, 1},
      {STR("\xc3\xa9") STR("z") "set.s.s cmp=gt\nconv.b.v\n", B, 1},
      {REAL(1) STR("1") "set.s.d cmp=ne\nconv.b.v\n", B, 1},
      {REAL(1) STR("1") "set.s.d cmp=eq\nconv.b.v\n", B, 0},
      {REAL(1) STR("1") "set.s.d cmp=lt\nconv.b.v\n", B, 0},
      {INT(-2147483648) INT(1) "set.i.i cmp=lt\nconv.b.v\n", B, 1},
      {VREAL(2) VINT(3) "set.v.v cmp=le\nconv.b.v\n", B, 1},
      {VLONG(-9223372036854775807) LONG(9223372036854775807) "set.l.v cmp=lt\nconv.b.v\n", B, 1},
  };
  for (const OpCase& c : cases) Check(c);
}

TEST_F(VMOperatorTest, NaNAndInfinityAnswerFalse) {
  // The relation is passed by number here, not by name, so that one loop can run through them.
  for (int relation = 1; relation <= 6; ++relation) {
    // 0 / 0 makes the NaN, which is then compared with 1. These programs go straight to RunAsm, so
    // they carry their own ret.v.
    const std::string nan = "push.d 0\npush.d 0\ndiv.d.d\npush.d 1\nset.d.d cmp=" + std::to_string(relation) + "\nconv.b.v\nret.v\n";
    EXPECT_EQ(RunAsm(nan).real, 0.0) << relation;
    // Both sides are the same infinity, so even a test for equality must answer false. Their
    // difference is NaN, not zero.
    const std::string inf = "push.d 1\npush.d 0\ndiv.d.d\npush.d 1\npush.d 0\ndiv.d.d\nset.d.d cmp=" +
                            std::to_string(relation) + "\nconv.b.v\nret.v\n";
    EXPECT_EQ(RunAsm(inf).real, 0.0) << relation;
  }
}

TEST_F(VMOperatorTest, Conversions) {
  // A real too large for int32 gives the lowest value (3e10 gives -2147483648), a long keeps its
  // low 32 bits (4294967297 gives 1), and a text stops at the highest (2147483647). Numbers are
  // true only above one half, so 0.5 and -3 are false. Text is read up to the first character that
  // does not fit, and "True" is not "true". The float row uses 2.5 because it survives the
  // narrower type exactly.
  const OpCase cases[] = {
      {REAL(2.7) "conv.d.i\nconv.i.v\n", R, 2},
      {REAL(-2.7) "conv.d.i\nconv.i.v\n", R, -2},
      {REAL(3e10) "conv.d.i\nconv.i.v\n", R, -2147483648.0},
      {"push.d 0\npush.d 0\ndiv.d.d\nconv.d.l\nconv.l.s\nconv.s.v\n", S, 0, "-9223372036854775808"},
      {LONG(4294967297) "conv.l.i\nconv.i.v\n", R, 1},
      {REAL(0.5) "conv.d.b\nconv.b.v\n", B, 0},
      {REAL(0.51) "conv.d.b\nconv.b.v\n", B, 1},
      {INT(-3) "conv.i.b\nconv.b.v\n", B, 0},
      {LONG(-3) "conv.l.b\nconv.b.v\n", B, 0},
      {STR(" 12abc") "conv.s.i\nconv.i.v\n", R, 12},
      {STR("abc") "conv.s.i\nconv.i.v\n", R, 0},
      {STR("3.5e2") "conv.s.d\nconv.d.v\n", R, 350},
      {STR("99999999999") "conv.s.i\nconv.i.v\n", R, 2147483647},
      {STR("99999999999") "conv.s.l\nconv.l.v\n", R, 99999999999.0},
      {STR("true") "conv.s.b\nconv.b.v\n", B, 1},
      {STR("True") "conv.s.b\nconv.b.v\n", B, 0},
      {REAL(0.1) "conv.d.s\nconv.s.v\n", S, 0, "0.1"},
      {REAL(1e20) "conv.d.s\nconv.s.v\n", S, 0, "1e+20"},
      {INT(-5) "conv.i.s\nconv.s.v\n", S, 0, "-5"},
      {BOOL(true) "conv.b.s\nconv.s.v\n", S, 0, "true"},
      {VINT(4) "conv.v.v\n", R, 4},
      {VREAL(2.5) "conv.v.f\nconv.f.d\nconv.d.v\n", R, 2.5},
  };
  for (const OpCase& c : cases) Check(c);
}

}  // namespace
