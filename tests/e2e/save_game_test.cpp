// Saved games seen from outside: the file a save leaves in the save area, and
// what a game reports of its state after loading a save, a missing file, a
// cut-off file and a buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

const std::string kGames = QZ_NATIVE_GAMES_PATH;
const std::string kRunner = QZ_RUNNER_PATH;
const std::string kMkgame = QZ_MKGAME_PATH;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int32_t WordAt(const std::string& bytes, size_t offset) {
  int32_t v = 0;
  if (bytes.size() >= offset + 4) std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// The part of a report line after its label.
std::string State(const std::string& line) { return line.substr(line.find(':')); }

TEST(SaveGames, ALoadBringsBackTheSavedRoomInstancesAndGlobals) {
  RunFolder run;
  RunResult r = run.Run(kGames, {.args = {"save_load", "-output", "out.txt", "-debugoutput", "debug.txt"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(ReadFileText(run / "out.txt"));
  ASSERT_EQ(lines.size(), 5u) << ReadFileText(run / "out.txt");
  EXPECT_EQ(lines[0].rfind("saved: room 0 score 42 lives 3 motto saved | ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("@100,20 hp 7 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("@200,5 hp 9"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "before load: room 1 score 1 lives 3 motto changed |");
  EXPECT_EQ(State(lines[2]), State(lines[0]));
  // The cut-off save changed nothing: only the score set after the load differs.
  EXPECT_EQ(lines[3], "after cut load" + State(lines[0]).replace(State(lines[0]).find("score 42"), 8, "score 99"));
  EXPECT_EQ(State(lines[4]), State(lines[3]));

  const std::string log = ReadFileText(run / "debug.txt");
  EXPECT_TRUE(InOrder(log, {"WARNING: Game load failed, nope not found\n",
                           "WARNING: Load game being ignored due to load game already queued\n",
                           "WARNING: Game load failed, the saved game is damaged (", "); the game goes on unchanged\n"}))
      << log;

  const std::string saved = ReadFileText(run.dataHome() + "/Saves/slot.sav");
  EXPECT_EQ(WordAt(saved, 0), 851);
  EXPECT_EQ(WordAt(saved, 4), 4242);
  EXPECT_EQ(ReadFileText(run.dataHome() + "/Saves/cut.sav").size(), saved.size() / 2);
}

TEST(SaveGames, BytecodeSavesAFileAndReportsAMissingOne) {
  RunFolder run;
  const std::string code =
      "push.s \\\"b.sav\\\"\\nconv.s.v\\ncall.i game_save argc=1\\npopz.v\\n"
      "push.s \\\"nope\\\"\\nconv.s.v\\ncall.i game_load argc=1\\npopz.v\\n";
  const std::string recipe = R"({"chunks": [
      {"tag": "GEN8", "name": "SavedBytecode", "game_id": 31337, "room_order": [0]},
      {"tag": "CODE", "entries": [{"name": "gml_RoomCC_room0_0", "asm": ")" + code + R"("}]},
      {"tag": "ROOM", "rooms": [{"name": "room0", "creation_code": 0}]}]})";
  WriteFileBytes(run / "recipe.json", recipe);
  RunResult made = run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-debugoutput", "log.txt"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string saved = ReadFileText(run.dataHome() + "/SavedBytecode/b.sav");
  EXPECT_EQ(WordAt(saved, 0), 851);
  EXPECT_EQ(WordAt(saved, 4), 31337);
  EXPECT_EQ(WordAt(saved, 8), 0);  // room0 is current
  EXPECT_NE(ReadFileText(run / "log.txt").find("WARNING: Game load failed, nope not found\n"), std::string::npos);
}

// A game whose globals hold an array inside itself, then one nested past what
// a saved game holds: each game_save is reported as an error the game sees,
// leaves no file, and the game goes on; one level less is saved.
TEST(SaveGames, AnArrayInsideItselfOrNestedTooDeepIsAReportedFailureNotASave) {
  using namespace asmtext;  // NOLINT: the snippets read as a little language
  auto save = [](const std::string& name) { return Discard(CallWith("game_save", {Text(name)})); };
  auto say = [](const std::string& value) { return Discard(CallWith("show_debug_message", {value})); };
  auto nest = [](int depth) {
    return WriteGlobal("i", Real("0")) + WriteGlobal("d", Real("1")) + "nest" + std::to_string(depth) + ":\n" +
           WriteGlobal("t", Real("0")) + WriteGlobalElement("t", 0, ReadGlobal("d")) +
           WriteGlobal("d", ReadGlobal("t")) + WriteGlobal("i", ReadGlobal("i") + Real("1") + "add.v.v\n") +
           ReadGlobal("i") + Real(std::to_string(depth)) + "set.v.v cmp=lt\nbt nest" + std::to_string(depth) +
           "\n" + WriteGlobal("t", Real("0"));
  };
  const std::string program =
      WriteGlobalElement("c", 0, Real("1")) + WriteGlobalElement("c", 1, ReadGlobal("c")) + save("cycle.sav") +
      say(Text("after cycle ") + Read("error_occurred") + Call("string", 1) + "add.v.v\n") +
      // The cycle broken (the array lets go of itself before the game lets go
      // of it): the deep array alone.
      WriteGlobalElement("c", 1, Real("0")) + WriteGlobal("c", Real("0")) + nest(1025) + save("deep.sav") + say(Text("after deep")) + nest(1024) +
      save("kept.sav") + say(Text("after kept")) + Discard(CallWith("game_end", {}));
  OneRoomGame game;
  game.header.gameName = "NestedSaves";
  game.code = {{"gml_RoomCC_rm_main_0", program + "exit.i\n"}};
  RunFolder run;
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-output", "o.txt"}});
  const std::string out = ReadFileText(run / "o.txt");
  EXPECT_EQ(r.exitCode, 0) << out;
  const std::string failure =
      "game_save failed: the game holds an array that holds itself or is nested more than 1024 deep; the game was "
      "not saved";
  EXPECT_TRUE(InOrder(out, {failure, "after cycle 1\n", failure, "after deep\n", "after kept\n"})) << out;
  EXPECT_EQ(out.find("failed", out.find("after deep")), std::string::npos) << out;
  const std::string saves = run.dataHome() + "/NestedSaves/";
  EXPECT_EQ(ReadFileText(saves + "cycle.sav"), "");
  EXPECT_EQ(ReadFileText(saves + "deep.sav"), "");
  EXPECT_EQ(WordAt(ReadFileText(saves + "kept.sav"), 0), 851);
}

}  // namespace

}  // namespace QZ_UNITY_ID
