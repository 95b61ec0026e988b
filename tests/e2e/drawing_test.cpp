// Games that draw through the drawing functions save the screen with
// screen_save; the PNG holds the pixels those functions promise, and the same
// frames come out with a display (an X server) and without one (off-screen).
#include <gtest/gtest.h>

#include <string>

#include "support/golden_image.h"
#include "support/run_process.h"
#include "support/x_server.h"

namespace {

const std::string kGames = QZ_NATIVE_GAMES_PATH;

struct Shot {
  RunResult result;
  Image image;
  std::string out;
};

// Plays the game on the display (empty: none) and reads back its saved screen.
Shot Play(const std::string& game, const std::string& saveFolder, const std::string& display) {
  RunFolder run;
  RunOptions options;
  options.args = {game, "-output", "out.txt"};
  options.env = {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
  Shot shot;
  shot.result = run.Run(kGames, options);
  shot.out = ReadFileText(run / "out.txt");
  EXPECT_TRUE(ReadPng(run.dataHome() + "/" + saveFolder + "/shot.png", &shot.image)) << shot.result.err;
  return shot;
}

class Drawing : public ::testing::TestWithParam<bool> {
 protected:
  // With a display when the parameter is set and an X server could be run.
  std::string Display() {
    if (!GetParam()) return "";
    if (!server_.running()) return "none";
    return server_.display();
  }
  XServer server_;
};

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

INSTANTIATE_TEST_SUITE_P(DisplayAndOffscreen, Drawing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithDisplay" : "Offscreen";
                         });

}  // namespace
