// Input as a bytecode game sees it on the real runner: -playback files drive
// the key checks step by step, a -record run plays back the same, and the
// game's own key presses travel through the window queue. Also variables by
// name, paths from the PATH chunk and the motion-planning messages.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mkgame/object_writer.h"
#include "mkgame/path_writer.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using asmtext::Call;
using asmtext::Discard;
using asmtext::Read;
using asmtext::ReadGlobal;
using asmtext::Real;
using asmtext::Text;
using asmtext::Write;
using asmtext::WriteGlobal;

const std::string kRunner = QZ_RUNNER_PATH;
constexpr size_t kFrameSize = 3034;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text forms of the values, joined, as one debug message.
std::string Say(const std::vector<std::string>& values) {
  std::string code;
  for (size_t i = 0; i < values.size(); ++i) {
    code += values[i] + Call("string", 1);
    if (i > 0) code += "add.v.v\n";
  }
  return code + Call("show_debug_message", 1) + "popz.v\n";
}

std::string Call1(const std::string& name, const std::string& arg) { return arg + Call(name, 1); }

// One object that counts the steps in global n and prints a line of checks
// in each; alarm 0 ends the game, alarms 1 to 4 run the code given for them.
struct ProbeGame {
  std::vector<std::string> checks;     // values printed after "s<n>"
  int steps = 5;                       // steps printed before the end
  std::vector<std::string> alarmCode;  // alarm 1, 2, ... and the step each fires in
  std::vector<int> alarmSteps;
  std::vector<mkgame::PathFields> paths;

  std::vector<uint8_t> Build() const {
    mkgame::GameWriter game;
    mkgame::HeaderFields header;
    header.roomOrder = {0};
    mkgame::WriteHeader(game, header);
    if (!paths.empty()) mkgame::WritePaths(game, paths);
    std::string create = WriteGlobal("n", Real("0"));
    // Alarms fire before the step event of the step they count down to.
    create += Discard(Real(std::to_string(steps + 1)) + Real("0") + Call("alarm_set", 2));
    for (size_t i = 0; i < alarmSteps.size(); ++i) {
      create += Discard(Real(std::to_string(alarmSteps[i])) + Real(std::to_string(i + 1)) + Call("alarm_set", 2));
    }
    std::vector<std::string> line = {Text("s"), ReadGlobal("n")};
    for (const std::string& c : checks) line.push_back(Text(" ") + c + Call("string", 1) + "add.v.v\n");
    const std::string step = WriteGlobal("n", ReadGlobal("n") + Real("1") + "add.v.v\n") + Say(line);
    std::vector<mkgame::CodeEntry> code = {{"gml_Object_obj_probe_Create_0", create},
                                           {"gml_Object_obj_probe_Step_0", step},
                                           {"gml_Object_obj_probe_Alarm_0", Discard(Call("game_end", 0))}};
    mkgame::ObjectFields probe;
    probe.name = "obj_probe";
    probe.events[0] = {{0, 0}};
    probe.events[3] = {{0, 1}};
    probe.events[2] = {{0, 2}};
    for (size_t i = 0; i < alarmCode.size(); ++i) {
      code.push_back({"gml_Object_obj_probe_Alarm_" + std::to_string(i + 1), alarmCode[i]});
      probe.events[2].push_back({static_cast<uint32_t>(i + 1), static_cast<int32_t>(code.size() - 1)});
    }
    mkgame::WriteCode(game, code, 15);
    mkgame::WriteObjects(game, {probe});
    mkgame::RoomFields room;
    room.name = "rm_input";
    room.speed = 60;
    room.instances = {{.x = 0, .y = 0, .objectIndex = 0, .id = 100001}};
    mkgame::WriteRooms(game, {room});
    return game.Build();
  }
};

struct Played {
  RunResult run;
  std::vector<std::string> lines;  // the -output log
  std::string debug;               // the -debugoutput log
};

// Plays without a display; the game's lines are read back from -output.
Played Play(const RunFolder& folder, const ProbeGame& game, std::vector<std::string> extra = {}) {
  EXPECT_TRUE(mkgame::WriteFile(folder / "game.win", game.Build()));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
  options.args.insert(options.args.end(), extra.begin(), extra.end());
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  Played p;
  p.run = folder.Run(kRunner, options);
  EXPECT_FALSE(p.run.timedOut);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  p.lines = Lines(ReadFileText(folder / "out.txt"));
  p.debug = ReadFileText(folder / "debug.txt");
  return p;
}

TEST(InputGame, PlaybackFramesDriveTheKeyChecks) {
  RunFolder run;
  std::string frames(4 * kFrameSize, '\0');
  frames[1 * kFrameSize + 2572 + 65] = 1;  // A pressed in the second frame only
  ASSERT_TRUE(WriteFileBytes(run / "play.bin", frames));
  ProbeGame game;
  game.checks = {Call1("keyboard_check_pressed", Real("65")), Call1("keyboard_check", Real("0")),
                 Call1("keyboard_check", Real("300")), Call1("keyboard_check", Real("-5")),
                 Call1("keyboard_check_pressed", Real("1"))};
  const Played p = Play(run, game, {"-playback", "play.bin"});
  // Past the end of the file the last frame's tables stay, pressed cleared.
  EXPECT_EQ(p.lines, (std::vector<std::string>{"s1 0 1 0 0 0", "s2 1 1 0 0 1", "s3 0 1 0 0 0",
                                               "s4 0 1 0 0 0", "s5 0 1 0 0 0"}));
}

// The game types and holds keys itself: keyboard_key_press goes through the
// window queue like a key of the keyboard.
ProbeGame TypingGame(bool types) {
  ProbeGame game;
  game.steps = 6;
  game.checks = {Text("[") + Read("keyboard_string") + Call("string", 1) + "add.v.v\n" + Text("]") + "add.v.v\n",
                 Read("keyboard_lastkey"),
                 Read("keyboard_key"),
                 Call1("keyboard_check", Real("65")),
                 Call1("keyboard_check_pressed", Real("65")),
                 Call1("keyboard_check_released", Real("65")),
                 Call1("keyboard_check_pressed", Real("66")),
                 Call1("keyboard_check_released", Real("66")),
                 Call1("ord", Read("keyboard_lastchar"))};
  if (types) {
    game.alarmCode = {Discard(Call1("keyboard_key_press", Real("65"))),
                      Discard(Call1("keyboard_key_press", Real("66"))) +
                          Discard(Call1("keyboard_key_release", Real("66"))),
                      Discard(Call1("keyboard_key_release", Real("65")))};
    game.alarmSteps = {1, 2, 4};
  }
  return game;
}

TEST(InputGame, ARecordedRunPlaysBackTheSame) {
  RunFolder recording;
  const Played live = Play(recording, TypingGame(true), {"-record", "rec.bin"});
  // A held from step 2 to 4; B tapped between steps 2 and 3.
  EXPECT_EQ(live.lines, (std::vector<std::string>{
                            "s1 [] 0 0 0 0 0 0 0 0",
                            "s2 [a] 65 65 1 1 0 0 0 97",
                            "s3 [ab] 66 65 1 0 0 1 1 98",
                            "s4 [ab] 66 65 1 0 0 0 0 98",
                            "s5 [ab] 66 0 0 0 1 0 0 98",
                            "s6 [ab] 66 0 0 0 0 0 0 98",
                        }));
  // One frame for each step the game ran, the last one ending in its alarm.
  const std::string recorded = ReadFileText(recording / "rec.bin");
  EXPECT_EQ(recorded.size(), 7 * kFrameSize);

  // The same checks without typing anything, fed from the recording; with
  // both options the run plays back and records nothing.
  RunFolder again;
  ASSERT_TRUE(WriteFileBytes(again / "rec.bin", recorded));
  const Played played = Play(again, TypingGame(false), {"-record", "new.bin", "-playback", "rec.bin"});
  EXPECT_EQ(played.lines, live.lines);
  EXPECT_FALSE(PathExists(again / "new.bin"));
}

TEST(InputGame, AMissingPlaybackFileIsReportedAndTheGameGetsNoInput) {
  RunFolder run;
  const Played p = Play(run, TypingGame(true), {"-playback", "missing.bin"});
  EXPECT_NE(p.debug.find("Unable to open the playback file \"missing.bin\""), std::string::npos) << p.debug;
  ASSERT_EQ(p.lines.size(), 6u);
  for (const std::string& line : p.lines) EXPECT_EQ(line.substr(line.find(' ')), " [] 0 0 0 0 0 0 0 0") << line;
}

TEST(InputGame, AWaitForAKeyEndsWithTheRun) {
  asmtext::OneRoomGame game;
  game.code = {{"gml_RoomCC_rm_main_Create", Say({Text("waiting")}) + Discard(Call("keyboard_wait", 0)) +
                                                  Discard(Call("mouse_wait", 0)) + Say({Text("ended")})}};
  RunFolder run;
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "o.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  options.terminateWhenFile = "o.txt";
  options.terminateText = "waiting\n";
  const RunResult r = run.Run(kRunner, options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFileText(run / "o.txt"), "waiting\nended\n");
}

TEST(InputGame, VariablesByNameJoysticksAndRoutes) {
  asmtext::OneRoomGame game;
  const std::string program =
      Discard(Real("10") + Text("score") + Call("variable_global_set", 2)) +
      Say({Text("get "), Call1("variable_global_get", Text("score"))}) +
      Say({Text("code "), ReadGlobal("score")}) + Say({Text("builtin "), Read("score")}) +
      Write("score", Real("5")) + Say({Text("by name "), Call1("variable_global_get", Text("score"))}) +
      Discard(Real("7") + Text("points") + Call("variable_global_set", 2)) +
      Say({Text("points "), ReadGlobal("points")}) +
      Say({Text("exists "), Call1("variable_global_exists", Text("never_set"))}) +
      Discard(Real("32000") + Text("a") + Call("variable_local_array_get", 2)) +
      Say({Text("direction "), Call1("joystick_direction", Real("1"))}) +
      Say({Text("exists joystick "), Call1("joystick_exists", Real("1"))}) +
      Discard(Real("0") + Real("4") + Real("120") + Real("100") + Real("99") + Call("mp_linear_path", 5)) +
      Say({Text("done")});
  game.code = {{"gml_RoomCC_rm_main_Create", program}};
  RunFolder run;
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-output", "o.txt"}});
  EXPECT_EQ(r.exitCode, 0);
  const std::string out = ReadFileText(run / "o.txt");
  EXPECT_TRUE(InOrder(out, {"get 10\n", "code 10\n", "builtin 10\n", "by name 5\n", "points 7\n", "exists 0\n", "Array index >= 32000",
                            "direction 101\n", "exists joystick 0\n", "Trying to assign to a non-existing path.",
                            "done\n"}))
      << out;
}

TEST(InputGame, PathsFromTheChunkAreFollowedStepByStep) {
  ProbeGame game;
  game.steps = 3;
  game.paths = {{.name = "pth_corner", .kind = 0, .closed = false, .points = {{10, 20}, {50, 20}, {50, 60}}}};
  // The probe starts at (0, 0) on the path, relative, at 4 pixels a step.
  game.alarmCode = {};
  game.checks = {Read("x"), Read("y"), Read("path_position"), Read("path_index")};
  RunFolder run;
  // Before its first step: absolute and backwards puts it at the end.
  ProbeGame backwards = game;
  backwards.steps = 1;
  auto withStart = [](ProbeGame g, const std::string& args) {
    g.alarmCode = {args + Call("path_start", 4) + "popz.v\n"};
    g.alarmSteps = {1};
    return g;
  };
  // path_start(0, -4, 0, true) and path_start(0, 4, 0, false), pushed last first.
  const Played end = Play(run, withStart(backwards, Real("1") + Real("0") + Real("-4") + Real("0")));
  EXPECT_EQ(end.lines, (std::vector<std::string>{"s1 50 60 1 0"}));
  RunFolder run2;
  const Played follow = Play(run2, withStart(game, Real("0") + Real("0") + Real("4") + Real("0")));
  // Started in step 1's alarm; the path moves on in each step's movement.
  EXPECT_EQ(follow.lines, (std::vector<std::string>{"s1 0 0 0 0", "s2 4 0 0.05 0", "s3 8 0 0.10 0"}));
}

}  // namespace

}  // namespace QZ_UNITY_ID
