/*
 * Rasterises a font installed on the system and checks the glyph images by their measures, not
 * pixel by pixel, with ranges for the line height. The caller fills in size, first and last, and
 * the call adds the glyphs to the same FontFields or throws a runtime_error.
 */
#include "mkgame/truetype_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

// From the Debian package fonts-dejavu-core, which the game's fonts use too.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Alpha is the fourth byte of each pixel, so the walk starts at 3 and goes by 4. An image without
// pixels gives 0.
int MaxAlpha(const mkgame::ImageRGBA& image) {
  int most = 0;
  for (size_t i = 3; i < image.rgba.size(); i += 4) most = std::max(most, static_cast<int>(image.rgba[i]));
  return most;
}

TEST(TrueTypeRaster, EveryCharacterGetsALineTallImageAndTheSpaceDrawsNothing) {
  mkgame::FontFields font;
  font.size = 16;
  font.first = 32;
  font.last = 127;
  mkgame::RasteriseTrueTypeFont(kDejaVu, font);
  // Both ends count: 127 - 32 + 1 = 96.
  ASSERT_EQ(font.glyphs.size(), 96u);
  const int height = font.glyphs[0].height;
  EXPECT_GE(height, 16);
  EXPECT_LE(height, 24);
  for (const mkgame::FontGlyphFields& g : font.glyphs) {
    ASSERT_EQ(g.image.height, height) << g.character;
    ASSERT_EQ(g.image.rgba.size(), static_cast<size_t>(g.image.width) * g.image.height * 4) << g.character;
    EXPECT_FALSE(g.image.trim);
  }
  const mkgame::FontGlyphFields& space = font.glyphs[0];
  EXPECT_EQ(space.character, 32);
  EXPECT_GT(space.image.width, 0);
  EXPECT_EQ(MaxAlpha(space.image), 0);
  // Glyphs lie in character order from first, so 'A' (65) is at index 33.
  const mkgame::FontGlyphFields& a = font.glyphs['A' - 32];
  EXPECT_EQ(a.character, 'A');
  EXPECT_GT(a.shift, 5);
  EXPECT_EQ(MaxAlpha(a.image), 255);
  // Sizes in points at 72 dots an inch: a larger size gives taller lines.
  mkgame::FontFields large;
  large.size = 36;
  large.first = large.last = 'A';
  mkgame::RasteriseTrueTypeFont(kDejaVu, large);
  ASSERT_EQ(large.glyphs.size(), 1u);
  EXPECT_GE(large.glyphs[0].height, 36);
  EXPECT_LE(large.glyphs[0].height, 48);
}

TEST(TrueTypeRaster, AMissingFileOrABadSizeIsAnError) {
  mkgame::FontFields font;
  EXPECT_THROW(mkgame::RasteriseTrueTypeFont("no such font.ttf", font), std::runtime_error);
  font.size = 0;
  EXPECT_THROW(mkgame::RasteriseTrueTypeFont(kDejaVu, font), std::runtime_error);
}

}  // namespace
