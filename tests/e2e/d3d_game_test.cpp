// Games that draw in 3D: the pixels of a block, of lit blocks and of culled
// triangles, the same with a display (an X server) and without one; and the
// fatal report of a matrix function given a matrix type that does not exist.
#include <gtest/gtest.h>

#include <string>

#include "support/golden_image.h"
#include "support/run_process.h"
#include "support/x_server.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

const std::string kGames = QZ_NATIVE_GAMES_PATH;

class D3DScene : public OffScreenOrX {};

TEST_P(D3DScene, BlocksLightsAndCullingLandOnTheirPixels) {
  const std::string display = Display();
  if (display == "none") GTEST_SKIP() << "no X server";
  RunFolder run;
  RunOptions options;
  options.args = {"d3d_scene", "-output", "out.txt"};
  options.env = {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
  if (!display.empty()) options.env.push_back("LSAN_OPTIONS=detect_leaks=0");
  const RunResult r = run.Run(kGames, options);
  const std::string out = ReadFileText(run / "out.txt");
  ASSERT_EQ(r.exitCode, 0) << r.err << out;
  Image shot;
  ASSERT_TRUE(ReadPng(run.dataHome() + "/D3D Scene/shot.png", &shot)) << r.err << out;
  ASSERT_EQ(shot.width, 64);
  constexpr uint32_t kRoom = 0x000040;
  EXPECT_EQ(shot.Rgb(16, 16), 0xFF0000u);  // the red block
  EXPECT_EQ(shot.Rgb(2, 2), kRoom);
  // Lit along the view: the facing side takes the grey light whole. Lit
  // against it: the facing side is black, and the depth test hides the lit
  // back face.
  const uint32_t lit = shot.Rgb(48, 16);
  for (const int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((lit >> shift) & 0xFF), 128, 1) << std::hex << lit;
  EXPECT_EQ(shot.Rgb(16, 48), 0u);
  // With culling on: the counter-clockwise triangle is hidden, the clockwise
  // one drawn.
  EXPECT_EQ(shot.Rgb(37, 37), kRoom);
  EXPECT_EQ(shot.Rgb(53, 53), 0x01FF00u);
  EXPECT_EQ(out, "");
}

INSTANTIATE_TEST_SUITE_P(DisplayAndOffscreen, D3DScene, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithDisplay" : "Offscreen";
                         });

TEST(D3DMatrixFunctions, AMatrixTypeOutsideTheTableIsFatal) {
  RunFolder run;
  RunOptions options;
  options.args = {"d3d_matrix_type", "-output", "out.txt"};
  const RunResult r = run.Run(kGames, options);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(r.timedOut);
  const std::string out = ReadFileText(run / "out.txt");
  EXPECT_TRUE(InOrder(out, {"1 before\n", "FATAL ERROR in\n", "for object obj_matrix:\n", "Illegal matrix type\n",
                            "1 after\n"}))
      << out;
  // The game ends with the frame: no second step.
  EXPECT_EQ(out.find("2 before"), std::string::npos) << out;
}

}  // namespace

}  // namespace QZ_UNITY_ID
