// The DDS reader: the colours and alphas of each DXT block kind (both DXT1
// modes, explicit and interpolated alpha, premultiplied forms), blocks cut
// by the image's edge, uncompressed pixels by their bit masks, and files that
// do not hold what their header claims.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/image_dds.h"

namespace {

// Builds small DDS files in memory and checks the pixels that DDS_Decode makes of them, or that it
// refuses them. A test describes the pixel format with a Format, packs its payload by hand or with
// ColourBlock, and lets Dds put a header in front. Decode then runs the reader and hands back a
// Decoded, whose At gives one pixel to compare. Put32 writes words low byte first whatever the
// host's byte order, and both the header and the colour indices go through it.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The part of the header that differs between cases. The tests fill it by position, so the order
// of the members matters; left at its defaults it describes no pixel format, which the refusal
// test uses.
struct Format {
  uint32_t flags = 0;
  std::string fourCC;
  uint32_t bits = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
};

// Gives a 128-byte head, 4 bytes of magic and 31 words, followed by the payload as it stands. The
// payload is not checked against the size, so a test can claim more pixels than it supplies.
std::vector<uint8_t> Dds(uint32_t width, uint32_t height, const Format& f, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
  Put32(out, 124);
  Put32(out, 0x100F);
  // Height is stored before width, the reverse of this function's parameters.
  Put32(out, height);
  Put32(out, width);
  for (int i = 0; i < 14; ++i) Put32(out, 0);  // pitch, depth, mipmaps, reserved
  Put32(out, 32);
  Put32(out, f.flags);
  std::string code = f.fourCC;
  // An empty code still takes four zero bytes; otherwise the bit count and masks would move
  // forward and be read from the wrong offsets.
  code.resize(4, '\0');
  out.insert(out.end(), code.begin(), code.end());
  Put32(out, f.bits);
  for (const uint32_t m : f.masks) Put32(out, m);
  Put32(out, 0x1000);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Flag 0x4 says that the four-character code names the format, so the bit count and masks stay
// zero.
Format FourCC(const char* code) {
  Format f;
  f.flags = 0x4;
  f.fourCC = code;
  return f;
}

// A colour block: two 5:6:5 ends and the 2-bit index of each pixel.
std::vector<uint8_t> ColourBlock(uint16_t c0, uint16_t c1, const int (&indices)[16]) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8), static_cast<uint8_t>(c1),
                              static_cast<uint8_t>(c1 >> 8)};
  uint32_t bits = 0;
  // Pixel 0 takes the lowest two bits. A row of 0, 1, 2, 3 packs to 0 + 4 + 32 + 192, the byte
  // 0xE4.
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint32_t>(indices[i]) << (2 * i);
  Put32(out, bits);
  return out;
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> bgra;
  // Pixel (x, y) as 0xAARRGGBB.
  uint32_t At(int x, int y) const {
    // Rows are packed without padding, blue first. The pixel must lie inside the picture, as the
    // index is not checked here.
    const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
    // The alpha byte is widened to unsigned before the shift, because 0x80 or more shifted by 24
    // does not fit a signed int.
    return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
  }
};

// Uses EXPECT because ASSERT cannot return from a function with a result. After a failed decode
// the test goes on with whatever the reader left in d.
Decoded Decode(const std::vector<uint8_t>& file) {
  Decoded d;
  EXPECT_TRUE(DDS_Decode(file.data(), file.size(), &d.bgra, &d.width, &d.height));
  return d;
}

// As numbers red is greater than blue, so the order in which the two are passed chooses the DXT1
// mode.
constexpr uint16_t kImageDdsRed = 0xF800, kBlue = 0x001F;
// Column x of each row shows palette entry x.
constexpr int kRamp[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

TEST(DdsReader, Dxt1HasFourOpaqueColoursOrThreeAndTransparentBlack) {
  Decoded d = Decode(Dds(4, 4, FourCC("DXT1"), ColourBlock(kImageDdsRed, kBlue, kRamp)));
  ASSERT_EQ(d.width, 4);
  EXPECT_EQ(d.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(d.At(1, 0), 0xFF0000FFu);
  // Entry 2 is (2 * 255 + 0) / 3 = 170 red and 255 / 3 = 85 blue; entry 3 swaps the weights.
  EXPECT_EQ(d.At(2, 0), 0xFFAA0055u);  // two thirds red
  EXPECT_EQ(d.At(3, 3), 0xFF5500AAu);
  // The lesser end first: the midpoint, then transparent black.
  d = Decode(Dds(4, 4, FourCC("DXT1"), ColourBlock(kBlue, kImageDdsRed, kRamp)));
  EXPECT_EQ(d.At(0, 0), 0xFF0000FFu);
  // The midpoint is cut, not rounded up: 255 / 2 gives 127.
  EXPECT_EQ(d.At(2, 1), 0xFF7F007Fu);
  EXPECT_EQ(d.At(3, 2), 0x00000000u);
}

TEST(DdsReader, Dxt3AlphaIsExplicitAndItsColoursAlwaysFour) {
  std::vector<uint8_t> block;
  uint64_t alphas = 0;
  // Pixel i gets alpha i of 15, low nibble first. A nibble widens by 17, so pixel 3 comes out as
  // 0x33 and pixel 15 as 0xFF.
  for (int i = 0; i < 16; ++i) alphas |= static_cast<uint64_t>(i) << (4 * i);
  for (int i = 0; i < 8; ++i) block.push_back(static_cast<uint8_t>(alphas >> (8 * i)));
  // The lesser end first, which in DXT1 would mean three colours.
  const std::vector<uint8_t> colour = ColourBlock(kBlue, kImageDdsRed, kRamp);
  block.insert(block.end(), colour.begin(), colour.end());
  const Decoded d = Decode(Dds(4, 4, FourCC("DXT3"), block));
  // Alpha 0 does not clear the colour: the blue stays.
  EXPECT_EQ(d.At(0, 0), 0x000000FFu);
  EXPECT_EQ(d.At(3, 0), 0x33AA0055u);
  EXPECT_EQ(d.At(3, 3), 0xFFAA0055u);
}

// Interpolated alpha: eight steps when the first end is greater, else six
// and the two extremes 0 and 255.
TEST(DdsReader, Dxt5AlphaInterpolatesInEitherMode) {
  const int all[16] = {};
  // Equal ends and index 0 throughout make a plain red block, so the alpha is what varies.
  const std::vector<uint8_t> colour = ColourBlock(kImageDdsRed, kImageDdsRed, all);
  auto file = [&](uint8_t a0, uint8_t a1) {
    std::vector<uint8_t> block = {a0, a1};
    uint64_t bits = 0;
    // Pixels 0 to 7 take indices 0 to 7, three bits each. That fills 24 of the 48 bits; the other
    // eight pixels keep index 0.
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(i) << (3 * i);
    for (int i = 0; i < 6; ++i) block.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    block.insert(block.end(), colour.begin(), colour.end());
    return Dds(4, 4, FourCC("DXT5"), block);
  };
  // Index 2 is (6 * 210 + 1 * 0) / 7 = 180, and each later index is 30 less.
  const uint8_t eight[8] = {210, 0, 180, 150, 120, 90, 60, 30};
  // Index 2 is (4 * 0 + 1 * 100) / 5 = 20, in steps of 20 up to index 5; indices 6 and 7 are the
  // fixed 0 and 255.
  const uint8_t six[8] = {0, 100, 20, 40, 60, 80, 0, 255};
  Decoded d = Decode(file(210, 0));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d.At(i & 3, i >> 2) >> 24, eight[i]) << i;
  d = Decode(file(0, 100));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d.At(i & 3, i >> 2) >> 24, six[i]) << i;
  EXPECT_EQ(d.At(0, 0) & 0xFFFFFF, 0xFF0000u);
}

// DXT2 and DXT4 store colour multiplied by alpha: it comes out straight.
TEST(DdsReader, PremultipliedBlocksComeOutStraight) {
  const int all[16] = {};
  const uint16_t halfRed = 0x7800;  // red 15 of 31: 123
  // Each DXT2 nibble is 8, which widens to 136; the DXT4 ends are both 128. The division rounds to
  // nearest: 123 * 255 / 136 is 230.6 and comes out as 231, 0xE7.
  std::vector<uint8_t> dxt2(8, 0x88), dxt4 = {128, 128, 0, 0, 0, 0, 0, 0};
  for (std::vector<uint8_t>* block : {&dxt2, &dxt4}) {
    const std::vector<uint8_t> colour = ColourBlock(halfRed, halfRed, all);
    block->insert(block->end(), colour.begin(), colour.end());
  }
  EXPECT_EQ(Decode(Dds(4, 4, FourCC("DXT2"), dxt2)).At(1, 1), 0x88E70000u);  // 123 * 255 / 136
  EXPECT_EQ(Decode(Dds(4, 4, FourCC("DXT4"), dxt4)).At(1, 1), 0x80F50000u);  // 123 * 255 / 128
}

// A 5 x 3 image takes two blocks across and one down; the pixels past its
// edge are never written.
TEST(DdsReader, BlocksCutByTheEdgeFillOnlyThePicture) {
  // The second block is blue in its first column and red elsewhere. That column is x = 4, the last
  // of the picture, so red there would mean the wrong column was copied.
  const int left[16] = {}, right[16] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::vector<uint8_t> blocks = ColourBlock(kImageDdsRed, kBlue, left);
  const std::vector<uint8_t> second = ColourBlock(kImageDdsRed, kBlue, right);
  blocks.insert(blocks.end(), second.begin(), second.end());
  const Decoded d = Decode(Dds(5, 3, FourCC("DXT1"), blocks));
  ASSERT_EQ(d.bgra.size(), 5u * 3 * 4);
  EXPECT_EQ(d.At(3, 2), 0xFFFF0000u);
  EXPECT_EQ(d.At(4, 0), 0xFF0000FFu);
  EXPECT_EQ(d.At(4, 2), 0xFF0000FFu);
}

// Pixel bytes are read as a little-endian word before masking: 0x21, 0x43 is 0x4321, whose nibbles
// double to 0x44332211. Narrow channels stretch to the full range, a luminance value fills red,
// green and blue, and a format without alpha comes out opaque.
TEST(DdsReader, UncompressedPixelsFollowTheirMasks) {
  const struct {
    const char* what;
    Format format;
    std::vector<uint8_t> pixel;
    uint32_t expected;
  } cases[] = {
      {"A8R8G8B8", {0x41, "", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}, {0x30, 0x20, 0x10, 0x80}, 0x80102030},
      {"X8B8G8R8 without alpha", {0x40, "", 32, {0xFF, 0xFF00, 0xFF0000, 0}}, {0x10, 0x20, 0x30, 0x00}, 0xFF102030},
      {"R8G8B8", {0x40, "", 24, {0xFF0000, 0xFF00, 0xFF, 0}}, {0x33, 0x22, 0x11}, 0xFF112233},
      {"R5G6B5", {0x40, "", 16, {0xF800, 0x7E0, 0x1F, 0}}, {0x1F, 0xF8}, 0xFFFF00FF},
      {"A4R4G4B4", {0x41, "", 16, {0xF00, 0xF0, 0xF, 0xF000}}, {0x21, 0x43}, 0x44332211},
      {"alpha mask ignored without the alpha flag", {0x40, "", 16, {0xF00, 0xF0, 0xF, 0xF000}}, {0x21, 0x43}, 0xFF332211},
      {"L8", {0x20000, "", 8, {0xFF, 0, 0, 0}}, {0x5A}, 0xFF5A5A5A},
      {"A8L8", {0x20001, "", 16, {0xFF, 0, 0, 0xFF00}}, {0x5A, 0x40}, 0x405A5A5A},
      {"A8 alone", {0x2, "", 8, {0, 0, 0, 0xFF}}, {0x77}, 0x77000000},
  };
  for (const auto& c : cases) {
    const Decoded d = Decode(Dds(1, 1, c.format, c.pixel));
    // Stops here if the decode failed, before At would index an empty buffer.
    ASSERT_EQ(d.width, 1) << c.what;
    EXPECT_EQ(d.At(0, 0), c.expected) << c.what;
  }
  // Rows follow each other without padding: a 3-pixel 24-bit row is 9 bytes.
  Format rgb{0x40, "", 24, {0xFF0000, 0xFF00, 0xFF, 0}};
  std::vector<uint8_t> two(18, 0);
  // Byte 9 is the blue of the first pixel in row 1. With rows padded to 12 bytes it would fall in
  // row 0's padding and the pixel would be black.
  two[9] = 0xFF;
  EXPECT_EQ(Decode(Dds(3, 2, rgb, two)).At(0, 1), 0xFF0000FFu);
}

TEST(DdsReader, FilesThatDoNotHoldWhatTheyClaimAreRefused) {
  const std::vector<uint8_t> block(8, 0);
  std::vector<uint8_t> badHeader = Dds(4, 4, FourCC("DXT1"), block);
  // Byte 4 is the low byte of the header size, 124, and byte 76 below that of the pixel format
  // size, 32.
  badHeader[4] = 100;
  std::vector<uint8_t> badFormatSize = Dds(4, 4, FourCC("DXT1"), block);
  badFormatSize[76] = 24;
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"one block short", Dds(8, 4, FourCC("DXT1"), block)},
      {"one byte short", Dds(4, 4, FourCC("DXT5"), std::vector<uint8_t>(15))},
      {"uncompressed short", Dds(2, 2, Format{0x40, "", 32, {0xFF0000, 0xFF00, 0xFF, 0}}, std::vector<uint8_t>(15))},
      {"an unread four-character code", Dds(4, 4, FourCC("DX10"), std::vector<uint8_t>(64))},
      {"12 bits a pixel", Dds(1, 1, Format{0x40, "", 12, {0xF00, 0xF0, 0xF, 0}}, std::vector<uint8_t>(4))},
      {"no pixel format", Dds(1, 1, Format{}, std::vector<uint8_t>(4))},
      {"no width", Dds(0, 4, FourCC("DXT1"), block)},
      {"wider than any image", Dds(1u << 20, 1, FourCC("DXT1"), block)},
      {"more pixels than any image", Dds(16384, 16384, FourCC("DXT5"), block)},
      {"header size", badHeader},
      {"pixel format size", badFormatSize},
      {"header cut short", std::vector<uint8_t>(badHeader.begin(), badHeader.begin() + 100)},
      {"a PNG", std::vector<uint8_t>{0x89, 'P', 'N', 'G', 13, 10, 26, 10}},
  };
  for (const auto& c : cases) {
    // The output starts with three bytes so that a refusal can be seen to leave its length alone.
    std::vector<uint8_t> pixels = {1, 2, 3};
    int w = -7, h = -7;
    EXPECT_FALSE(DDS_Decode(c.file.data(), c.file.size(), &pixels, &w, &h)) << c.what;
    EXPECT_EQ(pixels.size(), 3u) << c.what;
  }
  // The size needs the header only: the file refused above for a missing block still reports 8 x
  // 4.
  int w = 0, h = 0;
  EXPECT_TRUE(DDS_GetSize(cases[0].file.data(), cases[0].file.size(), &w, &h));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
}

}  // namespace
