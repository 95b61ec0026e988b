// Small image files made in memory for the decoder, sprite and background
// tests: PNG of any colour type and depth, JPEG, GIF, BMP and PFM; and the
// files of tests/images/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A PNG of packed rows (bit depth per sample as PNG stores it, rows without
// the filter byte). palette: RGB triples; trns: the tRNS chunk's bytes.
std::vector<uint8_t> ImageFile_Png(int width, int height, int colourType, int bitDepth,
                                   const std::vector<uint8_t>& rows, const std::vector<uint8_t>& palette = {},
                                   const std::vector<uint8_t>& trns = {});
// An 8-bit RGBA PNG from pixels 0xAARRGGBB.
std::vector<uint8_t> ImageFile_PngArgb(int width, int height, const std::vector<uint32_t>& argb);
// A baseline JPEG at quality 100: grey (components 1) or RGB (3) samples.
std::vector<uint8_t> ImageFile_Jpeg(int width, int height, int components, const std::vector<uint8_t>& samples);
// A GIF: a logical screen of screenW x screenH with a global map (or none),
// one image at (left, top) of the indices, an optional local map and a
// graphics-control block naming transparentIndex (-1: none).
struct GifSpec {
  int screenWidth = 0;
  int screenHeight = 0;
  std::vector<uint8_t> globalMap;  // RGB triples, a power of two entries; empty: none
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> localMap;
  std::vector<uint8_t> indices;
  int transparentIndex = -1;
};
std::vector<uint8_t> ImageFile_Gif(const GifSpec& spec);
// A BMP, bottom-up: 24 bits of pixels 0xRRGGBB, or 8 bits with a palette of
// 0xRRGGBB entries.
std::vector<uint8_t> ImageFile_Bmp24(int width, int height, const std::vector<uint32_t>& rgb);
std::vector<uint8_t> ImageFile_Bmp8(int width, int height, const std::vector<uint8_t>& indices,
                                    const std::vector<uint32_t>& palette);
// A 4-bit BMP compressed with RLE4: its codes as they are stored (rows bottom
// first) and a palette of 0xRRGGBB entries.
std::vector<uint8_t> ImageFile_BmpRle4(int width, int height, const std::vector<uint8_t>& codes,
                                       const std::vector<uint32_t>& palette);
// A BMP of 16- or 32-bit words (rows top first in words, stored bottom up):
// with masks (red, green, blue) compressed as bit fields, else plain (16 bits:
// X1R5G5B5).
std::vector<uint8_t> ImageFile_BmpBitFields(int width, int height, int bits, const std::vector<uint32_t>& words,
                                            const uint32_t masks[3]);
// A PFM of 1 (grey) or 3 (red, green, blue) floats a pixel, rows top first in
// samples, stored bottom up in either byte order.
std::vector<uint8_t> ImageFile_Pfm(int width, int height, int channels, const std::vector<float>& samples,
                                   bool littleEndian);

// The page of the image reader's test files (tests/images/make-images.sh) in
// the two forms no encoder at hand writes: RLE4, and 32 bits with red in the
// low byte and blue in the third (bit fields).
std::vector<uint8_t> ImageFile_StripesRle4();
std::vector<uint8_t> ImageFile_StripesBgrMasks();
// The path of a file of tests/images/, and a file's bytes (empty when it
// cannot be read).
std::string ImageFile_Fixture(const std::string& name);
std::vector<uint8_t> ImageFile_Read(const std::string& path);

// The decoded pixels of a PNG file (0xAARRGGBB words), for reading back what
// the run-time wrote.
bool ImageFile_ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* argb);
void ImageFile_Write(const std::string& path, const std::vector<uint8_t>& bytes);
