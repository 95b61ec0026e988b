/*
 * Keeps the table of fonts that scripts address by id, and builds glyph lists from the game data,
 * from sprite frames or from the built-in sheet; fonts made from font files are filled by
 * InitTrueType. Two parallel arrays hold fonts and names under one count, and a deleted or damaged
 * font leaves an empty slot so that other ids stay valid. Glyph lists must be sorted by character,
 * because lookup is a binary search behind a quick table for codes below 256. Font_Init comes
 * first and Font_Shutdown last. The built-in font lives outside the table and stands in for ids
 * without a font.
 */
#include "draw/font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/utf8.h"
#include "core/console.h"
#include "draw/builtin_font_glyphs.h"
#include "draw/draw_startup.h"
#include "draw/sprite.h"
#include "draw/truetype_font.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "io/game_data.h"

namespace {

// Slots in use, never more than the capacity below. A slot under the count can still be null.
int32_t g_fontCount = 0;
int32_t g_fontCapacity = 0;
CFontTW** g_fonts = nullptr;
char** g_fontNames = nullptr;
// The last 512 bytes of the "FONT" chunk: the character of each single-byte
// code; null when the chunk had no room for it.
const uint8_t* g_characterTable = nullptr;

// The font can exist while its texture is still -1; Font_CreateDefault supplies the image later.
CFontTW* g_builtinFont = nullptr;
int g_builtinTexture = -1;

// The fixed part of a font record. The glyph count is its last word, at +40, and that many 4-byte
// glyph offsets follow.
constexpr uint32_t kFontEntryBytes = 44;
// 256 codes of two bytes each.
constexpr uint32_t kCharacterTableBytes = 512;

// The capacity must not be below the present one. Only the added slots are nulled, which later
// code relies on when it tests or frees them.
void FontGrow(int32_t capacity) {
  MemoryManager_Resize(g_fonts, sizeof(CFontTW*) * static_cast<size_t>(capacity), __FILE__, __LINE__);
  MemoryManager_Resize(g_fontNames, sizeof(char*) * static_cast<size_t>(capacity), __FILE__, __LINE__);
  for (int32_t i = g_fontCapacity; i < capacity; ++i) {
    g_fonts[i] = nullptr;
    g_fontNames[i] = nullptr;
  }
  g_fontCapacity = capacity;
}

// The character table is forgotten and not freed, since it points into the game data.
void DestroyTable() {
  for (int32_t i = 0; i < g_fontCount; ++i) {
    delete g_fonts[i];
    MemoryManager_Free(g_fontNames[i]);
  }
  MemoryManager_Free(g_fonts);
  MemoryManager_Free(g_fontNames);
  g_fonts = nullptr;
  g_fontNames = nullptr;
  g_fontCount = g_fontCapacity = 0;
  g_characterTable = nullptr;
}

// A new slot at the end, named "__newfont<id>".
int32_t Append(CFontTW* font) {
  // Grows with room to spare: a full table of 10 gets 15 slots.
  if (g_fontCount == g_fontCapacity) FontGrow(g_fontCount + 5);
  const int32_t id = g_fontCount++;
  g_fonts[id] = font;
  char name[64];
  std::snprintf(name, sizeof name, "__newfont%d", id);
  g_fontNames[id] = QZ_STRDUP(name);
  return id;
}

// Takes ownership of the font either way: with a bad id it is deleted here, so the caller must not
// use it afterwards. The slot keeps its name.
bool Replace(int32_t id, CFontTW* font) {
  if (id < 0 || id >= g_fontCount) {
    delete font;
    return false;
  }
  delete g_fonts[id];
  g_fonts[id] = font;
  return true;
}

// Low byte first, whatever the machine: 0x34, 0x12 gives 0x1234. Reading single bytes also needs
// no alignment.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

float F32(const uint8_t* p) {
  const uint32_t bits = GameData_U32(p);
  float f;
  // Copying the bits avoids reading an integer through a float pointer, which the language does
  // not allow.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The UTF-8 text of the characters that codes first, first + 1, ... stand
// for, one per frame; through the character table or as themselves.
std::string CodesAsText(int32_t first, int32_t frames, bool throughTable) {
  std::string text;
  for (int32_t i = 0; i < frames; ++i) {
    // Added in 64 bits, so a start near the top of int32_t does not overflow; codes outside
    // Unicode become U+FFFD.
    const int64_t code = static_cast<int64_t>(first) + i;
    uint32_t c = code < 0 || code > 0x10FFFF ? 0xFFFD : static_cast<uint32_t>(code);
    if (throughTable) c = Font_TableCharacter(c);
    char bytes[8];
    char* cursor = bytes;
    // A zero would end the C string that the callers pass on and lose the characters of all later
    // frames, so U+FFFD takes its place.
    UTF8_EncodeChar(&cursor, c == 0 ? 0xFFFD : c);
    text.append(bytes, static_cast<size_t>(cursor - bytes));
  }
  return text;
}

}  // namespace

// Clear frees through the member pointers, so these must have their initial values before this
// body runs.
CFontTW::CFontTW() {
  margin = 0.5f;
  Clear();
}

CFontTW::~CFontTW() { Clear(); }

// Only ownedGlyphs holds records that belong to the font. For a font from the game data it is null
// and glyphs points into the container, so just the pointer array is freed. The quick table stores
// indexes into glyphs and becomes void with it.
void CFontTW::FreeGlyphs() {
  quickReady = false;
  ink.clear();
  MemoryManager_Free(glyphs);
  MemoryManager_Free(ownedGlyphs);
  glyphs = nullptr;
  ownedGlyphs = nullptr;
  glyphCount = 0;
}

void CFontTW::Clear() {
  inkTexture = nullptr;
  inkStamp = 0;
  MemoryManager_Free(name);
  name = nullptr;
  FreeTrueType();
  FreeTexture();
  FreeGlyphs();
  if (ownsPageEntry && pageEntry) {
    // Unregistered before it is freed, so the registry does not keep a dead pointer. An entry from
    // the game data is not owned and is merely let go.
    Texture_UnregisterEntry(pageEntry);
    MemoryManager_Free(pageEntry);
  }
  pageEntry = nullptr;
  ownsPageEntry = false;
  xscale = yscale = 1.0f;
  size = 12;
  bold = italic = 0;
  charset = antialias = 0;
  first = 32;
  last = 128;
  margin = 0.0f;
  sprite = -1;
  sheetWidth = sheetHeight = 0;
  lineHeight = 0;
  texture = -1;
}

// Glyphs and measures stay, so Font_FreeTextures can call this on fonts that remain in the table.
// The -1 makes a second call skip the texture.
void CFontTW::FreeTexture() {
  if (cache) FreeCache();
  if (texture >= 0) Texture_Free(texture);
  texture = -1;
}

// Makes two blocks: the records, and pointers to them. Sorting moves only the pointers, so
// ownedGlyphs[i] stays in the order of creation. With n of 0 or less the font is left without
// glyphs.
void CFontTW::AllocateOwnGlyphs(int32_t n) {
  FreeGlyphs();
  if (n <= 0) return;
  glyphs = static_cast<FontGlyph**>(QZ_ALLOC_ZERO(sizeof(FontGlyph*) * static_cast<size_t>(n)));
  ownedGlyphs = static_cast<FontGlyph*>(QZ_ALLOC_ZERO(sizeof(FontGlyph) * static_cast<size_t>(n)));
  for (int32_t i = 0; i < n; ++i) glyphs[i] = &ownedGlyphs[i];
  glyphCount = n;
}

// The sort is stable, so among glyphs of one character the first given stays first, and that is
// the one lookup returns. Indexes change, so everything stored by index is dropped beforehand.
void CFontTW::SortGlyphs() {
  quickReady = false;
  ink.clear();
  if (glyphCount > 1) {
    std::stable_sort(glyphs, glyphs + glyphCount,
                     [](const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; });
  }
}

// All offsets and counts are checked before any field is set, so a refused record leaves a cleared
// font. Glyphs and page entry are used in place, so the container must outlive the font.
bool CFontTW::LoadFromChunk(const uint8_t* base, uint32_t containerSize, uint32_t offset) {
  Clear();
  // Compared by subtraction, because offset + 44 could wrap around for a huge offset.
  if (offset > containerSize || containerSize - offset < kFontEntryBytes) return false;
  const uint8_t* e = base + offset;
  const uint32_t n = GameData_U32(e + 40);
  // Divides the room instead of multiplying the count: 0x40000000 glyphs times 4 would wrap to 0
  // and pass.
  if (n > (containerSize - offset - kFontEntryBytes) / 4) return false;
  const uint32_t entryAt = GameData_U32(e + 28);
  if (entryAt != 0 && (entryAt > containerSize || containerSize - entryAt < sizeof(TexturePageEntry))) return false;
  // Every glyph record with its kerning pairs lies whole in the container.
  std::vector<FontGlyph*> records(n);
  for (uint32_t j = 0; j < n; ++j) {
    const uint32_t at = GameData_U32(e + kFontEntryBytes + 4 * j);
    if (at > containerSize || containerSize - at < sizeof(FontGlyph)) return false;
    // The number of kerning pairs stands at +14 of the glyph and each pair takes 4 bytes after the
    // record, so 3 pairs need 12 more.
    const uint32_t pairs = U16(base + at + 14);
    if ((containerSize - at - sizeof(FontGlyph)) / 4 < pairs) return false;
    records[j] = reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(base) + at);
  }
  const char* face = GameData_GetString(GameData_U32(e + 4));
  pageEntry = entryAt ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(base) + entryAt) : nullptr;
  size = static_cast<int32_t>(GameData_U32(e + 8));
  bold = GameData_U32(e + 12) != 0;
  italic = GameData_U32(e + 16) != 0;
  // Three values in one word: 0x03010020 gives first 32, charset 1 and antialias 2. The antialias
  // byte is stored one higher, so that 0 can mean "not given" and leave the default from Clear.
  const uint32_t word = GameData_U32(e + 20);
  first = static_cast<int32_t>(word & 0xFFFF);
  if ((word >> 16) & 0xFF) charset = static_cast<int32_t>((word >> 16) & 0xFF);
  if (word >> 24) antialias = static_cast<int32_t>(word >> 24) - 1;
  last = static_cast<int32_t>(GameData_U32(e + 24));
  sheetWidth = pageEntry ? pageEntry->width : 0;
  sheetHeight = pageEntry ? pageEntry->height : 0;
  xscale = F32(e + 32);
  yscale = F32(e + 36);
  if (n > 0) {
    glyphs = static_cast<FontGlyph**>(QZ_ALLOC(sizeof(FontGlyph*) * n));
    std::copy(records.begin(), records.end(), glyphs);
    glyphCount = static_cast<int32_t>(n);
    // Lookup searches by character: records given out of order are sorted.
    SortGlyphs();
  }
  // The record's line height is not read from the data: it is the height of the tallest glyph, or
  // 0 without glyphs.
  lineHeight = 0;
  for (int32_t j = 0; j < glyphCount; ++j) lineHeight = std::max<int32_t>(lineHeight, glyphs[j]->height);
  name = QZ_STRDUP(face ? face : "");
  return true;
}

// The rows are in character order, so the list is sorted as built. Each glyph advances by exactly
// its width.
void CFontTW::InitBuiltin(int textureId) {
  Clear();
  name = QZ_STRDUP("debug");
  size = 10;
  charset = 0;
  antialias = 3;
  first = kBuiltinFontFirst;
  last = kBuiltinFontLast;
  AllocateOwnGlyphs(kBuiltinFontGlyphs);
  for (int32_t i = 0; i < kBuiltinFontGlyphs; ++i) {
    const BuiltinGlyphRow& row = kBuiltinFontTable[i];
    FontGlyph& g = ownedGlyphs[i];
    g.character = static_cast<uint16_t>(kBuiltinFontFirst + i);
    g.x = row.x;
    g.y = row.y;
    g.width = row.width;
    g.height = row.height;
    g.shift = row.width;
    g.offset = 0;
    lineHeight = std::max<int32_t>(lineHeight, row.height);
  }
  pageEntry = static_cast<TexturePageEntry*>(QZ_ALLOC_ZERO(sizeof(TexturePageEntry)));
  // Tells Clear to unregister and free this entry, which is allocated here and not part of the
  // game data.
  ownsPageEntry = true;
  pageEntry->width = pageEntry->cropWidth = pageEntry->imageWidth = kBuiltinFontSheetWidth;
  pageEntry->height = pageEntry->cropHeight = pageEntry->imageHeight = kBuiltinFontSheetHeight;
  // The field has 16 bits, so an id above 32767 would turn into another number; -1 is stored
  // instead.
  pageEntry->texture = static_cast<int16_t>(textureId >= 0 && textureId <= 0x7FFF ? textureId : -1);
  xscale = yscale = 1.0f;
  margin = 0.5f;
  sprite = -1;
  texture = -1;
}

// Pairs characters with frames in order: the first character gets frame 0. Characters beyond the
// last frame are dropped. A missing sprite leaves the font cleared.
void CFontTW::InitSprite(int32_t spriteId, const char* characters, bool proportional, int32_t separation) {
  Clear();
  const CSprite* s = Sprite_Get(spriteId);
  if (!s) return;
  sprite = spriteId;
  std::vector<uint32_t> chars;
  bool hasSpace = false;
  if (characters) {
    const int32_t length = UTF8_Length(characters);
    const char* cursor = characters;
    for (int32_t i = 0; i < length; ++i) {
      // Glyphs hold 16-bit characters: one beyond them stands as U+FFFD.
      const uint32_t c = UTF8_DecodeChar(&cursor);
      chars.push_back(c > 0xFFFF ? 0xFFFD : c);
    }
  }
  for (const uint32_t c : chars) hasSpace = hasSpace || c == ' ';
  const int32_t frames = std::max(s->frameCount, 0);
  if (chars.size() > static_cast<size_t>(frames)) chars.resize(static_cast<size_t>(frames));
  const bool appendSpace = !hasSpace;
  // "AB" on a sprite of two frames becomes three glyphs, the space being number 2, for which there
  // is no frame.
  if (appendSpace) chars.push_back(' ');
  AllocateOwnGlyphs(static_cast<int32_t>(chars.size()));
  int32_t widest = -999;
  for (int32_t i = 0; i < glyphCount; ++i) {
    int32_t left = 0, right = s->width;
    if (i < frames && proportional) {
      // A proportional glyph spans the used part of its frame: the crop box for frames on a
      // texture page, the bounding box otherwise. With an x offset of 3, a crop width of 10 and a
      // separation of 2, the shift is 12 and the offset -3. Other glyphs span the whole sprite
      // width.
      const TexturePageEntry* e = s->GetFrameEntry(i);
      if (s->entries && e) {
        left = e->xoffset;
        right = left + e->cropWidth;
      } else if (!s->entries) {
        const IntRect box = s->GetFrameBBox(i);
        left = box.left;
        right = box.right;
      }
    }
    FontGlyph& g = ownedGlyphs[i];
    g.character = static_cast<uint16_t>(chars[static_cast<size_t>(i)]);
    // The width field holds the frame number here, not a width. It goes along with the record, so
    // the link between character and frame survives SortGlyphs.
    g.width = static_cast<int16_t>(i);
    g.height = static_cast<int16_t>(s->height);
    // A damaged sprite can be as wide as an int holds: widths are added as
    // 64-bit values and kept to the glyph's 16 bits.
    g.shift = static_cast<int16_t>(int64_t{right} - left + separation);
    g.offset = static_cast<int16_t>(-int64_t{left});
    if (!(appendSpace && i == glyphCount - 1) && g.character != ' ') widest = std::max<int32_t>(widest, g.shift);
  }
  lineHeight = s->height;
  // The added space advances as far as the widest other glyph. It is still the last owned record,
  // as sorting rearranges only the pointers.
  if (appendSpace && glyphCount > 0) ownedGlyphs[glyphCount - 1].shift = static_cast<int16_t>(widest);
  SortGlyphs();
  first = glyphCount > 0 ? glyphs[0]->character : 0;
  // Counted from the first character and not taken from the last glyph: space, A and B give 32 and
  // 35.
  last = first + glyphCount;
}

// A page entry goes before the font's own texture. Its handle is why the result is wider than a
// texture id.
int64_t CFontTW::GetTexture() const { return pageEntry ? Texture_EntryHandle(pageEntry) : texture; }

int32_t CFontTW::GetGlyphIndex(uint32_t c) {
  if (c < 256) {
    if (!quickReady) {
      std::fill(std::begin(quickGlyphs), std::end(quickGlyphs), -1);
      // The first of several glyphs of one character, as the search finds.
      for (int32_t i = glyphCount - 1; i >= 0; --i) {
        if (glyphs[i] && glyphs[i]->character < 256) quickGlyphs[glyphs[i]->character] = i;
      }
      quickReady = true;
    }
    const int32_t index = quickGlyphs[c];
    if (index >= 0) {
      if (cache) MakeGlyphReady(index);
      return index;
    }
    c = kMissingGlyphCharacter;
  }
  for (;;) {
    FontGlyph** end = glyphs + glyphCount;
    FontGlyph** found = std::lower_bound(glyphs, end, c, [](const FontGlyph* g, uint32_t v) { return g->character < v; });
    // The search gives the first glyph not below c, so equality has to be tested: looking for 300
    // among 299 and 301 lands on 301.
    if (found != end && *found && (*found)->character == c) {
      const int32_t index = static_cast<int32_t>(found - glyphs);
      if (cache) MakeGlyphReady(index);
      return index;
    }
    if (c == kMissingGlyphCharacter) return -1;
    c = kMissingGlyphCharacter;
  }
}

FontGlyph* CFontTW::GetGlyph(uint32_t c) {
  const int32_t index = GetGlyphIndex(c);
  return index < 0 ? nullptr : glyphs[index];
}

int32_t CFontTW::GetGlyphShift(uint32_t c) {
  const FontGlyph* g = GetGlyph(c);
  return g ? g->shift : 0;
}

// The text ends at a zero. Only the shifts are added, so kerning does not count. The 64-bit sum is
// clamped, not wrapped, when it is returned.
int32_t CFontTW::GetLineWidth(const uint32_t* text) {
  if (!text) return 0;
  int64_t width = 0;
  for (; *text; ++text) width += GetGlyphShift(*text);
  return static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

int32_t Font_Count() { return g_fontCount; }

// Every int is accepted; ids out of range and empty slots both give null, so callers need a single
// test.
CFontTW* Font_Get(int32_t id) { return id >= 0 && id < g_fontCount ? g_fonts[id] : nullptr; }

bool Font_Exists(int32_t id) { return Font_Get(id) != nullptr; }

const char* Font_GetName(int32_t id) {
  if (!Font_Exists(id) || !g_fontNames[id]) return "<undefined>";
  return g_fontNames[id];
}

// The match is exact and case-sensitive, and the lowest id wins among equal names.
int Font_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < g_fontCount; ++i) {
    if (g_fonts[i] && g_fontNames[i] && std::strcmp(g_fontNames[i], name) == 0) return i;
  }
  return -1;
}

uint32_t Font_TableCharacter(uint32_t code) {
  if (!g_characterTable || code > 255) return code;
  // Two bytes per code: code 65 is read from bytes 130 and 131.
  return U16(g_characterTable + 2 * code);
}

void Font_Init() {
  TrueType_InitLibrary();
  // Done after the library is ready, so deleting old fonts does not meet it uninitialised.
  DestroyTable();
}

// The chunk holds the font count and then offsets counted from base, not from the chunk. The chunk
// must lie whole inside the container. A damaged font is reported and skipped without stopping the
// others.
void Font_Load(const uint8_t* data, uint32_t length, const uint8_t* base) {
  DestroyTable();
  const uint32_t size = g_gameData.size;
  if (length < 4 || !base || data < base || static_cast<uint64_t>(data - base) + length > size) return;
  const uint32_t n = GameData_U32(data);
  // A chunk of 24 bytes has room for 5 offsets at most: (24 - 4) / 4.
  if (n > (length - 4) / 4) {
    DebugConsole->Output("The game data is damaged: the font table does not fit its chunk\n");
    return;
  }
  // The character table is the chunk's last 512 bytes, after the offsets.
  if (length - 4 - 4 * n >= kCharacterTableBytes) g_characterTable = data + length - kCharacterTableBytes;
  if (n == 0) return;
  FontGrow(static_cast<int32_t>(n));
  // The full count is set before loading, so a font's id is its place in the chunk even when an
  // earlier one is absent or damaged.
  g_fontCount = static_cast<int32_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t offset = GameData_U32(data + 4 + 4 * i);
    if (offset == 0) continue;
    auto* font = new CFontTW();
    // Size is at least 4 here, because a chunk of that length fits inside it, so the subtraction
    // cannot wrap.
    const char* name = offset <= size - 4 ? GameData_GetString(GameData_U32(base + offset)) : nullptr;
    if (!name || !font->LoadFromChunk(base, size, offset)) {
      DebugConsole->Output("The game data is damaged: font %u does not fit the container\n", i);
      delete font;
      continue;
    }
    g_fonts[i] = font;
    MemoryManager_Free(g_fontNames[i]);
    g_fontNames[i] = QZ_STRDUP(name);
  }
}

void Font_FreeTextures() {
  for (int32_t i = 0; i < g_fontCount; ++i) {
    if (g_fonts[i]) g_fonts[i]->FreeTexture();
  }
}

// Fonts go before the library, because deleting one releases its TrueType data.
void Font_Shutdown() {
  Font_FreeTextures();
  DestroyTable();
  TrueType_DoneLibrary();
}

// A new id comes back whatever InitTrueType made of the file.
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
  auto* font = new CFontTW();
  font->InitTrueType(fileName, size, bold, italic, first, last);
  return Append(font);
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  const CSprite* s = Sprite_Get(sprite);
  // These codes go through the character table, while Font_ReplaceSprite takes them as they are. A
  // missing sprite gives an empty string and so an empty font.
  const std::string chars = CodesAsText(first, s ? s->frameCount : 0, true);
  return Font_AddSpriteExt(sprite, chars.c_str(), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  auto* font = new CFontTW();
  font->InitSprite(sprite, characters, proportional, separation);
  return Append(font);
}

bool Font_Replace(int32_t id, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last) {
  // Tested before the font is built, so a bad id costs no file load.
  if (id < 0 || id >= g_fontCount) return false;
  auto* font = new CFontTW();
  font->InitTrueType(fileName, size, bold, italic, first, last);
  return Replace(id, font);
}

bool Font_ReplaceSprite(int32_t id, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  if (id < 0 || id >= g_fontCount) return false;
  const CSprite* s = Sprite_Get(sprite);
  const std::string chars = CodesAsText(first, s ? s->frameCount : 0, false);
  return Font_ReplaceSpriteExt(id, sprite, chars.c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t id, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
  if (id < 0 || id >= g_fontCount) return false;
  auto* font = new CFontTW();
  font->InitSprite(sprite, characters, proportional, separation);
  return Replace(id, font);
}

// The slot stays and the count does not change, so later fonts keep their ids.
bool Font_Delete(int32_t id) {
  if (!Font_Exists(id)) return false;
  delete g_fonts[id];
  g_fonts[id] = nullptr;
  MemoryManager_Free(g_fontNames[id]);
  g_fontNames[id] = nullptr;
  return true;
}

// Built on first use. As long as the image is missing and textures can be created, each call tries
// again.
CFontTW* Font_CreateDefault() {
  if (g_builtinFont && (g_builtinTexture >= 0 || !TexturesM_CanCreate())) return g_builtinFont;
  // Made before the device could make its image, the font takes the image
  // as soon as it can be made.
  if (g_builtinTexture < 0) {
    if (TextureM* image = TexturesM_CreateEmbedded(kBuiltinFontImage)) {
      g_builtinTexture = Texture_AddExisting(image, kBuiltinFontSheetWidth, kBuiltinFontSheetHeight);
      // Without a table id nothing else would hold the image, so it is freed here and the id stays
      // -1.
      if (g_builtinTexture < 0) TexturesM_Free(image);
    }
  }
  if (!g_builtinFont) {
    g_builtinFont = new CFontTW();
    g_builtinFont->InitBuiltin(g_builtinTexture);
  } else if (g_builtinTexture >= 0 && g_builtinTexture <= 0x7FFF) {
    // Filled into the existing font, so pointers handed out earlier stay good.
    g_builtinFont->pageEntry->texture = static_cast<int16_t>(g_builtinTexture);
  }
  return g_builtinFont;
}

// Both variables return to their starting values, so a later Font_CreateDefault builds the font
// afresh.
void Font_DestroyDefault() {
  delete g_builtinFont;
  g_builtinFont = nullptr;
  if (g_builtinTexture >= 0) Texture_Free(g_builtinTexture);
  g_builtinTexture = -1;
}

// Not null even for a bad id: the built-in font is returned although its image may not have been
// made yet.
CFontTW* Font_ForText(int32_t id) {
  if (CFontTW* font = Font_Get(id)) return font;
  return Font_CreateDefault();
}
