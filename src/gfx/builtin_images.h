// The run-time's built-in image table (drawn by tools/builtin_images, kept as
// PNG files in src/gfx/builtin_images): 17 images, 0 a plain square, 1-14 the
// particle shapes (64 x 64), 15 the built-in font's sheet (256 x 128, its
// glyphs placed by draw/builtin_font_glyphs.h), 16 the start-up picture
// (1024 x 1024).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kBuiltinImageCount = 17;

const uint8_t* BuiltinImages_Table();
size_t BuiltinImages_TableSize();

// Each image's width and height, as its PNG header gives them.
struct BuiltinImageSize {
  int32_t width;
  int32_t height;
};
extern const BuiltinImageSize kBuiltinImageSizes[kBuiltinImageCount];
