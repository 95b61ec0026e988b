// Collision masks: built from the frames' bitmaps or a shape drawn inside
// the sprite's box. The tests that read them are the sprite shape's
// (world/sprite_shape.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "draw/sprite.h"
#include "gfx/bitmap.h"

namespace {

// The mask bytes of width x height pixels, made when missing.
void EnsureMask(SpriteMask* mask, int32_t width, int32_t height) {
  // A negative side counts as 0; cast straight to size_t it would turn into a huge count.
  const size_t pixels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
  // A mask of the right size is kept with its old bytes, so BuildMask has to clear it before
  // drawing.
  if (mask->data && mask->size == pixels) return;
  MemoryManager_Free(mask->data);
  mask->size = static_cast<uint32_t>(pixels);
  mask->data = pixels > 0 ? static_cast<uint8_t*>(QZ_ALLOC_ZERO(pixels)) : nullptr;
}

}  // namespace

// Writes one byte per pixel, row by row, 1 where solid, and then adds the solid pixels of orWith.
// The drawn shapes read the stored box, so callers set that first. An unknown shape leaves only
// orWith's pixels.
void CSprite::BuildMask(const SpriteMask* orWith, SpriteMask* out, const CBitmap32* bitmap, int32_t shape,
                        int32_t tolerance) const {
  EnsureMask(out, width, height);
  if (!out->data) return;
  std::memset(out->data, 0, out->size);
  const size_t w = static_cast<size_t>(width);
  if (shape == kMaskShapePrecise) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // The top byte is alpha, and it must exceed the tolerance: at 0 an alpha of 1 is solid, at
        // 255 nothing is.
        const int32_t alpha = bitmap ? static_cast<int32_t>(bitmap->At(x, y) >> 24) : 0;
        out->data[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = alpha > tolerance ? 1 : 0;
      }
    }
  } else if (shape >= kMaskShapeRectangle && shape <= kMaskShapeDiamond) {
    const int32_t l = bboxLeft, t = bboxTop, r = bboxRight, b = bboxBottom;
    const int64_t cx = (static_cast<int64_t>(l) + r) / 2;
    const int64_t cy = (static_cast<int64_t>(t) + b) / 2;
    // Both edges belong to the box, and the half pixel keeps them inside: with l = 0 and r = 10,
    // cx is 5 and rx 5.5, so x = 0 gives a dx of about -0.91, still solid on the centre row.
    const double rx = static_cast<double>(cx - l) + 0.5;
    const double ry = static_cast<double>(cy - t) + 0.5;
    // Only the image's pixels are written, whatever box is stored.
    for (int32_t y = std::max(t, 0); y <= std::min(b, height - 1); ++y) {
      for (int32_t x = std::max(l, 0); x <= std::min(r, width - 1); ++x) {
        bool solid = true;
        if (shape != kMaskShapeRectangle) {
          solid = false;
          if (rx > 0.0 && ry > 0.0) {
            const double dx = static_cast<double>(x - cx) / rx;
            const double dy = static_cast<double>(y - cy) / ry;
            solid = shape == kMaskShapeEllipse ? dx * dx + dy * dy < 1.0 : std::fabs(dx) + std::fabs(dy) < 1.0;
          }
        }
        out->data[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = solid ? 1 : 0;
      }
    }
  }
  if (orWith && orWith->data) {
    const size_t n = std::min<size_t>(out->size, orWith->size);
    for (size_t i = 0; i < n; ++i) {
      if (orWith->data[i]) out->data[i] = 1;
    }
  }
}

void CSprite::SetCollisionMask(bool separate, int32_t boxMode, const IntRect& box, int32_t shape,
                               int32_t tolerance) {
  if (kind != kSpriteKindBitmap) return;
  // The old masks go before the bitmaps are checked, so a sprite with too few bitmaps gets no new
  // ones here.
  FreeMasks();
  if (!bitmaps || bitmapCount < frameCount || frameCount <= 0) return;
  switch (boxMode) {
    case kBBoxAutomatic:
    case kBBoxFullImage:
      bboxLeft = 0;
      bboxTop = 0;
      bboxRight = width - 1;
      bboxBottom = height - 1;
      break;
    case kBBoxManual:
      // For a width of 32, a left of -5 becomes 0 and a right of 40 becomes 31. The inner max is
      // needed because std::clamp requires its limits in order.
      bboxLeft = std::clamp(box.left, 0, std::max(width - 1, 0));
      bboxRight = std::clamp(box.right, 0, std::max(width - 1, 0));
      bboxTop = std::clamp(box.top, 0, std::max(height - 1, 0));
      bboxBottom = std::clamp(box.bottom, 0, std::max(height - 1, 0));
      break;
    default: break;
  }
  // EnsureMask reads each entry and may free its data, so the entries must start out null and 0.
  masks = static_cast<SpriteMask*>(QZ_ALLOC_ZERO(sizeof(SpriteMask) * static_cast<size_t>(frameCount)));
  maskCount = frameCount;
  for (int32_t f = 0; f < frameCount; ++f) {
    // Frame 0 has to be built first: without separate masks each later frame gets its own pixels
    // plus frame 0's.
    const SpriteMask* orWith = separate || f == 0 ? nullptr : &masks[0];
    BuildMask(orWith, &masks[f], bitmaps[f], shape, tolerance);
  }
  hasMasks = 1;
}

// A changed value rebuilds a bitmap sprite's masks from alpha alone, replacing those
// SetCollisionMask made.
void CSprite::SetPrecise(uint8_t on) {
  if (precise == on) return;
  precise = on;
  if (kind == kSpriteKindBitmap) BuildMasksFromBitmaps();
}

void CSprite::BuildMasksFromBitmaps() {
  FreeMasks();
  if (!precise || !transparent || frameCount <= 0 || kind != kSpriteKindBitmap) return;
  if (entries && !ownsEntries) return;
  if (!bitmaps || bitmapCount < frameCount) return;
  masks = static_cast<SpriteMask*>(QZ_ALLOC_ZERO(sizeof(SpriteMask) * static_cast<size_t>(frameCount)));
  maskCount = frameCount;
  for (int32_t f = 0; f < frameCount; ++f) BuildMask(nullptr, &masks[f], bitmaps[f], kMaskShapePrecise, 0);
  hasMasks = 1;
}

