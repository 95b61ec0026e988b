// The "Math.." group and the built-in variables as a bytecode game reaches
// them: calls through the FUNC chain and variable access through VARI.
#include <string>

#include "support/vm_fixture.h"
#include "core/random.h"
#include "world/run_state.h"

namespace {

// Runs short programs of assembler text through RunAsm and looks at the value they return. The
// math functions and the random generator are set up after the VM's own fixture. The pending room
// code is a global, so it is given a known state before each test.
class MathBytecodeTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    Math_Register();
    Random_StaticInit();
    g_runState.pendingRoomCode = kRoomCodeNone;
  }
  // program (then ret.v) runs without errors and returns text, or the real
  // when text is null.
  void ExpectResult(const char* program, double real, const char* text) {
    // Many cases share one loop, so the trace is what tells a failing program from its neighbours.
    SCOPED_TRACE(program);
    // Since ret.v is added here, a program must leave its answer on top of the stack and must not
    // return by itself.
    const RValue v = RunAsm(std::string(program) + "ret.v\n");
    ExpectNoErrors();
    if (text) {
      EXPECT_EQ(TextOf(v), text);
    } else {
      // The real is compared without a tolerance, so an expected value has to be exact.
      EXPECT_EQ(v.Kind(), VALUE_REAL);
      EXPECT_EQ(v.real, real);
    }
  }
};

// The # operator turns the argument into text: REAL(-10) becomes "push.d -10" followed by the
// conversion to a value. STR takes a string literal, which joins its neighbours when compiled.
#define REAL(x) "push.d " #x "\nconv.d.v\n"
#define STR(x) "push.s \"" x "\"\nconv.s.v\n"

// Some answers hang on a rule. string_format pads 3.14 to 5 + 2 = 7 characters. string_count finds
// "aa" at places 1, 2 and 3 of "aaaa", so matches may overlap. A half rounds to the even
// neighbour, 2.5 to 2 and 3.5 to 4. The median of 4, 1, 3, 2 is the upper middle value, 3. Seed -1
// reads back unsigned, as 4294967295.
TEST_F(MathBytecodeTest, CallsAnswerExactly) {
  const struct {
    const char* program;  // arguments are pushed last first
    double real;
    const char* text;
  } cases[] = {
      {REAL(2) REAL(5) REAL(3.14159) "call.i string_format argc=3\n", 0, "   3.14"},
      {STR("aaaa") STR("aa") "call.i string_count argc=2\n", 3, nullptr},
      {REAL(8364) "call.i chr argc=1\n", 0, "\xE2\x82\xAC"},
      {STR("h\xC3\xA9llo") "call.i string_length argc=1\n", 5, nullptr},
      {REAL(2.5) "call.i round argc=1\n", 2, nullptr},
      {REAL(3.5) "call.i round argc=1\n", 4, nullptr},
      {REAL(-10) REAL(0) REAL(0) REAL(0) "call.i point_direction argc=4\n", 90, nullptr},
      {REAL(350) REAL(10) "call.i angle_difference argc=2\n", 20, nullptr},
      {REAL(2) REAL(3) REAL(1) REAL(4) "call.i median argc=4\n", 3, nullptr},
      {REAL(-1) "call.i random_set_seed argc=1\npopz.v\ncall.i random_get_seed argc=0\n", 4294967295.0, nullptr},
  };
  for (const auto& c : cases) ExpectResult(c.program, c.real, c.text);
}

// A joined text counts and indexes its characters as any text does, whether
// its parts were measured (constants, numbers' texts, earlier joins) or not,
// ASCII or not.
TEST_F(MathBytecodeTest, JoinedTextsCountTheirCharacters) {
// JOIN adds two raw strings and converts the sum, while VJOIN converts each part first, so both
// forms of add are run.
#define JOIN(a, b) "push.s \"" a "\"\npush.s \"" b "\"\nadd.s.s\nconv.s.v\n"
#define VJOIN(a, b) STR(a) STR(b) "add.v.v\n"
#define LEN "call.i string_length argc=1\n"
  // In "ab" joined with "\xC3\xA9z", character 4 is z although byte 4 is \xA9, so an index by
  // bytes would fail. A hex escape swallows any hex digits after it, so a new case with a letter
  // from a to f there must split the literal.
  const struct {
    const char* program;
    double real;
    const char* text;
  } cases[] = {
      {JOIN("ab", "cd") LEN, 4, nullptr},
      {VJOIN("ab", "cd") LEN, 4, nullptr},
      {JOIN("", "ab") LEN, 2, nullptr},
      {JOIN("", "") LEN, 0, nullptr},
      {JOIN("h\xC3\xA9", "x") LEN, 3, nullptr},
      {VJOIN("ab", "\xC3\xA9z") LEN, 4, nullptr},
      {REAL(4) JOIN("ab", "\xC3\xA9z") "call.i string_char_at argc=2\n", 0, "z"},
      {REAL(3) VJOIN("ab", "\xC3\xA9z") "call.i string_char_at argc=2\n", 0, "\xC3\xA9"},
      {"push.s \"x=\"\n" REAL(-12) "call.i string argc=1\nadd.v.s\n" LEN, 5, nullptr},
      {REAL(5) "push.s \"x=\"\n" REAL(-12) "call.i string argc=1\nadd.v.s\n" "call.i string_char_at argc=2\n",
       0, "2"},
      {REAL(3) REAL(2) JOIN("ab", "cd") "push.s \"ef\"\nadd.s.v\ncall.i string_copy argc=3\n", 0, "bcd"},
      {JOIN("ab", "cd") "push.s \"\xE2\x82\xAC\"\nadd.s.v\n" LEN, 5, nullptr},
      {REAL(2) REAL(233) "call.i chr argc=1\n" STR("a") "add.v.v\ncall.i string_char_at argc=2\n", 0, "a"},
      {REAL(65) "call.i chr argc=1\n" REAL(66) "call.i chr argc=1\nadd.v.v\n" LEN, 2, nullptr},
  };
#undef JOIN
#undef VJOIN
#undef LEN
  for (const auto& c : cases) ExpectResult(c.program, c.real, c.text);
}

TEST_F(MathBytecodeTest, SqrtOfANegativeNumberIsReportedAndTheCodeGoesOn) {
  // The failed call still leaves a result for popz.v to drop; the 4 then comes from the second
  // call, sqrt of 16.
  const RValue v = RunAsm(REAL(-1) "call.i sqrt argc=1\npopz.v\n" REAL(16) "call.i sqrt argc=1\nret.v\n");
  EXPECT_NE(Errors().find("Cannot apply sqrt to negative number."), std::string::npos);
  EXPECT_EQ(v.real, 4.0);
}

TEST_F(MathBytecodeTest, TheSameSeedGivesTheSameSequence) {
  // The three draws are combined as first * second + third, so one returned number depends on all
  // of them.
  const std::string draws = REAL(42) "call.i random_set_seed argc=1\npopz.v\n"
                            REAL(1000) "call.i irandom argc=1\n"
                            REAL(1000) "call.i irandom argc=1\nmul.v.v\n"
                            REAL(1000) "call.i irandom argc=1\nadd.v.v\nret.v\n";
  const double first = RunAsm(draws).real;
  // Another seed in between shows that the repeat comes from seeding with 42 again.
  RunAsm(REAL(7) "call.i random_set_seed argc=1\nret.v\n");
  EXPECT_EQ(RunAsm(draws).real, first);
  ExpectNoErrors();
}

TEST_F(MathBytecodeTest, BuiltinVariablesWithTheirSideEffects) {
  RunState_Init();
  EXPECT_EQ(TextOf(RunAsm("push.v $caption_health$\nret.v\n")), "Health: ");
  EXPECT_EQ(RunAsm("push.v $lives$\nret.v\n").real, -1.0);
  EXPECT_EQ(RunAsm("push.v $show_score$\nret.v\n").real, 1.0);
  ExpectNoErrors();

  // The refused 0 leaves the speed as it was, so the read after it gives 30.
  EXPECT_EQ(RunAsm(REAL(0) "pop.v.v $room_speed$\npush.v $room_speed$\nret.v\n").real, 30.0);
  const std::string report = Errors();
  EXPECT_NE(report.find("Trying to set the room speed to a value <= 0."), std::string::npos);
  EXPECT_EQ(report.find("FATAL"), std::string::npos) << report;  // the game goes on

  EXPECT_EQ(RunAsm(REAL(5) "pop.v.v $transition_kind$\npush.v $transition_kind$\nret.v\n").real, 0.0);
  EXPECT_NE(Errors().find("BUG: Room transitions don't function well - setting to 0"), std::string::npos);
  RunState_Free();
}

TEST_F(MathBytecodeTest, ArgumentWritesStayInsideTheCallersArguments) {
  // main passes a single argument, so the write to argument0 is in range and the one to argument3
  // is not.
  LoadGame({{"main", REAL(7) "call.i scr_set argc=1\nret.v\n"},
            {"gml_Script_scr_set", REAL(1) "pop.v.v $argument0$\n" REAL(2) "pop.v.v $argument3$\n"
                                   "push.v $argument0$\nret.v\n"}},
           {{true, "scr_set", 1}});
  Run(0);
  EXPECT_NE(Errors().find("illegal access of argument, argument is not provided to script"), std::string::npos);
}

}  // namespace
