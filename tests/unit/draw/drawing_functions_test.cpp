// The drawing functions called through the function table on a real device
// (off-screen): what they draw, how colour, alpha, blend modes and the alpha
// test change the pixels, what draw_getpixel reads back, and the PNG files
// screen_save and screen_save_part write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "draw/draw_startup.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/view_map.h"
#include "io/load_save.h"
#include "support/function_call.h"
#include "support/run_process.h"
#include "unit/gfx/gfx_fixture.h"
#include "io/game_data.h"
#include "io/program_paths.h"
#include "world/run_state.h"

namespace {

// Script colours keep red in the low byte and blue in the high one, while Image::Rgb gives red in
// the high byte. A shape drawn with kRed therefore reads back as 0xFF0000.
constexpr int kRed = 0x0000FF;  // script colours
constexpr int kGreen = 0x00FF00;
constexpr int kBlue = 0xFF0000;

// Gives each test a running off-screen device, a freshly filled function table and known drawing
// state: black screen, red colour, full alpha, normal blending and no alpha test. Tests change
// that state through script calls, so it is set again before each test and mostly put back
// afterwards.
class DrawingFunctions : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    ASSERT_TRUE(StartDevice());
    // The table is emptied before the graphics functions are added, and both must happen before
    // the first Call, which finds functions by name.
    Function_FreeTable();
    InitGraphicFunctions();
    // Sends saved files to the temporary folder. Together with the game name set next, this gives
    // the path that Saved builds: folder, "Drawing", file name.
    setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    g_gameHeader.gameName = "Drawing";
    SavePrePend_Set("");
    ViewMap_Reset();
    g_runState.currentView = 0;
    Call("draw_set_alpha", {1});
    Call("draw_set_blend_mode", {0});
    Call("draw_set_alpha_test", {0});
    Call("draw_clear", {0});
    Call("draw_set_colour", {kRed});
  }
  void TearDown() override {
    Call("draw_set_alpha", {1});
    Call("draw_set_blend_mode", {0});
    Call("draw_set_alpha_test", {0});
    Function_FreeTable();
    g_gameHeader = GameHeader{};
    SavePrePend_Set("");
    GfxTest::TearDown();
  }
  static TestValue Call(const char* name, const std::vector<TestValue>& args) { return CallFunction(name, args); }
  std::string Saved(const std::string& name) const { return data_.path() + "/Drawing/" + name; }

  TempFolder data_;
};

TEST_F(DrawingFunctions, FilledRectangleCoversExactlyItsCorners) {
  Call("draw_rectangle", {10, 10, 20, 20, 0});
  const Image image = ReadScreen();
  ASSERT_EQ(image.width, kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Both corners belong to the shape, so 10 to 20 covers 11 pixels each way. The whole screen
      // is compared, and ASSERT stops at the first wrong pixel instead of reporting thousands.
      const bool inside = x >= 10 && x <= 20 && y >= 10 && y <= 20;
      ASSERT_EQ(image.Rgb(x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
    }
  }
}

TEST_F(DrawingFunctions, OutlineFlagsFollowTheirReaders) {
  // draw_rectangle reads its flag as a bool (0.3 is false: filled); the
  // triangle compares a float with 0 (0.3 draws an outline).
  Call("draw_rectangle", {10, 10, 20, 20, 0.3});
  Call("draw_triangle", {30, 30, 60, 30, 30, 60, 0.3});
  const Image image = ReadScreen();
  EXPECT_EQ(image.Rgb(15, 15), 0xFF0000u);
  // (36, 36) lies well inside the triangle, as 6 + 6 is less than its side of 30, so black there
  // means that it wasn't filled.
  EXPECT_EQ(image.Rgb(36, 36), 0u);
  // The top edge runs along y = 30, on the border between two pixel rows, so either row may hold
  // it.
  EXPECT_NE(image.Rgb(45, 29) | image.Rgb(45, 30), 0u);
}

TEST_F(DrawingFunctions, AlphaBlendsOverWhatIsThere) {
  Call("draw_set_alpha", {0.5});
  Call("draw_rectangle", {0, 0, 9, 9, 0});
  const uint32_t p = ReadScreen().Rgb(5, 5);
  // Half of 255 over black is about 127; the margin of 2 allows for rounding.
  EXPECT_NEAR(static_cast<int>(p >> 16), 127, 2);
  EXPECT_EQ(p & 0xFFFF, 0u);
}

TEST_F(DrawingFunctions, AdditiveBlendModeAddsColours) {
  Call("draw_clear", {kGreen});
  Call("draw_set_blend_mode", {1});
  Call("draw_rectangle", {0, 0, 9, 9, 0});
  Call("draw_set_blend_mode", {0});
  Call("draw_rectangle", {20, 0, 29, 9, 0});
  const Image image = ReadScreen();
  EXPECT_EQ(image.Rgb(5, 5), 0xFFFF00u);   // red + green
  EXPECT_EQ(image.Rgb(25, 5), 0xFF0000u);  // normal blending replaces
}

TEST_F(DrawingFunctions, SubtractBlendModeRemovesColour) {
  Call("draw_clear", {0xFFFFFF});
  Call("draw_set_blend_mode", {3});
  Call("draw_rectangle", {0, 0, 9, 9, 0});
  EXPECT_EQ(ReadScreen().Rgb(5, 5), 0x00FFFFu);  // white less red
}

// Blend factor 14 is the device's constant colour, white from the device's
// creation and again after every reset: source + destination here.
TEST_F(DrawingFunctions, TheConstantBlendColourIsWhite) {
  for (const bool afterReset : {false, true}) {
    if (afterReset) {
      // The open frame must end before the device is marked lost, and Start_Frame then has to
      // bring the device back. The red draw colour isn't set again, so the expected yellow also
      // shows that it survived.
      End_Frame(false);
      Display_MarkDeviceLost();
      ASSERT_TRUE(Start_Frame());
    }
    Call("draw_clear", {kGreen});
    Call("draw_set_blend_mode_ext", {14, 2});
    Call("draw_rectangle", {0, 0, 9, 9, 0});
    Call("draw_set_blend_mode", {0});
    EXPECT_EQ(ReadScreen().Rgb(5, 5), 0xFFFF00u) << "after a reset: " << afterReset;  // red x white + green
  }
}

TEST_F(DrawingFunctions, AlphaTestDropsPixelsAtOrBelowTheReference) {
  Call("draw_set_alpha", {0.5});  // alpha byte 127
  Call("draw_set_alpha_test", {1});
  // The alpha byte 127 is below 200, so the first rectangle vanishes; with the reference at 100
  // the second one passes.
  Call("draw_set_alpha_test_ref_value", {200});
  EXPECT_EQ(Call("draw_get_alpha_test", {}).Real(), 1);
  EXPECT_EQ(Call("draw_get_alpha_test_ref_value", {}).Real(), 200);
  Call("draw_rectangle", {0, 0, 9, 9, 0});
  Call("draw_set_alpha_test_ref_value", {100});
  Call("draw_rectangle", {20, 0, 29, 9, 0});
  const Image image = ReadScreen();
  EXPECT_EQ(image.Rgb(5, 5), 0u);
  EXPECT_NE(image.Rgb(25, 5), 0u);
}

TEST_F(DrawingFunctions, ColourWriteMaskKeepsMaskedChannels) {
  Call("draw_clear", {kBlue});
  Call("draw_set_colour_write_enable", {1, 1, 0, 1});
  Call("draw_set_colour", {0xFFFFFF});
  Call("draw_rectangle", {0, 0, 9, 9, 0});
  Call("draw_set_colour_write_enable", {1, 1, 1, 1});
  // Blue is masked, so the white rectangle writes only red and green, and the blue of the clear
  // stays. Together they make white.
  EXPECT_EQ(ReadScreen().Rgb(5, 5), 0xFFFF00u | 0x0000FFu);
}

TEST_F(DrawingFunctions, ClearIsOpaqueWhateverTheAlpha) {
  Call("draw_set_alpha", {0.2});
  Call("draw_clear", {kRed});
  // At includes alpha in the top byte: 0xFF shows that draw_clear ignored the 0.2 set before.
  EXPECT_EQ(ReadScreen().At(3, 3), 0xFFFF0000u);
  Call("draw_clear_alpha", {kBlue, 0.5});
  // Masks the alpha off, so only the colour of draw_clear_alpha is checked.
  EXPECT_EQ(ReadScreen().At(3, 3) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(DrawingFunctions, GetPixelReadsBackWhatWasDrawn) {
  Call("draw_rectangle", {10, 10, 20, 20, 0});
  Call("draw_set_colour", {kGreen});
  Call("draw_point", {40, 40});
  EXPECT_EQ(Call("draw_getpixel", {15, 15}).Real(), 255);
  // The extended form adds alpha above the script colour: 4278190335 is 0xFF0000FF, opaque alpha
  // on top and red in the low byte.
  EXPECT_EQ(Call("draw_getpixel_ext", {15, 15}).Real(), 4278190335.0);
  EXPECT_EQ(Call("draw_getpixel", {40, 40}).Real(), kGreen);
  EXPECT_EQ(Call("draw_getpixel", {30, 30}).Real(), 0);
  // Positions are rounded to the nearest pixel.
  EXPECT_EQ(Call("draw_getpixel", {39.6, 40.4}).Real(), kGreen);
}

TEST_F(DrawingFunctions, GetPixelMapsRoomPositionsThroughTheCurrentView) {
  // View 1 shows the room area (100, 100)..(132, 132) in the port (0, 0)..(64, 64).
  ViewMap_Set(1, 0, 0, 64, 64, 100, 100, 32, 32, 0, -1);
  Call("draw_set_colour", {kBlue});
  // Drawn while view 0 is current and the view maps are reset, so this is a screen position. View
  // 1 doubles sizes, 64 / 32 = 2, and room point (110, 105) maps to ((110 - 100) * 2, (105 - 100)
  // * 2) = (20, 10).
  Call("draw_point", {20, 10});
  g_runState.currentView = 1;
  EXPECT_EQ(Call("draw_getpixel", {110, 105}).Real(), kBlue);
  g_runState.currentView = 0;
}

TEST_F(DrawingFunctions, PrimitivesBuiltVertexByVertex) {
  Call("draw_primitive_begin", {4});  // triangle list
  Call("draw_vertex", {0, 0});
  // Only this vertex brings its own colour; the others use the current red. The inside pixel is a
  // mix, so the test asks only that it isn't black.
  Call("draw_vertex_colour", {40, 0, kGreen, 1});
  Call("draw_vertex", {0, 40});
  Call("draw_primitive_end", {});
  const Image image = ReadScreen();
  EXPECT_NE(image.Rgb(5, 5), 0u);
  EXPECT_EQ(image.Rgb(50, 50), 0u);
}

TEST_F(DrawingFunctions, ShapesLandOnTheirPixels) {
  Call("draw_line", {0, 50, 63, 50});
  Call("draw_circle", {32, 20, 8, 0});
  Call("draw_healthbar", {0, 60, 63, 63, 100, 0, kRed, kBlue, 0, 0, 0});
  const Image image = ReadScreen();
  EXPECT_EQ(image.Rgb(10, 50), 0xFF0000u);
  EXPECT_EQ(image.Rgb(32, 20), 0xFF0000u);
  // 15 pixels below the centre, well outside the radius of 8.
  EXPECT_EQ(image.Rgb(32, 35), 0u);
  EXPECT_EQ(image.Rgb(30, 61), 0x0000FFu);  // full bar: the max colour
}

TEST_F(DrawingFunctions, ScreenSaveWritesAnOpaquePng) {
  Call("draw_clear_alpha", {kBlue, 0.5});
  Call("draw_rectangle", {10, 10, 20, 20, 0});
  Call("screen_save", {"shot.png"});
  Image saved;
  ASSERT_TRUE(ReadPng(Saved("shot.png"), &saved));
  ASSERT_EQ(saved.width, kWidth);
  ASSERT_EQ(saved.height, kHeight);
  // The background was cleared with alpha 0.5, yet the saved pixels must all have 0xFF in the top
  // byte. The colours themselves are kept.
  EXPECT_EQ(saved.At(15, 15), 0xFFFF0000u);
  EXPECT_EQ(saved.At(30, 30), 0xFF0000FFu);
  EXPECT_TRUE(MatchesGolden(saved, "draw_screen_save", 2));
}

TEST_F(DrawingFunctions, ScreenSavePartClipsToTheScreen) {
  Call("draw_rectangle", {0, 0, 4, 4, 0});
  Call("screen_save_part", {"part.png", -10, 0, 30, 8});
  Image saved;
  ASSERT_TRUE(ReadPng(Saved("part.png"), &saved));
  // The part runs from x = -10 to 20, and only 0 to 20 is on the screen, so the file is 20 wide.
  // Its first column is screen column 0, where the red rectangle of five columns starts.
  EXPECT_EQ(saved.width, 20);
  EXPECT_EQ(saved.height, 8);
  EXPECT_EQ(saved.Rgb(0, 0), 0xFF0000u);
  EXPECT_EQ(saved.Rgb(5, 0), 0u);
  Call("screen_save_part", {"wide.png", 50, 60, 100, 100});
  ASSERT_TRUE(ReadPng(Saved("wide.png"), &saved));
  // The screen is 64 pixels each way, so 64 - 50 = 14 columns and 64 - 60 = 4 rows remain.
  EXPECT_EQ(saved.width, 14);
  EXPECT_EQ(saved.height, 4);
  struct stat st;
  Call("screen_save_part", {"outside.png", 100, 0, 10, 10});
  // When nothing is left after clipping, or the width is 0, no file is written at all; stat then
  // fails with a non-zero result.
  EXPECT_NE(stat(Saved("outside.png").c_str(), &st), 0);
  Call("screen_save_part", {"empty.png", 0, 0, 0, 10});
  EXPECT_NE(stat(Saved("empty.png").c_str(), &st), 0);
}

}  // namespace
