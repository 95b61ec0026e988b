// Games that draw through the drawing functions save the screen with
// screen_save; the PNG holds the pixels those functions promise, and the same
// frames come out with a display (an X server) and without one (off-screen).
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/bytecode_text.h"
#include "support/golden_image.h"
#include "support/run_process.h"
#include "support/x_server.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

const std::string kGames = QZ_NATIVE_GAMES_PATH;
const std::string kRunner = QZ_RUNNER_PATH;
const std::string kMkgame = QZ_MKGAME_PATH;

struct Shot {
  RunResult result;
  Image image;
  std::string out;
};

// Runs the program with the arguments on the display (empty: none) in the
// folder and reads back the screen the game saved. A game that cannot end
// itself is ended once the saved screen is complete.
Shot PlayIn(const RunFolder& run, const std::string& program, std::vector<std::string> args,
            const std::string& saveFolder, const std::string& display, bool endFromOutside = false,
            const std::vector<std::string>& extraEnv = {}) {
  const std::string saved = run.dataHome() + "/" + saveFolder + "/shot.png";
  RunOptions options;
  options.args = std::move(args);
  options.args.insert(options.args.end(), {"-output", "out.txt"});
  options.env = {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
  // The window system's GL driver keeps allocations past its context from code
  // the leak checker cannot name; the off-screen runs check our own.
  if (!display.empty()) options.env.push_back("LSAN_OPTIONS=detect_leaks=0");
  options.env.insert(options.env.end(), extraEnv.begin(), extraEnv.end());
  if (endFromOutside) {
    options.terminateWhenFile = saved;
    options.terminateText = "IEND";  // the last chunk of a PNG
  }
  Shot shot;
  shot.result = run.Run(program, options);
  shot.out = ReadFileText(run / "out.txt");
  EXPECT_TRUE(ReadPng(saved, &shot.image)) << shot.result.err;
  return shot;
}

// Builds game.win in the run's folder from a game recipe.
::testing::AssertionResult MakeGame(const RunFolder& run, const std::string& recipe) {
  WriteFileBytes(run / "recipe.json", recipe);
  const RunResult made = run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
  if (made.exitCode == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the game maker exited with " << made.exitCode << ": " << made.err;
}

Shot Play(const std::string& game, const std::string& saveFolder, const std::string& display) {
  RunFolder run;
  return PlayIn(run, kGames, {game}, saveFolder, display);
}

// Bytecode that calls built-in functions one after the other, dropping their
// results. Numbers are whole; arguments are pushed last first.
struct Call {
  const char* name;
  std::vector<int> numbers;
  const char* text = nullptr;  // a single text argument instead
};

std::string Bytecode(const std::vector<Call>& calls) {
  std::string code;
  for (const Call& c : calls) {
    size_t argc = c.numbers.size();
    for (auto n = c.numbers.rbegin(); n != c.numbers.rend(); ++n) {
      code += "push.i " + std::to_string(*n) + "\nconv.i.v\n";
    }
    if (c.text) {
      code += std::string("push.s \"") + c.text + "\"\nconv.s.v\n";
      argc = 1;
    }
    code += std::string("call.i ") + c.name + " argc=" + std::to_string(argc) + "\npopz.v\n";
  }
  return code + "exit.i\n";
}

// The text as a JSON string.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

// The shapes of the native game's first check, as a bytecode game's draw
// event; its draw GUI event saves the screen.
std::string ShapesRecipe() {
  const std::string draw = Bytecode({{"draw_clear", {0x400000}},
                                     {"draw_set_colour", {0x0000FF}},
                                     {"draw_rectangle", {10, 10, 20, 20, 0}},
                                     {"draw_set_colour", {0x00FF00}},
                                     {"draw_line", {30, 5, 60, 5}},
                                     {"draw_set_colour", {0xFFFFFF}},
                                     {"draw_circle", {45, 30, 8, 0}},
                                     {"draw_set_colour", {0x00FFFF}},
                                     {"draw_triangle", {5, 40, 25, 40, 5, 60, 0}}});
  const std::string gui = Bytecode({{"screen_save", {}, "shot.png"}});
  return R"({"chunks": [
      {"tag": "GEN8", "name": "Runner Shapes", "width": 64, "height": 64, "version": 15, "room_order": [0]},
      {"tag": "OBJT", "objects": [{"name": "painter", "events": {"draw": {"0": 0, "64": 1}}}]},
      {"tag": "ROOM", "rooms": [{"name": "canvas", "width": 64, "height": 64, "speed": 60,
                                 "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]},
      {"tag": "CODE", "entries": [
        {"name": "gml_Object_painter_Draw_0", "asm": )" + Json(draw) + R"(},
        {"name": "gml_Object_painter_Draw_64", "asm": )" + Json(gui) + R"(}]}]})";
}

class Drawing : public OffScreenOrX {};

TEST_P(Drawing, ShapesLandOnTheirPixels) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  const Shot shot = Play("draw_shapes", "Draw Shapes", display);
  ASSERT_EQ(shot.result.exitCode, 0) << shot.result.err;
  const Image& image = shot.image;
  ASSERT_EQ(image.width, 64);
  ASSERT_EQ(image.height, 64);
  // The red square covers exactly the pixels 10..20 both ways.
  for (int y = 8; y <= 22; ++y) {
    for (int x = 8; x <= 22; ++x) {
      const bool inside = x >= 10 && x <= 20 && y >= 10 && y <= 20;
      EXPECT_EQ(image.At(x, y), inside ? 0xFFFF0000u : 0xFF000040u) << x << "," << y;
    }
  }
  EXPECT_EQ(image.Rgb(45, 5), 0x00FF00u);   // line
  EXPECT_EQ(image.Rgb(45, 30), 0xFFFFFFu);  // circle
  EXPECT_EQ(image.Rgb(8, 45), 0xFFFF00u);   // triangle
  EXPECT_EQ(image.At(60, 60), 0xFF000040u);
  EXPECT_TRUE(MatchesGolden(image, "draw_shapes", 0));
}

TEST_P(Drawing, RunnerPlaysABytecodeGameThatDrawsTheSameShapes) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  RunFolder run;
  ASSERT_TRUE(MakeGame(run, ShapesRecipe()));
  const Shot shot = PlayIn(run, kRunner, {"-game", "game.win"}, "Runner Shapes", display, true);
  ASSERT_EQ(shot.result.exitCode, 0) << shot.result.err << shot.out;
  EXPECT_TRUE(MatchesGolden(shot.image, "draw_shapes", 0));
}

// A frame in quarters, red, blue / green, white, drawn as a 32 x 32 textured
// strip at (16, 16) with u and v from 0 to 1. The two wider images ahead of it
// on the 32 x 32 page push the frame off the page's corner to (6, 13).
std::string TexturedStripRecipe() {
  const std::string draw = R"(push.i 0
conv.i.v
push.i 0
conv.i.v
call.i sprite_get_texture argc=2
push.i 5
conv.i.v
call.i draw_primitive_begin_texture argc=2
popz.v
)" + Bytecode({{"draw_set_colour", {0xFFFFFF}},
               {"draw_vertex_texture", {16, 16, 0, 0}},
               {"draw_vertex_texture", {48, 16, 1, 0}},
               {"draw_vertex_texture", {16, 48, 0, 1}},
               {"draw_vertex_texture", {48, 48, 1, 1}},
               {"draw_primitive_end", {}}});
  const std::string gui = Bytecode({{"screen_save", {}, "shot.png"}});
  return R"({"chunks": [
      {"tag": "GEN8", "name": "Runner Textured Strip", "width": 64, "height": 64, "version": 15, "room_order": [0]},
      {"tag": "SPRT", "sprites": [
        {"name": "spr_quarters", "frames": [{"width": 8, "height": 8, "fill": "FF0000FF", "trim": false, "rects": [
          {"x": 4, "y": 0, "w": 4, "h": 4, "colour": "0000FFFF"}, {"x": 0, "y": 4, "w": 4, "h": 4, "colour": "00FF00FF"},
          {"x": 4, "y": 4, "w": 4, "h": 4, "colour": "FFFFFFFF"}]}]},
        {"name": "spr_wide", "frames": [{"width": 30, "height": 12, "fill": "FFFF00FF"}]},
        {"name": "spr_narrow", "frames": [{"width": 5, "height": 10, "fill": "FF00FFFF"}]}]},
      {"tag": "TPAG", "page_size": 32}, {"tag": "TXTR"},
      {"tag": "OBJT", "objects": [{"name": "painter", "events": {"draw": {"0": 0, "64": 1}}}]},
      {"tag": "ROOM", "rooms": [{"name": "canvas", "width": 64, "height": 64, "speed": 60,
                                 "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]},
      {"tag": "CODE", "entries": [
        {"name": "gml_Object_painter_Draw_0", "asm": )" + Json(draw) + R"(},
        {"name": "gml_Object_painter_Draw_64", "asm": )" + Json(gui) + R"(}]}]})";
}

// A texture-page entry given to a primitive list maps u and v into the
// entry's rectangle: the strip shows the frame, each texel 4 x 4 pixels.
TEST_P(Drawing, ATexturedPrimitiveShowsItsFrameNotTheWholePage) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  RunFolder run;
  ASSERT_TRUE(MakeGame(run, TexturedStripRecipe()));
  const Shot shot = PlayIn(run, kRunner, {"-game", "game.win"}, "Runner Textured Strip", display, true);
  ASSERT_EQ(shot.image.width, 64) << shot.result.err << shot.out;
  for (int texelY = 0; texelY < 8; ++texelY) {
    for (int texelX = 0; texelX < 8; ++texelX) {
      const uint32_t quarters[2][2] = {{0xFF0000, 0x0000FF}, {0x00FF00, 0xFFFFFF}};
      const int x = 16 + 4 * texelX + 2, y = 16 + 4 * texelY + 2;
      EXPECT_EQ(shot.image.Rgb(x, y), quarters[texelY / 4][texelX / 4]) << x << "," << y;
    }
  }
}

TEST_P(Drawing, AlphaBlendAndAlphaTestChangeThePixels) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  const Shot shot = Play("draw_states", "Draw States", display);
  ASSERT_EQ(shot.result.exitCode, 0) << shot.result.err;
  const Image& image = shot.image;
  EXPECT_NEAR(static_cast<int>(image.Rgb(5, 5) >> 16), 127, 1);
  EXPECT_EQ(image.Rgb(5, 5) & 0xFFFF, 0u);
  EXPECT_EQ(image.Rgb(20, 5), 0xFFFF00u);
  EXPECT_EQ(image.Rgb(36, 5), 0u);
  EXPECT_NE(image.Rgb(52, 5), 0u);
  EXPECT_TRUE(MatchesGolden(image, "draw_states", 1));
  // draw_getpixel answers the colour without alpha, the _ext form with it.
  EXPECT_NE(shot.out.find("pixel 20: 65535 4278255615\n"), std::string::npos) << shot.out;
  EXPECT_NE(shot.out.find("pixel 36: 0 4278190080\n"), std::string::npos) << shot.out;
}

// Every pixel of the image is the colour (0xRRGGBB).
::testing::AssertionResult AllOf(const Image& image, uint32_t colour) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.Rgb(x, y) != colour) return ::testing::AssertionFailure() << x << "," << y << ": " << image.Rgb(x, y);
    }
  }
  return ::testing::AssertionSuccess();
}

// A size request of the game's code goes through the frame tick's countdown
// to the device: the screen saved afterwards has the new size, filled whole.
TEST_P(Drawing, ASizeRequestReachesTheDevice) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  RunFolder run;
  const Shot shot = PlayIn(run, kGames, {"window_resize_saved"}, "Window Resize", display);
  ASSERT_EQ(shot.result.exitCode, 0) << shot.result.err;
  EXPECT_EQ(shot.image.width, 96);
  EXPECT_EQ(shot.image.height, 48);
  EXPECT_TRUE(AllOf(shot.image, 0x0080FF));
  EXPECT_NE(shot.out.find("window 96 x 48\n"), std::string::npos) << shot.out;
}

TEST(WindowRequests, FullScreenTakesTheDesktopSizeOnTheNextFrame) {
  XServer server;
  if (!server.running()) GTEST_SKIP() << "no X server";
  RunFolder run;
  const Shot shot = PlayIn(run, kGames, {"window_fullscreen"}, "Window Full Screen", server.display());
  ASSERT_EQ(shot.result.exitCode, 0) << shot.result.err;
  // The window covers the virtual display's 640 x 480 screen; the game's screen
  // keeps its size, drawn scaled to the whole window.
  EXPECT_NE(shot.out.find("window 640 x 480\n"), std::string::npos) << shot.out;
  EXPECT_EQ(shot.image.width, 64);
  EXPECT_TRUE(AllOf(shot.image, 0x0080FF));
}

TEST_P(Drawing, AShownVirtualKeyIsAWhiteRectangleOverTheFrame) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  const Shot shot = Play("virtual_key_drawn", "Virtual Key", display);
  ASSERT_EQ(shot.result.exitCode, 0) << shot.result.err;
  const Image& image = shot.image;
  ASSERT_EQ(image.width, 64);
  for (int y = 6; y <= 34; y += 2) {
    for (int x = 6; x <= 34; x += 2) {
      const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
      EXPECT_EQ(image.Rgb(x, y), inside ? 0xFFFFFFu : 0u) << x << "," << y;
    }
  }
}

// A room that shows its colour and draws a red square in its draw event,
// with nothing drawn after it: with a display its frames may go straight into
// the window. On the fourth step, between frames, the game reads the
// application surface and saves the screen: both hold the room of the frame
// before, the right way up.
std::string NamedSurfaceRecipe() {
  using asmtext::CallWith;
  using asmtext::Real;
  using asmtext::Show;
  const std::string draw = Bytecode({{"draw_set_colour", {0x0000FF}}, {"draw_rectangle", {10, 10, 20, 20, 0}}});
  const std::string count = asmtext::WriteGlobal("n", asmtext::ReadGlobal("n") + "push.i 1\nadd.i.v\n");
  auto pixel = [](int x, int y) {
    return CallWith("surface_getpixel", {asmtext::Read("application_surface"), Real(std::to_string(x)),
                                         Real(std::to_string(y))});
  };
  const std::string step = count + asmtext::ReadGlobal("n") + "push.i 4\nset.i.v cmp=eq\nbf later\n" +
                           Show("square ", pixel(15, 15)) + Show("below ", pixel(15, 48)) +
                           asmtext::Discard(CallWith("screen_save", {asmtext::Text("shot.png")})) +
                           asmtext::Discard(CallWith("game_end", {})) + "later:\nexit.i\n";
  return R"({"chunks": [
      {"tag": "GEN8", "name": "Named Surface", "width": 64, "height": 64, "version": 15, "room_order": [0]},
      {"tag": "OBJT", "objects": [{"name": "painter", "events": {"create": 0, "step": {"0": 1}, "draw": 2}}]},
      {"tag": "ROOM", "rooms": [{"name": "canvas", "width": 64, "height": 64, "speed": 60, "colour": 4194304,
                                 "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]},
      {"tag": "CODE", "entries": [
        {"name": "gml_Object_painter_Create_0", "asm": )" +
         Json(asmtext::WriteGlobal("n", "push.i 0\nconv.i.v\n") + "exit.i\n") + R"(},
        {"name": "gml_Object_painter_Step_0", "asm": )" + Json(step) + R"(},
        {"name": "gml_Object_painter_Draw_0", "asm": )" + Json(draw) + R"(}]}]})";
}

// Plays the named-surface game with the environment given and checks what
// the game read between frames: the room of the frame before, pixel for
// pixel.
void ExpectNamedSurfaceHoldsTheRoom(const std::string& display, const std::vector<std::string>& env) {
  RunFolder run;
  ASSERT_TRUE(MakeGame(run, NamedSurfaceRecipe()));
  const Shot shot = PlayIn(run, kRunner, {"-game", "game.win"}, "Named Surface", display, false, env);
  ASSERT_EQ(shot.result.exitCode, 0) << shot.result.err << shot.out;
  // surface_getpixel answers blue, green, red from the low byte up.
  EXPECT_NE(shot.out.find("square 255\n"), std::string::npos) << shot.out;
  EXPECT_NE(shot.out.find("below 4194304\n"), std::string::npos) << shot.out;
  ASSERT_EQ(shot.image.width, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool square = x >= 10 && x <= 20 && y >= 10 && y <= 20;
      ASSERT_EQ(shot.image.Rgb(x, y), square ? 0xFF0000u : 0x000040u) << x << "," << y;
    }
  }
}

TEST_P(Drawing, TheApplicationSurfaceNamedBetweenFramesHoldsTheRoomDrawn) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  ExpectNamedSurfaceHoldsTheRoom(display, {});
}

// A driver whose back buffer is undefined after a swap (the run stands for
// one: magenta fills it after every swap) never has a frame drawn into the
// window, so what the game reads between frames is still the room.
TEST_P(Drawing, AWindowThatLosesItsBackBufferAtASwapIsNotDrawnInto) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  ExpectNamedSurfaceHoldsTheRoom(display, {"QZ_WINDOW_BACK_BUFFER=undefined"});
}

// A 3D room seen square on, whose one instance moves 10 further away every
// step and draws a red square: the square is seen only when each frame
// starts with its depth buffer cleared, the frames drawn into the window as
// much as those drawn into the surface.
std::string DepthEachFrameRecipe() {
  using asmtext::CallWith;
  using asmtext::Real;
  const std::string draw = Bytecode({{"draw_set_colour", {0x0000FF}}, {"draw_rectangle", {10, 10, 20, 20, 0}}});
  const std::string create = asmtext::Discard(CallWith("d3d_start", {})) +
                             asmtext::Discard(CallWith("d3d_set_perspective", {Real("0")})) +
                             asmtext::WriteGlobal("n", "push.i 0\nconv.i.v\n") + "exit.i\n";
  const std::string step = asmtext::WriteGlobal("n", asmtext::ReadGlobal("n") + "push.i 1\nadd.i.v\n") +
                           asmtext::Write("depth", asmtext::Read("depth") + "push.i 10\nadd.i.v\n") +
                           asmtext::ReadGlobal("n") + "push.i 4\nset.i.v cmp=eq\nbf later\n" +
                           asmtext::Discard(CallWith("screen_save", {asmtext::Text("shot.png")})) +
                           asmtext::Discard(CallWith("game_end", {})) + "later:\nexit.i\n";
  return R"({"chunks": [
      {"tag": "GEN8", "name": "Depth Each Frame", "width": 64, "height": 64, "version": 15, "room_order": [0]},
      {"tag": "OBJT", "objects": [{"name": "painter", "events": {"create": 0, "step": {"0": 1}, "draw": 2}}]},
      {"tag": "ROOM", "rooms": [{"name": "canvas", "width": 64, "height": 64, "speed": 60, "colour": 4194304,
                                 "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]},
      {"tag": "CODE", "entries": [
        {"name": "gml_Object_painter_Create_0", "asm": )" + Json(create) + R"(},
        {"name": "gml_Object_painter_Step_0", "asm": )" + Json(step) + R"(},
        {"name": "gml_Object_painter_Draw_0", "asm": )" + Json(draw) + R"(}]}]})";
}

TEST_P(Drawing, EachFrameOfA3DRoomStartsWithItsDepthCleared) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  RunFolder run;
  ASSERT_TRUE(MakeGame(run, DepthEachFrameRecipe()));
  const Shot shot = PlayIn(run, kRunner, {"-game", "game.win"}, "Depth Each Frame", display);
  ASSERT_EQ(shot.result.exitCode, 0) << shot.result.err << shot.out;
  ASSERT_EQ(shot.image.width, 64);
  // Seen in 3D, the room's y runs up the screen.
  EXPECT_EQ(shot.image.Rgb(15, 48), 0xFF0000u);
  EXPECT_EQ(shot.image.Rgb(15, 15), 0x000040u);
}

// A room drawn into the window whose draw event sets a surface as the second
// colour output: the window cannot be one output among several, so the frame
// goes on in the back buffer with what the window held, and the red square
// drawn after it is on the screen the first frame saves.
std::string SecondOutputRecipe() {
  using asmtext::CallWith;
  using asmtext::Real;
  std::string draw = asmtext::Discard(CallWith("surface_set_target_ext", {Real("1"), asmtext::ReadGlobal("s")})) +
                     Bytecode({{"draw_set_colour", {0x0000FF}}, {"draw_rectangle", {10, 10, 20, 20, 0}}});
  draw.resize(draw.size() - std::string("exit.i\n").size());
  draw += asmtext::ReadGlobal("n") + "push.i 1\nset.i.v cmp=eq\nbf later\n" +
          asmtext::Discard(CallWith("screen_save", {asmtext::Text("shot.png")})) +
          asmtext::Discard(CallWith("game_end", {})) + "later:\nexit.i\n";
  const std::string create = asmtext::WriteGlobal("n", "push.i 0\nconv.i.v\n") +
                             asmtext::WriteGlobal("s", CallWith("surface_create", {Real("64"), Real("64")})) +
                             "exit.i\n";
  const std::string step = asmtext::WriteGlobal("n", asmtext::ReadGlobal("n") + "push.i 1\nadd.i.v\n") + "exit.i\n";
  return R"({"chunks": [
      {"tag": "GEN8", "name": "Second Output", "width": 64, "height": 64, "version": 15, "room_order": [0]},
      {"tag": "OBJT", "objects": [{"name": "painter", "events": {"create": 0, "step": {"0": 1}, "draw": 2}}]},
      {"tag": "ROOM", "rooms": [{"name": "canvas", "width": 64, "height": 64, "speed": 60, "colour": 4194304,
                                 "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]},
      {"tag": "CODE", "entries": [
        {"name": "gml_Object_painter_Create_0", "asm": )" + Json(create) + R"(},
        {"name": "gml_Object_painter_Step_0", "asm": )" + Json(step) + R"(},
        {"name": "gml_Object_painter_Draw_0", "asm": )" + Json(draw) + R"(}]}]})";
}

TEST_P(Drawing, ASecondColourOutputKeepsTheRoomOnTheScreen) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  RunFolder run;
  ASSERT_TRUE(MakeGame(run, SecondOutputRecipe()));
  const Shot shot = PlayIn(run, kRunner, {"-game", "game.win"}, "Second Output", display);
  ASSERT_EQ(shot.result.exitCode, 0) << shot.result.err << shot.out;
  ASSERT_EQ(shot.image.width, 64);
  EXPECT_EQ(shot.image.Rgb(15, 15), 0xFF0000u);
  EXPECT_EQ(shot.image.Rgb(15, 48), 0x000040u);
}

// Where the window keeps its back buffer after a swap (Mesa's software
// renderer on the test display) a room that shows the surface unchanged goes
// straight into the window; where it is lost (the run stands for such a
// driver) and off-screen it goes into the surface. Either way the screen
// saved between frames is the room, pixel for pixel.
TEST_P(Drawing, TheRoomGoesIntoTheWindowOnlyWhereItsBackBufferIsKept) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "back buffer lost" : "back buffer kept");
    RunFolder run;
    const std::vector<std::string> env =
        lost ? std::vector<std::string>{"QZ_WINDOW_BACK_BUFFER=undefined"} : std::vector<std::string>{};
    const Shot shot = PlayIn(run, kGames, {"window_frame_kept"}, "Window Frame", display, false, env);
    ASSERT_EQ(shot.result.exitCode, 0) << shot.result.err << shot.out;
    const bool inWindow = !display.empty() && !lost;
    EXPECT_EQ(shot.out, inWindow ? "in window 1\n" : "in window 0\n");
    ASSERT_EQ(shot.image.width, 64);
    ASSERT_EQ(shot.image.height, 64);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const bool square = x >= 10 && x <= 20 && y >= 10 && y <= 20;
        ASSERT_EQ(shot.image.Rgb(x, y), square ? 0xFF0000u : 0x000040u) << x << "," << y;
      }
    }
  }
}

// A frame whose room goes into the application surface (a GUI layer is drawn
// over it; the window shrunk under it shows it scaled) has its back buffer in
// the window where the window keeps it after a swap, and off-screen where it
// is lost. What the back buffer holds between frames is the same pixel for
// pixel either way: the room under the GUI layer.
TEST_P(Drawing, TheBackBufferIsTheWindowOnlyWhereItIsKept) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  struct Case {
    const char* game;
    int size;
  };
  for (const Case& c : {Case{"window_gui_frame", 64}, Case{"window_scaled_frame", 48}}) {
    SCOPED_TRACE(c.game);
    std::string rows[2];
    for (const bool lost : {false, true}) {
      SCOPED_TRACE(lost ? "back buffer lost" : "back buffer kept");
      RunFolder run;
      RunOptions options;
      options.args = {c.game, "-output", "out.txt"};
      options.env = {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
      if (!display.empty()) options.env.push_back("LSAN_OPTIONS=detect_leaks=0");
      if (lost) options.env.push_back("QZ_WINDOW_BACK_BUFFER=undefined");
      const RunResult result = run.Run(kGames, options);
      ASSERT_EQ(result.exitCode, 0) << result.err;
      const std::string out = ReadFileText(run / "out.txt");
      const bool inWindow = !display.empty() && !lost;
      const std::string head = inWindow ? "back buffer in window 1\nroom in window 0\n"
                                        : "back buffer in window 0\nroom in window 0\n";
      ASSERT_EQ(out.substr(0, head.size()), head) << out;
      rows[lost ? 1 : 0] = out.substr(head.size());
    }
    EXPECT_EQ(rows[0], rows[1]);
    // One row of the back buffer a line. The room's square lands where the
    // surface scaled to the window puts it, the GUI's where the window's
    // pixels are.
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = rows[0].find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(rows[0].substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), static_cast<size_t>(c.size));
    for (int y = 0; y < c.size; ++y) {
      ASSERT_EQ(lines[y].size(), static_cast<size_t>(c.size));
      for (int x = 0; x < c.size; ++x) {
        const int sx = (2 * x + 1) * 64 / (2 * c.size), sy = (2 * y + 1) * 64 / (2 * c.size);
        const bool square = sx >= 10 && sx <= 20 && sy >= 10 && sy <= 20;
        const bool gui = x >= 30 && x <= 40 && y >= 30 && y <= 40;
        // A pixel whose centre falls on a texel's edge may take either texel.
        const bool edge = (2 * x + 1) * 64 % (2 * c.size) == 0 || (2 * y + 1) * 64 % (2 * c.size) == 0;
        if (edge && c.size != 64) continue;
        EXPECT_EQ(lines[y][x], gui ? 'g' : square ? 'r' : 'b') << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DisplayAndOffscreen, Drawing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithDisplay" : "Offscreen";
                         });

}  // namespace

}  // namespace QZ_UNITY_ID
