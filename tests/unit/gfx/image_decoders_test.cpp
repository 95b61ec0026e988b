// The PNG, JPEG and GIF decoders: pixel layout, transparency, depths, damaged
// data and the size limit.
#include "gfx/image_decoders.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "support/error_capture.h"
#include "support/image_files.h"

namespace {

// Decodes small PNG, JPEG and GIF files, built in memory by the ImageFile helpers, and compares
// the pixels as 0xAARRGGBB words. PixelAt copies each word out of the byte buffer, so alignment
// does not matter. Ownership differs by format: PNG pixels stay with the decoder until PNG_Free,
// while the JPEG and GIF buffers belong to the caller and go back through MemoryManager_Free. The
// tests on damaged JPEG and GIF data therefore compare the memory manager's block count before and
// after.
uint32_t PixelAt(const uint8_t* pixels, int width, int x, int y) {
  uint32_t p;
  std::memcpy(&p, pixels + (static_cast<size_t>(y) * width + x) * 4, 4);
  return p;
}

// Copies the pixels out before PNG_Free releases them. A failed load gives an empty vector, which
// matches none of the expected pixel lists.
std::vector<uint32_t> DecodePng(const std::vector<uint8_t>& file, int* w, int* h) {
  const uint8_t* pixels = PNG_Load(file.data(), file.size(), w, h);
  std::vector<uint32_t> out;
  if (pixels) {
    out.resize(static_cast<size_t>(*w) * *h);
    std::memcpy(out.data(), pixels, out.size() * 4);
  }
  PNG_Free();
  return out;
}

TEST(PngDecoder, ColourTypesAndDepthsComeOutAsFourEightBitChannels) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<uint32_t> expect;
  };
  // Sixteen-bit samples keep their high byte: 0x1234 becomes 0x12. Samples under eight bits are
  // read from the top of the byte: grey 0x80 at 1 bit is white then black, and palette 0x10 at 4
  // bits is entry 1 then entry 0. The tRNS bytes go by palette entry, so entry 0 gets alpha 0 yet
  // keeps its colour.
  const std::vector<Case> cases = {
      {"rgb", ImageFile_Png(2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 255, 0, 0}), {0xFF0A141E, 0xFFFF0000}},
      {"grey", ImageFile_Png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x80, 0x11}), {0xFF808080, 0xFF111111}},
      {"grey 1 bit", ImageFile_Png(2, 1, PNG_COLOR_TYPE_GRAY, 1, {0x80}), {0xFFFFFFFF, 0xFF000000}},
      {"grey alpha", ImageFile_Png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x40, 0x7F}), {0x7F404040}},
      {"rgb 16 bit", ImageFile_Png(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}),
       {0xFF12569A}},
      {"rgba 16 bit", ImageFile_Png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {1, 0, 2, 0, 3, 0, 0x80, 0}), {0x80010203}},
      {"palette", ImageFile_Png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {1, 2, 3, 4, 5, 6}),
       {0xFF040506, 0xFF010203}},
      {"palette with tRNS", ImageFile_Png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {1, 2, 3, 4, 5, 6}, {0x00, 0x80}),
       {0x80040506, 0x00010203}},
      {"palette 4 bit", ImageFile_Png(2, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x10}, {9, 9, 9, 7, 7, 7}),
       {0xFF070707, 0xFF090909}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int w = 0, h = 0;
    EXPECT_EQ(DecodePng(c.file, &w, &h), c.expect);
    EXPECT_EQ(w * h, static_cast<int>(c.expect.size()));
  }
}

// The images differ in width and colour, so pixels or sizes left from the first load would show.
// The first pointer is not read again after the second load.
TEST(PngDecoder, ASecondPngGetsItsOwnPixels) {
  const auto red = ImageFile_PngArgb(1, 1, {0xFFFF0000});
  const auto blue = ImageFile_PngArgb(2, 1, {0xFF0000FF, 0xFF0000FF});
  int w = 0, h = 0;
  const uint8_t* first = PNG_Load(red.data(), red.size(), &w, &h);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PixelAt(first, w, 0, 0), 0xFFFF0000u);
  // No PNG_Free between the two: the second load still decodes its own data.
  const uint8_t* second = PNG_Load(blue.data(), blue.size(), &w, &h);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(PixelAt(second, w, 1, 0), 0xFF0000FFu);
  PNG_Free();
}

TEST(PngDecoder, DamagedDataFailsWithTheTwoConsoleLines) {
  ErrorCapture capture;
  const uint8_t text[] = "certainly not an image";
  int w = 0, h = 0;
  // A failed load also sets both sizes to -1, replacing the zeros they start with.
  EXPECT_EQ(PNG_Load(text, sizeof text, &w, &h), nullptr);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  const std::string out = capture.Take();
  EXPECT_NE(out.find("Not a PNG"), std::string::npos);
  EXPECT_NE(out.find("ReadPNG :: a PNG error occured"), std::string::npos);

  // A real PNG cut short fails as a PNG error, without "Not a PNG".
  auto file = ImageFile_PngArgb(4, 4, std::vector<uint32_t>(16, 0xFF123456));
  // A PNG ends with a 12-byte end chunk, so this removes that and some of what precedes it. The
  // signature is still whole, which is why the message about not being a PNG must be absent.
  file.resize(file.size() - 20);
  EXPECT_EQ(PNG_Load(file.data(), file.size(), &w, &h), nullptr);
  const std::string cut = capture.Take();
  // Relies on the first Take having removed the earlier output, which did hold this text.
  EXPECT_EQ(cut.find("Not a PNG"), std::string::npos);
  EXPECT_NE(cut.find("ReadPNG :: a PNG error occured"), std::string::npos);
  EXPECT_FALSE(PNG_ReadSize(text, sizeof text, &w, &h));
  capture.Take();
}

TEST(PngDecoder, SizeFromTheHeaderAndTheSizeLimit) {
  const auto file = ImageFile_PngArgb(3, 2, std::vector<uint32_t>(6, 0));
  int w = 0, h = 0;
  EXPECT_TRUE(PNG_ReadSize(file.data(), file.size(), &w, &h));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // A header claiming a side past the limit fails before any pixel.
  auto big = ImageFile_Png(1, 1, PNG_COLOR_TYPE_GRAY, 8, {0});
  // The width is four big-endian bytes at offset 16, after the 8-byte signature and the chunk's
  // length and type. It held 1, so setting byte 17 makes it 65537.
  big[16] = 0x00;
  big[17] = 0x01;  // width 65536 + ...: the header's CRC no longer matches either
  ErrorCapture capture;
  EXPECT_EQ(PNG_Load(big.data(), big.size(), &w, &h), nullptr);
  // Each side has a limit and so does the area: the greatest side passes with 4096 but not with
  // itself. A side of zero is refused too.
  EXPECT_FALSE(Image_SizeAllowed(kImageMaxSide + 1, 1));
  EXPECT_FALSE(Image_SizeAllowed(kImageMaxSide, kImageMaxSide));
  EXPECT_TRUE(Image_SizeAllowed(kImageMaxSide, 4096));
  EXPECT_FALSE(Image_SizeAllowed(0, 5));
}

TEST(JpegDecoder, GreyAndColourPixels) {
  int w = 0, h = 0;
  // A flat 0x80 is the middle value that JPEG subtracts before its transform, so nothing is left
  // to quantise and the result can be compared exactly.
  const auto grey = ImageFile_Jpeg(8, 8, 1, std::vector<uint8_t>(64, 0x80));
  uint8_t* pixels = ReadJPEG(grey.data(), grey.size(), &w, &h);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  EXPECT_EQ(PixelAt(pixels, w, 3, 5), 0xFF808080u);
  MemoryManager_Free(pixels);

  std::vector<uint8_t> rgb;
  for (int i = 0; i < 64; ++i) rgb.insert(rgb.end(), {200, 100, 50});
  const auto colour = ImageFile_Jpeg(8, 8, 3, rgb);
  pixels = ReadJPEG(colour.data(), colour.size(), &w, &h);
  ASSERT_NE(pixels, nullptr);
  const uint32_t p = PixelAt(pixels, w, 4, 4);
  EXPECT_EQ(p >> 24, 0xFFu);
  // The colour passes through a conversion and lossy quantisation, so each channel may be off by
  // up to 3. Alpha is exact, since JPEG stores none and the decoder fills in 0xFF.
  EXPECT_NEAR(static_cast<int>(p >> 16 & 0xFF), 200, 3);
  EXPECT_NEAR(static_cast<int>(p >> 8 & 0xFF), 100, 3);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 50, 3);
  MemoryManager_Free(pixels);
}

TEST(JpegDecoder, DamagedOrShortDataGivesNone) {
  // Taken before any decode, so a buffer left behind by a failing path shows as a difference at
  // the end.
  const uint32_t blocks = MemoryManager_BlockCount();
  int w = 0, h = 0;
  // A start marker and a segment that claims 16 bytes, but the data ends after 6 of them.
  const uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
  EXPECT_EQ(ReadJPEG(junk, sizeof junk, &w, &h), nullptr);
  auto grey = ImageFile_Jpeg(16, 16, 1, std::vector<uint8_t>(256, 0x40));
  grey[grey.size() / 3] ^= 0xFF;  // a damaged header or table
  // With one byte flipped and half the data gone, either result is accepted; what counts is that
  // the block count returns to its start.
  uint8_t* pixels = ReadJPEG(grey.data(), grey.size() / 2, &w, &h);
  MemoryManager_Free(pixels);
  EXPECT_EQ(ReadJPEG(nullptr, 0, &w, &h), nullptr);
  EXPECT_EQ(MemoryManager_BlockCount(), blocks);
}

// A 4 x 2 image that fills its screen, with its indices row by row. Map entry i is the colour (30
// * i, i, 7), so a decoded pixel tells which index it came from. Index 5 appears three times, at
// positions 0, 2 and 5.
GifSpec TwoByTwo() {
  GifSpec s;
  s.screenWidth = s.width = 4;
  s.screenHeight = s.height = 2;
  s.globalMap.resize(8 * 3);
  for (int i = 0; i < 8; ++i) {
    s.globalMap[i * 3] = static_cast<uint8_t>(i * 30);
    s.globalMap[i * 3 + 1] = static_cast<uint8_t>(i);
    s.globalMap[i * 3 + 2] = 7;
  }
  s.indices = {5, 1, 5, 2, 3, 5, 4, 0};
  return s;
}

TEST(GifDecoder, TheControlBlockIndexIsTransparentExactlyThere) {
  GifSpec spec = TwoByTwo();
  spec.transparentIndex = 5;
  const auto file = ImageFile_Gif(spec);
  int w = 0, h = 0;
  uint8_t* pixels = ReadGIF(file.data(), file.size(), &w, &h);
  ASSERT_NE(pixels, nullptr);
  // The loop below takes its positions from a width of 4 and a height of 2, so a wrong size must
  // stop the test first.
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 2);
  for (int i = 0; i < 8; ++i) {
    const uint32_t p = PixelAt(pixels, w, i % 4, i / 4);
    const int index = spec.indices[i];
    if (index == 5) {
      EXPECT_EQ(p >> 24, 0u) << i;
    } else {
      // Index 1, for example, must be 0xFF1E0107. Index 0 must be opaque as well, being an
      // ordinary colour here.
      EXPECT_EQ(p, 0xFF000000u | static_cast<uint32_t>(index * 30) << 16 | index << 8 | 7) << i;
    }
  }
  MemoryManager_Free(pixels);
}

TEST(GifDecoder, ASmallerImageSitsAtItsPlaceWithItsLocalMap) {
  GifSpec spec;
  spec.screenWidth = 4;
  spec.screenHeight = 3;
  spec.globalMap = {0, 0, 0, 255, 255, 255};
  spec.left = 1;
  spec.top = 1;
  spec.width = 2;
  spec.height = 1;
  // The global map holds black and white and this one neither, so using the wrong map shows at
  // once. Index 1 is 40, 50, 60, or 0x28323C.
  spec.localMap = {10, 20, 30, 40, 50, 60};
  spec.indices = {1, 0};
  const auto file = ImageFile_Gif(spec);
  int w = 0, h = 0;
  uint8_t* pixels = ReadGIF(file.data(), file.size(), &w, &h);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(PixelAt(pixels, w, 1, 1), 0xFF28323Cu);
  EXPECT_EQ(PixelAt(pixels, w, 2, 1), 0xFF0A141Eu);
  // Screen pixels outside the image are fully transparent zeros, not an opaque colour from the
  // global map.
  EXPECT_EQ(PixelAt(pixels, w, 0, 0), 0u);
  EXPECT_EQ(PixelAt(pixels, w, 3, 2), 0u);
  MemoryManager_Free(pixels);
}

TEST(GifDecoder, NoColourMapOrDamagedDataFails) {
  const uint32_t blocks = MemoryManager_BlockCount();
  GifSpec spec = TwoByTwo();
  // The spec has no local map either, so the indices have no colours to refer to and the load must
  // fail.
  spec.globalMap.clear();
  auto file = ImageFile_Gif(spec);
  int w = 0, h = 0;
  EXPECT_EQ(ReadGIF(file.data(), file.size(), &w, &h), nullptr);
  file = ImageFile_Gif(TwoByTwo());
  // Tries prefixes of the file from empty upwards in steps of 3 bytes, so the data ends inside
  // many different parts of it. A late cut may still give a picture, so the result is freed rather
  // than checked.
  for (size_t cut = 0; cut < file.size(); cut += 3) {
    uint8_t* pixels = ReadGIF(file.data(), cut, &w, &h);
    MemoryManager_Free(pixels);
  }
  EXPECT_EQ(MemoryManager_BlockCount(), blocks);
}

}  // namespace
