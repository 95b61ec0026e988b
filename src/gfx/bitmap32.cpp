/*
 * Fills a bitmap with one script colour, reads single pixels with a bounds check, and scans the
 * alpha bytes for the box of visible pixels.
 */
#include "gfx/bitmap32.h"

#include <algorithm>

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour)
    : valid_(true), width_(std::max(width, 1)), height_(std::max(height, 1)) {
  // Red and blue change places and alpha becomes 255: 0x00112233 gives 0xFF332211.
  const uint32_t argb =
      0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), argb);
}

uint32_t CBitmap32::At(int32_t x, int32_t y) const {
  if (!valid_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

BitmapBox CBitmap32::GetBoundingBox() const {
  BitmapBox box;
  if (!valid_ || pixels_.empty()) return box;
  // Starts inside out, so that the first visible pixel sets all four sides.
  box = {width_ - 1, height_ - 1, 0, 0};
  for (int32_t y = 0; y < height_; ++y) {
    const uint32_t* row = &pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_)];
    for (int32_t x = 0; x < width_; ++x) {
      if ((row[x] >> 24) == 0) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}
