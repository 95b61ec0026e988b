// The game's shaders played by the runner: the SHDR table with a skipped slot,
// the messages of shaders that do not compile, argument errors, and the
// pixels of a Direct3D 9 style HLSL pair with a colour uniform, off-screen and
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

// A vertex program as games write them for the Direct3D 9 device: the
// world-view-projection matrix from the run-time's matrix table.
const char kVertex[] = R"(float4x4 tw_Matrices[5];
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(VS_IN i) {
  VS_OUT o;
  o.pos = mul(tw_Matrices[4], float4(i.pos.xyz, 1.0));
  o.col = i.col;
  o.uv = i.uv;
  return o;
}
)";

const char kTintPixel[] = R"(float4 u_colour;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return col * u_colour; }
)";

// Samples the base texture and turns its channels (red shows blue, blue green).
const char kSwizzlePixel[] = R"(sampler2D tw_BaseTexture;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(tw_BaseTexture, uv).gbra; }
)";

// Colours from the second texture coordinate of a vertex format.
const char kSecondUvVertex[] = R"(float4x4 tw_Matrices[5];
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; float2 uv1 : TEXCOORD1; };
struct VS_OUT { float4 pos : POSITION; float2 uv1 : TEXCOORD1; };
VS_OUT main(VS_IN i) {
  VS_OUT o;
  o.pos = mul(tw_Matrices[4], float4(i.pos.xyz, 1.0));
  o.uv1 = i.uv1;
  return o;
}
)";
const char kSecondUvPixel[] = "float4 main(float2 uv1 : TEXCOORD1) : COLOR0 { return float4(uv1, 0, 1); }\n";

const char kBroken[] = "float4 main( : POSITION { return 0 }\n";

// Two colour outputs: red to the first target, the vertex colour to the
// second.
const char kTwoOutputsPixel[] = R"(struct PS_OUT { float4 first : COLOR0; float4 second : COLOR1; };
PS_OUT main(float4 col : COLOR0, float2 uv : TEXCOORD0) { PS_OUT o; o.first = float4(1, 0, 0, 1); o.second = col; return o; }
)";

// Shaders: 0 the tinting pair, slot 1 empty, 1 a pair without pixel source,
// 2 a vertex program that does not parse, 3 the pair sampling the base
// texture, 4 the pair reading a second texture coordinate, 5 the pair with two
// colour outputs.
std::string ShaderChunk() {
  return std::string(R"({"tag": "SHDR", "shaders": [
        {"name": "sh_tint", "kind": 2, "vertex": )") + Json(kVertex) + R"(, "pixel": )" + Json(kTintPixel) + R"(},
        null,
        {"name": "sh_empty", "vertex": )" + Json(kVertex) + R"(, "pixel": ""},
        {"name": "sh_bad", "vertex": )" + Json(kBroken) + R"(, "pixel": )" + Json(kTintPixel) + R"(,
         "version": 2, "blobs": ["abc", "de"]},
        {"name": "sh_swizzle", "kind": 2, "vertex": )" + Json(kVertex) + R"(, "pixel": )" + Json(kSwizzlePixel) + R"(},
        {"name": "sh_second_uv", "kind": 2, "vertex": )" + Json(kSecondUvVertex) + R"(, "pixel": )" +
         Json(kSecondUvPixel) + R"(},
        {"name": "sh_two_outputs", "kind": 2, "vertex": )" + Json(kVertex) + R"(, "pixel": )" +
         Json(kTwoOutputsPixel) + R"(}]})";
}

std::string Recipe(const std::string& title, const std::string& create, const std::string& draw,
                   const std::string& gui) {
  return R"({"chunks": [
      {"tag": "GEN8", "name": ")" + title + R"(", "width": 64, "height": 64, "version": 15, "room_order": [0]},
      )" + ShaderChunk() + R"(,
      {"tag": "SPRT", "sprites": [{"name": "spr_marker", "frames": [{"width": 8, "height": 8, "fill": "FF0000FF",
          "rects": [{"x": 4, "y": 0, "w": 4, "h": 8, "colour": "0000FFFF"}], "trim": false}]}]},
      {"tag": "TPAG"}, {"tag": "TXTR"},
      {"tag": "OBJT", "objects": [{"name": "painter", "events": {"create": 0, "draw": {"0": 1, "64": 2}}}]},
      {"tag": "ROOM", "rooms": [{"name": "canvas", "width": 64, "height": 64, "speed": 60,
                                 "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]},
      {"tag": "CODE", "entries": [
        {"name": "gml_Object_painter_Create_0", "asm": )" + Json(create + "exit.i\n") + R"(},
        {"name": "gml_Object_painter_Draw_0", "asm": )" + Json(draw + "exit.i\n") + R"(},
        {"name": "gml_Object_painter_Draw_64", "asm": )" + Json(gui + "exit.i\n") + R"(}]}]})";
}

Image g_lastImage;

struct Played {
  RunResult result;
  std::string out;
  std::string debug;  // the run-time's own messages
};

Played Play(const std::string& recipe, const std::vector<std::string>& extra, const std::string& display = "",
            const std::string& waitFile = "") {
  RunFolder run;
  WriteFileBytes(run / "recipe.json", recipe);
  const RunResult made = run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
  options.args.insert(options.args.end(), extra.begin(), extra.end());
  options.env = {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
  if (!display.empty()) options.env.push_back("LSAN_OPTIONS=detect_leaks=0");
  if (!waitFile.empty()) {
    options.terminateWhenFile = run.dataHome() + "/" + waitFile;
    options.terminateText = "IEND";
  }
  Played p;
  p.result = run.Run(kRunner, options);
  p.out = ReadFileText(run / "out.txt");
  p.debug = ReadFileText(run / "debug.txt");
  if (!waitFile.empty()) {
    Image image;
    EXPECT_TRUE(ReadPng(run.dataHome() + "/" + waitFile, &image)) << p.result.err << p.out;
    g_lastImage = image;
  }
  return p;
}

TEST(ShaderGame, TableMessagesAndArgumentErrors) {
  std::string create = PrintCases({
      CallWith("shader_is_compiled", {Number(0)}),
      CallWith("shader_is_compiled", {Number(1)}),
      CallWith("shader_is_compiled", {Number(2)}),
      CallWith("shader_get_uniform", {Number(0), Text("u_colour")}),
      CallWith("shader_get_uniform", {Number(1), Text("u_colour")}),
      CallWith("shaders_are_supported", {}),
      CallWith("shader_get_sampler_index", {Number(0), Text("tw_BaseTexture")}),
  });
  create += Do("shader_set_uniform_f", {Number(0), Number(1), Number(2), Number(3), Number(4), Number(5)});
  create += Show("= ", Text("then the empty shader"));
  create += Do("shader_set", {Number(1)});
  const Played p = Play(Recipe("Shader Messages", create, "", ""), {"-headless"});
  const auto values = PrintedCases(p.out);
  ASSERT_EQ(values.size(), 7u) << p.out << p.result.err;
  EXPECT_EQ(values.at(0), "1");
  EXPECT_EQ(values.at(1), "0");  // the empty pixel source, in the skipped slot's id
  EXPECT_EQ(values.at(2), "0");
  EXPECT_EQ(values.at(3), "1");  // after tw_Matrices
  EXPECT_EQ(values.at(4), "-1");
  EXPECT_EQ(values.at(5), "1");
  EXPECT_EQ(values.at(6), "-1");
  EXPECT_TRUE(InOrder(p.debug, {"Invalid shader (is it marked as incompatible type for this target?) \"sh_empty\":",
                                     "Error in vertex shader \"sh_bad\":"}))
      << p.debug;
  EXPECT_TRUE(InOrder(p.out, {"shader_set_uniform_f: Illegal argument count",
                              "= then the empty shader\n", "FATAL ERROR in Vertex Shader compilation",
                              "ShaderName: sh_empty", "Invalid shader"}))
      << p.out;
}

// An entry offset past the end of the game data stops the load.
TEST(ShaderGame, DamagedShaderChunkIsALoadError) {
  RunFolder run;
  WriteFileBytes(run / "recipe.json", R"({"chunks": [{"tag": "GEN8"},
      {"tag": "SHDR", "hex": "01 00 00 00 00 ff ff ff"}]})");
  const RunResult made = run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-debugoutput", "debug.txt"}});
  EXPECT_EQ(r.exitCode, 1);
  const std::string debug = ReadFileText(run / "debug.txt");
  EXPECT_NE(debug.find("The game data is damaged: shader 0 in SHDR"), std::string::npos) << debug;
}

class ShaderPixels : public OffScreenOrX {};

TEST_P(ShaderPixels, UniformTintsAlphaTestsBaseTextureSamplesAndResetRestoresTheDevicePair) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  const std::string create = WriteGlobal("u", CallWith("shader_get_uniform", {Number(0), Text("u_colour")}));
  std::string draw = Do("draw_clear", {Number(0)});
  draw += Do("draw_set_colour", {Number(0xFFFFFF)});
  draw += Do("shader_set", {Number(0)});
  draw += Do("shader_set_uniform_f", {ReadGlobal("u"), Number(1), Number(0), Number(0), Number(1)});
  draw += Do("draw_rectangle", {Number(4), Number(4), Number(28), Number(28), Number(0)});
  draw += Do("shader_reset");
  draw += Do("draw_set_colour", {Number(0x00FF00)});
  draw += Do("draw_rectangle", {Number(36), Number(36), Number(60), Number(60), Number(0)});
  // The alpha test still runs after the program: a quarter alpha is below 128.
  draw += Do("draw_set_alpha_test", {Number(1)});
  draw += Do("draw_set_alpha_test_ref_value", {Number(128)});
  draw += Do("draw_set_colour", {Number(0xFFFFFF)});
  draw += Do("shader_set", {Number(0)});
  draw += Do("shader_set_uniform_f", {ReadGlobal("u"), Number(1), Number(1), Number(1), Number(0.25)});
  draw += Do("draw_rectangle", {Number(4), Number(36), Number(28), Number(60), Number(0)});
  draw += Do("shader_reset");
  draw += Do("draw_set_alpha_test", {Number(0)});
  draw += Do("shader_set", {Number(3)});
  draw += Do("draw_sprite", {Number(0), Number(0), Number(40), Number(4)});
  draw += Do("shader_reset");
  draw += Do("draw_sprite", {Number(0), Number(0), Number(40), Number(16)});
  const std::string gui = Do("screen_save", {Text("shot.png")});
  const Played p = Play(Recipe("Shader Tint", create, draw, gui), {}, display, "Shader Tint/shot.png");
  EXPECT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  const Image& image = g_lastImage;
  ASSERT_EQ(image.width, 64) << p.out;
  EXPECT_EQ(image.Rgb(16, 16), 0xFF0000u);  // white times red
  EXPECT_EQ(image.Rgb(48, 48), 0x00FF00u);  // its own colour after the reset
  EXPECT_EQ(image.Rgb(32, 2), 0x000000u);
  EXPECT_EQ(image.Rgb(16, 48), 0x000000u);
  // The sprite's texels through the shader, then as they are.
  EXPECT_EQ(image.Rgb(41, 6), 0x0000FFu);
  EXPECT_EQ(image.Rgb(46, 6), 0x00FF00u);
  EXPECT_EQ(image.Rgb(41, 18), 0xFF0000u);
  EXPECT_EQ(image.Rgb(46, 18), 0x0000FFu);
}

// A format of position, colour and two texture coordinates: the program's
// TEXCOORD1 input takes the second.
TEST_P(ShaderPixels, VertexFormatElementsReachInputsBySemantic) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  std::string create = Do("vertex_format_begin") + Do("vertex_format_add_position") + Do("vertex_format_add_colour") +
                       Do("vertex_format_add_textcoord") + Do("vertex_format_add_textcoord") +
                       WriteGlobal("fmt", CallWith("vertex_format_end", {}));
  create += WriteGlobal("vb", CallWith("vertex_create_buffer", {}));
  create += Do("vertex_begin", {ReadGlobal("vb"), ReadGlobal("fmt")});
  const int corners[3][2] = {{10, 10}, {50, 10}, {10, 50}};
  for (const auto& c : corners) {
    create += Do("vertex_position", {ReadGlobal("vb"), Number(c[0]), Number(c[1])});
    create += Do("vertex_colour", {ReadGlobal("vb"), Number(0xFFFFFF), Number(1)});
    create += Do("vertex_texcoord", {ReadGlobal("vb"), Number(0), Number(1)});
    create += Do("vertex_texcoord", {ReadGlobal("vb"), Number(1), Number(0)});
  }
  create += Do("vertex_end", {ReadGlobal("vb")});
  std::string draw = Do("draw_clear", {Number(0)});
  draw += Do("shader_set", {Number(4)});
  draw += Do("vertex_submit", {ReadGlobal("vb"), Number(4), Number(-1)});
  draw += Do("shader_reset");
  const std::string gui = Do("screen_save", {Text("shot.png")});
  const Played p = Play(Recipe("Shader Inputs", create, draw, gui), {}, display, "Shader Inputs/shot.png");
  EXPECT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  const Image& image = g_lastImage;
  ASSERT_EQ(image.width, 64) << p.out;
  EXPECT_EQ(image.Rgb(15, 15), 0xFF0000u);
  EXPECT_EQ(image.Rgb(45, 45), 0x000000u);
}

// Surfaces at stages 0 and 1 take the two outputs of a program; the target
// reset gives stage 1 back to nothing, so a later draw of that program leaves
// the second surface alone. Both surfaces are then drawn side by side.
TEST_P(ShaderPixels, TwoOutputsFillTwoSurfacesUntilTheTargetsAreReset) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  const std::string create = WriteGlobal("s0", CallWith("surface_create", {Number(32), Number(32)})) +
                             WriteGlobal("s1", CallWith("surface_create", {Number(32), Number(32)}));
  std::string draw = PrintCases({CallWith("surface_set_target_ext", {Number(0), ReadGlobal("s0")}),
                                 CallWith("surface_set_target_ext", {Number(1), ReadGlobal("s1")})});
  draw += Do("draw_clear", {Number(0xFFFFFF)});
  draw += Do("draw_set_colour", {Number(0x00FF00)});
  draw += Do("shader_set", {Number(5)});
  draw += Do("draw_rectangle", {Number(0), Number(0), Number(32), Number(32), Number(0)});
  draw += Do("shader_reset");
  draw += Do("surface_reset_target");
  draw += Do("draw_set_colour", {Number(0xFF0000)});
  draw += Do("shader_set", {Number(5)});
  draw += Do("draw_rectangle", {Number(0), Number(0), Number(64), Number(64), Number(0)});
  draw += Do("shader_reset");
  draw += Do("draw_surface", {ReadGlobal("s0"), Number(0), Number(0)});
  draw += Do("draw_surface", {ReadGlobal("s1"), Number(32), Number(0)});
  const std::string gui = Do("screen_save", {Text("shot.png")});
  const Played p = Play(Recipe("Shader Outputs", create, draw, gui), {}, display, "Shader Outputs/shot.png");
  EXPECT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  const auto values = PrintedCases(p.out);
  ASSERT_EQ(values.size(), 2u) << p.out;
  EXPECT_EQ(values.at(0), "1");
  EXPECT_EQ(values.at(1), "1");
  const Image& image = g_lastImage;
  ASSERT_EQ(image.width, 64) << p.out;
  EXPECT_EQ(image.Rgb(16, 16), 0xFF0000u);  // the first output
  EXPECT_EQ(image.Rgb(48, 16), 0x00FF00u);  // the second: the vertex colour
  EXPECT_EQ(image.Rgb(16, 48), 0xFF0000u);  // the second draw's first output
}

INSTANTIATE_TEST_SUITE_P(OffScreenAndOnX, ShaderPixels, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("X") : std::string("OffScreen");
                         });

}  // namespace

}  // namespace QZ_UNITY_ID
