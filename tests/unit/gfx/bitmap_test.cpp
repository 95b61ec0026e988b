// The BMP reader and the 32-bit bitmap operations.
#include "gfx/bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/memory_manager.h"
#include "support/image_files.h"

namespace {

// Feeds small images with known pixels through the BMP reader, the loader for raw 32-bit pixels
// and CBitmap32, and compares single pixels afterwards. A source bitmap is first decoded, then
// converted to a CBitmap32, whose pixels are read here as rows from the top with alpha in the
// highest byte and red next. Fill colours are given the other way round, with red in the lowest
// byte, so 0x0000FF comes out as 0xFFFF0000.
uint32_t At(const CBitmap32& b, int x, int y) { return b.GetPixels()[static_cast<size_t>(y) * b.GetWidth() + x]; }

TEST(BmpReader, TwentyFourBitRowsArePaddedAndStoredBottomUp) {
  const std::vector<uint32_t> rgb = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203};
  const auto file = ImageFile_Bmp24(3, 2, rgb);
  TBitmap bitmap;
  bitmap.LoadFromStream(file.data(), file.size());
  ASSERT_EQ(bitmap.GetWidth(), 3);
  ASSERT_EQ(bitmap.GetHeight(), 2);
  // Three pixels take 9 bytes, and rows are padded to a multiple of 4, which makes 12.
  EXPECT_EQ(bitmap.Pitch(), 12);
  const CBitmap32 b(bitmap, false, false);
  ASSERT_TRUE(b.IsValid());
  // The list runs from the top left: entry 4 is x 1, y 1, although the file stores the bottom row
  // first.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(At(b, i % 3, i / 3), 0xFF000000u | rgb[i]) << i;
}

TEST(BmpReader, EightBitPixelsTakeTheirPaletteEntry) {
  std::vector<uint32_t> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint32_t>(i * 0x010101);
  palette[200] = 0x00C0FFEE;
  const auto file = ImageFile_Bmp8(2, 1, {200, 3}, palette);
  TBitmap bitmap;
  bitmap.LoadFromStream(file.data(), file.size());
  EXPECT_EQ(bitmap.GetFormat(), kBitmapFormat32);
  // The last flag keeps the source's alpha. The result is opaque all the same, so loading must
  // have set the alpha, as the palette entry has 0 in its top byte.
  const CBitmap32 b(bitmap, false, false, true);
  ASSERT_TRUE(b.IsValid());
  EXPECT_EQ(At(b, 0, 0), 0xFFC0FFEEu);
  EXPECT_EQ(At(b, 1, 0), 0xFF030303u);
}

TEST(BmpReader, BadFilesLeaveTheBitmapEmpty) {
  const auto good = ImageFile_Bmp24(4, 4, std::vector<uint32_t>(16, 0x123456));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"no signature", {'X', 'Y', 0, 0}});
  auto cut = good;
  cut.resize(good.size() - 5);
  cases.push_back({"pixels cut short", cut});
  auto offset = good;
  // Bytes 10 and 11 are the low half of the pixel offset in the file header, which becomes at
  // least 65535.
  offset[10] = 0xFF;
  offset[11] = 0xFF;
  cases.push_back({"pixel offset past the end", offset});
  auto wide = good;
  // Byte 21 is the top byte of the width, giving 0x7F000004; three bytes for each pixel no longer
  // fit in 32 bits.
  wide[21] = 0x7F;
  cases.push_back({"width past the bytes", wide});
  auto bits = good;
  bits[28] = 7;
  cases.push_back({"unknown bit count", bits});
  std::vector<uint32_t> small(4, 0xFFFFFF);
  cases.push_back({"palette index past the palette", ImageFile_Bmp8(2, 1, {1, 9}, small)});
  // The two headers take 54 bytes, so 30 end inside the second one.
  cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
  // Taken before the loop: the same count afterwards shows that the failed loads left no block
  // behind.
  const uint32_t blocks = MemoryManager_BlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap bitmap;
    bitmap.LoadFromStream(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(bitmap.HasPixels());
    EXPECT_FALSE(CBitmap32(bitmap, false, false).IsValid());
  }
  EXPECT_EQ(MemoryManager_BlockCount(), blocks);
}

TEST(Bitmap32, ThirtyTwoBitAlphaIsDroppedOrKept) {
  const uint32_t px[2] = {0x80112233, 0x00445566};
  BitmapLoader loader(px, 2, 1);
  IBitmap* image = loader.GetBitmap(0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(loader.GetBitmap(1), nullptr);
  const CBitmap32 opaque(*image, false, false);
  const CBitmap32 kept(*image, false, false, true);
  EXPECT_EQ(At(opaque, 0, 0), 0xFF112233u);
  EXPECT_EQ(At(opaque, 1, 0), 0xFF445566u);
  EXPECT_EQ(At(kept, 0, 0), 0x80112233u);
  EXPECT_EQ(At(kept, 1, 0), 0x00445566u);
  delete image;
}

TEST(Bitmap32, RemovingTheBackgroundClearsEveryKeyPixelAndBleedsNeighbours) {
  // Bottom-left is magenta; two more magenta pixels inside.
  const uint32_t px[9] = {0xFFFF00FF, 0xFF102030, 0xFFFF00FF, 0xFF405060, 0xFFFF00FF, 0xFF708090,
                          0xFFFF00FF, 0xFFA0B0C0, 0xFFD0E0F0};
  BitmapLoader loader(px, 3, 3);
  IBitmap* image = loader.GetBitmap(0);
  const CBitmap32 b(*image, true, false, true);
  // The source goes before the pixels are compared, so the CBitmap32 must hold its own copy of
  // them.
  delete image;
  for (int i = 0; i < 9; ++i) {
    const uint32_t p = At(b, i % 3, i / 3);
    if (px[i] == 0xFFFF00FF) {
      EXPECT_EQ(p >> 24, 0u) << i;
      EXPECT_NE(p & 0xFFFFFF, 0xFF00FFu) << i;  // painted with a neighbour's colour
    } else {
      EXPECT_EQ(p, px[i]) << i;
    }
  }
  EXPECT_EQ(At(b, 0, 0), 0x00102030u);  // the right neighbour comes before the one below
}

TEST(Bitmap32, BoundingBoxStretchAndRectangles) {
  CBitmap32 b(10, 10, 0);
  // A filled bitmap starts opaque, so the alpha is cleared to leave nothing for the box to
  // enclose.
  for (uint32_t i = 0; i < 100; ++i) b.GetPixels()[i] &= 0x00FFFFFF;
  int32_t box[4];
  b.GetBoundingBox(box);
  // With no visible pixel the box is inside out: left and top are 9, right and bottom 0.
  EXPECT_EQ((std::vector<int32_t>{box[0], box[1], box[2], box[3]}), (std::vector<int32_t>{9, 9, 0, 0}));
  // Black, but opaque: the box goes by alpha and not by colour. The index is x 3, y 7.
  b.GetPixels()[7 * 10 + 3] = 0xFF000000;
  b.GetBoundingBox(box);
  EXPECT_EQ((std::vector<int32_t>{box[0], box[1], box[2], box[3]}), (std::vector<int32_t>{3, 7, 3, 7}));

  CBitmap32 s(2, 2, 0);
  s.GetPixels()[0] = 1;
  s.GetPixels()[1] = 2;
  s.GetPixels()[2] = 3;
  s.GetPixels()[3] = 4;
  s.Stretch(2, 2);
  EXPECT_EQ(At(s, 1, 1), 4u);
  s.Stretch(4, 4);
  // Each source pixel becomes a block of 2 x 2, with no blending.
  const uint32_t expect[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(At(s, i % 4, i / 4), expect[i]) << i;

  // Two wide and three high from (2, 1): its (1, 2) is (3, 3) in the source. A part that leaves
  // the source, such as x 3 with width 2 out of 4, is invalid and not clipped.
  const CBitmap32 part(s, 2, 1, 2, 3);
  ASSERT_TRUE(part.IsValid());
  EXPECT_EQ(At(part, 0, 0), 2u);
  EXPECT_EQ(At(part, 1, 2), 4u);
  EXPECT_FALSE(CBitmap32(s, 3, 0, 2, 1).IsValid());
  EXPECT_FALSE(CBitmap32(s, -1, 0, 1, 1).IsValid());

  const CBitmap32 tiny(0, 0, 0x0000FF);
  EXPECT_TRUE(tiny.IsValid());
  EXPECT_EQ(tiny.GetWidth(), 1);
  EXPECT_EQ(At(tiny, 0, 0), 0xFFFF0000u);
}

TEST(Bitmap32, AlphaFromAnotherAndGradients) {
  CBitmap32 a(2, 1, 0xFFFFFF);
  CBitmap32 mask(1, 1, 0x0000FF);  // mean of 255, 0, 0 is 85
  a.SetAlphaFromBitmap(mask);
  EXPECT_EQ(At(a, 0, 0), 0x55FFFFFFu);
  // The mask is one pixel wide, so the second pixel has no counterpart and keeps its alpha.
  EXPECT_EQ(At(a, 1, 0), 0xFFFFFFFFu);

  EXPECT_EQ(Colour_Lerp(0x000000, 0x0000FF, 0.5), 0x80u);  // 127.5 rounds to even
  EXPECT_EQ(Colour_Lerp(0x000000, 0x0000FD, 0.5), 0x7Eu);  // 126.5 -> 126
  const CBitmap32 columns(4, 1, 0x000000, 0x0000FF, 0);
  EXPECT_EQ(At(columns, 0, 0), 0xFF000000u);
  // Column 2 of 4 is halfway: 127.5 rounds to 0x80, in red.
  EXPECT_EQ(At(columns, 2, 0), 0xFF800000u);
  const CBitmap32 rows(1, 2, 0xFF0000, 0x000000, 1);
  EXPECT_EQ(At(rows, 0, 0), 0xFF0000FFu);
  const CBitmap32 ellipse(9, 9, 0x000000, 0xFFFFFF, 3);
  EXPECT_EQ(At(ellipse, 0, 0), 0xFF000000u);
  EXPECT_GT(At(ellipse, 4, 4) & 0xFF, 0x80u);

  // The temporary is gone after this statement; the exported bitmap lives on and is deleted below.
  TBitmap* exported = CBitmap32(1, 1, 0x0000FF).CreateBitmap();
  uint8_t* row = nullptr;
  int32_t pitch = 0;
  exported->Lock(0, &row, &pitch);
  EXPECT_EQ(row[0], 0xFF);  // red first
  EXPECT_EQ(row[2], 0x00);
  delete exported;
}

}  // namespace
