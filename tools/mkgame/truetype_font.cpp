/*
 * Renders a range of characters from a TrueType font into white glyph images whose alpha is the
 * coverage. Each image is as high as a full text line, with the glyph placed on a common baseline,
 * so the images line up without a vertical offset of their own.
 */
#include "mkgame/truetype_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <stdexcept>

namespace mkgame {

namespace {

// Releases the face before the library that owns it, on every way out, including exceptions.
struct Library {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Library() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

}  // namespace

void RasteriseTrueTypeFont(const std::string& path, FontFields& font) {
  Library ft;
  if (FT_Init_FreeType(&ft.library) != 0) throw std::runtime_error("FreeType could not start");
  if (FT_New_Face(ft.library, path.c_str(), 0, &ft.face) != 0) {
    throw std::runtime_error("cannot read the TrueType font " + path);
  }
  if (font.size < 1 || font.size > 512) throw std::runtime_error("a TrueType font's size runs from 1 to 512");
  if (FT_Set_Char_Size(ft.face, 0, static_cast<FT_F26Dot6>(font.size) * 64, 72, 72) != 0) {
    throw std::runtime_error("the TrueType font " + path + " has no size " + std::to_string(font.size));
  }
  // FreeType measures in 64ths of a pixel; both parts round up so that the line is not cut short.
  // An ascender of 1000 gives 16.
  const int ascent = static_cast<int>((ft.face->size->metrics.ascender + 63) >> 6);
  const int descent = static_cast<int>((-ft.face->size->metrics.descender + 63) >> 6);
  const int height = ascent + descent;
  font.glyphs.clear();
  for (int code = font.first; code <= font.last; ++code) {
    FontGlyphFields glyph;
    glyph.character = static_cast<uint16_t>(code);
    glyph.height = height;
    if (FT_Load_Char(ft.face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0) {
      // A character that fails to load still gets an entry, without an image, so there is one
      // glyph per code.
      glyph.width = 0;
      font.glyphs.push_back(glyph);
      continue;
    }
    const FT_GlyphSlot slot = ft.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Rounded to the nearest pixel: 545 gives 9.
    glyph.shift = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.offset = slot->bitmap_left;
    const int width = static_cast<int>(bitmap.width);
    if (width == 0 || bitmap.rows == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
      // Nothing to draw (the space): a clear image of its width, so that
      // the glyph's place on the sheet draws nothing.
      glyph.width = std::max(1, glyph.shift);
      glyph.image.width = glyph.width;
      glyph.image.height = height;
      glyph.image.trim = false;
      glyph.image.rgba.assign(static_cast<size_t>(glyph.width) * height * 4, 0);
      font.glyphs.push_back(std::move(glyph));
      continue;
    }
    ImageRGBA& image = glyph.image;
    image.width = width;
    image.height = height;
    image.trim = false;
    image.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    // bitmap_top counts upwards from the baseline: with an ascent of 16 and a top of 12, the first
    // row is 4. Rows outside the line are dropped below.
    const int top = ascent - slot->bitmap_top;
    for (int r = 0; r < static_cast<int>(bitmap.rows); ++r) {
      const int y = top + r;
      if (y < 0 || y >= height) continue;
      const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = row[x];
      }
    }
    glyph.width = width;
    font.glyphs.push_back(std::move(glyph));
  }
}

}  // namespace mkgame
