// Writes fonts ("FONT"): each font's glyph images are laid out on one sheet,
// which is packed into the texture pages like a sprite frame (untrimmed, so
// that the glyphs' places on it hold), and the chunk ends with the 512-byte
// character table.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mkgame/game_writer.h"
#include "mkgame/texture_writer.h"

namespace mkgame {

struct FontGlyphFields {
  uint16_t character = 0;
  // The glyph's pixels; an image without pixels (width 0) places nothing and
  // the glyph's size is width x height below.
  ImageRGBA image;
  int width = 0;
  int height = 0;
  int shift = 0;
  int offset = 0;
  std::vector<std::pair<uint16_t, int16_t>> kerning;
};

struct FontFields {
  bool present = true;  // false leaves the slot empty
  std::string name;
  std::string face = "Arial";
  int size = 12;
  bool bold = false;
  bool italic = false;
  int first = 32;
  int last = 127;
  int charset = 0;    // written when not 0
  int antialias = 0;  // written as antialias + 1
  float xscale = 1.0f;
  float yscale = 1.0f;
  std::vector<FontGlyphFields> glyphs;
};

// The characters of single-byte codes 0-255; empty: each code itself.
void WriteFonts(GameWriter& game, TexturePacker& packer, const std::vector<FontFields>& fonts,
                const std::vector<uint16_t>& characterTable = {});

}  // namespace mkgame
