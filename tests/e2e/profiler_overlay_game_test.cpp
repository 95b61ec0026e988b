// The profiler's dump file and the debug overlay, seen from outside: the
// runner plays a small bytecode game and the tests read its output, the dump
// in the save area and the screen it saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "mkgame/code_writer.h"
#include "mkgame/game_writer.h"
#include "mkgame/object_writer.h"
#include "mkgame/room_writer.h"
#include "support/bytecode_text.h"
#include "support/golden_image.h"
#include "support/run_process.h"
#include "support/x_server.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using asmtext::Call;
using asmtext::Discard;
using asmtext::Real;
using asmtext::Text;

const std::string kRunner = QZ_RUNNER_PATH;
const char* const kGameName = "Overlay Game";

// One object: its creation code runs first, alarm 0 fires after the given
// steps and ends the game after its own code, and its step event calls a
// built-in function so that the profile has one to show.
std::vector<uint8_t> BuildGame(const std::string& create, int steps, const std::string& atEnd) {
  mkgame::GameWriter game;
  mkgame::HeaderFields header;
  header.gameName = header.displayName = kGameName;
  header.windowWidth = 128;
  header.windowHeight = 64;
  header.roomOrder = {0};
  mkgame::WriteHeader(game, header);
  const std::string start = create + Discard(Real(std::to_string(steps)) + Real("0") + Call("alarm_set", 2));
  const std::string step = Discard(Real("12") + Call("string", 1));
  const std::string end = atEnd + Discard(Call("game_end", 0));
  mkgame::WriteCode(game,
                    {{"gml_Object_obj_probe_Create_0", start},
                     {"gml_Object_obj_probe_Step_0", step},
                     {"gml_Object_obj_probe_Alarm_0", end}},
                    15);
  mkgame::ObjectFields probe;
  probe.name = "obj_probe";
  probe.events[0] = {{0, 0}};
  probe.events[3] = {{0, 1}};
  probe.events[2] = {{0, 2}};
  mkgame::WriteObjects(game, {probe});
  mkgame::RoomFields room;
  room.name = "rm_overlay";
  room.width = 128;
  room.height = 64;
  room.speed = 60;
  room.colour = 0x400000;  // dark blue
  room.instances = {{.x = 0, .y = 0, .objectIndex = 0, .id = 100001}};
  mkgame::WriteRooms(game, {room});
  return game.Build();
}

RunResult Play(const RunFolder& run, const std::vector<uint8_t>& game, std::vector<std::string> args,
               const std::string& display = "") {
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game));
  RunOptions options;
  options.args = std::move(args);
  options.env = {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
  if (!display.empty()) options.env.push_back("LSAN_OPTIONS=detect_leaks=0");
  RunResult result = run.Run(kRunner, options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ProfilerGame, TheDumpGoesToTheSaveAreaEverySecondAndAtExit) {
  RunFolder run;
  // About a second and a half at 60 frames a second.
  const RunResult r = Play(run, BuildGame("", 90, ""), {"-game", "game.win", "-profiledump", "prof.txt", "1"});
  const std::string path = run.dataHome() + "/" + kGameName + "/prof.txt";
  EXPECT_GE(Count(r.out, "Dumping profile data to " + path + "\n"), 2u) << r.out;
  const std::vector<std::string> lines = Lines(ReadFileText(path));
  ASSERT_GE(lines.size(), 9u) << ReadFileText(path);
  EXPECT_EQ(lines[0], std::string(kGameName) + " (Win32)");
  EXPECT_EQ(lines[1], "");
  ASSERT_EQ(lines[2].substr(0, 31), "Frame Count:                   ");
  EXPECT_GE(std::stoi(lines[2].substr(31)), 80);  // the last frame ends the game before it is counted
  EXPECT_EQ(lines[3].substr(0, 15), "Frame total ms:");
  EXPECT_EQ(lines[4].substr(0, 23), "Average frame time(ms):");
  EXPECT_EQ(lines[5].substr(0, 22), "Average step time(ms):");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME");
  // Rows: name in 50 columns, then milliseconds per frame, largest first.
  bool step = false, event = false, function = false, frameEnd = false;
  double previous = 1e9;
  for (size_t i = 8; i < lines.size(); ++i) {
    const std::string name = lines[i].substr(0, lines[i].find(' '));
    step = step || name == "[DoAStep]";
    event = event || name == "gml_Object_obj_probe_Step_0";
    function = function || name == "string";
    frameEnd = frameEnd || name == "[End_Frame]";
    const double perFrame = std::stod(lines[i].substr(51));
    EXPECT_LE(perFrame, previous) << lines[i];
    previous = perFrame;
  }
  EXPECT_TRUE(step && event && function && frameEnd) << ReadFileText(path);
}

TEST(ProfilerGame, AnEarlyExitStillLogsTheUntouchedRateSummary) {
  RunFolder run;
  const RunResult r = Play(run, BuildGame("", 5, ""), {"-game", "game.win"});
  const std::string rule(63, '-');
  EXPECT_NE(r.out.find(rule + "\nminFPS, maxFPS, avgFPS\n2147483647, -2147483648, 30\n" + rule + "\n"),
            std::string::npos)
      << r.out;
}

// How the overlay is switched on, and with a display or off-screen.
struct OverlayCase {
  bool fromCode;  // show_debug_overlay(true), else -debug before -game
  bool display;
};

class OverlayGame : public ::testing::TestWithParam<OverlayCase> {
 protected:
  XServer server_;
};

TEST_P(OverlayGame, TheRateLineAndTicksAreDrawnOverTheGame) {
  const OverlayCase c = GetParam();
  if (c.display && !server_.running()) GTEST_SKIP() << "no X server";
  RunFolder run;
  // Drawn straight to the back buffer, so that a screen saved in a step holds
  // the last frame with its overlay.
  std::string create = Discard(Real("0") + Call("application_surface_enable", 1));
  if (c.fromCode) create += Discard(Real("1") + Call("show_debug_overlay", 1));
  const std::string save = Discard(Text("shot.png") + Call("screen_save", 1));
  std::vector<std::string> args = {"-game", "game.win"};
  if (!c.fromCode) args.insert(args.begin(), "-debug");
  Play(run, BuildGame(create, 4, save), args, c.display ? server_.display() : "");
  Image image;
  ASSERT_TRUE(ReadPng(run.dataHome() + "/" + kGameName + "/shot.png", &image));
  ASSERT_EQ(image.width, 128);
  // White ticks from y 8 to 20 at each quarter of the width (W div 4 = 32).
  for (int x : {0, 32, 64, 96}) {
    EXPECT_EQ(image.Rgb(x, 18), 0xFFFFFFu) << x;
    if (x > 0) {
      EXPECT_NE(image.Rgb(x - 1, 18), 0xFFFFFFu) << x;
    }
    EXPECT_NE(image.Rgb(x + 1, 18), 0xFFFFFFu) << x;
  }
  // The rate line from (0, 0): white glyphs with a black shadow, more than a
  // number wide ("fps" and the counts follow).
  int whiteColumns = 0, black = 0;
  for (int x = 0; x < 128; ++x) {
    bool white = false;
    for (int y = 0; y < 8; ++y) {
      white = white || image.Rgb(x, y) == 0xFFFFFFu;
      black += image.Rgb(x, y) == 0 ? 1 : 0;
    }
    whiteColumns += white ? 1 : 0;
  }
  EXPECT_GT(whiteColumns, 30);
  EXPECT_GT(black, 30);
  // Below the overlay the room's colour is untouched.
  EXPECT_EQ(image.Rgb(64, 40), 0x000040u);
  EXPECT_EQ(image.Rgb(5, 60), 0x000040u);
}

INSTANTIATE_TEST_SUITE_P(Ways, OverlayGame,
                         ::testing::Values(OverlayCase{true, false}, OverlayCase{false, false},
                                           OverlayCase{true, true}, OverlayCase{false, true}),
                         [](const ::testing::TestParamInfo<OverlayCase>& info) {
                           return std::string(info.param.fromCode ? "ShowDebugOverlay" : "DebugOption") +
                                  (info.param.display ? "OnDisplay" : "OffScreen");
                         });

TEST(OverlayGameOff, NoOverlayWithoutTheSwitch) {
  RunFolder run;
  const std::string create = Discard(Real("0") + Call("application_surface_enable", 1));
  const std::string save = Discard(Text("shot.png") + Call("screen_save", 1));
  // -debug after -game leaves the overlay off.
  Play(run, BuildGame(create, 4, save), {"-game", "game.win", "-debug"});
  Image image;
  ASSERT_TRUE(ReadPng(run.dataHome() + "/" + kGameName + "/shot.png", &image));
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 128; ++x) ASSERT_EQ(image.Rgb(x, y), 0x000040u) << x << "," << y;
  }
}

}  // namespace

}  // namespace QZ_UNITY_ID
