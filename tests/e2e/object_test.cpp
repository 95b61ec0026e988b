// Objects of a game data container, as seen from outside.
#include <gtest/gtest.h>

#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

// The tests turn a JSON recipe into a game data container with the maker tool, load it in the
// headless runner and search the debug log for what the loader reported.
const std::string kRunner = QZ_RUNNER_PATH;
const std::string kMkgame = QZ_MKGAME_PATH;

// A failed build is recorded but does not stop the helper, so the runner's result is returned
// either way.
RunResult MakeAndRun(const RunFolder& run, const std::string& recipe) {
  WriteFileBytes(run / "recipe.json", recipe);
  RunResult made = run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  return run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-debugoutput", "log.txt"},
                           .terminateWhenFile = "log.txt"});
}

TEST(Objects, PreparationListsEveryObject) {
  RunFolder run;
  RunResult r = MakeAndRun(run, R"({"chunks": [{"tag": "GEN8", "name": "Objects"},
      {"tag": "OBJT", "objects": [
        {"name": "obj_wall", "solid": true},
        {"name": "obj_player", "parent": 0, "events": {"create": 0, "step": [1, 2]}}]}]})");
  EXPECT_EQ(r.exitCode, 0);
  const std::string log = ReadFileText(run / "log.txt");
  const size_t at = log.find("Object_Prepare() \nPreparing 2 objects:\n\tObjects 0: obj_wall\n\tObjects 1: obj_player\n");
  EXPECT_NE(at, std::string::npos) << log;
  // The search starts at the object list, so the rooms must be prepared after the objects; an
  // earlier mention would not count.
  EXPECT_NE(log.find("Room_Prepare() \n", at), std::string::npos) << log;
}

// Object 0 names 1 as its parent and 1 names 0. The load must end with exit code 1 before
// PrepareGame() is logged.
TEST(Objects, AParentCycleStopsTheLoad) {
  RunFolder run;
  RunResult r = MakeAndRun(run, R"({"chunks": [{"tag": "GEN8"},
      {"tag": "OBJT", "objects": [{"name": "a", "parent": 1}, {"name": "b", "parent": 0}]}]})");
  EXPECT_EQ(r.exitCode, 1);
  const std::string log = ReadFileText(run / "log.txt");
  EXPECT_NE(log.find("The game data is damaged: object 0 (a) is its own ancestor: its parents form a cycle\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Failed to load the game\n"), std::string::npos);
  EXPECT_EQ(log.find("PrepareGame()"), std::string::npos);
}

}  // namespace

}  // namespace QZ_UNITY_ID
