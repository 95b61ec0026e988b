// The background table: one record per background index, read from the
// "BGND" chunk (page-backed backgrounds) or made at run time, and the six
// drawing operations, which draw from the background's texture-page entry or
// its own texture. Angles are degrees; colours script colours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/background_shape.h"

struct TexturePageEntry;
class CBitmap32;
class IBitmap;

class CBackground : public CBackgroundShape {
 public:
  CBackground() = default;
  ~CBackground() override;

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

  // Images given while the game runs (background_create.cpp). copyMode 1
  // keeps the image's alpha; otherwise it is made opaque.
  void CreateFromBitmap(const IBitmap* image, bool transparent, bool smooth, bool preload, int copyMode);
  bool CreateFromPixels(const void* pixels, int32_t width, int32_t height, bool transparent, bool smooth,
                        bool preload, int copyMode);
  void CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
  void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int kind, bool preload);
  void SetAlphaFromBackground(const CBackground* other);
  void Assign(const CBackground* other);
  bool MakeOwnBitmap();
  bool LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, int copyMode);
  bool DecodeData(const char* name, const uint8_t* data, size_t size, bool transparent, bool smooth, bool preload,
                  int copyMode);
  // Makes the own texture from the bitmap (none without one).
  void CreateTexture();
  // Empties the record: no bitmap, texture or page entry.
  void Reset();

  CBitmap32* bitmap = nullptr;
  uint8_t transparent = 0;
  uint8_t smooth = 0;
  uint8_t preload = 0;
  int32_t texture = -1;
  TexturePageEntry* entry = nullptr;
};

struct HTTP_REQ_CONTEXT;
// The completion of a background's URL request, on the main thread: the map
// of the image-loaded event (filename, id, http_status, status) and, for a 200
// reply that still has its record, the decoded image. Returns 60.
int32_t Background_OnImageLoaded(HTTP_REQ_CONTEXT* http, void* userData, int32_t* mapId);
void Background_ImageRequestFree(HTTP_REQ_CONTEXT* http);

// The record, or null outside the table or for an empty slot.
CBackground* Background_Get(int32_t index);
const char* Background_GetName(int32_t index);
// Appends a new empty background named "__newbackground<index>"; returns its
// index.
int32_t Background_New();
bool Background_Delete(int32_t index);
// Gives an empty slot a new record; null for an index outside the table.
CBackground* Background_Fill(int32_t index);

// The run-time background operations; file names resolve into the save area,
// then the program folder.
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload);
int32_t Background_AddAlpha(const char* name, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t destination, int32_t source);
// Reads the "BGND" chunk; entries that do not fit leave their slot empty.
void Background_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void Background_Shutdown();
