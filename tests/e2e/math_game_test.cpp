// The "Math.." group and the built-in variables as a bytecode game sees them:
// a room's creation code prints its answers with show_debug_message, and the
// real runner plays the game.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;  // NOLINT: the snippets read as a little language

const std::string kRunner = QZ_RUNNER_PATH;

// Prints "= " and the text form of the value that the code leaves.
std::string Show(const std::string& value) { return asmtext::Show("= ", value); }

// Arguments are pushed last first.
std::string Program() {
  std::string code;
  code += Show(Real("2") + Real("5") + Real("3.14159") + Call("string_format", 3));
  code += Show(Text("aaaa") + Text("aa") + Call("string_count", 2));
  code += Show(Real("8364") + Call("chr", 1));
  code += Show(Text("h\xC3\xA9llo") + Call("string_length", 1));
  code += Show(Real("2.5") + Call("round", 1));
  code += Show(Real("3.5") + Call("round", 1));
  code += Show(Real("-10") + Real("0") + Real("0") + Real("0") + Call("point_direction", 4));
  code += Show(Real("350") + Real("10") + Call("angle_difference", 2));
  code += Show(Real("2") + Real("3") + Real("1") + Real("4") + Call("median", 4));
  // A domain error is reported and the code goes on.
  code += Real("-1") + Call("sqrt", 1) + "popz.v\n";
  code += Show(Real("16") + Call("sqrt", 1));
  code += Write("room_speed", Real("0"));
  code += Show(Read("room_speed"));
  code += Write("transition_kind", Real("5"));
  code += Show(Read("transition_kind"));
  code += Real("-1") + Call("random_set_seed", 1) + "popz.v\n";
  code += Show(Call("random_get_seed", 0));
  for (int pass = 0; pass < 2; ++pass) {
    code += Real("42") + Call("random_set_seed", 1) + "popz.v\n";
    for (int draw = 0; draw < 3; ++draw) code += Show(Real("1000000000") + Call("irandom", 1));
  }
  for (const char* variable : {"caption_health", "caption_score", "caption_lives", "lives", "score", "health",
                               "show_score", "show_lives", "show_health", "cursor_sprite"}) {
    code += Show(Read(variable));
  }
  code += Show(Text("done"));
  return code;
}

std::vector<std::string> PrintedValues(const std::string& out) {
  std::vector<std::string> values;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("= ", 0) == 0) values.push_back(line.substr(2));
  }
  return values;
}

TEST(MathGame, AnswersAndBuiltinVariablesThroughTheRunner) {
  RunFolder run;
  mkgame::GameWriter game;
  mkgame::HeaderFields header;
  header.roomOrder = {0};
  mkgame::WriteHeader(game, header);
  mkgame::WriteCode(game, {{"gml_RoomCC_rm_math_Create", Program()}}, 15);
  mkgame::RoomFields room;
  room.name = "rm_math";
  room.speed = 30;
  room.creationCode = 0;
  mkgame::WriteRooms(game, {room});
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));

  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};  // no error dialog to wait on
  // The game plays on after its creation code; it is ended from outside.
  options.terminateWhenFile = "out.txt";
  options.terminateText = "= done\n";
  const RunResult r = run.Run(kRunner, options);
  ASSERT_FALSE(r.timedOut) << r.out;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  const std::vector<std::string> values = PrintedValues(r.out);
  ASSERT_EQ(values.size(), 30u) << r.out;
  const std::vector<std::string> fixed(values.begin(), values.begin() + 13);
  EXPECT_EQ(fixed, (std::vector<std::string>{"   3.14", "3", "\xE2\x82\xAC", "5", "2", "4", "90", "20", "3", "4",
                                             "30", "0", "4294967295"}));
  // The same seed gives the same draws.
  const std::vector<std::string> first(values.begin() + 13, values.begin() + 16);
  const std::vector<std::string> second(values.begin() + 16, values.begin() + 19);
  EXPECT_EQ(first, second);
  EXPECT_NE(first[0], first[1]);
  const std::vector<std::string> runState(values.begin() + 19, values.end());
  EXPECT_EQ(runState, (std::vector<std::string>{"Health: ", "", "", "-1", "0", "100", "1", "0", "0", "-1", "done"}));

  // The reports come where their code ran, and none of them stops the game.
  EXPECT_TRUE(InOrder(r.out, {"= 3\n", "Cannot apply sqrt to negative number.", "= 4\n",
                              "Trying to set the room speed to a value <= 0.", "= 30\n",
                              "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                              "SV_TransitionKind() .\n",
                              "= 0\n"}));
  EXPECT_EQ(r.out.find("FATAL"), std::string::npos) << r.out;
}

}  // namespace

}  // namespace QZ_UNITY_ID
