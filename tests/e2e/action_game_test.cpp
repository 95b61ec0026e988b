// Drawing actions in a bytecode game on the runner: the score and lives
// captions, relative drawing and the health bar, compared on the saved
// screen with what the drawing functions draw for the same text and shapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mkgame/code_writer.h"
#include "mkgame/game_writer.h"
#include "mkgame/object_writer.h"
#include "mkgame/room_writer.h"
#include "support/bytecode_text.h"
#include "support/golden_image.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;  // NOLINT: the snippets read as a little language

const std::string kRunner = QZ_RUNNER_PATH;

// Runs a one-object game whose draw event is the code and whose draw-GUI
// event saves the screen, and reads the shot back.
bool DrawAndShoot(const std::string& draw, Image* shot, std::string* log) {
  const std::string gui = Discard(CallWith("screen_save", {Text("shot.png")})) + Discard(CallWith("game_end", {})) +
                          "exit.i\n";
  mkgame::GameWriter game;
  mkgame::HeaderFields header;
  header.gameName = header.displayName = "Actions";
  header.windowWidth = 200;
  header.windowHeight = 120;
  header.roomOrder = {0};
  mkgame::WriteHeader(game, header);
  mkgame::ObjectFields painter;
  painter.name = "obj_painter";
  painter.events[8] = {{0, 0}, {64, 1}};
  mkgame::WriteObjects(game, {painter});
  mkgame::WriteCode(game, {{"gml_Object_obj_painter_Draw_0", draw + "exit.i\n"}, {"gml_Object_obj_painter_Draw_64", gui}},
                    header.version);
  mkgame::RoomFields room;
  room.name = "rm_actions";
  room.width = 200;
  room.height = 120;
  mkgame::RoomInstanceFields instance;
  instance.x = 100;
  instance.y = 60;
  room.instances = {instance};
  mkgame::WriteRooms(game, {room});
  RunFolder folder;
  if (!mkgame::WriteFile(folder / "game.win", game.Build())) return false;
  const RunResult r = folder.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-debugoutput", "d.txt"}});
  *log = "exit " + std::to_string(r.exitCode) + "\n" + r.out + r.err + ReadFileText(folder / "d.txt");
  return r.exitCode == 0 && ReadPng(folder.dataHome() + "/Actions/shot.png", shot);
}

// Counts the differing pixels of two equal areas of the shot.
int Differences(const Image& shot, int x1, int y1, int x2, int y2, int w, int h, int* lit) {
  int differ = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      differ += shot.Rgb(x1 + x, y1 + y) != shot.Rgb(x2 + x, y2 + y);
      *lit += shot.Rgb(x1 + x, y1 + y) != 0;
    }
  }
  return differ;
}

TEST(ActionGame, ScoreAndLivesCaptionsDrawTheirNumberAfterTheText) {
  const std::string draw = Discard(CallWith("draw_clear", {Number(0)})) +
                           Discard(CallWith("draw_set_colour", {Number(0xFFFFFF)})) +
                           Discard(CallWith("action_set_score", {Number(42)})) +
                           Discard(CallWith("action_set_life", {Number(7)})) +
                           Discard(CallWith("action_draw_score", {Number(4), Number(4), Text("Score: ")})) +
                           Discard(CallWith("draw_text", {Number(104), Number(4), Text("Score: 42")})) +
                           Discard(CallWith("action_draw_life", {Number(4), Number(30), Text("Lives#")})) +
                           Discard(CallWith("draw_text", {Number(104), Number(30), Text("Lives#7")})) +
                           // Relative: the instance stands at (100, 60).
                           Discard(CallWith("action_set_relative", {Number(1)})) +
                           Discard(CallWith("action_draw_text", {Text("rel"), Number(-96), Number(20)})) +
                           Discard(CallWith("action_set_relative", {Number(0)})) +
                           Discard(CallWith("draw_text", {Number(104), Number(80), Text("rel")}));
  Image shot;
  std::string log;
  ASSERT_TRUE(DrawAndShoot(draw, &shot, &log)) << log;
  int lit = 0;
  EXPECT_EQ(Differences(shot, 4, 4, 104, 4, 90, 20, &lit), 0);
  EXPECT_GT(lit, 40);
  lit = 0;
  EXPECT_EQ(Differences(shot, 4, 30, 104, 30, 90, 40, &lit), 0);
  EXPECT_GT(lit, 40);
  lit = 0;
  EXPECT_EQ(Differences(shot, 4, 80, 104, 80, 40, 20, &lit), 0);
  EXPECT_GT(lit, 10);
}

TEST(ActionGame, HealthBarColoursFollowTheBarColourTable) {
  // Health 100 with bar colour 0 is lime; bar colour 12 is red (255) at any
  // health; back colour 0 draws no background.
  const std::string draw = Discard(CallWith("draw_clear", {Number(0)})) +
                           Discard(CallWith("action_draw_health", {Number(10), Number(10), Number(90), Number(30),
                                                                   Number(0), Number(0)})) +
                           Discard(CallWith("action_draw_health", {Number(10), Number(50), Number(90), Number(70),
                                                                   Number(4), Number(12)}));
  Image shot;
  std::string log;
  ASSERT_TRUE(DrawAndShoot(draw, &shot, &log)) << log;
  EXPECT_EQ(shot.Rgb(50, 20), 0x00FF00u);
  EXPECT_EQ(shot.Rgb(50, 60), 0xFF0000u);
}

}  // namespace

}  // namespace QZ_UNITY_ID
