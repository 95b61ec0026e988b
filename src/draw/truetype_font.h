// TrueType fonts: the FreeType library handle, and the glyph cache into whose
// cells a TrueType font's glyph images are rasterised on first use. The cells
// are reused round-robin; a cell filled earlier in the same frame is only
// reused after the queued quads are drawn.
#pragma once

#include <cstdint>

struct FontGlyph;
struct TextureM;

// FreeType starts with the first font made from a TrueType file (once; later
// fonts keep it); "Error while initialising FreeType %d\n" when it cannot be
// started. InitLibrary only marks the place where the run-time allows it.
void TrueType_InitLibrary();
void TrueType_DoneLibrary();

struct GlyphCell {
  GlyphCell* next = nullptr;
  GlyphCell* previous = nullptr;
  FontGlyph* glyph = nullptr;  // the glyph whose image it holds
  int32_t glyphIndex = -1;     // its place in the font's glyph array
  int32_t x = 0;
  int32_t y = 0;
  int64_t stamp = -1;  // the frame it was last looked up in
};

class GlyphCache {
 public:
  GlyphCache() = default;
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // A texture of width x height cleared to transparent white and the cells of
  // cellWidth x cellHeight that fit on it; false (no cache) when the texture
  // cannot be made or no cell fits. face is the FreeType face (FT_Face), which
  // the cache owns.
  bool Init(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight, void* face);
  // Puts the glyph (at index in the font's glyph array) into the least
  // recently filled cell; the glyph that held the cell is uncached (its index
  // is stored in evicted, -1 when the cell was free).
  GlyphCell* Render(FontGlyph* glyph, int32_t index, int64_t frame, int32_t* evicted);
  void Clear();

  int32_t TextureId() const { return textureId_; }
  int32_t CellCount() const { return cellCount_; }
  int32_t CellWidth() const { return cellWidth_; }
  int32_t CellHeight() const { return cellHeight_; }
  void* Face() const { return face_; }

 private:
  void Blank(const GlyphCell& cell);

  GlyphCell* head_ = nullptr;
  GlyphCell* tail_ = nullptr;
  TextureM* texture_ = nullptr;
  int32_t textureId_ = -1;
  int32_t cellCount_ = 0;
  void* face_ = nullptr;
  int32_t cellWidth_ = 0;
  int32_t cellHeight_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t ascender_ = 0;  // pixels from the cell's top to the line's ascender
};

// The running frame number that cells are stamped with.
int64_t TrueType_FrameNumber();
