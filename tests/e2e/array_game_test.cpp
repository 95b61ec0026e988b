// Bytecode games on the runner that build arrays nested far deeper than the
// native stack could follow level by level, then copy, print and free them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "mkgame/game_writer.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;  // NOLINT: the snippets read as a little language

const std::string kRunner = QZ_RUNNER_PATH;

// global.a = [global.a], depth times, around the real 1.
std::string BuildNested(int depth) {
  return WriteGlobal("i", Real("0")) + WriteGlobal("a", Real("1")) + "nest:\n" + WriteGlobal("t", Real("0")) +
         WriteGlobalElement("t", 0, ReadGlobal("a")) + WriteGlobal("a", ReadGlobal("t")) +
         WriteGlobal("i", ReadGlobal("i") + Real("1") + "add.v.v\n") + ReadGlobal("i") +
         Real(std::to_string(depth)) + "set.v.v cmp=lt\nbt nest\n" + WriteGlobal("t", Real("0"));
}

TEST(ArrayGame, AnArrayNestedHalfAMillionDeepIsCopiedPrintedAndFreed) {
  constexpr int kDepth = 500000;
  const std::string text = CallWith("string", {ReadGlobal("a")});
  const std::string program =
      BuildNested(kDepth) +
      // A copy written through clones its outer level only.
      WriteGlobal("b", ReadGlobal("a")) + WriteGlobalElement("b", 1, Real("2")) + WriteGlobal("s", text) +
      PrintCases({CallWith("string_length", {ReadGlobal("s")}),
                  CallWith("string_pos", {Text("<nested too deep>"), ReadGlobal("s")}),
                  CallWith("string_copy", {ReadGlobal("s"), Real("1"), Real("12")}),
                  CallWith("array_length_1d", {ReadGlobal("b")})}) +
      WriteGlobal("a", Real("0")) + Discard(CallWith("show_debug_message", {Text("freed a")})) +
      WriteGlobal("b", Real("0")) + Discard(CallWith("show_debug_message", {Text("freed b")}));
  OneRoomGame game;
  game.code = {{"gml_RoomCC_rm_main_0", program + Discard(CallWith("game_end", {})) + "exit.i\n"}};
  RunFolder run;
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-output", "o.txt"}});
  const std::string out = ReadFileText(run / "o.txt");
  EXPECT_EQ(r.signal, 0) << out;
  EXPECT_EQ(r.exitCode, 0) << out;
  // 1024 levels of "{ { " and " },  }" around the mark.
  EXPECT_EQ(PrintedCases(out), (std::map<size_t, std::string>{{0, std::to_string(1024 * 4 + 17 + 1024 * 6)},
                                                              {1, std::to_string(1024 * 4 + 1)},
                                                              {2, "{ { { { { { "},
                                                              {3, "2"}}))
      << out.substr(0, 2000);
  EXPECT_NE(out.find("freed a\nfreed b\n"), std::string::npos) << out.substr(0, 2000);
}

}  // namespace

}  // namespace QZ_UNITY_ID
