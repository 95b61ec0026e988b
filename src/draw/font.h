// Fonts: the font record with its glyphs, the font table read from the
// "FONT" chunk and grown at run time, glyph lookup and the line measures,
// fonts made from the frames of a sprite, the built-in font that text uses
// when no valid font is chosen, and TrueType fonts rasterised into a glyph
// cache (truetype_font.cpp). Drawing one line of glyphs is glyph_quads.cpp.
//
// Text inside the run-time's text code is a zero-terminated array of
// characters (uint32_t each); glyphs carry 16-bit characters, so a character
// above 0xFFFF finds no glyph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TexturePageEntry;
struct TextureM;
class GlyphCache;
struct GlyphCell;

// A glyph record, the same 16 bytes in the "FONT" chunk and in memory; its
// kerning pairs {u16 other character, i16 amount} follow it (never applied).
struct __attribute__((packed)) FontGlyph {
  uint16_t character;
  int16_t x;       // of the image: relative to the page entry's source, or in the own texture
  int16_t y;
  int16_t width;   // sprite fonts: the frame to draw
  int16_t height;
  int16_t shift;   // advance of the pen
  int16_t offset;  // from the pen to the image's left
  uint16_t kerningCount;
};
static_assert(sizeof(FontGlyph) == 16, "glyph record layout");

// The missing-glyph mark, used when a font has it.
constexpr uint32_t kMissingGlyphCharacter = 0x25AF;
// x and y of a TrueType glyph whose image is not in the cache.
constexpr uint16_t kGlyphNotCached = 0xFFFF;

// The texels with alpha that a glyph's quad can sample, as a rectangle in
// texels from the top-left of the glyph's image (right and bottom excluded);
// empty when there are none.
struct GlyphInk {
  int16_t left, top, right, bottom;
};

class CFontTW {
 public:
  // An empty record (for a chunk entry, before it is read).
  CFontTW();
  virtual ~CFontTW();
  CFontTW(const CFontTW&) = delete;
  CFontTW& operator=(const CFontTW&) = delete;

  // Frees everything the record owns and gives it the empty font's values.
  void Clear();
  // Reads the "FONT" entry at offset inside the container (base, size bytes):
  // false (the record cleared) when the entry, its page entry, a glyph record
  // or a kerning list lies outside the container.
  bool LoadFromChunk(const uint8_t* base, uint32_t containerSize, uint32_t offset);
  // The built-in font: the glyph table on built-in image 15 (texture id).
  void InitBuiltin(int textureId);
  // A font whose glyphs are the frames of a sprite, for the UTF-8 characters
  // given (as many as the sprite has frames, plus a space when none is among
  // them). A sprite that does not exist leaves the font empty.
  void InitSprite(int32_t sprite, const char* characters, bool proportional, int32_t separation);
  // A TrueType font read from the file (save area first, then the program
  // folder); a file that cannot be read leaves it without glyphs.
  void InitTrueType(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
  // The same from the bytes of a font file already in memory (copied).
  void InitTrueTypeFromBytes(const char* fileName, const uint8_t* bytes, size_t length, int32_t size);

  const char* GetName() const { return name; }
  int32_t GetSize() const { return size; }
  bool GetBold() const { return bold != 0; }
  bool GetItalic() const { return italic != 0; }
  int32_t GetFirst() const { return first; }
  int32_t GetLast() const { return last; }
  // The page entry's handle when there is one, else the own texture id.
  int64_t GetTexture() const;
  // The glyph of c, else the missing-glyph mark's, else null. A TrueType
  // glyph is brought into the cache and stamped with the frame number.
  FontGlyph* GetGlyph(uint32_t c);
  // The same as an index into the glyphs; -1 for none.
  int32_t GetGlyphIndex(uint32_t c);
  int32_t GetGlyphShift(uint32_t c);
  // The sum of the glyphs' shifts (unscaled); 0 for null or empty text.
  int32_t GetLineWidth(const uint32_t* text);
  int32_t GetLineHeight() const { return lineHeight; }
  // The ink of every glyph by index, read from the CPU copy of the texture
  // they are drawn from (whose texel size is tw x th) and read again when
  // that copy changes; null when it cannot be read (a texture drawn into
  // through the device, a render target).
  const GlyphInk* Ink(TextureM* texture, float tw, float th);
  void FreeTexture();

  // One line of text at the pen (x, y), top of the line. Colours are script
  // colours; angles degrees. Colours 1..4 are the corners of the whole line:
  // top-left, top-right, bottom-right, bottom-left.
  void DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
  void DrawLineTransformed(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha);
  void DrawLineColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                      float alpha);
  void DrawLineTransformedColour(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
                                 uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

  char* name = nullptr;  // owned
  int32_t size = 12;
  uint8_t bold = 0;
  uint8_t italic = 0;
  int32_t charset = 0;
  int32_t antialias = 0;
  int32_t first = 32;
  int32_t last = 128;
  int32_t sprite = -1;
  int32_t sheetWidth = 0;
  int32_t sheetHeight = 0;
  int32_t lineHeight = 0;
  int32_t texture = -1;  // own texture (TrueType: the cache texture)
  TexturePageEntry* pageEntry = nullptr;
  bool ownsPageEntry = false;
  int32_t glyphCount = 0;
  FontGlyph** glyphs = nullptr;  // sorted by character
  FontGlyph* ownedGlyphs = nullptr;
  float xscale = 1.0f;
  float yscale = 1.0f;
  float margin = 0.0f;
  // TrueType: the file's bytes, the cache, and each glyph's cell.
  uint8_t* trueTypeData = nullptr;
  size_t trueTypeSize = 0;
  GlyphCache* cache = nullptr;
  GlyphCell** cacheCells = nullptr;
  // The index of the glyph of each character below 256 (-1: none), made
  // when first asked for.
  int32_t quickGlyphs[256] = {};
  bool quickReady = false;
  // The glyphs' ink, by glyph index, and the texture and pixels it was read from.
  std::vector<GlyphInk> ink;
  const TextureM* inkTexture = nullptr;
  uint32_t inkStamp = 0;

 private:
  // An array of n glyph pointers and n owned zero-filled records.
  void AllocateOwnGlyphs(int32_t n);
  void SortGlyphs();
  void FreeGlyphs();
  // The texture the glyphs are drawn from and its texel size; false when
  // the font has none.
  bool GlyphTexture(TextureM** texture, float* tw, float* th) const;
  // The glyph's uv rectangle on that texture.
  void GlyphUvs(const FontGlyph& g, float tw, float th, float* u0, float* v0, float* u1, float* v1) const;
  // Where the glyph's image starts on the texture, in texels.
  int32_t GlyphLeft(const FontGlyph& g) const;
  int32_t GlyphTop(const FontGlyph& g) const;
  // What a line drawn now may leave out of its glyphs' quads without a pixel
  // changing: the glyphs without ink when a clear texel leaves the target as
  // it was, and besides the rows and columns without ink when the texture is
  // sampled at its nearest texel (the texels each remaining pixel samples
  // then stay the same).
  struct InkUse {
    const GlyphInk* ink = nullptr;  // null: nothing is left out
    bool trim = false;
  };
  InkUse InkFor(TextureM* texture, float tw, float th);
  bool LoadTrueType();
  // Opens the face from the file's bytes, which the font then owns.
  bool LoadTrueTypeData(uint8_t* data, size_t bytes);
  void FreeTrueType();
  // Frees the glyph cache with its texture; the glyphs keep their metrics.
  void FreeCache();
  // Brings glyph index into the cache (a TrueType font) and stamps its cell.
  void MakeGlyphReady(int32_t index);
};

// The font table, indexed by font id.
int32_t Font_Count();
bool Font_Exists(int32_t id);
CFontTW* Font_Get(int32_t id);
// The slot's name; "<undefined>" out of range or for an empty slot.
const char* Font_GetName(int32_t id);
int Font_Find(const char* name);
// Appends a TrueType font, named "__newfont<id>"; its id.
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
// Appends a sprite font whose characters are the character table's entries
// from first on, one per frame.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
// The replacing forms keep the slot's name; false for an index outside the
// table.
bool Font_Replace(int32_t id, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last);
// Its characters are the codes first, first + 1, ... themselves.
bool Font_ReplaceSprite(int32_t id, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t id, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t id);
void Font_FreeTextures();
// The character that single-byte code stands for: the character table's
// entry, or the code itself past the table or when the chunk had none.
uint32_t Font_TableCharacter(uint32_t code);

// The built-in font, made once on first use (and again after Text_Shutdown).
CFontTW* Font_CreateDefault();
// Destroys the built-in font and forgets built-in image 15.
void Font_DestroyDefault();
// The font text draws with: the font when it exists, else the built-in one.
CFontTW* Font_ForText(int32_t id);
