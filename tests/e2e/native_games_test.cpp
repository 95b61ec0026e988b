// Games whose code is C++ run through the real start-up, frame tick and shutdown.
#include <gtest/gtest.h>

#include <sstream>

#include "support/run_process.h"

namespace {

const std::string kGames = QZ_NATIVE_GAMES_PATH;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

RunResult Play(const RunFolder& run, const std::string& game, std::vector<std::string> extra = {}) {
  RunOptions options;
  options.args = {game, "-output", "out.txt", "-debugoutput", "debug.txt"};
  options.args.insert(options.args.end(), extra.begin(), extra.end());
  return run.Run(kGames, options);
}

TEST(NativeGames, FirstRoomRunsItsEventsInOrder) {
  RunFolder run;
  RunResult r = Play(run, "start_order", {"-headless"});
  // -headless stops after the room's creation code, before Room Start.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{"create A", "code A", "create B", "code B", "create C", "code C",
                                      "game start A", "game start B", "game start C", "room code 0"}));
  RunFolder run2;
  RunResult full = Play(run2, "start_order");
  EXPECT_EQ(full.exitCode, 0);
  EXPECT_EQ(Lines(ReadFileText(run2 / "out.txt")),
            (std::vector<std::string>{"create A", "code A", "create B", "code B", "create C", "code C",
                                      "game start A", "game start B", "game start C", "room code 0",
                                      "room start A", "room start B", "room start C", "room end A", "room end B",
                                      "room end C", "game end A", "game end B", "game end C"}));
}

TEST(NativeGames, HeadlessEndsAfterTheCreationCodeThroughShutdown) {
  RunFolder run;
  RunResult r = Play(run, "two_objects", {"-headless"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  const std::string log = ReadFileText(run / "debug.txt");
  EXPECT_NE(log.find("Preparing 2 objects:\n\tObjects 0: obj_one\n\tObjects 1: obj_two\n"), std::string::npos) << log;
  EXPECT_NE(log.find("StartGame()\n"), std::string::npos);
  EXPECT_EQ(log.find("StartGame() - DONE"), std::string::npos);
  EXPECT_NE(log.find("minFPS, maxFPS, avgFPS"), std::string::npos);  // the shutdown ran
}

TEST(NativeGames, RunsUntilTerminatedAndReportsTheFrameRate) {
  RunFolder run;
  RunOptions options;
  options.args = {"no_creation_code", "-debugoutput", "debug.txt"};
  options.terminateWhenFile = "debug.txt";
  options.terminateText = "Entering main loop.\n";
  // Let a few seconds of frames pass before ending the run from outside.
  RunResult r = run.Run(kGames, options);
  EXPECT_EQ(r.exitCode, 0);
  const std::string log = ReadFileText(run / "debug.txt");
  EXPECT_TRUE(InOrder(log, {"StartGame()\n", "StartGame() - DONE\n", "Total memory used = ",
                           "**********************************.\nEntering main loop.\n"
                           "**********************************.\n",
                           "minFPS, maxFPS, avgFPS\n"}));
}

TEST(NativeGames, PersistentInstancesTravelBetweenRooms) {
  RunFolder run;
  RunResult r = Play(run, "persistence");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{"create P", "create N", "room code 0", "  100001 P", "  100002 N",
                                      "room code 1", "  100001 P",
                                      // Back in room 0: P keeps its state and gets no create event.
                                      "create N", "room code 0", "  100001 P", "  100002 N"}));
}

TEST(NativeGames, RestartEndsTheRoomAsAtGameEndAndStartsAgain) {
  RunFolder run;
  RunResult r = Play(run, "restart");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{"create A", "game start A", "start 1", "room end A", "game end A",
                                      "create A", "game start A", "start 2", "room end A", "game end A"}));
}

}  // namespace

namespace {

TEST(NativeGames, InstancesAreMadeAndDestroyedAndRoomsChangeAlongTheOrder) {
  RunFolder run;
  RunResult r = Play(run, "commands");
  // Error reports go to the same console as the game's own lines.
  const std::string out = ReadFileText(run / "out.txt");
  EXPECT_TRUE(InOrder(out, {"create A\n", "create B\n", "made 100001 at 10,20\n", "\nERROR in\n",
                            "Creating instance for non-existing object: 99\n", "missing -1\n", "destroy B\n",
                            "room 1\n", "FATAL ERROR in\n", "Moving to next room after the last room.\n"}))
      << out;
  // Destroyed once, whatever the number of calls; nothing more ran after the fatal report.
  EXPECT_EQ(out.find("destroy B", out.find("destroy B") + 1), std::string::npos);
  EXPECT_EQ(out.find("\nroom ", out.find("room 1")), std::string::npos);
}

TEST(NativeGames, StagesRunInOrderAcrossInstances) {
  RunFolder run;
  RunResult r = Play(run, "stage_order");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{"1 begin step A", "1 begin step B", "1 alarm 0 A", "1 alarm 0 B", "1 step A",
                                      "1 step B", "1 end step A", "1 end step B",
                                      // Drawn in depth order, the later of equal depths first.
                                      "1 draw B", "1 draw A", "2 begin step A", "2 begin step B", "2 step A",
                                      "2 step B", "2 end step A", "2 end step B",
                                      // The game ended in step 2's end step: nothing is drawn in it.
                                      "2 room end A", "2 room end B"}));
}

TEST(NativeGames, AnAlarmSetToThreeFiresInTheThirdStepAndZeroNever) {
  RunFolder run;
  RunResult r = Play(run, "alarms");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{"1 step clock", "2 step clock", "3 alarm 0 clock", "3 step clock",
                                      "4 step clock", "5 step clock"}));
}

TEST(NativeGames, TimeLineMomentsAtZeroAndFiveFireInStepsOneAndSix) {
  RunFolder run;
  RunResult r = Play(run, "time_line");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{"1 moment 0 runner", "1 step runner", "2 step runner", "3 step runner",
                                      "4 step runner", "5 step runner",
                                      "6 moment 5 runner (event_type 100000, event_number 5, event_object 0)",
                                      "6 step runner", "7 step runner", "8 step runner"}));
}

TEST(NativeGames, ARoomChangeInTheBeginStepEndsTheStep) {
  RunFolder run;
  RunResult r = Play(run, "room_change_in_begin_step");
  EXPECT_EQ(r.exitCode, 0);
  // No alarm, step, end step or drawing after the begin step; the step that
  // was left does not count.
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{"1 begin step leaver", "1 room end leaver", "1 room start arriver",
                                      "1 begin step arriver"}));
}

}  // namespace
