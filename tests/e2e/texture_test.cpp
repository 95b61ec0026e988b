// Games whose sprites and backgrounds come from texture pages in their data:
// the pixels of trimmed and mirrored frames, views and their ports, the order
// of instances, tiles and foregrounds, surfaces read back, and the messages of
// draws of things that do not exist.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/golden_image.h"
#include "support/native_run.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

const std::string kGames = QZ_NATIVE_GAMES_PATH;
using Played = NativePlayed;

// What a native game printed to its -output file alone: a message counts
// once however many streams it went to.
NativePlayed Play(const std::string& game, const std::string& saveFolder) {
  NativePlayed p = PlayNative(game, saveFolder);
  p.out = p.file;
  return p;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The marker: red over its left four columns, green over its right four,
// eight rows; trimmed on its page to the 8 x 8 that are not transparent.
void ExpectMarker(const Image& image, int left, int top, bool mirrored) {
  for (int y = top - 2; y < top + 10; ++y) {
    for (int x = left - 2; x < left + 10; ++x) {
      uint32_t expected = 0x000000;
      if (x >= left && x < left + 8 && y >= top && y < top + 8) {
        const bool first = x < left + 4;
        expected = first != mirrored ? 0xFF0000 : 0x00FF00;
      }
      EXPECT_EQ(image.Rgb(x, y), expected) << x << "," << y;
    }
  }
}

class TexturePages : public ::testing::TestWithParam<const char*> {};

// The instance has no draw event: its frame (origin 8, 8, page offsets 4, 6)
// lands at 50 - 8 + 4 = 46 across and 50 - 8 + 6 = 48 down; xscale -1 turns
// the copy at x 20 about its origin.
TEST_P(TexturePages, TrimmedFrameLandsOnItsPixelsAndMirrors) {
  const Played p = Play(GetParam(), "Trimmed Sprite");
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  ASSERT_EQ(p.shot.width, 64) << p.out;
  ExpectMarker(p.shot, 46, 48, false);
  ExpectMarker(p.shot, 16, 48, true);
  EXPECT_TRUE(MatchesGolden(p.shot, "texture_trimmed_sprite", 0));
  // Each of the two frames drawn reports each missing thing once.
  EXPECT_EQ(Count(p.out, "Trying to draw non-existing sprite."), 2u) << p.out;
  EXPECT_EQ(Count(p.out, "Trying to use non-existing surface."), 2u) << p.out;
}

INSTANTIATE_TEST_SUITE_P(PngAndRawPages, TexturePages,
                         ::testing::Values("texture_trimmed_sprite", "texture_trimmed_sprite_raw"));

TEST(TextureHandles, AForgedHandleIsRefusedAndNeverFollowed) {
  const Played p = Play("texture_forged_handle", "Forged Handle");
  EXPECT_NE(p.out.find("page handle exists 1 width 1.0000\n"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("forged handle exists 0 width 1.0000\n"), std::string::npos) << p.out;
  const size_t forging = p.out.find("forging\n");
  ASSERT_NE(forging, std::string::npos) << p.out;
  EXPECT_NE(p.out.find("Illegal texture supplied.", forging), std::string::npos) << p.out;
  EXPECT_EQ(p.out.find("Illegal texture supplied."), p.out.find("Illegal texture supplied.", forging));
  EXPECT_EQ(p.result.signal, 0) << p.result.err;
}

// Room 320 x 240 with its colour shown and the views' background cleared to
// the window colour: view 0 covers the top-left quarter, view 1 (following an
// instance in a room narrower than it) the bottom-right one.
TEST(RoomViews, PortsShowTheRoomAndTheRestTheWindowColour) {
  const Played p = Play("texture_views", "Texture Views");
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  ASSERT_EQ(p.shot.width, 320);
  ASSERT_EQ(p.shot.height, 240);
  for (const auto& [x, y, rgb] : std::vector<std::tuple<int, int, uint32_t>>{
           {0, 0, 0x00FF00}, {159, 119, 0x00FF00}, {160, 0, 0}, {319, 119, 0}, {0, 120, 0}, {159, 239, 0},
           {160, 120, 0x00FF00}, {319, 239, 0x00FF00}}) {
    EXPECT_EQ(p.shot.Rgb(x, y), rgb) << x << "," << y;
  }
  EXPECT_NE(p.out.find("follower view x -120\n"), std::string::npos) << p.out;
}

// A red instance and a blue tile at one depth: the instance is drawn first,
// so the tile covers it; the green foreground covers the red instance at 32.
TEST(RoomDepths, InstanceBeforeTileAndForegroundAboveAll) {
  const Played p = Play("texture_depths", "Texture Depths");
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  ASSERT_EQ(p.shot.width, 64);
  EXPECT_EQ(p.shot.Rgb(0, 0), 0x0000FFu);
  EXPECT_EQ(p.shot.Rgb(15, 15), 0x0000FFu);
  EXPECT_EQ(p.shot.Rgb(32, 0), 0x00FF00u);
  EXPECT_EQ(p.shot.Rgb(47, 15), 0x00FF00u);
  EXPECT_EQ(p.shot.Rgb(16, 16), 0x000000u);
}

TEST(Surfaces, IdsTargetsReadBackCopiesResizeAndAnUnbalancedStack) {
  RunFolder run;
  RunOptions options;
  options.args = {"texture_surfaces", "-output", "out.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
  const RunResult result = run.Run(kGames, options);
  const std::string out = ReadFileText(run / "out.txt");
  ASSERT_EQ(result.exitCode, 0) << result.err << out;
  for (const char* line : {"ids 0 1 2\n", "resize 1\n", "width now 64\n", "width next frame 640\n",
                           "blue 16711680\n", "copied 5: 16711680\n", "copied 15: 255\n", "copied 25: 16711680\n",
                           "gui 3\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  }
  EXPECT_EQ(Count(out, "Invalid surface dimensions"), 1u) << out;
  // Frames 4 and 5 left a target set: one message each, and no GUI drawn.
  EXPECT_EQ(Count(out, "Unbalanced surface stack. You MUST use surface_reset_target() for each set."), 2u) << out;
  // Cleared with alpha 0.5: the saved surface keeps about 127.
  Image half;
  ASSERT_TRUE(ReadPng(run.dataHome() + "/Texture Surfaces/half.png", &half));
  EXPECT_EQ(half.Rgb(0, 0), 0xFF0000u);
  EXPECT_NEAR(static_cast<int>(half.At(0, 0) >> 24), 127, 1);
}

}  // namespace

}  // namespace QZ_UNITY_ID
