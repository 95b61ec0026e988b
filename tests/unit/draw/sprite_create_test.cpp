// Sprites made at run time from pixels: strips of frames, merges, frames
// appended, copies and their own entries; sprites and backgrounds from image
// files of every kind.
#include <gtest/gtest.h>

#include <vector>

#include "core/memory_manager.h"
#include "draw/background.h"
#include "draw/sprite.h"
#include "gfx/bitmap.h"
#include "gfx/texture_table.h"
#include "support/image_files.h"

namespace {

std::vector<uint32_t> Columns(int width, int height) {
  std::vector<uint32_t> px(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) px[static_cast<size_t>(y) * width + x] = 0xFF000000u | static_cast<uint32_t>(x);
  }
  return px;
}

class SpriteCreate : public ::testing::Test {
 protected:
  void TearDown() override {
    Sprite_DeleteAll();
    Texture_DeleteAll();
  }
};

TEST_F(SpriteCreate, AStripIsCutIntoFramesAndTheRestDropped) {
  const auto px = Columns(96, 32);
  CSprite s;
  ASSERT_TRUE(s.LoadFromImage(px.data(), 96, 32, 5, false, false, false, 3, 4, true));
  EXPECT_EQ(s.frameCount, 5);
  EXPECT_EQ(s.bitmapCount, 5);
  EXPECT_EQ(s.width, 19);
  EXPECT_EQ(s.height, 32);
  EXPECT_EQ(s.originX, 3);
  ASSERT_NE(s.GetBitmap(1), nullptr);
  EXPECT_EQ(s.GetBitmap(1)->GetPixels()[0], 0xFF000000u | 19);
  EXPECT_EQ(s.GetBitmap(4)->GetPixels()[18], 0xFF000000u | 94);
  // Each frame has its own texture and entry.
  ASSERT_TRUE(s.ownsEntries);
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(s.GetFrameEntry(i), nullptr);
    EXPECT_EQ(s.GetFrameEntry(i)->texture, s.textures[i]);
    EXPECT_EQ(s.GetFrameEntry(i)->width, 19);
  }
  // More frames than columns: nothing to cut.
  EXPECT_TRUE(s.LoadFromImage(px.data(), 4, 1, 9, false, false, false, 0, 0, true));
  EXPECT_EQ(s.frameCount, 0);
}

// Files of the kinds beyond PNG, JPEG and GIF (the test page: red at the top
// left, cyan from column 8) become frames and backgrounds; data no reader
// takes still fails.
TEST_F(SpriteCreate, ImageFilesOfEveryKindBecomeFramesAndBackgrounds) {
  for (const char* name : {"tga_32_rle.tga", "bmp_rle8.bmp", "dib_palette4.dib", "ppm_binary.ppm", "hdr_rgbe.hdr",
                           "pfm_colour.pfm"}) {
    const std::vector<uint8_t> file = ImageFile_Read(ImageFile_Fixture(name));
    CSprite s;
    ASSERT_TRUE(s.LoadFromData(file.data(), file.size(), 1, false, false, false, 0, 0, true)) << name;
    const CBitmap32* frame = s.GetBitmap(0);
    ASSERT_NE(frame, nullptr) << name;
    EXPECT_EQ(frame->GetWidth(), 16) << name;
    EXPECT_EQ(frame->At(1, 1), 0xFFFF0000u) << name;
    EXPECT_EQ(frame->At(9, 2), 0xFF00FFFFu) << name;
    CBackground b;
    ASSERT_TRUE(b.DecodeData(name, file.data(), file.size(), false, false, false, 1)) << name;
    ASSERT_NE(b.bitmap, nullptr) << name;
    EXPECT_EQ(b.bitmap->At(9, 2), 0xFF00FFFFu) << name;
    b.Reset();
    s.Clear();
  }
  const std::vector<uint8_t> junk = {'j', 'u', 'n', 'k'};
  CSprite s;
  EXPECT_FALSE(s.LoadFromData(junk.data(), junk.size(), 1, false, false, false, 0, 0, true));
}

TEST_F(SpriteCreate, MergingScalesTheSourceFramesToTheDestination) {
  const auto small = Columns(32, 16), big = Columns(96, 32);
  CSprite destination, source;
  destination.LoadFromImage(big.data(), 96, 32, 3, false, false, false, 0, 0, true);
  source.LoadFromImage(small.data(), 32, 16, 2, false, false, false, 0, 0, true);
  destination.Merge(&source);
  EXPECT_EQ(destination.frameCount, 5);
  EXPECT_EQ(destination.bitmapCount, 5);
  const CBitmap32* last = destination.GetBitmap(4);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetWidth(), 32);
  EXPECT_EQ(last->GetHeight(), 32);
  EXPECT_EQ(last->GetPixels()[2], 0xFF000000u | 17);  // source column 16 + 2 / 2
  EXPECT_EQ(destination.textureCount, 5);
}

TEST_F(SpriteCreate, FramesAddedFromAnImageAreStretchedToTheSprite) {
  const auto px = Columns(4, 2);
  BitmapLoader loader(px.data(), 4, 2);
  IBitmap* image = loader.GetBitmap(0);
  CSprite s;
  EXPECT_TRUE(s.AddFromSurface(image, false, false, true));
  EXPECT_EQ(s.width, 4);
  const auto wide = Columns(8, 8);
  BitmapLoader wideLoader(wide.data(), 8, 8);
  IBitmap* wideImage = wideLoader.GetBitmap(0);
  EXPECT_TRUE(s.AddFromSurface(wideImage, false, false, true));
  EXPECT_EQ(s.frameCount, 2);
  EXPECT_EQ(s.GetBitmap(1)->GetWidth(), 4);
  EXPECT_EQ(s.GetBitmap(1)->GetPixels()[1], 0xFF000000u | 2);
  // A sprite whose frames come from the game data has no bitmaps to extend.
  CSprite data;
  data.frameCount = 2;
  EXPECT_FALSE(data.AddFromSurface(image, false, false, true));
  EXPECT_EQ(data.frameCount, 2);
  delete image;
  delete wideImage;
}

TEST_F(SpriteCreate, CopiesOwnTheirBitmapsTexturesAndEntries) {
  // Count from an empty texture table: textures an earlier test left would
  // be freed below and hide a leak.
  Texture_DeleteAll();
  const uint32_t blocks = MemoryManager_BlockCount();
  {
    const auto px = Columns(8, 4);
    CSprite a, b;
    a.LoadFromImage(px.data(), 8, 4, 2, false, true, false, 1, 2, false);
    b.CopyFrom(&a);
    EXPECT_EQ(b.frameCount, 2);
    EXPECT_EQ(b.originY, 2);
    EXPECT_TRUE(b.transparent);
    ASSERT_NE(b.GetBitmap(1), nullptr);
    EXPECT_NE(b.GetBitmap(1), a.GetBitmap(1));
    EXPECT_NE(b.textures[0], a.textures[0]);
    EXPECT_NE(b.GetFrameEntry(0), a.GetFrameEntry(0));
    b.CopyFrom(&b);  // nothing to do
    EXPECT_EQ(b.frameCount, 2);
    a.Clear();
    b.Clear();
  }
  Texture_DeleteAll();
  EXPECT_EQ(MemoryManager_BlockCount(), blocks);
}

TEST_F(SpriteCreate, AlphaComesFromTheOtherSpritesMeanColour) {
  const auto px = Columns(2, 1);
  CSprite a, mask;
  a.LoadFromImage(px.data(), 2, 1, 1, false, false, false, 0, 0, true);
  const uint32_t grey[2] = {0xFF303030, 0xFFFFFFFF};
  mask.LoadFromImage(grey, 2, 1, 1, false, false, false, 0, 0, true);
  a.SetAlphaFromSprite(&mask);
  EXPECT_EQ(a.GetBitmap(0)->GetPixels()[0] >> 24, 0x30u);
  EXPECT_EQ(a.GetBitmap(0)->GetPixels()[1] >> 24, 0xFFu);
}

}  // namespace
