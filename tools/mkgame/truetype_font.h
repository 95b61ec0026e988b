// Glyph images of a font rasterised from a TrueType file with FreeType, for
// the fonts of a recipe that name one ("truetype").
#pragma once

#include <string>

#include "mkgame/font_writer.h"

namespace mkgame {

// Renders the characters font.first to font.last of the file at font.size
// points (72 dots an inch, as the run-time's own TrueType fonts), antialiased,
// white with the coverage as alpha, each glyph image as tall as the font's
// line with the glyph on its baseline.
// Throws std::runtime_error when the file cannot be read.
void RasteriseTrueTypeFont(const std::string& path, FontFields& font);

}  // namespace mkgame
