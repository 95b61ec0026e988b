// Fonts: the "FONT" chunk read in place (fields, glyphs, the character table,
// damaged entries), glyph lookup with the missing-glyph mark, the unscaled
// line measures, sprite fonts, the table's slots and names, and the built-in
// font's telling rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "draw/builtin_font_glyphs.h"
#include "draw/draw_startup.h"
#include "draw/font.h"
#include "draw/sprite.h"
#include "gfx/bitmap.h"
#include "mkgame/font_writer.h"
#include "mkgame/game_writer.h"
#include "support/error_capture.h"
#include "io/game_data.h"

namespace {

// Widens a byte string into the zero-terminated run of 32-bit codes that GetLineWidth takes. Going
// through unsigned char keeps a byte of 0x80 or more at 128..255 instead of sign-extending it to a
// huge code. Bytes are not decoded as UTF-8, and an empty string gives just the closing 0.
std::vector<uint32_t> Text(const char* s) {
  std::vector<uint32_t> t;
  for (; *s; ++s) t.push_back(static_cast<unsigned char>(*s));
  t.push_back(0);
  return t;
}

// A solid white, fully opaque image. The cast comes first so that the whole product is computed in
// size_t.
mkgame::ImageRGBA Block(int w, int h) {
  mkgame::ImageRGBA image;
  image.width = w;
  image.height = h;
  image.rgba.assign(static_cast<size_t>(w) * h * 4, 255);
  return image;
}

// The shift is passed apart from the width, so a test can tell which of them a measure adds up:
// 'A' below is 7 wide but advances by 8.
mkgame::FontGlyphFields Glyph(uint16_t c, int w, int h, int shift, int offset = 0) {
  mkgame::FontGlyphFields g;
  g.character = c;
  g.image = Block(w, h);
  g.shift = shift;
  g.offset = offset;
  return g;
}

// Copies the bytes because a field's position in the vector need not be aligned for a uint32_t.
// The caller must keep at + 4 within b.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

// The fonts loaded here point into g_gameData.bytes, so the container has to outlive them. Load
// replaces it and TearDown releases it.
class FontChunk : public ::testing::Test {
 protected:
  void SetUp() override { Font_Init(); }
  // The fonts go before the container they point into. The state is then reset so that the next
  // test's Load does not free the same bytes again.
  void TearDown() override {
    Font_Shutdown();
    Sprite_DeleteAll();
    MemoryManager_Free(g_gameData.bytes);
    g_gameData = GameDataState{};
  }

  // Builds a container of the fonts and reads its FONT chunk as the chunk
  // pass does; edit may change the container's bytes first.
  void Load(const std::vector<mkgame::FontFields>& fonts, const std::vector<uint16_t>& table = {},
            void (*edit)(std::vector<uint8_t>&, size_t font) = nullptr) {
    mkgame::GameWriter game;
    mkgame::WriteHeader(game, mkgame::HeaderFields{});
    mkgame::TexturePacker packer;
    mkgame::WriteFonts(game, packer, fonts, table);
    packer.WritePageEntries(game, 256);
    std::vector<uint8_t> bytes = game.Build();
    size_t start = 0;
    // The container starts with an 8-byte head, and each chunk with a tag and a length of 4 bytes
    // each. A chunk at 8 with length 20 therefore puts the next one at 36. start is the chunk's
    // data, 8 past its tag, and stays 0 when no FONT chunk is found.
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + U32At(bytes, at + 4)) {
      if (std::memcmp(&bytes[at], "FONT", 4) == 0) start = at + 8;
    }
    // A failed ASSERT leaves only Load, so the calling test would go on without a loaded chunk.
    ASSERT_NE(start, 0u);
    if (edit) edit(bytes, start);
    // A test may call Load more than once. Pointers to fonts or glyphs taken from an earlier Load
    // are stale from here on.
    MemoryManager_Free(g_gameData.bytes);
    // The engine's allocator is used because MemoryManager_Free releases the block later.
    g_gameData.bytes = static_cast<uint8_t*>(QZ_ALLOC(bytes.size()));
    std::memcpy(g_gameData.bytes, bytes.data(), bytes.size());
    g_gameData.size = static_cast<uint32_t>(bytes.size());
    // The chunk's length sits in the 4 bytes before its data. The last argument is the container's
    // start, from which the offsets inside the font entries are counted.
    Font_Load(g_gameData.bytes + start, U32At(bytes, start - 4), g_gameData.bytes);
  }

  // The glyphs have the heights 10, 12 and 1 and the shifts 8, 6 and 4, from which the tests
  // derive their sums. The range 32..90 includes 'Z' (90), which has no glyph on purpose.
  static mkgame::FontFields Blocks() {
    mkgame::FontFields f;
    f.name = "fnt_blocks";
    f.face = "Blocky";
    f.size = 9;
    f.bold = true;
    f.first = 32;
    f.last = 90;
    f.charset = 1;
    f.antialias = 2;
    f.glyphs = {Glyph('A', 7, 10, 8), Glyph('B', 5, 12, 6, 1), Glyph(' ', 1, 1, 4)};
    return f;
  }
};

TEST_F(FontChunk, EntryFieldsAndGlyphsAreReadInPlace) {
  Load({Blocks()});
  ASSERT_EQ(Font_Count(), 1);
  CFontTW* f = Font_Get(0);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(Font_GetName(0), "fnt_blocks");
  EXPECT_STREQ(f->GetName(), "Blocky");
  EXPECT_EQ(f->GetSize(), 9);
  EXPECT_TRUE(f->GetBold());
  EXPECT_FALSE(f->GetItalic());
  EXPECT_EQ(f->GetFirst(), 32);
  EXPECT_EQ(f->charset, 1);
  EXPECT_EQ(f->antialias, 2);
  EXPECT_EQ(f->GetLast(), 90);
  EXPECT_EQ(f->GetLineHeight(), 12);  // the tallest glyph
  ASSERT_NE(f->pageEntry, nullptr);
  EXPECT_EQ(f->margin, 0.0f);
  const FontGlyph* b = f->GetGlyph('B');
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->shift, 6);
  EXPECT_EQ(b->offset, 1);
  // Glyphs lie in the container itself.
  EXPECT_GE(reinterpret_cast<const uint8_t*>(b), g_gameData.bytes);
  EXPECT_LT(reinterpret_cast<const uint8_t*>(b), g_gameData.bytes + g_gameData.size);
  // Lookup goes by the resource's name, not by the face name that GetName answers.
  EXPECT_EQ(Font_Find("fnt_blocks"), 0);
  EXPECT_EQ(Font_Find("Blocky"), -1);
}

TEST_F(FontChunk, MissingGlyphsFallBackToTheMarkWhenTheFontHasIt) {
  mkgame::FontFields plain = Blocks();
  mkgame::FontFields marked = Blocks();
  // The mark's shift, 11, differs from every other glyph's, so a line width shows whether the mark
  // stood in.
  marked.glyphs.push_back(Glyph(0x25AF, 3, 3, 11));
  Load({plain, marked});
  EXPECT_EQ(Font_Get(0)->GetGlyph('Z'), nullptr);
  // Cut to 16 bits, 0x10041 would be 0x41, the code of 'A'.
  EXPECT_EQ(Font_Get(0)->GetGlyph(0x10041), nullptr);  // beyond 16 bits, never 'A'
  ASSERT_NE(Font_Get(1)->GetGlyph('Z'), nullptr);
  EXPECT_EQ(Font_Get(1)->GetGlyph('Z')->character, 0x25AF);
  // 'A' adds 8 and the missing 'Z' takes the mark's 11, 19 in all. Without a mark, as in the next
  // line, a missing character adds 0.
  EXPECT_EQ(Font_Get(1)->GetLineWidth(Text("AZ").data()), 8 + 11);
  EXPECT_EQ(Font_Get(0)->GetLineWidth(Text("AZ B").data()), 8 + 0 + 4 + 6);
  EXPECT_EQ(Font_Get(0)->GetLineWidth(Text("").data()), 0);
  EXPECT_EQ(Font_Get(0)->GetLineWidth(nullptr), 0);
}

TEST_F(FontChunk, AScaledPageFontMeasuresUnscaled) {
  mkgame::FontFields big = Blocks();
  // The two factors differ from each other and from 1, so either one leaking into a measure would
  // show: "AB" stays 8 + 6 = 14, not 28, and the height stays 12, not 36.
  big.xscale = 2.0f;
  big.yscale = 3.0f;
  Load({Blocks(), big});
  EXPECT_EQ(Font_Get(1)->xscale, 2.0f);
  EXPECT_EQ(Font_Get(1)->GetLineWidth(Text("AB").data()), Font_Get(0)->GetLineWidth(Text("AB").data()));
  EXPECT_EQ(Font_Get(1)->GetLineHeight(), 12);
}

TEST_F(FontChunk, EmptySlotsAndTheCharacterTable) {
  mkgame::FontFields empty;
  // An absent font still takes up its index, so the real font lands in slot 1.
  empty.present = false;
  std::vector<uint16_t> table(256);
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint16_t>(i < 128 ? i : 63);
  Load({empty, Blocks()}, table);
  EXPECT_EQ(Font_Count(), 2);
  EXPECT_FALSE(Font_Exists(0));
  EXPECT_STREQ(Font_GetName(0), "<undefined>");
  // An index outside the table gets the same name as an empty slot.
  EXPECT_STREQ(Font_GetName(7), "<undefined>");
  EXPECT_EQ(Font_TableCharacter(65), 65u);
  EXPECT_EQ(Font_TableCharacter(200), 63u);
  EXPECT_EQ(Font_TableCharacter(300), 300u);  // past the table: the code itself
}

// Damaged entries leave their slot empty; the rest of the chunk is read.
TEST_F(FontChunk, EntriesThatRunPastTheContainerAreRefused) {
  ErrorCapture capture;
  // The unary plus turns each captureless lambda into a plain function pointer. That gives the
  // list one element type, and one that Load's edit parameter accepts.
  const auto cases = {
      +[](std::vector<uint8_t>& b, size_t font) {  // a glyph offset far away
        // The chunk's data begins with the font count, so the offset of font 0's entry follows at
        // + 4. It counts from the container's start and can index b directly.
        const uint32_t entry = U32At(b, font + 4);
        // Adding 16 to this value already passes the signed 32-bit maximum, so a bounds check that
        // adds before comparing could wrap.
        const uint32_t bad = 0x7FFFFFF0;
        std::memcpy(&b[entry + 44], &bad, 4);
      },
      +[](std::vector<uint8_t>& b, size_t font) {  // a kerning count past the end
        const uint32_t entry = U32At(b, font + 4);
        const uint32_t glyph = U32At(b, entry + 44);
        // The two bytes make the 16-bit kerning count 65535.
        b[glyph + 14] = 0xFF;
        b[glyph + 15] = 0xFF;
      },
      +[](std::vector<uint8_t>& b, size_t font) {  // a glyph count past the chunk
        const uint32_t entry = U32At(b, font + 4);
        // Times 4 bytes per glyph offset this is 2^32, which is 0 in 32-bit arithmetic. A check on
        // the wrapped product would let it pass.
        const uint32_t bad = 0x40000000;
        std::memcpy(&b[entry + 40], &bad, 4);
      },
      +[](std::vector<uint8_t>& b, size_t font) {  // a page entry outside
        const uint32_t entry = U32At(b, font + 4);
        // The page entry starts inside the container but has only 4 bytes left there, so checking
        // its start alone is not enough.
        const uint32_t bad = static_cast<uint32_t>(b.size()) - 4;
        std::memcpy(&b[entry + 28], &bad, 4);
      },
  };
  for (auto edit : cases) {
    // Only font 0 is damaged. Font 1 being present shows that loading went on past the refused
    // entry.
    Load({Blocks(), Blocks()}, {}, edit);
    EXPECT_EQ(Font_Count(), 2);
    EXPECT_FALSE(Font_Exists(0));
    EXPECT_TRUE(Font_Exists(1));
    EXPECT_NE(capture.Take().find("font 0 does not fit the container"), std::string::npos);
  }
}

TEST_F(FontChunk, AddedFontsGrowTheTableAndAreNamedByTheirSlot) {
  Load({});
  ErrorCapture capture;
  // Adding succeeds and answers the next index even though the file cannot be found. Six adds to
  // an empty table make it grow.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Font_Add("missing.ttf", 12, false, false, 32, 127), i);
  EXPECT_STREQ(Font_GetName(5), "__newfont5");
  EXPECT_NE(capture.Take().find("FreeType :: unable to find font file missing.ttf"), std::string::npos);
  // A font whose file is missing measures nothing.
  EXPECT_EQ(Font_Get(5)->GetLineWidth(Text("abc").data()), 0);
  EXPECT_EQ(Font_Get(5)->GetLineHeight(), 0);
  EXPECT_TRUE(Font_Delete(2));
  EXPECT_FALSE(Font_Delete(2));
  // Slot 9 lies outside the table and is refused, while slot 2, emptied by the delete, can be
  // filled again.
  EXPECT_FALSE(Font_Replace(9, "x.ttf", 1, false, false, 0, 0));
  EXPECT_TRUE(Font_Replace(2, "y.ttf", 1, false, false, 0, 0));
  EXPECT_STREQ(Font_GetName(2), "<undefined>");  // the slot's name went with the delete
  EXPECT_TRUE(Font_Exists(2));
}

class SpriteFont : public FontChunk {
 protected:
  // A sprite of frames frames, 16 x 12, whose frame f has its only opaque
  // columns 3..10 when boxed is set.
  int32_t Sprite(int frames, bool boxed = false) {
    const int32_t id = Sprite_New();
    CSprite* s = Sprite_Get(id);
    s->width = 16;
    s->height = 12;
    s->frameCount = frames;
    s->bitmaps = static_cast<CBitmap32**>(QZ_ALLOC_ZERO(sizeof(CBitmap32*) * frames));
    s->bitmapCount = frames;
    for (int f = 0; f < frames; ++f) {
      s->bitmaps[f] = new CBitmap32(16, 12, 0);
      for (int i = 0; i < 16 * 12; ++i) {
        const int x = i % 16;
        // When boxed, the pixels outside columns 3..10 are wholly 0, which gives the frame a left
        // edge of 3 and a right edge of 10. Otherwise the full 16 columns are opaque.
        s->bitmaps[f]->GetPixels()[i] = boxed && (x < 3 || x > 10) ? 0 : 0xFFFFFFFF;
      }
    }
    return id;
  }
  // Lists the codes in the order of the glyph array, so comparing the result checks the order as
  // well as the contents.
  std::vector<uint32_t> Characters(const CFontTW* f) {
    std::vector<uint32_t> chars;
    for (int32_t i = 0; i < f->glyphCount; ++i) chars.push_back(f->glyphs[i]->character);
    return chars;
  }
};

TEST_F(SpriteFont, ASpaceIsAddedWithTheWidestShift) {
  Load({});
  const int32_t sprite = Sprite(3, true);
  const CFontTW* f = Font_Get(Font_AddSpriteExt(sprite, "ABC", true, 2));
  EXPECT_EQ(Characters(f), (std::vector<uint32_t>{' ', 'A', 'B', 'C'}));
  EXPECT_EQ(f->GetFirst(), 32);
  EXPECT_EQ(f->GetLast(), 36);
  EXPECT_EQ(f->GetLineHeight(), 12);
  // Load({}) left no fonts, so the last slot holds the font just added. This is f again, without
  // the const.
  CFontTW* mutableFont = Font_Get(Font_Count() - 1);
  const FontGlyph* a = mutableFont->GetGlyph('A');
  EXPECT_EQ(a->shift, 9);  // right 10 - left 3 + separation 2
  // The negative offset moves the drawn frame left over its 3 clear columns.
  EXPECT_EQ(a->offset, -3);
  EXPECT_EQ(a->width, 0);  // its frame
  EXPECT_EQ(mutableFont->GetGlyph('C')->width, 2);
  EXPECT_EQ(mutableFont->GetGlyph(' ')->shift, 9);
  // Not proportional: the sprite's width.
  CFontTW* fixed = Font_Get(Font_AddSpriteExt(sprite, "ABCDE", false, 0));
  // Five characters meet three frames, so 'D' and 'E' are dropped.
  EXPECT_EQ(Characters(fixed), (std::vector<uint32_t>{' ', 'A', 'B', 'C'}));
  EXPECT_EQ(fixed->GetGlyph('A')->shift, 16);
  EXPECT_EQ(fixed->GetGlyph('A')->offset, 0);
}

TEST_F(SpriteFont, ASpaceBeyondTheFramesGoesWithThemAndNoneIsAdded) {
  Load({});
  const int32_t sprite = Sprite(2);
  CFontTW* f = Font_Get(Font_AddSpriteExt(sprite, "AB C", false, 0));
  // The space is third in the string and there are two frames, so it is dropped along with 'C'.
  // Having been in the string, it is not added again either.
  EXPECT_EQ(Characters(f), (std::vector<uint32_t>{'A', 'B'}));
  EXPECT_EQ(f->GetGlyph(' '), nullptr);
  // No frames but the characters: only the added space, with shift -999.
  CFontTW* none = Font_Get(Font_AddSpriteExt(Sprite(0), "AB", false, 0));
  ASSERT_EQ(none->glyphCount, 1);
  EXPECT_EQ(none->glyphs[0]->shift, -999);
  // A sprite that does not exist leaves the font empty.
  CFontTW* missing = Font_Get(Font_AddSpriteExt(999, "AB", false, 0));
  EXPECT_EQ(missing->glyphCount, 0);
  EXPECT_EQ(missing->sprite, -1);
}

TEST_F(SpriteFont, CodesGoThroughTheCharacterTableOrStandForThemselves) {
  std::vector<uint16_t> table(256);
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint16_t>(i < 128 ? i : 63);
  Load({}, table);
  const int32_t sprite = Sprite(3);
  CFontTW* mapped = Font_Get(Font_AddSprite(sprite, 200, false, 0));
  // The three frames stand for 200, 201 and 202, which the table all turns into 63. The repeated
  // codes stay in the array, and the lookup must still find one of them.
  EXPECT_EQ(Characters(mapped), (std::vector<uint32_t>{' ', 63, 63, 63}));
  EXPECT_NE(mapped->GetGlyph(63), nullptr);
  // Past the table's 256 entries the codes are themselves.
  CFontTW* past = Font_Get(Font_AddSprite(sprite, 255, false, 0));
  // 255 is the last code in the table and becomes 63.
  EXPECT_EQ(Characters(past), (std::vector<uint32_t>{' ', 63, 256, 257}));
  // Replacing takes the codes themselves.
  ASSERT_TRUE(Font_ReplaceSprite(0, sprite, 200, false, 0));
  EXPECT_EQ(Characters(Font_Get(0)), (std::vector<uint32_t>{' ', 200, 201, 202}));
}

TEST_F(SpriteFont, WithoutATableEveryCodeStandsForItself) {
  Load({});  // a chunk of 4 bytes and the table: give one without any
  MemoryManager_Free(g_gameData.bytes);
  g_gameData = GameDataState{};
  Font_Init();
  // A font count of 0 and nothing after it, so only the chunk's length of 4 tells that there is no
  // character table.
  std::vector<uint8_t> chunk = {0, 0, 0, 0};
  g_gameData.bytes = static_cast<uint8_t*>(QZ_ALLOC(chunk.size()));
  std::memcpy(g_gameData.bytes, chunk.data(), chunk.size());
  g_gameData.size = 4;
  Font_Load(g_gameData.bytes, 4, g_gameData.bytes);
  EXPECT_EQ(Font_TableCharacter(200), 200u);
  CFontTW* f = Font_Get(Font_AddSprite(Sprite(2), 65, false, 0));
  EXPECT_EQ(Characters(f), (std::vector<uint32_t>{' ', 'A', 'B'}));
}

TEST(BuiltinFont, TellingRowsLineHeightAndMargin) {
  CFontTW f;
  f.InitBuiltin(-1);
  EXPECT_STREQ(f.GetName(), "debug");
  EXPECT_EQ(f.GetSize(), 10);
  // One glyph for each code from 32 to 136: 136 - 32 + 1 = 105.
  EXPECT_EQ(f.glyphCount, 105);
  EXPECT_EQ(f.GetFirst(), 32);
  EXPECT_EQ(f.GetLast(), 136);
  EXPECT_EQ(f.GetLineHeight(), 15);
  EXPECT_EQ(f.margin, 0.5f);
  EXPECT_EQ(f.antialias, 3);
  struct Row {
    uint32_t c;
    int x, y, w, h;
  };
  for (const Row& r : {Row{32, 255, 2, 7, 13}, Row{33, 7, 2, 7, 13}, Row{64, 0, 32, 13, 13}, Row{65, 14, 32, 11, 13},
                       Row{126, 143, 81, 8, 15}, Row{136, 134, 103, 13, 13}}) {
    const FontGlyph* g = f.GetGlyph(r.c);
    ASSERT_NE(g, nullptr) << r.c;
    // The width is expected twice because each of these glyphs advances by exactly its width.
    EXPECT_EQ((std::vector<int>{g->x, g->y, g->width, g->height, g->shift}),
              (std::vector<int>{r.x, r.y, r.w, r.h, r.w}))
        << r.c;
  }
  EXPECT_EQ(f.GetGlyph(137), nullptr);
  // Every glyph lies on the 256 x 128 sheet, except the space, which draws nothing.
  for (int i = 1; i < kBuiltinFontGlyphs; ++i) {
    const BuiltinGlyphRow& r = kBuiltinFontTable[i];
    EXPECT_LE(r.x + r.width, 256) << i;
    EXPECT_LE(r.y + r.height, 128) << i;
    EXPECT_LE(r.height, 15) << i;
  }
}

}  // namespace
