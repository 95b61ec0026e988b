// TrueType fonts through FreeType: the face is opened from the whole file in
// memory; every character of its Unicode map gets a glyph record with its
// metrics at once, and glyph images are rasterised when first looked up into
// the cells of the font's cache texture.
#include "draw/truetype_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "core/console.h"
#include "core/debug_overlay_state.h"
#include "draw/font.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "io/load_save.h"

namespace {

// Shared by all TrueType fonts. It is null until the first font needs it and after a failed start,
// so a later font tries again.
FT_Library g_library = nullptr;

// 26.6 fixed point to whole pixels, rounded up.
int32_t Ceil64(FT_Long v) { return static_cast<int32_t>((v + 63) >> 6); }

// Clamps instead of wrapping, so a metric of 40000 is stored as 32767 and not as a negative
// number.
int16_t Short(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

constexpr int kCacheMinimumCells = 20;
constexpr int kCacheStartSide = 512;
// The largest side of a font's cache texture (64 MB of pixels): a font whose
// glyphs would need more for their cells is not loaded.
constexpr int kCacheLargestSide = 4096;
// Pixels left between cells, and before the first row and column, so that neighbouring glyph
// images don't touch.
constexpr int kCellSpacing = 2;

// Every byte of the rectangle becomes transparent white (bytes FF FF FF 00).
void FillTransparent(TextureM* t, int x, int y, int w, int h) {
  // The rectangle is clipped to the texture. Only the shadow copy in memory changes, so the caller
  // must upload the area afterwards.
  const int bpp = TextureM_BytesPerPixel(t);
  const int width = TextureM_Width(t), height = TextureM_Height(t);
  for (int row = std::max(y, 0); row < std::min(y + h, height); ++row) {
    uint8_t* p = &t->shadow[(static_cast<size_t>(row) * width + std::max(x, 0)) * bpp];
    for (int col = std::max(x, 0); col < std::min(x + w, width); ++col) {
      for (int b = 0; b < bpp; ++b) *p++ = b == bpp - 1 ? 0x00 : 0xFF;
    }
  }
}

}  // namespace

// FreeType starts with the first font made from a TrueType file (most games
// have none); this only says that it may.
void TrueType_InitLibrary() {}

namespace {

void StartLibrary() {
  if (g_library) return;
  const FT_Error error = FT_Init_FreeType(&g_library);
  if (error) {
    DebugConsole->Output("Error while initialising FreeType %d\n", error);
    g_library = nullptr;
  }
}

}  // namespace

// FreeType closes the library's remaining faces with it, so glyph caches must be deleted before
// this; otherwise their destructors would close a face that is already gone. Resetting the pointer
// lets StartLibrary start it again.
void TrueType_DoneLibrary() {
  if (g_library) FT_Done_FreeType(g_library);
  g_library = nullptr;
}

int64_t TrueType_FrameNumber() { return Timing_GetFrameRateStats().frames; }

// Closes the face but doesn't free the texture; FreeCache does that before it deletes the cache.
GlyphCache::~GlyphCache() {
  Clear();
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  face_ = nullptr;
}

// Deletes the cells without touching the glyphs that point at them, so their positions must be
// reset separately, as FreeCache does. Afterwards Render finds no tail and returns null.
void GlyphCache::Clear() {
  for (GlyphCell* c = head_; c;) {
    GlyphCell* next = c->next;
    delete c;
    c = next;
  }
  head_ = tail_ = nullptr;
  cellCount_ = 0;
}

bool GlyphCache::Init(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight, void* face) {
  // Taken over before anything can fail, so deleting the cache after a failed Init still closes
  // the face.
  face_ = face;
  const FT_Face f = static_cast<FT_Face>(face);
  cellWidth_ = std::max(cellWidth, 1);
  cellHeight_ = std::max(cellHeight, 1);
  ascender_ = Ceil64(f->size->metrics.ascender);
  // For a 512-pixel side and cells of 20x24, (512 - 4) / 22 gives 23 columns and (512 - 4) / 26
  // gives 19 rows, so 437 cells. The 64-bit sums avoid overflow with large cells.
  const int64_t columns = (static_cast<int64_t>(width) - 4) / (cellWidth_ + kCellSpacing);
  const int64_t rows = (static_cast<int64_t>(height) - 4) / (cellHeight_ + kCellSpacing);
  if (columns < 1 || rows < 1) return false;
  textureId_ = Texture_Create(width, height, false);
  texture_ = Texture_GetTexture(textureId_);
  // Render writes its pixels into the shadow copy, so a texture without one is of no use here.
  if (!texture_ || texture_->shadow.empty()) {
    Texture_Free(textureId_);
    textureId_ = -1;
    texture_ = nullptr;
    return false;
  }
  width_ = TextureM_Width(texture_);
  height_ = TextureM_Height(texture_);
  FillTransparent(texture_, 0, 0, width_, height_);
  TexturesM_UploadRect(texture_, 0, 0, width_, height_);
  cellCount_ = static_cast<int32_t>(columns * rows);
  int32_t x = kCellSpacing, y = kCellSpacing;
  // Links the cells from the top left, row by row. Render takes from the tail, so the cell linked
  // last is filled first.
  for (int32_t i = 0; i < cellCount_; ++i) {
    auto* cell = new GlyphCell();
    cell->x = x;
    cell->y = y;
    cell->previous = tail_;
    if (tail_) tail_->next = cell;
    tail_ = cell;
    if (!head_) head_ = cell;
    x += cellWidth_ + kCellSpacing;
    // Starts a new row when another full cell would pass the right edge.
    if (x > width - cellWidth_) {
      x = kCellSpacing;
      y += cellHeight_ + kCellSpacing;
    }
  }
  return true;
}

void GlyphCache::Blank(const GlyphCell& cell) { FillTransparent(texture_, cell.x, cell.y, cellWidth_, cellHeight_); }

// Takes the tail cell and moves it to the head, which makes the reuse round-robin by time of
// filling. Looking up a cached glyph doesn't move its cell, so a glyph in constant use is evicted
// in its turn too.
GlyphCell* GlyphCache::Render(FontGlyph* glyph, int32_t index, int64_t frame, int32_t* evicted) {
  *evicted = -1;
  if (!tail_) return nullptr;
  GlyphCell* cell = tail_;
  // With a single cell, head and tail are the same and there is no previous cell to become the
  // tail, so relinking is skipped.
  if (cell != head_) {
    tail_ = cell->previous;
    tail_->next = nullptr;
    cell->previous = nullptr;
    cell->next = head_;
    head_->previous = cell;
    head_ = cell;
  }
  if (cell->glyph) {
    // Quads of this frame may still show the old image: draw them first.
    if (cell->stamp == frame) GraphicsFlush();
    // Marks the old glyph as not cached, so its next use in MakeGlyphReady rasterises it again.
    // The caller must also clear its cacheCells entry, using the evicted index.
    cell->glyph->x = static_cast<int16_t>(kGlyphNotCached);
    cell->glyph->y = static_cast<int16_t>(kGlyphNotCached);
    *evicted = cell->glyphIndex;
  }
  cell->glyph = glyph;
  cell->glyphIndex = index;
  // Set before rasterising and kept if that fails. A glyph FreeType can't load then shows as a
  // blank cell and isn't tried again until it has been evicted.
  glyph->x = static_cast<int16_t>(cell->x);
  glyph->y = static_cast<int16_t>(cell->y);
  Blank(*cell);
  const FT_Face face = static_cast<FT_Face>(face_);
  const FT_UInt glyphIndex = FT_Get_Char_Index(face, glyph->character);
  if (FT_Load_Glyph(face, glyphIndex, 0) == 0 && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // Places the bitmap below the line's top. With an ascender of 1216 (19 pixels) and a bearing
    // of 896 (14 pixels), the difference of 320 puts its first row 5 pixels down the cell.
    const int32_t top = cell->y + Ceil64(face->size->metrics.ascender - face->glyph->metrics.horiBearingY);
    const int bpp = TextureM_BytesPerPixel(texture_);
    const unsigned char* source = bitmap.buffer;
    // Steps by pitch and not by width, because bitmap rows can be padded.
    for (unsigned r = 0; source && r < bitmap.rows; ++r, source += bitmap.pitch) {
      const int64_t row = static_cast<int64_t>(top) + r;
      // Rows and columns outside the cell are dropped, so an oversized bitmap can't spill into
      // neighbouring cells.
      if (row < cell->y || row >= cell->y + cellHeight_) continue;
      for (unsigned c = 0; c < bitmap.width; ++c) {
        const int64_t column = static_cast<int64_t>(cell->x) + c;
        if (column >= cell->x + cellWidth_) break;
        int alpha;
        switch (bitmap.pixel_mode) {
          // One bit per pixel, highest bit first: column 10 is in byte 1, shifted right by 5.
          case FT_PIXEL_MODE_MONO: alpha = (source[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0; break;
          case FT_PIXEL_MODE_GRAY:
          case FT_PIXEL_MODE_LCD:
          case FT_PIXEL_MODE_LCD_V: alpha = source[c]; break;
          case FT_PIXEL_MODE_GRAY2: alpha = ((source[c >> 2] >> (6 - 2 * (c & 3))) & 3) * 63; break;
          case FT_PIXEL_MODE_GRAY4: alpha = ((source[c >> 1] >> (4 - 4 * (c & 1))) & 15) * 7; break;
          // An unknown pixel format writes nothing, so the cell stays transparent.
          default: alpha = -1; break;
        }
        if (alpha < 0) break;
        uint8_t* p = &texture_->shadow[(static_cast<size_t>(row) * width_ + static_cast<size_t>(column)) * bpp];
        // Only the last byte, the alpha, is written. The colour bytes stay white from Blank.
        p[bpp - 1] = static_cast<uint8_t>(alpha);
      }
    }
  }
  // Uploads the whole cell and not just the bitmap, so that the previous glyph's pixels disappear
  // from the texture too.
  TexturesM_UploadRect(texture_, cell->x, cell->y, cellWidth_, cellHeight_);
  return cell;
}

void CFontTW::InitTrueType(const char* fileName, int32_t fontSize, bool isBold, bool isItalic, int32_t firstCode,
                           int32_t lastCode) {
  Clear();
  name = QZ_STRDUP(fileName ? fileName : "");
  size = fontSize;
  bold = isBold;
  italic = isItalic;
  // The range is limited to 0..255, but loading doesn't consult it: LoadTrueTypeData takes the
  // face's whole Unicode map up to 0xFFFF.
  first = std::max(firstCode, 0);
  last = std::min(lastCode, 255);
  charset = 0;
  antialias = 3;
  // The font owns the file bytes even when loading fails, so they are released here.
  if (!LoadTrueType()) FreeTrueType();
}

bool CFontTW::LoadTrueType() {
  size_t bytes = 0;
  void* data = nullptr;
  // A file in the save area takes precedence over a bundled one of the same name.
  if (LoadSave_SaveFileExists(name)) {
    data = LoadSave_ReadSaveFile(name, &bytes);
  } else if (LoadSave_BundleFileExists(name)) {
    data = LoadSave_ReadBundleFile(name, &bytes);
  }
  if (!data) {
    DebugConsole->Output("FreeType :: unable to find font file %s\n", name);
    return false;
  }
  return LoadTrueTypeData(static_cast<uint8_t*>(data), bytes);
}

void CFontTW::InitTrueTypeFromBytes(const char* fileName, const uint8_t* bytes, size_t length, int32_t fontSize) {
  Clear();
  name = QZ_STRDUP(fileName ? fileName : "");
  size = fontSize;
  first = 0;
  last = 255;
  antialias = 3;
  // The font works on its own copy, so the caller keeps its buffer. At least one byte is
  // allocated, even for empty input.
  auto* data = static_cast<uint8_t*>(QZ_ALLOC(length > 0 ? length : 1));
  if (length > 0) std::memcpy(data, bytes, length);
  if (!LoadTrueTypeData(data, length)) FreeTrueType();
}

// Takes ownership of data at once, so on false the caller must run FreeTrueType. True can also
// mean a font that has metrics but no cache.
bool CFontTW::LoadTrueTypeData(uint8_t* data, size_t bytes) {
  trueTypeData = data;
  trueTypeSize = bytes;
  if (!g_library) StartLibrary();
  FT_Face face = nullptr;
  // FreeType reads from this memory without copying it, so the bytes must stay in place until the
  // face is closed.
  FT_Error error = g_library ? FT_New_Memory_Face(g_library, trueTypeData, static_cast<FT_Long>(bytes), 0, &face)
                             : FT_Err_Invalid_Library_Handle;
  if (error) {
    DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error, name);
    return false;
  }
  // The size is in 1/64 points, so 12 becomes 768. Zero resolutions mean 72 dpi, where a point
  // equals a pixel.
  error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, 0, 0);
  if (error) {
    DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
    // No cache owns the face yet, so each failure before the cache exists must close it here.
    FT_Done_Face(face);
    return false;
  }
  error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (error) {
    DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error,
                         error);
    FT_Done_Face(face);
    return false;
  }
  // Glyphs hold 16-bit characters: characters beyond them are left out.
  std::vector<std::pair<FT_ULong, FT_UInt>> map;
  FT_UInt index = 0;
  // FreeType reports the end of the map with glyph index 0.
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
    if (c <= 0xFFFF) map.emplace_back(c, index);
  }
  // One record more than the map holds: slot 0 is a space, present even when the face doesn't map
  // one.
  AllocateOwnGlyphs(static_cast<int32_t>(map.size()) + 1);
  FontGlyph& space = ownedGlyphs[0];
  space.character = ' ';
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ' '), 0) == 0) {
    space.shift = Short(Ceil64(face->glyph->advance.x));
  }
  const FT_Long ascender = face->size->metrics.ascender;
  // The cells hold what a glyph draws: its width, and its height from the
  // line's top. The face's own maximum advance and line spacing are what the
  // file says, and may be any size.
  int32_t cellWidth = 1, cellHeight = 1;
  for (size_t i = 0; i < map.size(); ++i) {
    FontGlyph& g = ownedGlyphs[i + 1];
    g.character = static_cast<uint16_t>(map[i].first);
    g.x = g.y = static_cast<int16_t>(kGlyphNotCached);
    // A glyph that can't be loaded keeps its record but doesn't affect the cell size.
    if (FT_Load_Glyph(face, map[i].second, 0) != 0) continue;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    g.width = Short(Ceil64(m.width));
    // Measured from the line's top, not the glyph's own. A height of 1024, a bearing of 896 and an
    // ascender of 1216 give 1344, which is 21 pixels.
    g.height = Short(Ceil64(m.height - m.horiBearingY + ascender));
    g.shift = Short(Ceil64(m.horiAdvance));
    g.offset = Short(Ceil64(m.horiBearingX));
    cellWidth = std::max<int32_t>(cellWidth, g.width);
    cellHeight = std::max<int32_t>(cellHeight, g.height);
  }
  // A square power of two holding at least 20 cells, within the device's
  // largest texture and our own limit.
  const int64_t area = (static_cast<int64_t>(cellHeight) + 4) * (static_cast<int64_t>(cellWidth) + 4);
  const int64_t largest = std::min<int64_t>(TexturesM_GetMaxSize(), kCacheLargestSide);
  // Cells of 124x124 count as 128x128. A side of 512 holds 16 of them, too few, so it doubles to
  // 1024, which holds 64.
  int64_t side = std::min<int64_t>(kCacheStartSide, largest);
  while (side * side / area < kCacheMinimumCells && side * 2 <= largest) side *= 2;
  if (side * side / area < kCacheMinimumCells) {
    DebugConsole->Output(
        "FreeType :: glyphs of up to %dx%d pixels at size %d need a cache larger than %lldx%lld :: Unable to load "
        "font file %s\n",
        cellWidth, cellHeight, size, static_cast<long long>(largest), static_cast<long long>(largest), name);
    FreeGlyphs();
    FT_Done_Face(face);
    return false;
  }
  // The glyph order must be settled before any glyph is cached, since cacheCells and the cells'
  // glyphIndex both refer to positions in it.
  SortGlyphs();
  lineHeight = Ceil64(face->size->metrics.height);
  cache = new GlyphCache();
  if (!cache->Init(static_cast<int32_t>(side), static_cast<int32_t>(side), cellWidth, cellHeight, face)) {
    // No cache: the glyphs measure but draw nothing.
    delete cache;  // closes the face
    cache = nullptr;
    return true;
  }
  texture = cache->TextureId();
  // One entry per glyph, where null means that no cell holds its image.
  cacheCells = static_cast<GlyphCell**>(QZ_ALLOC_ZERO(sizeof(GlyphCell*) * static_cast<size_t>(glyphCount)));
  margin = 0.0f;
  return true;
}

void CFontTW::FreeCache() {
  if (!cache) return;
  // The cache's texture is the font's own; its glyphs are no longer cached.
  texture = -1;
  // The texture id comes from the cache, so the texture is freed before the cache is deleted.
  Texture_Free(cache->TextureId());
  delete cache;
  cache = nullptr;
  MemoryManager_Free(cacheCells);
  cacheCells = nullptr;
  // Without this the glyphs would keep positions in a texture that no longer exists.
  for (int32_t i = 0; i < glyphCount; ++i) glyphs[i]->x = glyphs[i]->y = static_cast<int16_t>(kGlyphNotCached);
}

void CFontTW::FreeTrueType() {
  // Must come first: deleting the cache closes the face, which still refers to trueTypeData.
  FreeCache();
  MemoryManager_Free(trueTypeData);
  trueTypeData = nullptr;
  trueTypeSize = 0;
}

// Ensures that a glyph's image is in the cache texture and marks it as used in this frame. A font
// without a cache, or an index out of range, is ignored.
void CFontTW::MakeGlyphReady(int32_t index) {
  if (!cache || !cacheCells || index < 0 || index >= glyphCount) return;
  FontGlyph* glyph = glyphs[index];
  const int64_t frame = TrueType_FrameNumber();
  // The positions are stored signed, so they are compared as uint16_t to keep sign extension from
  // hiding the marker.
  if (static_cast<uint16_t>(glyph->x) == kGlyphNotCached && static_cast<uint16_t>(glyph->y) == kGlyphNotCached) {
    int32_t evicted = -1;
    GlyphCell* cell = cache->Render(glyph, index, frame, &evicted);
    // The evicted glyph has lost its cell; a stale entry here would let it stamp a cell that now
    // belongs to another glyph.
    if (evicted >= 0 && evicted < glyphCount) cacheCells[evicted] = nullptr;
    cacheCells[index] = cell;
  }
  // Stamped on each lookup, not just when filled. Render relies on this to know whether queued
  // quads may still use the cell and must be drawn before it is overwritten.
  if (cacheCells[index]) cacheCells[index]->stamp = frame;
}
