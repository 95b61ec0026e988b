// The PNG writer stores the block's bytes as red, green, blue, alpha.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gfx/read_back.h"
#include "unit/gfx/gfx_fixture.h"

namespace {

TEST(PngWriter, WritesWhatReadsBack) {
  const int w = 3, h = 2;
  uint8_t block[w * h * 4];
  // The largest red is 5 * 40 = 200, so no value wraps. Alpha runs from 255 down to 250, which
  // shows that it is stored per pixel.
  for (int i = 0; i < w * h; ++i) {
    block[i * 4] = static_cast<uint8_t>(i * 40);  // red
    block[i * 4 + 1] = 7;
    block[i * 4 + 2] = 200;
    block[i * 4 + 3] = static_cast<uint8_t>(255 - i);
  }
  // mkdtemp replaces the six X characters in place, so this has to be a writable array.
  char dir[] = "/tmp/qzpngXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/out.png";
  ASSERT_TRUE(PNG_WriteFile(path.c_str(), block, w, h));
  Image image;
  ASSERT_TRUE(ReadPng(path, &image));
  ASSERT_EQ(image.width, w);
  ASSERT_EQ(image.height, h);
  for (int i = 0; i < w * h; ++i) {
    const uint32_t p = image.At(i % w, i / w);
    EXPECT_EQ((p >> 16) & 0xFF, static_cast<uint32_t>(i * 40));
    EXPECT_EQ((p >> 8) & 0xFF, 7u);
    EXPECT_EQ(p & 0xFF, 200u);
    EXPECT_EQ(p >> 24, static_cast<uint32_t>(255 - i));
  }
  std::remove(path.c_str());
  // The writer must report a folder that does not exist.
  EXPECT_FALSE(PNG_WriteFile((std::string(dir) + "/missing/out.png").c_str(), block, w, h));
  // Only an empty folder can be removed, so the picture goes first.
  std::remove(dir);
}

// Bytes 0 and 2 of each pixel change places and byte 3 becomes 255: 1, 2, 3, 4 turns into 3, 2, 1,
// 255.
TEST(PngWriter, SwapAndOpaquePasses) {
  uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Pixels_SwapRedBlue(block, 2, 1);
  Pixels_SetOpaque(block, 2, 1);
  const uint8_t expected[8] = {3, 2, 1, 255, 7, 6, 5, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], expected[i]) << i;
}

}  // namespace
