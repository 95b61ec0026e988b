// Games whose texture pages are stored as PNG, JPEG, BMP or DDS files (32-bit
// pixels or DXT1, DXT3 and DXT5 blocks) or "RAW " blocks: the runner draws a
// sprite of each, and the screen it saves holds the sprite's pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "support/bytecode_text.h"
#include "support/golden_image.h"
#include "support/run_process.h"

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

struct PageCase {
  const char* format;
  uint32_t gap;  // what the sprite's transparent stripe shows
  int tolerance;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.format; }

class TexturePageFormats : public ::testing::TestWithParam<PageCase> {};

// The sprite is 12 x 4: red, a transparent stripe, blue; drawn four times
// its size at (8, 8) over green, each stripe is 16 pixels wide.
TEST_P(TexturePageFormats, TheSpriteDrawsItsPixels) {
  const PageCase& c = GetParam();
  const std::string draw = Discard(CallWith("draw_clear", {Number(0x00FF00)})) +
                           Discard(CallWith("draw_sprite_ext", {Number(0), Number(0), Number(8), Number(8), Number(4),
                                                                Number(4), Number(0), Number(0xFFFFFF), Number(1)}));
  const std::string gui = Discard(CallWith("screen_save", {Text("shot.png")})) + Discard(CallWith("game_end", {}));
  const std::string recipe = std::string(R"({"chunks": [
      {"tag": "GEN8", "name": "Page Formats", "width": 64, "height": 64, "version": 15, "room_order": [0]},
      {"tag": "SPRT", "sprites": [{"name": "spr_stripes", "frames": [{"width": 12, "height": 4, "fill": "00000000",
          "rects": [{"x": 0, "y": 0, "w": 4, "h": 4, "colour": "FF0000FF"},
                    {"x": 8, "y": 0, "w": 4, "h": 4, "colour": "0000FFFF"}]}]}]},
      {"tag": "TPAG"}, {"tag": "TXTR", "format": ")") + c.format + R"("},
      {"tag": "OBJT", "objects": [{"name": "painter", "events": {"draw": {"0": 0, "64": 1}}}]},
      {"tag": "ROOM", "rooms": [{"name": "canvas", "width": 64, "height": 64, "speed": 60,
                                 "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]},
      {"tag": "CODE", "entries": [
        {"name": "gml_Object_painter_Draw_0", "asm": ")" + Escaped(draw + "exit.i\n") + R"("},
        {"name": "gml_Object_painter_Draw_64", "asm": ")" + Escaped(gui + "exit.i\n") + R"("}]}]})";
  RunFolder run;
  WriteFileBytes(run / "recipe.json", recipe);
  const RunResult made = run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-output", "out.txt"},
                                        .env = {"DISPLAY=", "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"}});
  ASSERT_EQ(r.exitCode, 0) << r.err << ReadFileText(run / "out.txt");
  Image shot;
  ASSERT_TRUE(ReadPng(run.dataHome() + "/Page Formats/shot.png", &shot)) << ReadFileText(run / "out.txt");
  auto expect = [&](int x, int y, uint32_t rgb) {
    const uint32_t got = shot.Rgb(x, y);
    for (int shift = 0; shift < 24; shift += 8) {
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((rgb >> shift) & 0xFF), c.tolerance)
          << c.format << " at " << x << "," << y << ": " << std::hex << got;
    }
  };
  for (const int y : {10, 20}) {
    expect(14, y, 0xFF0000);
    expect(30, y, c.gap);
    expect(46, y, 0x0000FF);
    expect(60, y, 0x00FF00);
  }
  expect(14, 30, 0x00FF00);
}

// JPEG keeps no alpha: the stripe is the page's black.
INSTANTIATE_TEST_SUITE_P(EveryKind, TexturePageFormats,
                         ::testing::Values(PageCase{"png", 0x00FF00, 0}, PageCase{"raw", 0x00FF00, 0},
                                           PageCase{"jpeg", 0x000000, 6}, PageCase{"bmp", 0x00FF00, 0},
                                           PageCase{"dds", 0x00FF00, 0}, PageCase{"dxt1", 0x00FF00, 0},
                                           PageCase{"dxt3", 0x00FF00, 0}, PageCase{"dxt5", 0x00FF00, 0}),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.format); });

}  // namespace

}  // namespace QZ_UNITY_ID
