// Small image files made in memory for the decoder, sprite and background
// tests: PNG of any colour type and depth, JPEG, GIF and BMP.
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
// The decoded pixels of a PNG file (0xAARRGGBB words), for reading back what
// the run-time wrote.
bool ImageFile_ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* argb);
void ImageFile_Write(const std::string& path, const std::vector<uint8_t>& bytes);
