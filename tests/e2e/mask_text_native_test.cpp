// Native games of collision masks and text: what the precise tests find as an
// instance is moved, mirrored, turned and scaled to nothing; text of a font of
// solid blocks placed by its alignment, '#' breaks and wrapping (pixels and a
// golden image); and a TrueType font whose glyph cache is reused within one
// frame drawing every character with its own image.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/golden_image.h"
#include "support/native_run.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using Played = NativePlayed;
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

TEST(CollisionMasks, OnePixelCollidesOnlyWhereItLiesMirroredAndTurned) {
  const Played p = PlayNative("mask_one_pixel", "Mask One Pixel");
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  for (const char* line :
       {"apart 0\n", "together 1\n", "right 1\n", "above 0\n", "mirrored left 1\n", "mirrored right 0\n",
        "turned above 1\n", "turned right 0\n", "scaled to nothing 0\n", "scaled to nothing meets 0\n",
        "scaled and turned meets 0\n"}) {
    EXPECT_TRUE(Has(p.out, line)) << line << p.out;
  }
}

// Each block must cover exactly its rectangle in its colour.
void ExpectBlock(const Image& image, int left, int top, int width, int height, uint32_t rgb) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) EXPECT_EQ(image.Rgb(x, y), rgb) << x << "," << y;
  }
}

TEST(TextBlocks, AlignmentBreaksAndWrappingPlaceTheGlyphs) {
  const Played p = PlayNative("text_blocks", "Text Blocks");
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  ASSERT_EQ(p.shot.width, 64) << p.out;
  // Centred: the 7-pixel line moves left by 3 (not 3.5).
  ExpectBlock(p.shot, 29, 0, 7, 10, 0xFF0000);
  EXPECT_EQ(p.shot.Rgb(28, 5), 0u);
  EXPECT_EQ(p.shot.Rgb(36, 5), 0u);
  // "A#B": two lines of the font's line height 10.
  ExpectBlock(p.shot, 0, 12, 7, 10, 0x00FF00);
  ExpectBlock(p.shot, 0, 22, 5, 10, 0x00FF00);
  EXPECT_EQ(p.shot.Rgb(7, 12), 0u);
  // "A\#B": one line A, #, B.
  ExpectBlock(p.shot, 16, 12, 7, 10, 0x0000FF);
  ExpectBlock(p.shot, 23, 12, 3, 10, 0x0000FF);
  EXPECT_EQ(p.shot.Rgb(26, 12), 0u);
  ExpectBlock(p.shot, 27, 12, 5, 10, 0x0000FF);
  EXPECT_EQ(p.shot.Rgb(16, 22), 0u);
  // "AAAA" wrapped at 16: "AA" then "AA".
  ExpectBlock(p.shot, 36, 12, 14, 10, 0xFFFF00);
  ExpectBlock(p.shot, 36, 22, 14, 10, 0xFFFF00);
  EXPECT_EQ(p.shot.Rgb(50, 12), 0u);
  EXPECT_EQ(p.shot.Rgb(36, 32), 0u);
  EXPECT_TRUE(MatchesGolden(p.shot, "text_blocks", 0));
}

// Sprite-font glyphs are frames placed by their boxes (proportional) or the
// sprite's width (fixed), scaled, turned and coloured like sprites; every
// pixel of the screen is either in its block or black.
TEST(SpriteFontText, FramesArePlacedByTheirBoxesScaledAndTurned) {
  const Played p = PlayNative("text_sprite_font", "Sprite Font");
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  ASSERT_EQ(p.shot.width, 64);
  ASSERT_EQ(p.shot.height, 80);
  struct Block {
    int left, top, width, height;
    uint32_t rgb;
  };
  const Block blocks[] = {
      // "AB C": A's ink (columns 2..5) at the pen, B after A's shift 5, C
      // (columns 1..2) after the space's shift of the widest glyph, 9.
      {4, 4, 4, 10, 0xFF0000},
      {9, 4, 8, 10, 0x00FF00},
      {27, 4, 2, 10, 0x0000FF},
      // Fixed: each glyph 8 wide, drawn whole.
      {6, 20, 4, 10, 0xFF0000},
      {12, 20, 8, 10, 0x00FF00},
      // Scaled by 2: the offset -2 and the ink both doubled.
      {4, 36, 8, 20, 0xFF0000},
      // Turned by 90 degrees about the pen moved along the line by the offset.
      {40, 46, 10, 4, 0xFF0000},
      // White corner colours draw the frames' own colours.
      {4, 60, 4, 10, 0xFF0000},
      {9, 60, 8, 10, 0x00FF00},
  };
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint32_t want = 0;
      for (const Block& b : blocks) {
        if (x >= b.left && x < b.left + b.width && y >= b.top && y < b.top + b.height) want = b.rgb;
      }
      EXPECT_EQ(p.shot.Rgb(x, y), want) << x << "," << y;
    }
  }
}

TEST(TrueTypeCache, CellsReusedInOneFrameStillDrawEachCharacter) {
  std::ifstream font(kDejaVu, std::ios::binary);
  if (!font) GTEST_SKIP() << "no " << kDejaVu << " (scripts/deps installs fonts-dejavu-core)";
  const Played p = PlayNative("text_truetype_cache", "TrueType Cache", [](const RunFolder& run) {
    // The game reads the font from its save area.
    const std::string folder = run.dataHome() + "/TrueType Cache";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "' && cp " + kDejaVu + " '" + folder + "/'").c_str()), 0);
  });
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  int cells = 0, characters = 0;
  const size_t at = p.out.find("cells ");
  ASSERT_NE(at, std::string::npos) << p.out;
  ASSERT_EQ(std::sscanf(p.out.c_str() + at, "cells %d characters %d", &cells, &characters), 2);
  EXPECT_GT(cells, 0);
  EXPECT_LT(cells, characters);
  ASSERT_EQ(p.shot.width, 640);
  // The line drawn in one call matches the one drawn in parts, pixel for
  // pixel, and is not empty.
  int lit = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 640; ++x) {
      EXPECT_EQ(p.shot.Rgb(x, y), p.shot.Rgb(x, y + 40)) << x << "," << y;
      lit += p.shot.Rgb(x, y) != 0;
    }
  }
  EXPECT_GT(lit, 200);
}

}  // namespace

}  // namespace QZ_UNITY_ID
