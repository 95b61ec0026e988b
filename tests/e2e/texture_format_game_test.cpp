// Games whose texture pages are stored as PNG, JPEG, BMP or DDS files (32-bit
// pixels or DXT1, DXT3 and DXT5 blocks) or "RAW " blocks, and as the files of
// other encoders in every other kind and variant the image reader takes (BMP
// and DIB, TGA, PNM, HDR, PFM): the runner draws a sprite of each, and the
// screen it saves holds the sprite's pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/bytecode_text.h"
#include "support/golden_image.h"
#include "support/image_files.h"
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

// Plays a game whose one sprite, 12 x 4, is red at its left, transparent in
// its middle and the right colour (RRGGBBAA) at its right, on pages of
// pageSize stored as the "TXTR" chunk's fields say (which may name the file
// "page", written with pageFile); the sprite is drawn four times its size at
// (8, 8) over green and the screen saved.
void PlayStripes(const std::string& right, int pageSize, const std::string& pages, const std::string& pageFile,
                 Image* shot) {
  const std::string draw = Discard(CallWith("draw_clear", {Number(0x00FF00)})) +
                           Discard(CallWith("draw_sprite_ext", {Number(0), Number(0), Number(8), Number(8), Number(4),
                                                                Number(4), Number(0), Number(0xFFFFFF), Number(1)}));
  const std::string gui = Discard(CallWith("screen_save", {Text("shot.png")})) + Discard(CallWith("game_end", {}));
  const std::string recipe = std::string(R"({"chunks": [
      {"tag": "GEN8", "name": "Page Formats", "width": 64, "height": 64, "version": 15, "room_order": [0]},
      {"tag": "SPRT", "sprites": [{"name": "spr_stripes", "frames": [{"width": 12, "height": 4, "fill": "00000000",
          "rects": [{"x": 0, "y": 0, "w": 4, "h": 4, "colour": "FF0000FF"},
                    {"x": 8, "y": 0, "w": 4, "h": 4, "colour": ")") + right + R"("}]}]}]},
      {"tag": "TPAG", "page_size": )" + std::to_string(pageSize) + R"(}, {"tag": "TXTR", )" + pages + R"(},
      {"tag": "OBJT", "objects": [{"name": "painter", "events": {"draw": {"0": 0, "64": 1}}}]},
      {"tag": "ROOM", "rooms": [{"name": "canvas", "width": 64, "height": 64, "speed": 60,
                                 "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]},
      {"tag": "CODE", "entries": [
        {"name": "gml_Object_painter_Draw_0", "asm": ")" + Escaped(draw + "exit.i\n") + R"("},
        {"name": "gml_Object_painter_Draw_64", "asm": ")" + Escaped(gui + "exit.i\n") + R"("}]}]})";
  RunFolder run;
  WriteFileBytes(run / "recipe.json", recipe);
  if (!pageFile.empty()) WriteFileBytes(run / "page", pageFile);
  const RunResult made = run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-output", "out.txt"},
                                        .env = {"DISPLAY=", "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"}});
  ASSERT_EQ(r.exitCode, 0) << r.err << ReadFileText(run / "out.txt");
  ASSERT_TRUE(ReadPng(run.dataHome() + "/Page Formats/shot.png", shot)) << ReadFileText(run / "out.txt");
}

// The drawn stripes: left, gap and right colours (0xRRGGBB) over rows 10
// and 20, green beside and below them.
void ExpectStripes(const Image& shot, uint32_t left, uint32_t gap, uint32_t right, int tolerance,
                   const std::string& what) {
  auto expect = [&](int x, int y, uint32_t rgb) {
    const uint32_t got = shot.Rgb(x, y);
    for (int shift = 0; shift < 24; shift += 8) {
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((rgb >> shift) & 0xFF), tolerance)
          << what << " at " << x << "," << y << ": " << std::hex << got;
    }
  };
  for (const int y : {10, 20}) {
    expect(14, y, left);
    expect(30, y, gap);
    expect(46, y, right);
    expect(60, y, 0x00FF00);
  }
  expect(14, 30, 0x00FF00);
}

struct PageCase {
  const char* format;
  uint32_t gap;  // what the sprite's transparent stripe shows
  int tolerance;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.format; }

class TexturePageFormats : public ::testing::TestWithParam<PageCase> {};

// The sprite is red, a transparent stripe, blue; each stripe is drawn 16
// pixels wide.
TEST_P(TexturePageFormats, TheSpriteDrawsItsPixels) {
  const PageCase& c = GetParam();
  Image shot;
  PlayStripes("0000FFFF", 256, std::string(R"("format": ")") + c.format + "\"", "", &shot);
  if (HasFatalFailure()) return;
  ExpectStripes(shot, 0xFF0000, c.gap, 0x0000FF, c.tolerance, c.format);
}

// JPEG keeps no alpha: the stripe is the page's black.
INSTANTIATE_TEST_SUITE_P(EveryKind, TexturePageFormats,
                         ::testing::Values(PageCase{"png", 0x00FF00, 0}, PageCase{"raw", 0x00FF00, 0},
                                           PageCase{"jpeg", 0x000000, 6}, PageCase{"bmp", 0x00FF00, 0},
                                           PageCase{"dds", 0x00FF00, 0}, PageCase{"dxt1", 0x00FF00, 0},
                                           PageCase{"dxt3", 0x00FF00, 0}, PageCase{"dxt5", 0x00FF00, 0}),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.format); });

// Pages of the files of tests/images/, made by another encoder, or written by
// hand where none writes the variant: 16 x 16, the sprite's 12 x 4 at the top
// left, red, a gap and cyan (grey formats their luminance, PBM black and
// white). Each file is the page as it is, named without a kind: the run-time
// knows it by its content.
struct PageFileCase {
  const char* file;  // in tests/images/, or "rle4" and "bgr_masks" by hand
  uint32_t left, gap, right;
  int tolerance;
};

void PrintTo(const PageFileCase& c, std::ostream* os) { *os << c.file; }

class TexturePageFiles : public ::testing::TestWithParam<PageFileCase> {};

TEST_P(TexturePageFiles, TheSpriteDrawsItsPixels) {
  const PageFileCase& c = GetParam();
  const std::string name = c.file;
  std::vector<uint8_t> bytes = name == "rle4"        ? ImageFile_StripesRle4()
                               : name == "bgr_masks" ? ImageFile_StripesBgrMasks()
                                                     : ImageFile_Read(ImageFile_Fixture(name));
  ASSERT_FALSE(bytes.empty()) << name;
  Image shot;
  PlayStripes("00FFFFFF", 16, R"("files": ["page"])", std::string(bytes.begin(), bytes.end()), &shot);
  if (HasFatalFailure()) return;
  ExpectStripes(shot, c.left, c.gap, c.right, c.tolerance, name);
}

constexpr uint32_t kRed = 0xFF0000, kCyan = 0x00FFFF, kBlack = 0x000000, kGreen = 0x00FF00;
constexpr uint32_t kGreyRed = 0x363636, kGreyCyan = 0xC9C9C9, kWhite = 0xFFFFFF;

// Formats without alpha show the page's black in the gap; the others the
// green beneath.
INSTANTIATE_TEST_SUITE_P(
    EveryVariant, TexturePageFiles,
    ::testing::Values(PageFileCase{"bmp_palette4.bmp", kRed, kBlack, kCyan, 0},
                      PageFileCase{"bmp_rle8.bmp", kRed, kBlack, kCyan, 0}, PageFileCase{"rle4", kRed, kBlack, kCyan, 0},
                      PageFileCase{"bmp_rgb565.bmp", kRed, kBlack, kCyan, 4},
                      PageFileCase{"bmp_x1r5g5b5.bmp", kRed, kBlack, kCyan, 4},
                      PageFileCase{"bmp_a1r5g5b5.bmp", kRed, kGreen, kCyan, 4},
                      PageFileCase{"bgr_masks", kRed, kBlack, kCyan, 0},
                      PageFileCase{"dib_palette4.dib", kRed, kBlack, kCyan, 0},
                      PageFileCase{"tga_32.tga", kRed, kGreen, kCyan, 0},
                      PageFileCase{"tga_32_rle.tga", kRed, kGreen, kCyan, 0},
                      PageFileCase{"tga_24.tga", kRed, kBlack, kCyan, 0},
                      PageFileCase{"tga_24_rle.tga", kRed, kBlack, kCyan, 0},
                      PageFileCase{"tga_mapped.tga", kRed, kBlack, kCyan, 0},
                      PageFileCase{"tga_mapped_rle.tga", kRed, kBlack, kCyan, 0},
                      PageFileCase{"tga_grey.tga", kGreyRed, kBlack, kGreyCyan, 1},
                      PageFileCase{"tga_grey_rle.tga", kGreyRed, kBlack, kGreyCyan, 1},
                      PageFileCase{"ppm_binary.ppm", kRed, kBlack, kCyan, 0},
                      PageFileCase{"ppm_text.ppm", kRed, kBlack, kCyan, 0},
                      PageFileCase{"pgm_binary.pgm", kGreyRed, kBlack, kGreyCyan, 1},
                      PageFileCase{"pgm_text.pgm", kGreyRed, kBlack, kGreyCyan, 1},
                      PageFileCase{"pbm_binary.pbm", kBlack, kBlack, kWhite, 0},
                      PageFileCase{"pbm_text.pbm", kBlack, kBlack, kWhite, 0},
                      PageFileCase{"hdr_rgbe.hdr", kRed, kBlack, kCyan, 1},
                      PageFileCase{"pfm_colour.pfm", kRed, kBlack, kCyan, 0},
                      PageFileCase{"pfm_grey.pfm", kGreyRed, kBlack, kGreyCyan, 1}),
    [](const ::testing::TestParamInfo<PageFileCase>& info) {
      std::string name = info.param.file;
      for (char& ch : name) {
        if (ch == '.') ch = '_';
      }
      return name;
    });

}  // namespace

}  // namespace QZ_UNITY_ID
