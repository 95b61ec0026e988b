// The game's own constants as the runner defines them at start.
#include <gtest/gtest.h>

#include "mkgame/game_writer.h"
#include "mkgame/options_writer.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

// Writes a game holding little more than a list of constants, plays it headless and reads the
// debug log to see how far the start went. A bad name must end the run with exit code 1 before
// scripts are prepared; good names must let it reach Run_Start.
const std::string kRunner = QZ_RUNNER_PATH;

std::vector<uint8_t> GameWithConstants(std::vector<mkgame::OptionsConstant> constants) {
  mkgame::GameWriter game;
  mkgame::WriteHeader(game, mkgame::HeaderFields{});
  mkgame::OptionsFields options;
  options.constants = std::move(constants);
  mkgame::WriteOptions(game, options);
  return game.Build();
}

TEST(Constants, AnInvalidNameStopsTheGameWithExitOne) {
  RunFolder run;
  // A name may not begin with a digit. The valid "lives" comes first, so one good constant does
  // not save the game.
  mkgame::WriteFile(run / "game.win", GameWithConstants({{"lives", "3"}, {"9lives", "3"}}));
  RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-debugoutput", "log.txt"}});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1);
  const std::string log = ReadFileText(run / "log.txt");
  EXPECT_TRUE(InOrder(log, {"Process Chunk: OPTN   ", "Code_Constant_Prepare() \n",
                           "Constant name 9lives  is not valid.\n", "Failed to define the constants.\n"}));
  // Neither later stage may show up in the log: the start ends at the constants.
  EXPECT_EQ(log.find("Script_Prepare()"), std::string::npos);
  EXPECT_EQ(log.find("Run_Start"), std::string::npos);
}

TEST(Constants, ValidNamesLetTheGameStart) {
  RunFolder run;
  // The blanks around "lives" must not make the name invalid.
  mkgame::WriteFile(run / "game.win", GameWithConstants({{" lives ", "3"}, {"VersionMajor", "2"}}));
  // The game has no code that would end it, so the run gets log.txt as its terminateWhenFile, and
  // the exit code must still be 0.
  RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-debugoutput", "log.txt"},
                                  .terminateWhenFile = "log.txt"});
  EXPECT_EQ(r.exitCode, 0);
  const std::string log = ReadFileText(run / "log.txt");
  EXPECT_NE(log.find("Run_Start\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("is not valid"), std::string::npos) << log;
}

}  // namespace

}  // namespace QZ_UNITY_ID
