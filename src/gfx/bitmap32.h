// The working form of images made or changed on the CPU side: plain 32-bit
// pixels, each the little-endian word 0xAARRGGBB (bytes blue, green, red,
// alpha), rows of `width` pixels, top row first. Sprites made at run time keep
// one per frame; collision masks and automatic boxes are computed from them.
#pragma once

#include <cstdint>
#include <vector>


// A box of pixels, bounds included.
struct BitmapBox {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

class CBitmap32 {
 public:
  CBitmap32() = default;
  // width x height (each at least 1) of the script colour 0x00BBGGRR, opaque.
  CBitmap32(int32_t width, int32_t height, uint32_t colour);
  virtual ~CBitmap32() = default;
  CBitmap32(const CBitmap32&) = default;
  CBitmap32& operator=(const CBitmap32&) = default;

  bool IsValid() const { return valid_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  uint32_t* Pixels() { return pixels_.data(); }
  const uint32_t* Pixels() const { return pixels_.data(); }
  // The pixel at (x, y); 0 (transparent) outside the bitmap.
  uint32_t At(int32_t x, int32_t y) const;
  // The box of the pixels whose alpha is not 0: all zero for an invalid or
  // empty bitmap, {width - 1, height - 1, 0, 0} when every pixel is
  // transparent.
  BitmapBox GetBoundingBox() const;

 private:
  bool valid_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint32_t> pixels_;
};
