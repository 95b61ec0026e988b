// TrueType fonts on a five-glyph face (units per em 1000, ascender 800,
// descender -200, widest advance 800): every character of the map gets its
// metrics at once and no image; the cache texture is the smallest square
// power of two from 512 holding 20 cells of the glyphs' size; a glyph is rasterised into the
// least recently filled cell when first looked up and stays there.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "draw/draw_startup.h"
#include "draw/font.h"
#include "draw/truetype_font.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "support/error_capture.h"
#include "unit/gfx/gfx_fixture.h"

namespace {

std::vector<uint8_t> FiveGlyphs() {
  std::ifstream in(QZ_TEST_TRUETYPE_SEED, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fuzz target's seed starts with the byte that picks the size.
  if (!bytes.empty()) bytes.erase(bytes.begin());
  return bytes;
}

// Sets the big-endian 16-bit field at offset of the font's table tag (the
// table directory follows the 12-byte header, 16 bytes a table).
void SetTableField(std::vector<uint8_t>* font, const char* tag, size_t offset, uint16_t value) {
  const size_t tables = (*font)[4] << 8 | (*font)[5];
  for (size_t i = 0; i < tables; ++i) {
    const uint8_t* entry = font->data() + 12 + 16 * i;
    if (std::memcmp(entry, tag, 4) != 0) continue;
    const size_t start = static_cast<size_t>(entry[8]) << 24 | entry[9] << 16 | entry[10] << 8 | entry[11];
    ASSERT_LE(start + offset + 2, font->size()) << tag;
    (*font)[start + offset] = static_cast<uint8_t>(value >> 8);
    (*font)[start + offset + 1] = static_cast<uint8_t>(value);
    return;
  }
  FAIL() << "no table " << tag;
}

// The cache texture is a device texture.
class TrueTypeFont : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    ASSERT_TRUE(StartDevice());
    Font_Init();
    bytes_ = FiveGlyphs();
    ASSERT_GT(bytes_.size(), 100u);
  }
  void TearDown() override {
    Font_Shutdown();
    GfxTest::TearDown();
  }

  void Load(CFontTW* font, int size) { font->InitTrueTypeFromBytes("five.ttf", bytes_.data(), bytes_.size(), size); }

  std::vector<uint8_t> bytes_;
};

TEST_F(TrueTypeFont, EveryCharacterHasItsMetricsAndNoImageUntilLookedUp) {
  CFontTW font;
  Load(&font, 20);
  // The map's five characters and the space made first.
  ASSERT_EQ(font.glyphCount, 6);
  EXPECT_EQ(font.GetLineHeight(), 20);
  EXPECT_EQ(font.margin, 0.0f);
  EXPECT_GE(font.GetTexture(), 0);
  int spaces = 0;
  for (int i = 0; i < font.glyphCount; ++i) {
    const FontGlyph* g = font.glyphs[i];
    if (g->character == ' ') {
      ++spaces;
      continue;
    }
    EXPECT_EQ(static_cast<uint16_t>(g->x), kGlyphNotCached) << g->character;
    EXPECT_EQ(static_cast<uint16_t>(g->y), kGlyphNotCached) << g->character;
  }
  EXPECT_EQ(spaces, 2);  // glyph 0 and the map's own space
  const FontGlyph* a = font.GetGlyph('A');
  ASSERT_NE(a, nullptr);
  // 'A' is a square from x 50 to 650 and y 0 to 700 with advance 700: at 20
  // pixels an em, 12 wide, reaching from the ascender line (16) to the
  // baseline, advancing 14.
  EXPECT_EQ(a->width, 12);
  EXPECT_EQ(a->height, 16);
  EXPECT_EQ(a->shift, 14);
  // Its left bearing of one pixel may be fitted to the grid.
  EXPECT_GE(a->offset, 0);
  EXPECT_LE(a->offset, 1);
  // A character the face lacks is drawn as the missing-glyph mark it has.
  const FontGlyph* missing = font.GetGlyph('z');
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->character, 0x25AF);
  const uint32_t text[] = {'A', 'B', 'z', 0};
  EXPECT_EQ(font.GetLineWidth(text), 14 + 13 + 12);
}

TEST_F(TrueTypeFont, TheCacheIsTheSmallestSquareThatHoldsTwentyCells) {
  // Cells as wide as the widest glyph ('O', 0.7 of the size) and as tall as
  // the one reaching lowest below the line's top (the mark 0x25AF, 0.9).
  const struct {
    int size;
    int side;
  } cases[] = {{20, 512}, {100, 512}, {150, 1024}, {300, 2048}};
  for (const auto& c : cases) {
    CFontTW font;
    Load(&font, c.size);
    ASSERT_NE(font.cache, nullptr) << c.size;
    const TextureM* texture = Texture_GetTexture(font.cache->TextureId());
    ASSERT_NE(texture, nullptr) << c.size;
    EXPECT_EQ(TextureM_Width(texture), c.side) << c.size;
    EXPECT_EQ(TextureM_Height(texture), c.side) << c.size;
    const int cw = font.cache->CellWidth(), ch = font.cache->CellHeight();
    EXPECT_EQ(ch, (c.size * 9 + 9) / 10);
    EXPECT_EQ(cw, (c.size * 7 + 9) / 10);
    EXPECT_EQ(font.cache->CellCount(), ((c.side - 4) / (cw + 2)) * ((c.side - 4) / (ch + 2))) << c.size;
    EXPECT_GE(font.cache->CellCount(), 20) << c.size;
  }
}

// A font's header can claim any size for its lines, its widest advance and its
// bounding box, and few units to the em make everything large: the cache is
// sized by the glyphs themselves, and a font whose glyphs need more than the
// largest cache is not loaded, with a message.
TEST_F(TrueTypeFont, TheCacheIsSizedByTheGlyphsAndAFontTooLargeForItIsRefused) {
  struct Field {
    const char* table;
    size_t offset;
    uint16_t value;
  };
  const struct {
    const char* what;
    std::vector<Field> fields;
    int size;
    int side;  // 0: refused
  } cases[] = {
      // hhea: line gap (8) and widest advance (10); head: bounding box (36-42).
      {"lines, advance and box out of all measure",
       {{"hhea", 8, 30000}, {"hhea", 10, 32767}, {"head", 36, 0x8000}, {"head", 38, 0x8000},
        {"head", 40, 32767}, {"head", 42, 32767}},
       100, 512},
      // head: 16 units to the em (18), 2 pixels an em: glyphs of about 100
      // pixels, an advance of 4096.
      {"few units to the em", {{"head", 18, 16}, {"hhea", 10, 32767}}, 2, 512},
      // hhea: an ascender (4) that puts every glyph 6400 pixels below the top
      // of its line.
      {"glyphs far below their line's top", {{"hhea", 4, 32000}}, 200, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> hostile = bytes_;
    for (const Field& f : c.fields) SetTableField(&hostile, f.table, f.offset, f.value);
    ErrorCapture capture;
    CFontTW font;
    font.InitTrueTypeFromBytes("hostile.ttf", hostile.data(), hostile.size(), c.size);
    const std::string console = capture.Take();
    if (c.side == 0) {
      EXPECT_EQ(font.glyphCount, 0) << c.what;
      EXPECT_EQ(font.cache, nullptr) << c.what;
      EXPECT_EQ(font.GetTexture(), -1) << c.what;
      EXPECT_NE(console.find("need a cache larger than 4096x4096 :: Unable to load font file hostile.ttf\n"),
                std::string::npos)
          << c.what << ": " << console;
      continue;
    }
    ASSERT_EQ(font.glyphCount, 6) << c.what;
    ASSERT_NE(font.cache, nullptr) << c.what;
    const TextureM* texture = Texture_GetTexture(font.cache->TextureId());
    ASSERT_NE(texture, nullptr) << c.what;
    EXPECT_EQ(TextureM_Width(texture), c.side) << c.what;
    EXPECT_EQ(TextureM_Height(texture), c.side) << c.what;
    // 'A' is drawn whole into its cell.
    const FontGlyph* a = font.GetGlyph('A');
    ASSERT_NE(a, nullptr) << c.what;
    EXPECT_LE(a->width, font.cache->CellWidth()) << c.what;
    EXPECT_LE(a->height, font.cache->CellHeight()) << c.what;
    const int bpp = TextureM_BytesPerPixel(texture);
    const size_t middle = (static_cast<size_t>(a->y + a->height * 3 / 4) * c.side + a->x + a->width / 2) * bpp;
    EXPECT_EQ(texture->shadow[middle + bpp - 1], 255) << c.what;
  }
}

TEST_F(TrueTypeFont, AGlyphIsRasterisedOnceIntoTheLeastRecentlyFilledCell) {
  CFontTW font;
  Load(&font, 20);
  ASSERT_NE(font.cache, nullptr);
  const int cw = font.cache->CellWidth(), ch = font.cache->CellHeight();
  // The cells are made row by row from (2, 2), a row going on while a cell
  // still fits in it; the first filled is the last made, the next the one
  // before it.
  const int perRow = (512 - cw - 2) / (cw + 2) + 1, last = font.cache->CellCount() - 1;
  const int lastX = 2 + (last % perRow) * (cw + 2), lastY = 2 + (last / perRow) * (ch + 2);
  ASSERT_GT(last % perRow, 0);
  const FontGlyph* a = font.GetGlyph('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->x, lastX);
  EXPECT_EQ(a->y, lastY);
  const FontGlyph* b = font.GetGlyph('B');
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->x, lastX - (cw + 2));
  EXPECT_EQ(b->y, lastY);
  // Looking 'A' up again finds it where it is.
  EXPECT_EQ(font.GetGlyph('A')->x, lastX);
  EXPECT_EQ(font.GetGlyph('B')->x, lastX - (cw + 2));
  // Its square is inked in its cell: opaque inside, clear around it.
  const TextureM* texture = Texture_GetTexture(font.cache->TextureId());
  ASSERT_NE(texture, nullptr);
  const int bpp = TextureM_BytesPerPixel(texture), width = TextureM_Width(texture);
  auto alpha = [&](int x, int y) { return texture->shadow[(static_cast<size_t>(y) * width + x) * bpp + bpp - 1]; };
  // Ink from x 1 to 12 of the cell and from row 2 (ascender 16 - square top
  // 14) to 15.
  EXPECT_EQ(alpha(lastX + 6, lastY + 8), 255);
  EXPECT_EQ(alpha(lastX + 6, lastY + 0), 0);
  EXPECT_EQ(alpha(lastX + 6, lastY + ch - 1), 0);
  EXPECT_EQ(alpha(lastX + cw - 1, lastY + 8), 0);
}

TEST_F(TrueTypeFont, FirstAndLastAreOnlyReportedAndAMissingFileLoadsNothing) {
  CFontTW font;
  font.InitTrueType("no such font.ttf", 12, true, false, -5, 1000);
  EXPECT_EQ(font.GetFirst(), 0);
  EXPECT_EQ(font.GetLast(), 255);
  EXPECT_TRUE(font.GetBold());
  EXPECT_EQ(font.glyphCount, 0);
  EXPECT_EQ(font.cache, nullptr);
  const uint32_t text[] = {'A', 0};
  EXPECT_EQ(font.GetLineWidth(text), 0);
  EXPECT_EQ(font.GetLineHeight(), 0);
  // Bytes that are no font: no face, no glyphs.
  CFontTW junk;
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  junk.InitTrueTypeFromBytes("junk.ttf", bytes, sizeof bytes, 12);
  EXPECT_EQ(junk.glyphCount, 0);
  EXPECT_EQ(junk.GetTexture(), -1);
}

}  // namespace
