// The background table: one record per background index, read from the
// "BGND" chunk (page-backed backgrounds) or made at run time, and the six
// drawing operations, which draw from the background's texture-page entry or
// its own texture. Angles are degrees; colours script colours.
#pragma once

#include <cstdint>

struct TexturePageEntry;

class CBackground {
 public:
  CBackground() = default;
  ~CBackground();
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  // The page entry's handle when the background has one, else its own
  // texture id.
  int64_t GetTexture() const;
  void FreeTexture();
  // Reads a 20-byte entry at offset inside the container; false (the record
  // empty) when the entry or its page entry lies outside.
  bool LoadFromChunk(const uint8_t* base, uint32_t containerSize, uint32_t offset);

  void Draw(float x, float y);
  void DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha);
  // The part (left, top, width, height) of the image at (x, y), scaled.
  void DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                uint32_t colour, float alpha);
  void DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  // The image at (x, y), scaled, repeated across the area along the tiled axes.
  void DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float areaLeft,
                 float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

  int32_t width = 0;
  int32_t height = 0;
  uint8_t transparent = 0;
  uint8_t smooth = 0;
  uint8_t preload = 0;
  int32_t texture = -1;
  TexturePageEntry* entry = nullptr;
};

int32_t Background_Count();
// The record, or null outside the table or for an empty slot.
CBackground* Background_Get(int32_t index);
bool Background_Exists(int32_t index);
const char* Background_GetName(int32_t index);
// Appends a new empty background named "__newbackground<index>"; returns its
// index.
int32_t Background_New();
bool Background_Delete(int32_t index);
// Reads the "BGND" chunk; entries that do not fit leave their slot empty.
void Background_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void Background_InitTextures();
void Background_Shutdown();
