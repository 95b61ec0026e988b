// The image reader: every kind of file it knows, each made by another
// encoder (tests/images/, ImageMagick) or, where none writes the variant, by
// hand from the format's definition; files known by their content; TGA alpha
// that the header disowns; and sizes past the limits and cut files refused.
#include "gfx/image_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/image_files.h"

namespace {

struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<uint8_t> bgra;
  // Pixel (x, y) as 0xAARRGGBB.
  uint32_t At(int x, int y) const {
    const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
    return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
  }
};

Decoded Read(const std::vector<uint8_t>& file) {
  Decoded d;
  d.ok = Image_ReadFile(file.data(), file.size(), &d.bgra, &d.width, &d.height);
  return d;
}

// The test page: 16 x 16, a 4 x 4 stripe at the top left, the gap, another
// stripe at columns 8 to 11; everything else is the gap's colour.
struct Page {
  uint32_t left, right, gap;
};
constexpr Page kColour{0xFFFF0000, 0xFF00FFFF, 0xFF000000};
constexpr Page kColourAlpha{0xFFFF0000, 0xFF00FFFF, 0x00000000};
// Luminance of red and cyan; PBM's threshold makes them black and white.
constexpr Page kGrey{0xFF363636, 0xFFC9C9C9, 0xFF000000};
constexpr Page kBlackWhite{0xFF000000, 0xFFFFFFFF, 0xFF000000};

void ExpectPage(const Decoded& d, const Page& page, int tolerance, const std::string& what) {
  ASSERT_TRUE(d.ok) << what;
  ASSERT_EQ(d.width, 16) << what;
  ASSERT_EQ(d.height, 16) << what;
  int wrong = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint32_t want = y < 4 && x < 4 ? page.left : y < 4 && x >= 8 && x < 12 ? page.right : page.gap;
      const uint32_t got = d.At(x, y);
      for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>(got >> shift & 0xFF), b = static_cast<int>(want >> shift & 0xFF);
        if (std::abs(a - b) > tolerance && wrong++ < 4) {
          ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << got << " for " << want;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

TEST(ImageReader, FilesOfOtherEncodersReadAsThePageTheyHold) {
  const struct {
    const char* file;
    ImageFileKind kind;
    Page page;
    int tolerance;
  } cases[] = {
      {"bmp_palette4.bmp", ImageFileKind::kBmp, kColour, 0},
      {"bmp_rle8.bmp", ImageFileKind::kBmp, kColour, 0},
      // Five bits of red and blue, six of green.
      {"bmp_rgb565.bmp", ImageFileKind::kBmp, kColour, 4},
      {"bmp_x1r5g5b5.bmp", ImageFileKind::kBmp, kColour, 4},
      {"bmp_a1r5g5b5.bmp", ImageFileKind::kBmp, kColourAlpha, 4},
      {"dib_palette4.dib", ImageFileKind::kDib, kColour, 0},
      {"tga_32.tga", ImageFileKind::kTga, kColourAlpha, 0},
      {"tga_32_rle.tga", ImageFileKind::kTga, kColourAlpha, 0},
      {"tga_24.tga", ImageFileKind::kTga, kColour, 0},
      {"tga_24_rle.tga", ImageFileKind::kTga, kColour, 0},
      {"tga_mapped.tga", ImageFileKind::kTga, kColour, 0},
      {"tga_mapped_rle.tga", ImageFileKind::kTga, kColour, 0},
      {"tga_grey.tga", ImageFileKind::kTga, kGrey, 1},
      {"tga_grey_rle.tga", ImageFileKind::kTga, kGrey, 1},
      {"ppm_binary.ppm", ImageFileKind::kPnm, kColour, 0},
      {"ppm_text.ppm", ImageFileKind::kPnm, kColour, 0},
      {"pgm_binary.pgm", ImageFileKind::kPnm, kGrey, 1},
      {"pgm_text.pgm", ImageFileKind::kPnm, kGrey, 1},
      {"pbm_binary.pbm", ImageFileKind::kPnm, kBlackWhite, 0},
      {"pbm_text.pbm", ImageFileKind::kPnm, kBlackWhite, 0},
      {"hdr_rgbe.hdr", ImageFileKind::kHdr, kColour, 1},
      {"pfm_colour.pfm", ImageFileKind::kPfm, kColour, 0},
      {"pfm_grey.pfm", ImageFileKind::kPfm, kGrey, 1},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> file = ImageFile_Read(ImageFile_Fixture(c.file));
    ASSERT_FALSE(file.empty()) << c.file;
    EXPECT_EQ(Image_Recognise(file.data(), file.size()), c.kind) << c.file;
    ExpectPage(Read(file), c.page, c.tolerance, c.file);
  }
}

TEST(ImageReader, VariantsNoEncoderAtHandWritesReadAsTheFormatSays) {
  ExpectPage(Read(ImageFile_StripesRle4()), kColour, 0, "RLE4 BMP");
  ExpectPage(Read(ImageFile_StripesBgrMasks()), kColour, 0, "32-bit BMP, red in the low byte");

  // 16 bits without masks are X1R5G5B5.
  const std::vector<uint32_t> words = {0x7C00, 0x03E0, 0x001F, 0x7FFF};
  const Decoded plain16 = Read(ImageFile_BmpBitFields(2, 2, 16, words, nullptr));
  ASSERT_TRUE(plain16.ok);
  EXPECT_EQ(plain16.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(plain16.At(1, 0), 0xFF00FF00u);
  EXPECT_EQ(plain16.At(0, 1), 0xFF0000FFu);
  EXPECT_EQ(plain16.At(1, 1), 0xFFFFFFFFu);

  // PFM little-endian (a negative scale): rows bottom up; values clamped to
  // 0..1, NaN as 0.
  const float nan = std::nanf("");
  const std::vector<float> samples = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f,  // top row
                                      0.5f, 2.0f, -1.0f, nan, 0.25f, 1.0f};
  const Decoded pfm = Read(ImageFile_Pfm(2, 2, 3, samples, true));
  ASSERT_TRUE(pfm.ok);
  EXPECT_EQ(pfm.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(pfm.At(1, 0), 0xFF00FFFFu);
  EXPECT_EQ(pfm.At(0, 1), 0xFF80FF00u);
  EXPECT_EQ(pfm.At(1, 1), 0xFF0040FFu);
  const Decoded grey = Read(ImageFile_Pfm(2, 1, 1, {0.5f, 1.0f}, false));
  ASSERT_TRUE(grey.ok);
  EXPECT_EQ(grey.At(0, 0), 0xFF808080u);
  EXPECT_EQ(grey.At(1, 0), 0xFFFFFFFFu);
}

// An uncompressed true-colour TGA of one row.
std::vector<uint8_t> Tga(int bits, uint8_t descriptor, const std::vector<uint8_t>& pixels) {
  const int bytes = bits / 8;
  const int width = static_cast<int>(pixels.size()) / bytes;
  std::vector<uint8_t> file(18 + pixels.size(), 0);
  file[2] = 2;
  file[12] = static_cast<uint8_t>(width);
  file[13] = static_cast<uint8_t>(width >> 8);
  file[14] = 1;
  file[16] = static_cast<uint8_t>(bits);
  file[17] = descriptor;
  std::copy(pixels.begin(), pixels.end(), file.begin() + 18);
  return file;
}

TEST(ImageReader, TgaRowsRightToLeftAndAlphaTheHeaderDisowns) {
  // Right to left: the first pixel stored is the rightmost.
  const Decoded mirrored = Read(Tga(24, 0x30, {255, 0, 0, 0, 0, 255}));
  ASSERT_TRUE(mirrored.ok);
  EXPECT_EQ(mirrored.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(mirrored.At(1, 0), 0xFF0000FFu);

  const struct {
    uint8_t descriptor;
    uint8_t alpha0, alpha1;
    uint32_t want0, want1;
  } cases[] = {
      // No alpha bits and no alpha: opaque, as writers that keep none leave it.
      {0x20, 0, 0, 0xFFFF0000, 0xFF0000FF},
      // No alpha bits but alpha in the pixels: kept.
      {0x20, 0, 128, 0x00FF0000, 0x800000FF},
      // Eight alpha bits, all zero: transparent, as the file says.
      {0x28, 0, 0, 0x00FF0000, 0x000000FF},
  };
  for (const auto& c : cases) {
    const Decoded d = Read(Tga(32, c.descriptor, {0, 0, 255, c.alpha0, 255, 0, 0, c.alpha1}));
    ASSERT_TRUE(d.ok) << int{c.descriptor};
    EXPECT_EQ(d.At(0, 0), c.want0) << int{c.descriptor} << " " << int{c.alpha1};
    EXPECT_EQ(d.At(1, 0), c.want1) << int{c.descriptor} << " " << int{c.alpha1};
  }
}

TEST(ImageReader, FilesAreKnownByTheirContent) {
  const auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    ImageFileKind kind;
  } cases[] = {
      {"PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ImageFileKind::kPng},
      {"JPEG signature", {0xFF, 0xD8, 0xFF, 0xE0}, ImageFileKind::kJpeg},
      {"GIF signature", bytes("GIF89a"), ImageFileKind::kGif},
      {"BMP signature", bytes("BM"), ImageFileKind::kBmp},
      {"Radiance", bytes("#?RADIANCE\n"), ImageFileKind::kHdr},
      {"RGBE", bytes("#?RGBE\n"), ImageFileKind::kHdr},
      {"PFM colour", bytes("PF\n"), ImageFileKind::kPfm},
      {"PFM grey", bytes("Pf "), ImageFileKind::kPfm},
      {"PPM", bytes("P6\n"), ImageFileKind::kPnm},
      {"PBM with a comment", bytes("P1#"), ImageFileKind::kPnm},
      {"a TGA header and its pixel", Tga(24, 0x20, {1, 2, 3}), ImageFileKind::kTga},
      // Not quite any of them.
      {"PAM", bytes("P7\n"), ImageFileKind::kNone},
      {"P without a space", bytes("P6x"), ImageFileKind::kNone},
      {"text", bytes("just some text, not an image at all"), ImageFileKind::kNone},
      {"a TGA short of its pixels", Tga(24, 0x20, {1, 2}), ImageFileKind::kNone},
      {"a colour-mapped TGA without its map", [&] {
         std::vector<uint8_t> f = Tga(24, 0x20, {1, 2, 3});
         f[2] = 1;
         return f;
       }(), ImageFileKind::kNone},
      {"a TGA of interleaved rows", Tga(24, 0x60, {1, 2, 3}), ImageFileKind::kNone},
      {"nothing", {}, ImageFileKind::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(Image_Recognise(c.file.data(), c.file.size()), c.kind) << c.what;
}

TEST(ImageReader, SizesPastTheLimitsAndCutFilesAreRefused) {
  const auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  const auto cut = [](const char* name, size_t keep) {
    std::vector<uint8_t> file = ImageFile_Read(ImageFile_Fixture(name));
    file.resize(keep);
    return file;
  };
  // A TGA 20000 pixels wide, RLE: a few bytes would make it.
  std::vector<uint8_t> wideTga = Tga(24, 0x20, {1, 2, 3});
  wideTga[2] = 10;
  wideTga[12] = 20000 & 0xFF;
  wideTga[13] = 20000 >> 8;
  wideTga.resize(18 + 1000, 0);  // room for a packet for each 128 pixels
  std::vector<uint8_t> shortPfm = ImageFile_Pfm(2, 2, 3, std::vector<float>(12, 0.5f), true);
  shortPfm.pop_back();
  std::vector<uint8_t> wideRle = ImageFile_BmpRle4(1, 1, {0, 1}, {0});
  wideRle[18] = 0x20;  // width 20000
  wideRle[19] = 0x4E;
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"a wide RLE TGA", wideTga},
      {"a wide RLE4 BMP", wideRle},
      {"a wide PPM", bytes("P6\n20000 1\n255\n")},
      {"a wide PBM", bytes("P4 1 20000 ")},
      {"a wide HDR", bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 20000\n")},
      {"a wide PFM", bytes("PF\n20000 1\n-1.0\n")},
      {"a text PGM short of its samples", bytes("P2\n4 4\n255\n1 2 3\n")},
      {"a PFM short of its floats", shortPfm},
      {"a PFM of scale 0", bytes(std::string("Pf\n1 1\n0\n\0\0\0\0", 13))},
      {"a cut PPM", cut("ppm_binary.ppm", 400)},
      {"a cut BMP of 16 bits", cut("bmp_rgb565.bmp", 300)},
      {"a cut palette BMP", cut("bmp_palette4.bmp", 60)},
      {"a cut TGA", cut("tga_24.tga", 500)},
      {"an HDR cut in its first scanline", cut("hdr_rgbe.hdr", 120)},
      // A dump of no bytes: the library would never reach the scanline's end.
      {"an HDR dump of 0",
       bytes(std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n\x02\x02\x00\x08\x00\x00\x00\x00", 53))},
  };
  for (const auto& c : cases) {
    Decoded d;
    EXPECT_FALSE(Image_ReadFile(c.file.data(), c.file.size(), &d.bgra, &d.width, &d.height)) << c.what;
  }
}

}  // namespace
