// A game that asks for anti-aliasing with display_reset: from the next frame
// on, the diagonal edge of a triangle it draws takes intermediate colours;
// a game that does not ask keeps every pixel whole. Off-screen and on an X
// server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/bytecode_text.h"
#include "support/golden_image.h"
#include "support/run_process.h"
#include "support/x_server.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;  // NOLINT: the snippets read as a little language

const std::string kRunner = QZ_RUNNER_PATH;
const std::string kMkgame = QZ_MKGAME_PATH;

// Assembler text inside a JSON string.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    if (ch == '\n') {
      out += "\\n";
    } else {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
  }
  return out;
}

struct Played {
  Image shot;
  std::string out;
};

// Draws a white triangle over the top-left half of a 64 x 64 room every
// frame; alarm 0 saves the screen in the third frame and ends the game.
Played Play(int level, const std::string& display) {
  std::string create = Show("aa ", "push.v $display_aa$\n");
  if (level != 0) create += Discard(CallWith("display_reset", {Number(level), Number(0)}));
  create += Discard(CallWith("alarm_set", {Number(0), Number(3)}));
  const std::string draw = Discard(CallWith("draw_clear", {Number(0)})) +
                           Discard(CallWith("draw_set_colour", {Number(0xFFFFFF)})) +
                           Discard(CallWith("draw_triangle", {Number(0), Number(0), Number(64), Number(0), Number(0),
                                                              Number(64), Number(0)}));
  const std::string alarm = Discard(CallWith("screen_save", {Text("shot.png")})) + Discard(CallWith("game_end", {}));
  const std::string recipe = R"({"chunks": [
      {"tag": "GEN8", "name": "Edges", "width": 64, "height": 64, "version": 15, "room_order": [0]},
      {"tag": "OBJT", "objects": [{"name": "painter", "events": {"create": 0, "draw": 1, "alarm": {"0": 2}}}]},
      {"tag": "ROOM", "rooms": [{"name": "canvas", "width": 64, "height": 64, "speed": 60,
                                 "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]},
      {"tag": "CODE", "entries": [
        {"name": "gml_Object_painter_Create_0", "asm": ")" + Escaped(create + "exit.i\n") + R"("},
        {"name": "gml_Object_painter_Draw_0", "asm": ")" + Escaped(draw + "exit.i\n") + R"("},
        {"name": "gml_Object_painter_Alarm_0", "asm": ")" + Escaped(alarm + "exit.i\n") + R"("}]}]})";
  RunFolder run;
  WriteFileBytes(run / "recipe.json", recipe);
  const RunResult made = run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt"};
  options.env = {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
  if (!display.empty()) options.env.push_back("LSAN_OPTIONS=detect_leaks=0");
  const RunResult r = run.Run(kRunner, options);
  Played p;
  p.out = ReadFileText(run / "out.txt");
  EXPECT_EQ(r.exitCode, 0) << r.err << p.out;
  EXPECT_TRUE(ReadPng(run.dataHome() + "/Edges/shot.png", &p.shot)) << r.err << p.out;
  return p;
}

int Intermediate(const Image& image) {
  int n = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t red = (image.Rgb(x, y) >> 16) & 0xFF;
      n += red != 0 && red != 255;
    }
  }
  return n;
}

class AntiAliasedGame : public OffScreenOrX {};

TEST_P(AntiAliasedGame, FourSamplesGiveTheDiagonalIntermediateColours) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  const Played plain = Play(0, display);
  ASSERT_EQ(plain.shot.width, 64) << plain.out;
  const size_t at = plain.out.find("aa ");
  ASSERT_NE(at, std::string::npos) << plain.out;
  const long mask = std::strtol(plain.out.c_str() + at + 3, nullptr, 10);
  EXPECT_NE(mask & 4, 0) << "display_aa answers the levels the renderer gives: " << mask;
  EXPECT_EQ(Intermediate(plain.shot), 0);

  const Played smooth = Play(4, display);
  ASSERT_EQ(smooth.shot.width, 64) << smooth.out;
  // About one pixel a row along the diagonal.
  EXPECT_GE(Intermediate(smooth.shot), 60);
  EXPECT_EQ(smooth.shot.Rgb(4, 4), 0xFFFFFFu);
  EXPECT_EQ(smooth.shot.Rgb(60, 60), 0x000000u);
}

INSTANTIATE_TEST_SUITE_P(OffScreenAndX, AntiAliasedGame, ::testing::Bool());

}  // namespace

}  // namespace QZ_UNITY_ID
