/*
 * Reads PNG files into BGRA images and compares a rendered image with a stored one, byte by byte.
 * The comparison loads the expected picture through ReadPng, then checks the size, then counts the
 * channel values that are too far apart. Whichever of these fails, the reason and the picture
 * actually drawn are kept for the person who looks at the failure.
 */
#include "support/golden_image.h"

#include <png.h>

#include <cstdlib>

#include "gfx/read_back.h"

uint32_t Image::At(int x, int y) const {
  // The bytes lie blue first, so 10 20 30 FF (hex) gives 0xFF302010.
  const size_t i = (static_cast<size_t>(y) * width + x) * 4;
  return static_cast<uint32_t>(bgra[i]) | static_cast<uint32_t>(bgra[i + 1]) << 8 |
         static_cast<uint32_t>(bgra[i + 2]) << 16 | static_cast<uint32_t>(bgra[i + 3]) << 24;
}

bool ReadPng(const std::string& path, Image* image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // libpng converts whatever the file holds to this layout, so grey or palette files compare as
  // well.
  png.format = PNG_FORMAT_BGRA;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->bgra.resize(PNG_IMAGE_SIZE(png));
  const bool ok = png_image_finish_read(&png, nullptr, image->bgra.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

::testing::AssertionResult MatchesGolden(const Image& image, const std::string& name, int tolerance) {
  const std::string base = std::string(QZ_GOLDEN_DIR) + "/" + name;
  Image expected;
  std::string why;
  if (!ReadPng(base + ".png", &expected)) {
    why = "no golden image " + base + ".png";
  } else if (expected.width != image.width || expected.height != image.height) {
    why = "size differs";
  } else {
    int differing = 0;
    for (size_t i = 0; i < image.bgra.size(); ++i) {
      // A difference equal to the tolerance still passes: with 2, the values 100 and 102 match and
      // 103 does not.
      if (std::abs(static_cast<int>(image.bgra[i]) - static_cast<int>(expected.bgra[i])) > tolerance) ++differing;
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    why = std::to_string(differing) + " channel values differ by more than " + std::to_string(tolerance);
  }
  // The writer takes red, green, blue, alpha.
  std::vector<uint8_t> rgba = image.bgra;
  Pixels_SwapRedBlue(rgba.data(), image.width, image.height);
  PNG_WriteFile((base + ".actual.png").c_str(), rgba.data(), image.width, image.height);
  return ::testing::AssertionFailure() << why << "; actual image written to " << base << ".actual.png";
}

