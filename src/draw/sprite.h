// The sprite records: a sprite's frames, textures and drawing over its shape
// (world/sprite_shape.h), and the making, loading and freeing of the table's
// records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "world/sprite_shape.h"

struct TexturePageEntry;
class CBitmap32;
class IBitmap;
class SkeletonSpriteData;
struct VectorData;
struct VectorItem;
struct VectorTimeline;
struct VectorDisplayItem;
class IBitmapLoader;

class CSprite : public CSpriteShape {
 public:
  CSprite();
  ~CSprite() override;

  // Releases everything the record owns and resets it.
  void Clear();
  // Reads the "SPRT" entry at offset inside the container (base, size bytes);
  // false (the record cleared) when a count, offset or mask runs past the
  // container.
  bool LoadFromChunk(const uint8_t* base, uint32_t containerSize, uint32_t offset);
  // The skeleton kind's data from word 18 of the entry at offset.
  bool LoadSkeleton(const uint8_t* base, uint32_t containerSize, uint32_t offset);
  // The frame a draw of frame takes: frame mod frameCount, made positive.
  int32_t WrapFrame(int32_t frame) const;
  // The texture handle of a frame (its page entry, or its texture id); -1 for
  // a sprite without frames.
  int64_t GetFrameTexture(int32_t frame) const;
  TexturePageEntry* GetFrameEntry(int32_t frame) const;
  // The frame's drawn area {left, top, right, bottom}.
  IntRect GetFrameBBox(int32_t frame) const;
  void FreeTextures();
  void FreeBitmaps();

  // The box changes only in the manual mode (2).
  void SetBoundingBox(const IntRect& box);
  // 0, 1 or 2 other than the current mode: stored, then the box recomputed.
  void SetBBoxMode(int32_t mode);
  // The bounding radius, and the box by the box mode.
  void ComputeBoundingBox();
  // Fills out (width x height bytes, made when missing) with the shape drawn
  // inside the sprite's box, or (shape 0) the bitmap's pixels whose alpha is
  // above the tolerance; with orWith, its solid pixels are added. Only the
  // image's pixels are written, whatever box is stored.
  void BuildMask(const SpriteMask* orWith, SpriteMask* out, const CBitmap32* bitmap, int32_t shape,
                 int32_t tolerance) const;
  // The core of sprite_collision_mask: new masks of the frames' bitmaps
  // (separate, or each also holding frame 0's pixels), the box per its mode.
  // Sprites whose frames lie in the game data have no bitmaps: they are left
  // without masks.
  void SetCollisionMask(bool separate, int32_t boxMode, const IntRect& box, int32_t shape, int32_t tolerance);
  // Stores the flag when it changes; a bitmap sprite then rebuilds its masks.
  void SetPrecise(uint8_t on);
  // Precise masks (alpha not 0) of the frames' bitmaps, when precise and
  // transparent are both set.
  void BuildMasksFromBitmaps();

  // The drawing operations: each picks the frame (wrapped) and draws nothing
  // for a sprite without frames. Angles are degrees.
  void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha);
  void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha);
  void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour, float alpha);
  void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float areaLeft,
                 float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

  uint8_t transparent = 1;
  uint8_t smooth = 0;
  uint8_t preload = 1;
  uint8_t ownsEntries = 0;
  int32_t ownedEntryCount = 0;
  // One bitmap per frame for sprites made or changed at run time; none for
  // sprites of the game data.
  int32_t bitmapCount = 0;
  CBitmap32** bitmaps = nullptr;
  int32_t textureCount = 0;
  int32_t* textures = nullptr;
  // One page entry per frame: into the game data, or the sprite's own.
  TexturePageEntry** entries = nullptr;
  const char* name = nullptr;
  int32_t index = 0;
  // The skeleton data of a skeleton sprite (owned); null for other kinds.
  // Its setup data is skeletonSetup.
  SkeletonSpriteData* skeleton = nullptr;
  // Frame count of a skeleton sprite: its frames are its instances' poses.
  static constexpr int32_t kSkeletonFrameCount = 0x7FFFFFFF;

  // Vector sprites (vector_sprite.cpp, vector_render.cpp). The data is owned
  // by vectorData; vectorItems and vectorTimeline point into it.
  uint8_t vectorFromData = 0;  // the data came from the game data
  VectorData* vectorData = nullptr;
  VectorItem* vectorItems = nullptr;
  int32_t vectorItemCount = 0;
  VectorTimeline* vectorTimeline = nullptr;
  // Fills the sprite from size bytes of vector data placed with the origin;
  // false (the sprite's vector data freed) with the reason in *error when the
  // data breaks the format.
  bool LoadVector(const uint8_t* data, size_t size, int32_t xorig, int32_t yorig, std::string* error);
  // A ".qzs" file: false when it cannot be read or holds bad data (*error
  // says why); kind becomes vector on success.
  bool LoadVectorFile(const char* path, int32_t xorig, int32_t yorig, std::string* error);
  void FreeVector();
  // Masks of width x height from run bytes (bit 7 solid, bits 0..6 the run
  // length less one); only when precise is set and count is not 0.
  void DecodeRunLengthMasks(const uint8_t* const* runs, const uint32_t* lengths, int32_t count);
  // Draws a frame of a vector sprite: placed at (x, y) by the origin, scaled
  // and turned (degrees), blended with the colour and alpha.
  void DrawVectorFrame(int32_t frame, float xorig, float yorig, float x, float y, float xscale, float yscale,
                       float angle, uint32_t colour, float alpha);
  // One display item through the sprite matrix; blend and blendNoAlpha are
  // B, G, R, A bytes.
  void DrawVectorItem(const VectorDisplayItem& item, const float spriteMatrix[16], const float gradientMatrix[16],
                      const int32_t blend[4], const int32_t blendNoAlpha[4], bool antiAlias);
  void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, float areaLeft, float areaTop,
                       float areaWidth, float areaHeight, uint32_t colour, float alpha);

  // Sprites made and changed while the game runs (sprite_create.cpp). Their
  // frames are 32-bit bitmaps, each with its own texture and page entry.
  // keepAlpha keeps an image's own alpha; otherwise it is made opaque.
  bool LoadFromFile(const char* path, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                    int32_t xorig, int32_t yorig, bool keepAlpha);
  bool LoadJPEG(const uint8_t* data, size_t length, int32_t frames, bool precise, bool transparent, bool smooth,
                int32_t xorig, int32_t yorig, bool keepAlpha);
  bool LoadGIF(const uint8_t* data, size_t length, int32_t frames, bool precise, bool transparent, bool smooth,
               int32_t xorig, int32_t yorig, bool keepAlpha);
  bool LoadPNG(const uint8_t* data, size_t length, int32_t frames, bool precise, bool transparent, bool smooth,
               int32_t xorig, int32_t yorig, bool keepAlpha);
  // Any other image file the image reader knows (BMP, DDS, TGA and the rest);
  // false, with no message, for one it does not.
  bool LoadImageFile(const uint8_t* data, size_t length, int32_t frames, bool precise, bool transparent, bool smooth,
                     int32_t xorig, int32_t yorig, bool keepAlpha);
  // Decodes JPEG, GIF or PNG data by its signature, and the other image files
  // by their content; what none reads fails as a PNG.
  bool LoadFromData(const uint8_t* data, size_t length, int32_t frames, bool precise, bool transparent, bool smooth,
                    int32_t xorig, int32_t yorig, bool keepAlpha);
  bool LoadFromImage(const void* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                     bool transparent, bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha);
  void LoadStrip(const IBitmapLoader* loader, bool transparent, bool smooth, int32_t frames, bool keepAlpha);
  void CreateFromBitmaps(const IBitmapLoader* loader, bool transparent, bool smooth);
  void CreateFromSurface(const IBitmap* image, bool precise, bool transparent, bool smooth, bool preload,
                         int32_t xorig, int32_t yorig, bool keepAlpha);
  // Appends a frame; false (nothing changed) when the sprite has frames
  // without bitmaps (frames that still come from the game data).
  bool AddFromSurface(const IBitmap* image, bool transparent, bool smooth, bool keepAlpha);
  void Merge(const CSprite* source);
  void SetAlphaFromSprite(const CSprite* source);
  void CopyFrom(const CSprite* source);
  bool ReadBitmapsFromTextures();
  void CreateTextures();
  void InitTexturePageEntries();
  // The frame's bitmap, or null.
  CBitmap32* GetBitmap(int32_t frame) const;
  // Whether the frames point into the game data's texture pages.
  bool HasGameDataEntries() const { return entries != nullptr && !ownsEntries; }

 private:
  void FreeOwnEntries();
  void SetBitmapCount(int32_t count);
};

CSprite* Sprite_Get(int32_t id);
const char* Sprite_GetName(int32_t id);
// The first id whose record has exactly that name, or -1.
int32_t Sprite_Find(const char* name);
// Appends a new empty sprite named "__newsprite<id>"; returns its id.
int32_t Sprite_New();
// Removes the last slot again (a failed add).
void Sprite_RemoveLast();
// Gives an empty slot a new record named after it; returns the record.
CSprite* Sprite_Fill(int32_t id);

struct HTTP_REQ_CONTEXT;
// The completion of a sprite's URL request, on the main thread: the map of
// the image-loaded event (filename, id, http_status, status) and, for a 200
// reply that still has its sprite, the decoded frames. Returns the event's
// subtype, 60.
int32_t Sprite_AsyncLoaded(HTTP_REQ_CONTEXT* http, void* userData, int32_t* mapId);
void Sprite_AsyncFree(HTTP_REQ_CONTEXT* http);

// The run-time sprite operations: file paths resolve into the save area, then
// the program folder. Results as the script functions hand them on.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xorig, int32_t yorig);
bool Sprite_Replace(int32_t id, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xorig, int32_t yorig);
int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t xorig, int32_t yorig);
bool Sprite_ReplaceAlpha(int32_t id, const char* name, int32_t frames, bool precise, bool preload, int32_t xorig,
                         int32_t yorig);
int32_t Sprite_Duplicate(int32_t id);
bool Sprite_Assign(int32_t destination, int32_t source);
void Sprite_DeleteAll();
// Reads the "SPRT" chunk (data of length bytes inside the container at base);
// entries that do not fit leave their slot empty, with a message.
// False when a skeleton or vector entry's data cannot be read (the load fails).
bool Sprite_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// false for an id out of range or an empty slot; the slot stays, empty.
bool Sprite_Delete(int32_t id);
void Sprite_Shutdown();
// A sprite's frame drawn at (x, y): with scale, angle, blend colour and alpha,
// or plainly.
void SpriteDraw(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                uint32_t colour, float alpha);
void SpriteDrawSimple(CSprite* sprite, int32_t frame, float x, float y);
