// Loading a game data container, as seen from outside.
#include <gtest/gtest.h>

#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

const std::string kRunner = QZ_RUNNER_PATH;
// Both programs are run as separate processes, so these tests see only exit codes and files.
const std::string kMkgame = QZ_MKGAME_PATH;

// Writes the recipe and builds the container with the mkgame command.
void MakeGame(const RunFolder& run, const std::string& recipe, const std::string& out) {
  // Each call overwrites recipe.json, so a test can build several containers in one folder as long
  // as it gives each its own output name.
  WriteFileBytes(run / "recipe.json", recipe);
  RunResult r = run.Run(kMkgame, {.args = {"recipe.json", out}});
  // A fatal assertion needs a void function and leaves only this helper, so the calling test still
  // runs on and its own checks report the lack of a container.
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// The exit code tells the two endings apart: the tests expect 0 from a game that started and was
// then ended, and 1 from a load that failed.
RunResult RunGame(const RunFolder& run, const std::string& game) {
  // Ended from outside once it runs, or on its own when loading fails.
  return run.Run(kRunner, {.args = {"-game", game, "-headless", "-debugoutput", "log.txt"},
                           .terminateWhenFile = "log.txt"});
}

TEST(Load, EveryChunkIsLoggedInOrderAndTheGameStarts) {
  RunFolder run;
  MakeGame(run,
           R"({"chunks": [{"tag": "GEN8", "name": "Order"}, {"tag": "OPTN"}, {"tag": "DAFL"},
                          {"tag": "STAT", "hex": "00 01"}, {"tag": "HELP", "text": "help"},
                          {"tag": "OBJT", "objects": [{"name": "obj_only"}]},
                          {"tag": "ROOM", "rooms": [{"name": "rm_only",
                             "instances": [{"x": 1, "y": 2, "object": 0, "id": 100001}]}]}]})",
           "game.win");
  RunResult r = RunGame(run, "game.win");
  EXPECT_EQ(r.exitCode, 0);
  const std::string log = ReadFileText(run / "log.txt");
  // The recipe lists no STRG chunk, yet one is expected ahead of GEN8. Sizes are checked only
  // where the recipe fixes them: DAFL has no content (0), STAT has two hex bytes (2) and "help"
  // has four letters (4). For the others the text stops before the number.
  EXPECT_TRUE(InOrder(log, {"Get Resolution\n", "ID_STRG\n", "Get Header Information\n", "InitTWLFunctions\n",
                           "Fini\n", "Create Window\n", "Init Graphics\n", "LoadGameData()\n",
                           "Process Chunk: STRG   ", "Process Chunk: GEN8   ",
                           "Process Chunk: OPTN   ", "Process Chunk: DAFL   0\n", "Process Chunk: STAT   2\n",
                           "Process Chunk: HELP   4\n", "Process Chunk: OBJT   ", "Process Chunk: ROOM   ",
                           "Extension_Prepare() \n",
                           "Code_Constant_Prepare() \n", "Script_Prepare() \n", "TimeLine_Prepare() \n",
                           "Object_Prepare() \n", "Room_Prepare() \n", "Sound_Prepare() \n", "InitGraphics() \n",
                           "Finished PrepareGame() \n", "Run_Start\n"}));
}

TEST(Load, UnknownChunkFailsTheLoadWithExitOne) {
  RunFolder run;
  MakeGame(run, R"({"chunks": [{"tag": "GEN8"}, {"tag": "ZZZZ", "hex": "00"}, {"tag": "DAFL"}]})", "game.win");
  RunResult r = RunGame(run, "game.win");
  EXPECT_EQ(r.exitCode, 1);
  const std::string log = ReadFileText(run / "log.txt");
  // The tag as a little-endian word, first letter in the lowest byte. 'Z' is 0x5A, so four of them
  // give 0x5A5A5A5A, which the log shows in decimal as 1515870810.
  const uint32_t tag = 'Z' | 'Z' << 8 | 'Z' << 16 | static_cast<uint32_t>('Z') << 24;
  EXPECT_NE(log.find("unknown Chunk ZZZZ:" + std::to_string(static_cast<int>(tag)) + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Process Chunk: DAFL"), std::string::npos);  // the walk goes on
  EXPECT_NE(log.find("Failed to load the game\n"), std::string::npos);
  // This text is part of "Finished PrepareGame()", which a successful start logs, so its absence
  // shows that preparation was never completed.
  EXPECT_EQ(log.find("PrepareGame()"), std::string::npos);
}

TEST(Load, LengthWordThatDoesNotMatchIsRefused) {
  RunFolder run;
  MakeGame(run, R"({"chunks": [{"tag": "GEN8"}]})", "game.win");
  std::string bytes = ReadFileText(run / "game.win");
  // Eight more bytes at the end, while everything written by mkgame, its stated length included,
  // stays as it was.
  bytes += "trailing";
  WriteFileBytes(run / "game.win", bytes);
  RunResult r = RunGame(run, "game.win");
  EXPECT_EQ(r.exitCode, 1);
  const std::string log = ReadFileText(run / "log.txt");
  // The length is checked before the walk, so not even the first chunk is logged.
  EXPECT_EQ(log.find("Process Chunk"), std::string::npos);
  EXPECT_NE(log.find("The game data is damaged"), std::string::npos) << log;
}

TEST(Load, ShortHeaderChunkIsALoadError) {
  RunFolder run;
  // Explicit hex replaces the header mkgame would otherwise fill in, leaving a chunk of just four
  // bytes.
  MakeGame(run, R"({"chunks": [{"tag": "GEN8", "hex": "00 0f 00 00"}]})", "game.win");
  RunResult r = RunGame(run, "game.win");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(ReadFileText(run / "log.txt").find("the header chunk is too short"), std::string::npos);
}

TEST(Load, DamagedRoomChunkIsALoadError) {
  RunFolder run;
  // A room entry whose offset points past the chunk.
  MakeGame(run, R"({"chunks": [{"tag": "GEN8", "room_order": [0]}, {"tag": "ROOM", "hex": "01000000 ffffff7f"}]})",
           "game.win");
  RunResult r = RunGame(run, "game.win");
  EXPECT_EQ(r.exitCode, 1);
  const std::string log = ReadFileText(run / "log.txt");
  // The words are little-endian: a count of 1, then the offset 0x7FFFFFFF, which is the 2147483647
  // in the message. The message must name the chunk, the room and the offset.
  EXPECT_NE(log.find("The game data is damaged: the ROOM chunk: room 0: its entry at 2147483647 lies outside the chunk"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Failed to load the game\n"), std::string::npos);
}

TEST(Load, DebugCompanionAndOptionsBesideTheGame) {
  RunFolder run;
  MakeGame(run, R"({"chunks": [{"tag": "GEN8"}]})", "game.win");
  // Only game.win is passed to the runner; the companion is found by sharing its base name, with
  // the extension qzdebug.
  MakeGame(run, R"({"chunks": [{"tag": "DBGI", "hex": "00000000"}, {"tag": "INST", "hex": "00000000"}]})",
           "game.qzdebug");
  WriteFileBytes(run / "options.ini", "[DEFAULT]\nTrace=1\n");
  RunResult r = RunGame(run, "game.win");
  EXPECT_EQ(r.exitCode, 0);
  const std::string log = ReadFileText(run / "log.txt");
  EXPECT_NE(log.find("options.ini file contents: [DEFAULT]\nTrace=1\n"), std::string::npos) << log;
  // The companion's chunks are walked before the game data is read.
  const size_t debugChunk = log.find("Process Chunk: DBGI   4\n");
  // Checked first because a failed find gives npos, the largest size_t, which would make the order
  // check below fail without saying why.
  EXPECT_NE(debugChunk, std::string::npos);
  EXPECT_LT(debugChunk, log.find("Reading File"));
}

}  // namespace

}  // namespace QZ_UNITY_ID
