// Games whose code is C++ run through the real start-up, frame tick and shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "support/run_process.h"
#include "support/x_keys.h"
#include "support/x_server.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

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

TEST(NativeGames, SpeedDirectionGravityAndFrictionMoveInstancesEachStep) {
  RunFolder run;
  RunResult r = Play(run, "motion");
  EXPECT_EQ(r.exitCode, 0);
  // Read in the end step, after the movement stage. The slider stops at 0
  // instead of turning back; the sled's friction stops it every step and its
  // gravity starts it again.
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{
                "1 mover x=100 y=98 hspeed=0 vspeed=-2 speed=2 direction=90",
                "1 faller x=200 y=100.5 hspeed=0 vspeed=0.5 speed=0.5 direction=270",
                "1 slider x=301.5 y=100 hspeed=1.5 vspeed=0 speed=1.5 direction=0",
                "1 sled x=400.25 y=100 hspeed=0.25 vspeed=0 speed=0.25 direction=0",
                "1 pusher x=503 y=96 hspeed=3 vspeed=-4 speed=5 direction=53.1301",
                "2 mover x=100 y=96 hspeed=0 vspeed=-2 speed=2 direction=90",
                "2 faller x=200 y=101.5 hspeed=0 vspeed=1 speed=1 direction=270",
                "2 slider x=302.5 y=100 hspeed=1 vspeed=0 speed=1 direction=0",
                "2 sled x=400.5 y=100 hspeed=0.25 vspeed=0 speed=0.25 direction=0",
                "2 pusher x=506 y=92 hspeed=3 vspeed=-4 speed=5 direction=53.1301",
                "3 mover x=100 y=94 hspeed=0 vspeed=-2 speed=2 direction=90",
                "3 faller x=200 y=103 hspeed=0 vspeed=1.5 speed=1.5 direction=270",
                "3 slider x=303 y=100 hspeed=0.5 vspeed=0 speed=0.5 direction=0",
                "3 sled x=400.75 y=100 hspeed=0.25 vspeed=0 speed=0.25 direction=0",
                "3 pusher x=509 y=88 hspeed=3 vspeed=-4 speed=5 direction=53.1301",
                "4 mover x=100 y=92 hspeed=0 vspeed=-2 speed=2 direction=90",
                "4 faller x=200 y=105 hspeed=0 vspeed=2 speed=2 direction=270",
                "4 slider x=303 y=100 hspeed=0 vspeed=0 speed=0 direction=0",
                "4 sled x=401 y=100 hspeed=0.25 vspeed=0 speed=0.25 direction=0",
                "4 pusher x=512 y=84 hspeed=3 vspeed=-4 speed=5 direction=53.1301"}));
}

TEST(NativeGames, AlarmsCountDownOncePerStepAndFireAtZero) {
  RunFolder run;
  RunResult r = Play(run, "alarm_clock");
  EXPECT_EQ(r.exitCode, 0);
  // The alarm event sets alarm 0 to 3 again; alarm 1, set to 0, never fires.
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{"1 alarm[0]=2 alarm[1]=-1", "2 alarm[0]=1 alarm[1]=-1", "3 alarm 0",
                                      "3 alarm[0]=3 alarm[1]=-1", "4 alarm[0]=2 alarm[1]=-1",
                                      "5 alarm[0]=1 alarm[1]=-1", "6 alarm 0", "6 alarm[0]=3 alarm[1]=-1",
                                      "7 alarm[0]=2 alarm[1]=-1"}));
}

TEST(NativeGames, InstancesFollowPathsToTheirEndActions) {
  RunFolder run;
  RunResult r = Play(run, "paths");
  EXPECT_EQ(r.exitCode, 0);
  // End of Path runs in the movement stage, before the end step. The train
  // stops at the end; the shuttle turns back at each end, its direction
  // following its motion.
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{
                "1 train x=105 y=100 direction=0 path_index=0 path_position=0.125 path_speed=5",
                "1 shuttle x=310 y=200 direction=0 path_index=0 path_position=0.25 path_speed=10",
                "2 train x=110 y=100 direction=0 path_index=0 path_position=0.25 path_speed=5",
                "2 shuttle x=320 y=200 direction=0 path_index=0 path_position=0.5 path_speed=10",
                "3 train x=115 y=100 direction=0 path_index=0 path_position=0.375 path_speed=5",
                "3 shuttle x=330 y=200 direction=0 path_index=0 path_position=0.75 path_speed=10",
                "4 shuttle end of path",
                "4 train x=120 y=100 direction=0 path_index=0 path_position=0.5 path_speed=5",
                "4 shuttle x=340 y=200 direction=0 path_index=0 path_position=1 path_speed=-10",
                "5 train x=125 y=100 direction=0 path_index=0 path_position=0.625 path_speed=5",
                "5 shuttle x=330 y=200 direction=180 path_index=0 path_position=0.75 path_speed=-10",
                "6 train x=130 y=100 direction=0 path_index=0 path_position=0.75 path_speed=5",
                "6 shuttle x=320 y=200 direction=180 path_index=0 path_position=0.5 path_speed=-10",
                "7 train x=135 y=100 direction=0 path_index=0 path_position=0.875 path_speed=5",
                "7 shuttle x=310 y=200 direction=180 path_index=0 path_position=0.25 path_speed=-10",
                "8 train end of path",
                "8 shuttle end of path",
                "8 train x=140 y=100 direction=0 path_index=-1 path_position=1 path_speed=5",
                "8 shuttle x=300 y=200 direction=180 path_index=0 path_position=0 path_speed=10",
                "9 train x=140 y=100 direction=0 path_index=-1 path_position=1 path_speed=5",
                "9 shuttle x=310 y=200 direction=0 path_index=0 path_position=0.25 path_speed=10",
                "10 train x=140 y=100 direction=0 path_index=-1 path_position=1 path_speed=5",
                "10 shuttle x=320 y=200 direction=0 path_index=0 path_position=0.5 path_speed=10"}));
}

TEST(NativeGames, ABallTakesACoinAndBouncesOffASolidWall) {
  RunFolder run;
  RunResult r = Play(run, "collisions");
  EXPECT_EQ(r.exitCode, 0);
  const std::string q = ": instance_position(185,105,all) ";
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{
                "1 ball at 90: place_meeting ahead 0, place_free ahead 1, instance_place ahead -4",
                "1 ball x=110 bbox 110..125" + q +
                    "-4, collision_rectangle(0,0,150,110,coin) 100003, collision_line 40 ahead (wall) -4, "
                    "distance_to_object(wall) 75",
                "2 ball at 110: place_meeting ahead 0, place_free ahead 1, instance_place ahead -4",
                // The coin is not solid: the ball stays where it moved to.
                "2 ball meets coin at x=130", "2 coin destroyed",
                "2 ball x=130 bbox 130..145" + q +
                    "-4, collision_rectangle(0,0,150,110,coin) -4, collision_line 40 ahead (wall) -4, "
                    "distance_to_object(wall) 55",
                "3 ball at 130: place_meeting ahead 0, place_free ahead 1, instance_place ahead -4",
                "3 ball x=150 bbox 150..165" + q +
                    "-4, collision_rectangle(0,0,150,110,coin) -4, collision_line 40 ahead (wall) -4, "
                    "distance_to_object(wall) 35",
                "4 ball at 150: place_meeting ahead 0, place_free ahead 1, instance_place ahead -4",
                "4 ball x=170 bbox 170..185" + q +
                    "100002, collision_rectangle(0,0,150,110,coin) -4, collision_line 40 ahead (wall) 100001, "
                    "distance_to_object(wall) 15",
                "5 ball at 170: place_meeting ahead 1, place_free ahead 0, instance_place ahead 100001",
                // Moved to 190 it touched the wall: back at 170 for the event,
                // then on by the reversed speed.
                "5 ball hits wall 100001 at x=170",
                "5 ball x=150 bbox 150..165" + q +
                    "-4, collision_rectangle(0,0,150,110,coin) -4, collision_line 40 ahead (wall) -4, "
                    "distance_to_object(wall) 35",
                "6 ball at 150: place_meeting ahead 0, place_free ahead 1, instance_place ahead -4",
                "6 ball x=130 bbox 130..145" + q +
                    "-4, collision_rectangle(0,0,150,110,coin) -4, collision_line 40 ahead (wall) -4, "
                    "distance_to_object(wall) 55"}));
}

TEST(NativeGames, MovingIntoAndOutOfContactWithASolidWall) {
  RunFolder run;
  RunResult r = Play(run, "contact");
  EXPECT_EQ(r.exitCode, 0);
  // The wall's box starts at 200; a 16-pixel box at 184 ends at 199.
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{"1 feeler move_contact_solid(0, 50) x=150",
                                      "1 feeler move_contact_solid(0, -1) x=184",
                                      "1 stuck move_outside_solid(180, 100) x=184"}));
}

TEST(NativeGames, TheLinkRecordsNamesAreResolvedAtLoad) {
  RunFolder run;
  RunResult r = Play(run, "link_names");
  EXPECT_EQ(r.exitCode, 0);
  // Built-in names keep their ids wherever they stand; the own names take
  // 100000 + their place among the own names, so slot k is id 100000 + k.
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{"x builtin 1", "y builtin 1", "vector_x 100000", "vector_y 100001",
                                      "place_meeting found 1", "no_such_function -1", "vector_y read by id 42"}));
}

TEST(NativeGames, CollisionAndPlaceQueriesAnswerForRectangles) {
  RunFolder run;
  RunResult r = Play(run, "shape_queries");
  EXPECT_EQ(r.exitCode, 0);
  // The wall is 100001 (solid), the crates 100002 and 100003.
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{"collision_point(115.99,105) 100001",
                                      "collision_point(116,105) -4",
                                      "collision_rectangle(116,90,199,120) -4",
                                      "collision_rectangle(199,120,116,90) -4",
                                      "collision_rectangle(150,90,200,120,crate) 100002",
                                      "collision_circle(150,108,34) -4",
                                      "collision_circle(150,108,35) 100001",
                                      "collision_rectangle(110,110,150,150) 100001",
                                      "collision_ellipse(110,110,150,150) -4",
                                      "collision_ellipse(105,105,145,145) 100001",
                                      "collision_line(50,108,250,108,crate) 100002",
                                      "collision_line(250,108,50,108,crate) 100002",
                                      "instance_position(305,105,crate) 100003",
                                      "instance_nearest(260,100,crate) 100003",
                                      "instance_furthest(260,100,crate) 100002",
                                      "instance_nearest(250,100,crate) 100002",
                                      "instance_number(crate) 2",
                                      "instance_number(all) 4",
                                      "place_empty(195,100) 0",
                                      "place_free(195,100) 1",
                                      "place_free(90,100) 0",
                                      "place_meeting(195,100,crate) 1",
                                      "place_meeting(10,10,self) 0",
                                      "position_meeting(205,105,crate) 1",
                                      "position_empty(150,105) 1",
                                      "position_empty(105,105) 0",
                                      "asker at 10,10"}));
}

}  // namespace

namespace {

TEST(NativeGames, InstancesAreMadeAndDestroyedAndRoomsChangeAlongTheOrder) {
  RunFolder run;
  RunResult r = Play(run, "commands");
  // Error reports go to the same console as the game's own lines.
  const std::string out = ReadFileText(run / "out.txt");
  EXPECT_TRUE(InOrder(out, {"create A\n", "create B\n", "made 100002 at 10,20\n", "\nERROR in\n",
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

namespace {

TEST(NativeGames, ObjectDepthAndActivationChangesTakeEffectAfterTheStage) {
  RunFolder run;
  RunResult r = Play(run, "queued_changes");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{
                // The shifter becomes "changed" but gets no begin step of its
                // new object in this walk; the sinker's new depth and the
                // sleeper's deactivation wait for the end of the stage.
                "1 begin step shifter", "1 begin step sinker", "1 order changed sinker sleeper director",
                "1 begin step sleeper", "1 begin step director",
                // Relinked by depth: the sinker in front, the changed instance
                // after the others of its depth; the sleeper gone.
                "1 step sinker", "1 order sinker director changed", "1 step changed",
                "1 end step director", "2 begin step sinker", "2 order sinker director changed", "2 begin step changed",
                "2 begin step director",
                // Woken and sent to the front in the same event.
                "2 step sinker", "2 order sleeper sinker director changed", "2 step changed", "2 step sleeper",
                "2 end step director"}));
}

TEST(NativeGames, AnInstanceWokenWhileAPersistentRoomEndsStaysWithThatRoom) {
  RunFolder run;
  RunResult r = Play(run, "activation_at_room_end");
  EXPECT_EQ(r.exitCode, 0);
  // The step that a room change stops does not count.
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{"1 step sleeper", "1 step switcher", "1 room end switcher",
                                      "1 watcher: instance_exists(sleeper) 0, instance_number(sleeper) 0",
                                      "1 step sleeper", "1 room end switcher"}));
}

const std::string kHashRule(92, '#');
const std::string kDashRule(92, '-');

TEST(NativeGames, GoingToARoomThatDoesNotExistIsAFatalErrorThatStopsTheGame) {
  RunFolder run;
  RunResult r = Play(run, "room_goto_missing");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(r.timedOut);
  // The code goes on after the report, but nothing else of the frame runs:
  // not the other instance's step, not the end step, and no second frame.
  // The game's end still runs Room End.
  const std::string report = "ERROR!!! :: " + kHashRule + "\nFATAL ERROR in\naction number 1\nof  Step Event0\n" +
                             "for object obj_leaper:\n\n\nUnexisting room number: 99\n" + kHashRule + "\n" +
                             kDashRule + "\n\n";
  EXPECT_EQ(ReadFileText(run / "out.txt"),
            "1 step obj_leaper\n" + report + "1 after room_goto obj_leaper\n1 room end obj_leaper\n");
  // Not headless: the output console writes to the standard output too.
  EXPECT_NE(r.out.find(report), std::string::npos) << r.out;
}

// With a display the report goes to the "Code Error" dialog as well, which
// offers no Ignore for a fatal error: the game stops all the same.
TEST(NativeGames, WithADisplayTheFatalReportIsShownAndStillStopsTheGame) {
  XServer server;
  if (!server.running()) GTEST_SKIP() << "no X server";
  RunFolder run;
  RunOptions options;
  options.args = {"room_goto_missing", "-output", "out.txt"};
  options.env = {"DISPLAY=" + server.display(), "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1",
                 "LSAN_OPTIONS=detect_leaks=0"};
  options.timeout = std::chrono::seconds(120);
  // The player presses Return: the dialog's default button, Abort.
  bool answered = false;
  std::thread player([&] {
    answered = X11_PressKeyInWindow(server.display(), "Code Error", "Return", std::chrono::seconds(60));
  });
  RunResult r = run.Run(kGames, options);
  player.join();
  EXPECT_TRUE(answered) << "no Code Error window";
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(r.timedOut);
  // The dialog's layout: a rule of '_' first, and CR LF line ends.
  EXPECT_TRUE(InOrder(r.err, {"Code Error", std::string(43, '_') + "\r\n" + kHashRule + "\r\nFATAL ERROR in\r\n",
                              "Unexisting room number: 99\r\n"}))
      << r.err;
  const std::string out = ReadFileText(run / "out.txt");
  EXPECT_TRUE(InOrder(out, {"1 step obj_leaper\n", "ERROR!!! :: ", "Unexisting room number: 99\n",
                            "1 after room_goto obj_leaper\n", "1 room end obj_leaper\n"}))
      << out;
  EXPECT_EQ(out.find("end step"), std::string::npos);
}

TEST(NativeGames, AnEventThatPerformsItselfStopsAtThe33rdLevel) {
  RunFolder run;
  RunResult r = Play(run, "event_recursion");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(r.timedOut);
  std::string expected;
  for (int level = 1; level <= 32; ++level) expected += "1 level " + std::to_string(level) + "\n";
  expected += "ERROR!!! :: " + kHashRule + "\nFATAL ERROR in\naction number 1\nof  Step Event0\n" +
              "for object obj_loop:\n\n\n" +
              "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting\n" +
              kHashRule + "\n" + kDashRule + "\n\n";
  // The game stops after the frame: no end step and no second step.
  EXPECT_EQ(ReadFileText(run / "out.txt"), expected);
}

TEST(NativeGames, DrawSelfOfAnInstanceWithoutASpriteStopsTheGame) {
  RunFolder run;
  RunResult r = Play(run, "draw_self_without_sprite");
  const std::string out = ReadFileText(run / "out.txt");
  EXPECT_TRUE(InOrder(out, {"drawing 1\n", "FATAL ERROR in\n", "for object obj_blank:\n",
                            "Trying to draw non-existing sprite.\n"}))
      << out;
  // Nothing was drawn after the report: the game ended in its first frame.
  EXPECT_EQ(out.find("drawing 2"), std::string::npos) << out;
}

}  // namespace

}  // namespace QZ_UNITY_ID
