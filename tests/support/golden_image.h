// Images read back from the screen or from PNG files, and their comparison
// with the golden images kept in tests/golden/.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;  // rows top to bottom, bytes blue, green, red, alpha

  uint32_t At(int x, int y) const;  // 0xAARRGGBB
  uint32_t Rgb(int x, int y) const { return At(x, y) & 0xFFFFFF; }
};

// Compares an image with tests/golden/<name>.png: every channel within the
// tolerance. A mismatch (or a missing golden image) writes <name>.actual.png
// beside it.
::testing::AssertionResult MatchesGolden(const Image& image, const std::string& name, int tolerance);
bool ReadPng(const std::string& path, Image* image);
