/*
 * Builds one sheet image per font, hands it to the texture packer and writes the FONT chunk: a
 * table of font offsets, the font records with their glyph tables, then 256 character codes. The
 * places found while laying out the sheet are kept by glyph index and written again as the glyph
 * coordinates. The layout must therefore give one place per glyph, drawn or not.
 */
#include "mkgame/font_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace mkgame {

namespace {

constexpr int kSheetWidth = 1024;

struct Placed {
  int x = 0, y = 0;
};

// Lays the glyph images out left to right, one pixel apart, in rows of at
// most kSheetWidth; the sheet and each glyph's place on it.
ImageRGBA Sheet(const FontFields& f, std::vector<Placed>* places) {
  // Width and height start at 1, so a font without any glyph pixels still yields a 1 x 1
  // transparent sheet.
  int x = 0, y = 0, row = 0, width = 1, height = 1;
  for (const FontGlyphFields& g : f.glyphs) {
    Placed p;
    if (g.image.width > 0) {
      if (g.image.rgba.size() != static_cast<size_t>(g.image.width) * g.image.height * 4) {
        throw std::runtime_error("a glyph of font " + f.name + " needs its pixels");
      }
      // At x 1000 a glyph 30 wide would end at 1030, past 1024, so it opens a new row. The x > 0
      // test keeps a glyph wider than the limit from leaving an empty row; the sheet grows to its
      // width instead.
      if (x > 0 && x + g.image.width > kSheetWidth) {
        x = 0;
        y += row + 1;
        row = 0;
      }
      p = {x, y};
      x += g.image.width + 1;
      row = std::max(row, g.image.height);
      width = std::max(width, p.x + g.image.width);
      height = std::max(height, p.y + g.image.height);
    }
    // Glyphs without pixels get the place 0, 0, which keeps this list in step with f.glyphs.
    places->push_back(p);
  }
  ImageRGBA sheet;
  sheet.width = width;
  sheet.height = height;
  sheet.trim = false;
  sheet.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  for (size_t i = 0; i < f.glyphs.size(); ++i) {
    const ImageRGBA& image = f.glyphs[i].image;
    for (int r = 0; r < image.height && image.width > 0; ++r) {
      std::memcpy(&sheet.rgba[(static_cast<size_t>((*places)[i].y + r) * width + (*places)[i].x) * 4],
                  &image.rgba[static_cast<size_t>(r) * image.width * 4], static_cast<size_t>(image.width) * 4);
    }
  }
  return sheet;
}

}  // namespace

void WriteFonts(GameWriter& game, TexturePacker& packer, const std::vector<FontFields>& fonts,
                const std::vector<uint16_t>& characterTable) {
  if (!characterTable.empty() && characterTable.size() != 256) {
    throw std::runtime_error("a character table has 256 entries");
  }
  ChunkWriter& head = game.Chunk("FONT");
  // The index is kept and the chunk looked up again after packer calls, because a reference into
  // the writer's chunk vector dangles once a chunk is added.
  const int chunk = head.Here().chunk;
  head.U32(static_cast<uint32_t>(fonts.size()));
  std::vector<uint32_t> slots;
  for (size_t i = 0; i < fonts.size(); ++i) {
    slots.push_back(head.size());
    head.U32(0);
  }
  for (size_t i = 0; i < fonts.size(); ++i) {
    const FontFields& f = fonts[i];
    if (!f.present) continue;
    std::vector<Placed> places;
    const ImageRGBA sheet = Sheet(f, &places);
    ChunkWriter& c = game.ChunkAt(chunk);
    c.PatchRef(slots[i], Label{chunk, c.size()});
    c.StringRef(f.name);
    c.StringRef(f.face);
    c.I32(f.size);
    c.U32(f.bold ? 1 : 0);
    c.U32(f.italic ? 1 : 0);
    // Three fields share this word: first 32, charset 0 and antialias 0 give 0x01000020.
    c.U32((static_cast<uint32_t>(f.first) & 0xFFFF) | (static_cast<uint32_t>(f.charset) & 0xFF) << 16 |
          (static_cast<uint32_t>(f.antialias + 1) & 0xFF) << 24);
    c.I32(f.last);
    packer.RefEntry(game, chunk, packer.Add(sheet));
    ChunkWriter& e = game.ChunkAt(chunk);
    e.F32(f.xscale);
    e.F32(f.yscale);
    e.U32(static_cast<uint32_t>(f.glyphs.size()));
    const uint32_t table = e.size();
    for (size_t j = 0; j < f.glyphs.size(); ++j) e.U32(0);
    for (size_t j = 0; j < f.glyphs.size(); ++j) {
      const FontGlyphFields& g = f.glyphs[j];
      e.PatchRef(table + 4 * static_cast<uint32_t>(j), Label{chunk, e.size()});
      const bool drawn = g.image.width > 0;
      e.U16(g.character);
      e.U16(static_cast<uint16_t>(places[j].x));
      e.U16(static_cast<uint16_t>(places[j].y));
      e.U16(static_cast<uint16_t>(drawn ? g.image.width : g.width));
      e.U16(static_cast<uint16_t>(drawn ? g.image.height : g.height));
      e.U16(static_cast<uint16_t>(g.shift));
      e.U16(static_cast<uint16_t>(g.offset));
      e.U16(static_cast<uint16_t>(g.kerning.size()));
      for (const auto& [other, amount] : g.kerning) {
        e.U16(other);
        e.U16(static_cast<uint16_t>(amount));
      }
    }
  }
  // Written even when there are no fonts, straight after the last record.
  ChunkWriter& tail = game.ChunkAt(chunk);
  for (int code = 0; code < 256; ++code) {
    tail.U16(characterTable.empty() ? static_cast<uint16_t>(code) : characterTable[static_cast<size_t>(code)]);
  }
}

}  // namespace mkgame
