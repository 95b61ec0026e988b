// Vertex formats and vertex buffers in bytecode games played by the runner:
// format ids, the messages of misuse, a colour word seen through a buffer, and
// a submitted and a frozen triangle that draw the same pixels, off-screen and
// on an X server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytecode_text.h"
#include "support/golden_image.h"
#include "support/run_process.h"
#include "support/x_server.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;  // NOLINT: the snippets read as a little language

const std::string kRunner = QZ_RUNNER_PATH;
const std::string kMkgame = QZ_MKGAME_PATH;

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) {
  return Discard(CallWith(name, args));
}

// A format of position, colour and texture coordinate into the global.
std::string MakeFormat(const std::string& global) {
  return Do("vertex_format_begin") + Do("vertex_format_add_position") + Do("vertex_format_add_colour") +
         Do("vertex_format_add_textcoord") + WriteGlobal(global, CallWith("vertex_format_end", {}));
}

// A builder in global vb holding the triangle (10, 10), (50, 10), (10, 50)
// in the colour (alpha a) through the format in global fmt.
std::string MakeTriangle(const std::string& colour, const std::string& alpha) {
  std::string code = WriteGlobal("vb", CallWith("vertex_create_buffer", {}));
  code += Do("vertex_begin", {ReadGlobal("vb"), ReadGlobal("fmt")});
  const int corners[3][2] = {{10, 10}, {50, 10}, {10, 50}};
  for (const auto& c : corners) {
    code += Do("vertex_position", {ReadGlobal("vb"), Number(c[0]), Number(c[1])});
    code += Do("vertex_colour", {ReadGlobal("vb"), Real(colour), Real(alpha)});
    code += Do("vertex_texcoord", {ReadGlobal("vb"), Number(0), Number(0)});
  }
  return code + Do("vertex_end", {ReadGlobal("vb")});
}

TEST(VertexGame, FormatsBuffersAndMessagesThroughTheRunner) {
  std::string code = MakeFormat("fmt") + MakeFormat("second");
  code += Do("vertex_format_end");
  code += MakeTriangle("255", "0.5");
  code += WriteGlobal("b", CallWith("buffer_create_from_vertex_buffer", {ReadGlobal("vb"), Number(0), Number(1)}));
  // buffer_u32 is type 5.
  code += PrintCases({ReadGlobal("fmt"), ReadGlobal("second"), CallWith("vertex_get_number", {ReadGlobal("vb")}), CallWith("buffer_get_size", {ReadGlobal("b")}),
                      CallWith("buffer_peek", {ReadGlobal("b"), Number(8), Number(5)}),
                      CallWith("buffer_peek", {ReadGlobal("b"), Number(48), Number(5)})});
  code += Show("= ", Text("before the fan"));
  // pr_trianglefan is refused with a fatal error.
  code += Do("vertex_submit", {ReadGlobal("vb"), Number(6), Number(-1)});

  OneRoomGame game;
  game.header.gameName = "Vertex Game";
  game.code = {{"gml_RoomCC_rm_main_Create", code + "exit.i\n"}};
  RunFolder run;
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-output", "out.txt"}});
  const std::string out = ReadFileText(run / "out.txt");
  const auto values = PrintedCases(out);
  ASSERT_EQ(values.size(), 6u) << out << r.err;
  EXPECT_EQ(values.at(0), "16777216");
  EXPECT_EQ(values.at(1), "16777217");
  EXPECT_EQ(values.at(2), "3");
  EXPECT_EQ(values.at(3), "60");
  EXPECT_EQ(values.at(4), "2147418112");  // 0x7FFF0000
  EXPECT_EQ(values.at(5), "2147418112");
  EXPECT_TRUE(InOrder(out, {"vertex_format_end(): Can't end format, you haven't started one yet.", "= before the fan\n",
                            "FATAL ERROR in", "vertex_submit: Primitive type error."}))
      << out;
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

// A game whose painter builds a red triangle when it is created (and freezes
// it when asked), submits it in its draw event and saves the screen in its
// draw GUI event.
std::string TriangleRecipe(bool freeze) {
  std::string create = MakeFormat("fmt") + MakeTriangle("255", "1");
  if (freeze) create += Do("vertex_freeze", {ReadGlobal("vb")});
  create += "exit.i\n";
  const std::string draw = Do("draw_clear", {Number(0x400000)}) +
                           Do("vertex_submit", {ReadGlobal("vb"), Number(4), Number(-1)}) + "exit.i\n";
  const std::string gui = Do("screen_save", {Text("shot.png")}) + "exit.i\n";
  return R"({"chunks": [
      {"tag": "GEN8", "name": "Vertex Triangle", "width": 64, "height": 64, "version": 15, "room_order": [0]},
      {"tag": "OBJT", "objects": [{"name": "painter", "events": {"create": 0, "draw": {"0": 1, "64": 2}}}]},
      {"tag": "ROOM", "rooms": [{"name": "canvas", "width": 64, "height": 64, "speed": 60,
                                 "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]},
      {"tag": "CODE", "entries": [
        {"name": "gml_Object_painter_Create_0", "asm": )" + Json(create) + R"(},
        {"name": "gml_Object_painter_Draw_0", "asm": )" + Json(draw) + R"(},
        {"name": "gml_Object_painter_Draw_64", "asm": )" + Json(gui) + R"(}]}]})";
}

class VertexTriangle : public OffScreenOrX {
 protected:
  // Plays the game and reads back the screen it saved.
  Image Play(bool freeze, const std::string& display) {
    RunFolder run;
    WriteFileBytes(run / "recipe.json", TriangleRecipe(freeze));
    const RunResult made = run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    const std::string saved = run.dataHome() + "/Vertex Triangle/shot.png";
    RunOptions options;
    options.args = {"-game", "game.win", "-output", "out.txt"};
    options.env = {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
    if (!display.empty()) options.env.push_back("LSAN_OPTIONS=detect_leaks=0");
    options.terminateWhenFile = saved;
    options.terminateText = "IEND";  // the last chunk of a PNG
    const RunResult r = run.Run(kRunner, options);
    EXPECT_EQ(r.exitCode, 0) << r.err << ReadFileText(run / "out.txt");
    Image image;
    EXPECT_TRUE(ReadPng(saved, &image)) << r.err;
    return image;
  }
};

TEST_P(VertexTriangle, SubmittedAndFrozenTrianglesDrawTheSamePixels) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  const Image submitted = Play(false, display);
  const Image frozen = Play(true, display);
  ASSERT_EQ(submitted.width, 64);
  ASSERT_EQ(submitted.height, 64);
  ASSERT_EQ(frozen.width, 64);
  ASSERT_EQ(frozen.height, 64);
  EXPECT_EQ(submitted.Rgb(15, 15), 0xFF0000u);
  EXPECT_EQ(submitted.Rgb(45, 12), 0xFF0000u);
  EXPECT_EQ(submitted.Rgb(45, 45), 0x000040u);
  int red = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(frozen.Rgb(x, y), submitted.Rgb(x, y)) << x << "," << y;
      if (submitted.Rgb(x, y) == 0xFF0000u) ++red;
    }
  }
  // About half of the 40 x 40 square.
  EXPECT_NEAR(red, 800, 60);
}

INSTANTIATE_TEST_SUITE_P(OffScreenAndOnX, VertexTriangle, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("X") : std::string("OffScreen");
                         });

}  // namespace

}  // namespace QZ_UNITY_ID
