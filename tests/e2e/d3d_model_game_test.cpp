// 3D shapes and models in bytecode games played by the runner: a red block
// and a model drawn in 3D mode land on their pixels, off-screen and on an X
// server, and the model files a game saves and loads hold what it built.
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

std::string Numbers(const std::string& name, const std::string& first, const std::vector<double>& rest) {
  std::vector<std::string> args = {first};
  for (const double v : rest) args.push_back(Number(v));
  return Do(name, args);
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

// A painter that builds a block model when created, draws a red block and
// the model in 3D mode, and saves the screen in its draw GUI event.
std::string BlockRecipe() {
  const std::string create = WriteGlobal("m", CallWith("d3d_model_create", {})) +
                             Numbers("d3d_model_block", ReadGlobal("m"), {0, 0, -5, 8, 8, 5, 1, 1}) + "exit.i\n";
  const std::string draw = Do("draw_clear", {Number(0x400000)}) + Do("d3d_start") +
                           Numbers("d3d_set_projection_ortho", Number(0), {0, 64, 64, 0}) +
                           Do("draw_set_colour", {Number(0x0000FF)}) +
                           Numbers("d3d_draw_block", Number(16), {16, -10, 40, 40, 10, -1, 1, 1}) +
                           Numbers("d3d_model_draw", ReadGlobal("m"), {48, 48, 0, -1}) + "exit.i\n";
  const std::string gui = Do("screen_save", {Text("shot.png")}) + "exit.i\n";
  return R"({"chunks": [
      {"tag": "GEN8", "name": "Block Model", "width": 64, "height": 64, "version": 15, "room_order": [0]},
      {"tag": "OBJT", "objects": [{"name": "painter", "events": {"create": 0, "draw": {"0": 1, "64": 2}}}]},
      {"tag": "ROOM", "rooms": [{"name": "canvas", "width": 64, "height": 64, "speed": 60,
                                 "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]},
      {"tag": "CODE", "entries": [
        {"name": "gml_Object_painter_Create_0", "asm": )" + Json(create) + R"(},
        {"name": "gml_Object_painter_Draw_0", "asm": )" + Json(draw) + R"(},
        {"name": "gml_Object_painter_Draw_64", "asm": )" + Json(gui) + R"(}]}]})";
}

class BlockModel : public OffScreenOrX {};

TEST_P(BlockModel, ARedBlockAndAModelDrawRedWhereTheyArePut) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  RunFolder run;
  WriteFileBytes(run / "recipe.json", BlockRecipe());
  const RunResult made = run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::string saved = run.dataHome() + "/Block Model/shot.png";
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt"};
  options.env = {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
  if (!display.empty()) options.env.push_back("LSAN_OPTIONS=detect_leaks=0");
  options.terminateWhenFile = saved;
  options.terminateText = "IEND";  // the last chunk of a PNG
  const RunResult r = run.Run(kRunner, options);
  ASSERT_EQ(r.exitCode, 0) << r.err << ReadFileText(run / "out.txt");
  Image image;
  ASSERT_TRUE(ReadPng(saved, &image)) << r.err;
  ASSERT_EQ(image.width, 64);
  EXPECT_EQ(image.Rgb(28, 28), 0xFF0000u);  // the block's centre
  EXPECT_EQ(image.Rgb(52, 52), 0xFF0000u);  // the model's
  EXPECT_EQ(image.Rgb(4, 4), 0x000040u);
  EXPECT_EQ(image.Rgb(44, 44), 0x000040u);
  EXPECT_EQ(image.Rgb(60, 60), 0x000040u);
}

INSTANTIATE_TEST_SUITE_P(OffScreenAndOnX, BlockModel, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("X") : std::string("OffScreen");
                         });

TEST(ModelFiles, SavedAndLoadedModelsHoldWhatTheGameBuilt) {
  std::string code = WriteGlobal("e", CallWith("d3d_model_create", {}));
  code += Do("d3d_model_save", {ReadGlobal("e"), Text("empty.txt")});
  code += WriteGlobal("c", CallWith("d3d_model_create", {}));
  code += Numbers("d3d_model_cylinder", ReadGlobal("c"), {0, 0, 0, 10, 10, 20, 1, 1, 1, 24});
  code += Numbers("d3d_model_vertex", ReadGlobal("c"), {1.5, -2, 0});
  code += Do("d3d_model_save", {ReadGlobal("c"), Text("models/cyl.txt")});
  code += WriteGlobal("l", CallWith("d3d_model_create", {}));
  code += Show("load 1: ", CallWith("d3d_model_load", {ReadGlobal("l"), Text("models/cyl.txt")}));
  code += Do("d3d_model_save", {ReadGlobal("l"), Text("cyl2.txt")});
  code += Show("load 2: ", CallWith("d3d_model_load", {ReadGlobal("l"), Text("lf.txt")}));
  code += Do("d3d_model_save", {ReadGlobal("l"), Text("lf2.txt")});
  code += Show("load 3: ", CallWith("d3d_model_load", {ReadGlobal("l"), Text("blank.txt")}));
  code += Do("d3d_model_save", {ReadGlobal("l"), Text("blank2.txt")});
  code += Show("load 4: ", CallWith("d3d_model_load", {ReadGlobal("l"), Text("missing.txt")}));
  code += Do("game_end");

  OneRoomGame game;
  game.header.gameName = "Model Files";
  game.code = {{"gml_RoomCC_rm_main_Create", code + "exit.i\n"}};
  RunFolder run;
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  // Beside the game: a model with LF line ends and one whose header has a
  // trailing blank.
  WriteFileBytes(run / "lf.txt", "100\n2\n2 1.5 -2 0\n11 0 0 0 10 10 20 1 1 1 24\n");
  WriteFileBytes(run / "blank.txt", "100 \r\n1\r\n2 1 2 3\r\n");
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-output", "out.txt", "-debugoutput", "debug.txt"}});
  const std::string out = ReadFileText(run / "out.txt");
  const std::string debug = ReadFileText(run / "debug.txt");
  EXPECT_EQ(r.exitCode, 0) << r.err << out;
  EXPECT_TRUE(InOrder(out, {"load 1: 1\n", "load 2: 1\n", "load 3: 1\n", "load 4: 0\n"})) << out;
  // The run-time's own line goes to the debug console.
  EXPECT_NE(debug.find("d3d_model_load - unable to find file missing.txt\n"), std::string::npos) << debug;

  const std::string area = run.dataHome() + "/Model Files/";
  EXPECT_EQ(ReadFileText(area + "empty.txt"), "100\r\n0\r\n");
  const std::string cylinder = ReadFileText(area + "models/cyl.txt");
  std::string vertex = "2     1.5000    -2.0000";
  for (int i = 0; i < 8; ++i) vertex += "     0.0000";
  EXPECT_EQ(cylinder,
            "100\r\n2\r\n11     0.0000     0.0000     0.0000    10.0000    10.0000    20.0000     1.0000     "
            "1.0000     1.0000    24.0000\r\n" + vertex + "\r\n");
  EXPECT_EQ(ReadFileText(area + "cyl2.txt"), cylinder);
  // The same commands in the other order, read from LF-only lines.
  EXPECT_EQ(ReadFileText(area + "lf2.txt"),
            "100\r\n2\r\n" + vertex + "\r\n11     0.0000     0.0000     0.0000    10.0000    10.0000    20.0000     "
            "1.0000     1.0000     1.0000    24.0000\r\n");
  EXPECT_EQ(ReadFileText(area + "blank2.txt"), "100\r\n0\r\n");
}

}  // namespace

}  // namespace QZ_UNITY_ID
