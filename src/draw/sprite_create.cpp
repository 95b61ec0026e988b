// Sprites made and changed while the game runs: loaded from image files, cut
// into strips of frames, taken from the screen or a surface, duplicated,
// assigned, merged and given another sprite's alpha. Their frames are 32-bit
// bitmaps, each turned into its own texture and page entry.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/console.h"
#include "draw/skeleton_sprite.h"
#include "draw/sprite.h"
#include "ds/ds_api.h"
#include "gfx/bitmap.h"
#include "gfx/image_decoders.h"
#include "gfx/image_reader.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_pixels.h"
#include "io/file_system.h"
#include "io/http.h"
#include "io/load_save.h"
#include "world/error_report.h"

namespace {

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool SpriteCreateIsUrl(const char* name) { return StartsWith(name, "http://") || StartsWith(name, "https://"); }

// Only the text is lowered, so the suffix must be given in lower case.
bool EndsWithIgnoringCase(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 can be as plain char.
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
  }
  return true;
}

// The path of a file in the save area, else in the program folder; empty when
// it is in neither (or the name is too long).
std::string SpriteCreateResolvePath(const char* name) {
  if (!name || std::strlen(name) >= 1024) return {};
  // The save area is asked first, so a file the game has written there takes the place of one with
  // the same name in the program folder.
  if (LoadSave_SaveFileExists(name)) return LoadSave_GetSavePath(name);
  if (LoadSave_BundleFileExists(name)) return LoadSave_GetBundlePath(name);
  return {};
}

// Clear keeps the table's name and index of the record.
void ClearRecord(CSprite* sprite) {
  // Both have to be read before Clear. The name is kept as a pointer and not copied.
  const char* name = sprite->name;
  const int32_t index = sprite->index;
  sprite->Clear();
  sprite->name = name;
  sprite->index = index;
}

}  // namespace

// Bitmaps below both the old and the new count survive. The sprite owns its bitmaps, so those cut
// off are deleted before the array shrinks and their pointers are lost.
void CSprite::SetBitmapCount(int32_t count) {
  if (count < bitmapCount) {
    for (int32_t i = count; i < bitmapCount; ++i) delete bitmaps[i];
  }
  // At least one slot is kept, so a count of 0 does not ask for a block of no bytes.
  MemoryManager_Resize(bitmaps, sizeof(CBitmap32*) * static_cast<size_t>(std::max(count, 1)), __FILE__, __LINE__);
  // New slots are null until a caller fills them; GetBitmap reports them as missing and a later
  // delete of them does nothing.
  for (int32_t i = bitmapCount; i < count; ++i) bitmaps[i] = nullptr;
  bitmapCount = count;
}

// The bitmap stays owned by the sprite. Missing and invalid ones both come back as null, so
// callers need a single check.
CBitmap32* CSprite::GetBitmap(int32_t frame) const {
  if (frame < 0 || frame >= bitmapCount || !bitmaps) return nullptr;
  CBitmap32* b = bitmaps[frame];
  return b && b->IsValid() ? b : nullptr;
}

void CSprite::CreateTextures() {
  // The textures are released while the array with their ids still exists; only then does the
  // array go.
  FreeTextures();
  MemoryManager_Free(textures);
  textures = nullptr;
  textureCount = 0;
  if (bitmapCount <= 0) return;
  textures = static_cast<int32_t*>(QZ_ALLOC(sizeof(int32_t) * static_cast<size_t>(bitmapCount)));
  textureCount = bitmapCount;
  for (int32_t i = 0; i < bitmapCount; ++i) {
    const CBitmap32* b = GetBitmap(i);
    // A frame without a usable bitmap keeps its place with -1, so texture indexes go on matching
    // frame indexes.
    textures[i] = b ? Texture_CreateFromPixels(b->GetWidth(), b->GetHeight(), b->GetPixels(), b->GetSize()) : -1;
  }
}

// Gives each bitmap an entry that covers its whole texture. It reads the ids in textures, so
// CreateTextures has to run first.
void CSprite::InitTexturePageEntries() {
  FreeOwnEntries();
  if (bitmapCount <= 0) return;
  // Sized for the larger of the two counts and zeroed, so a frame that gets no entry below reads
  // as null.
  entries = static_cast<TexturePageEntry**>(
      QZ_ALLOC_ZERO(sizeof(TexturePageEntry*) * static_cast<size_t>(std::max(frameCount, bitmapCount))));
  ownsEntries = 1;
  ownedEntryCount = bitmapCount;
  for (int32_t i = 0; i < bitmapCount; ++i) {
    const CBitmap32* b = GetBitmap(i);
    const int32_t texture = i < textureCount ? textures[i] : -1;
    // Page entries hold 16-bit fields: a frame past them draws from its
    // texture directly.
    if (!b || texture < 0 || texture > INT16_MAX || b->GetWidth() > INT16_MAX || b->GetHeight() > INT16_MAX) continue;
    auto* e = static_cast<TexturePageEntry*>(QZ_ALLOC_ZERO(sizeof(TexturePageEntry)));
    const auto w = static_cast<int16_t>(b->GetWidth()), h = static_cast<int16_t>(b->GetHeight());
    // Crop size and full size are the same because nothing has been trimmed; position and offsets
    // stay 0 from the zeroed block.
    e->width = e->cropWidth = e->imageWidth = w;
    e->height = e->cropHeight = e->imageHeight = h;
    e->texture = static_cast<int16_t>(texture);
    entries[i] = e;
  }
}


// Cuts one image into frames of equal width lying side by side. It clears the record first, so the
// caller sets the origin and the other settings afterwards.
void CSprite::LoadStrip(const IBitmapLoader* loader, bool isTransparent, bool isSmooth, int32_t frames,
                        bool keepAlpha) {
  std::unique_ptr<IBitmap> image(loader ? loader->GetBitmap(0) : nullptr);
  ClearRecord(this);
  transparent = isTransparent;
  smooth = isSmooth;
  if (!image) {
    DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    frameCount = 0;
    return;
  }
  // A frame count of 0 or less is taken as one frame.
  const int32_t n = std::max(frames, 1);
  // Columns left over by the division are dropped: an image 100 wide cut into 3 gives frames 33
  // wide, and column 99 is not used.
  const int32_t frameWidth = image->GetWidth() / n;
  const int32_t frameHeight = image->GetHeight();
  // With keepAlpha the strip is converted with both effects switched off, though the record still
  // carries the transparent and smooth flags set above.
  const CBitmap32 strip = keepAlpha ? CBitmap32(*image, false, false, true)
                                    : CBitmap32(*image, isTransparent, isSmooth, false);
  if (frameWidth < 1 || !strip.IsValid()) {
    // More frames than columns: nothing to cut.
    DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    frameCount = 0;
    return;
  }
  frameCount = n;
  width = frameWidth;
  height = frameHeight;
  // The slots must exist before the loop stores into them. Each frame is a bitmap of its own, cut
  // out of the local strip.
  SetBitmapCount(n);
  for (int32_t i = 0; i < n; ++i) bitmaps[i] = new CBitmap32(strip, i * frameWidth, 0, frameWidth, frameHeight);
}

void CSprite::CreateFromBitmaps(const IBitmapLoader* loader, bool isTransparent, bool isSmooth) {
  ClearRecord(this);
  transparent = isTransparent;
  smooth = isSmooth;
  const int count = loader ? loader->GetCount() : 0;
  // The count stays as the loader gives it: an image that cannot be fetched leaves a null bitmap
  // in its slot instead of shifting the later frames down.
  frameCount = count;
  SetBitmapCount(count);
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<IBitmap> image(loader->GetBitmap(i));
    if (!image) continue;
    // Only the first image sets the sprite's size; later ones are not stretched to it.
    if (i == 0) {
      width = image->GetWidth();
      height = image->GetHeight();
    }
    bitmaps[i] = new CBitmap32(*image, isTransparent, isSmooth, false);
  }
}

// The shared end of the image loaders: it turns decoded pixels into bitmaps, textures, entries, a
// bounding box and masks. The pixels stay the caller's to free. It returns true even if no frame
// could be cut, in which case frameCount is 0.
bool CSprite::LoadFromImage(const void* pixels, int32_t w, int32_t h, int32_t frames, bool isPrecise,
                            bool isTransparent, bool isSmooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
  std::unique_ptr<IBitmapLoader> loader(BitmapLoader_Create(pixels, w, h));
  // When the loader has frames of its own they are used as they are, and the frames argument plays
  // no part.
  if (loader && loader->HasFrames()) {
    CreateFromBitmaps(loader.get(), isTransparent, isSmooth);
  } else {
    LoadStrip(loader.get(), isTransparent, isSmooth, frames, keepAlpha);
  }
  // The settings from here on come after the branch because both paths clear the record.
  originX = xorig;
  originY = yorig;
  bboxMode = 0;
  preload = 1;
  precise = isPrecise;
  // The order matters: entries need the texture ids, and BuildMasksFromBitmaps reads the precise
  // and transparent flags and makes nothing while the entries are not the sprite's own.
  CreateTextures();
  InitTexturePageEntries();
  ComputeBoundingBox();
  BuildMasksFromBitmaps();
  return true;
}

bool CSprite::LoadJPEG(const uint8_t* data, size_t length, int32_t frames, bool isPrecise, bool isTransparent,
                       bool isSmooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
  int w = 0, h = 0;
  uint8_t* pixels = ReadJPEG(data, length, &w, &h);
  // Data that cannot be decoded returns before LoadFromImage, so the record keeps its old
  // contents.
  if (!pixels) return false;
  LoadFromImage(pixels, w, h, frames, isPrecise, isTransparent, isSmooth, xorig, yorig, keepAlpha);
  // The decoded block belongs to this method and is needed until LoadFromImage returns.
  MemoryManager_Free(pixels);
  return true;
}

// Works as LoadJPEG does, with the GIF reader, and has the same ownership of the pixels.
bool CSprite::LoadGIF(const uint8_t* data, size_t length, int32_t frames, bool isPrecise, bool isTransparent,
                      bool isSmooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
  int w = 0, h = 0;
  uint8_t* pixels = ReadGIF(data, length, &w, &h);
  if (!pixels) return false;
  LoadFromImage(pixels, w, h, frames, isPrecise, isTransparent, isSmooth, xorig, yorig, keepAlpha);
  MemoryManager_Free(pixels);
  return true;
}

bool CSprite::LoadPNG(const uint8_t* data, size_t length, int32_t frames, bool isPrecise, bool isTransparent,
                      bool isSmooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
  int w = 0, h = 0;
  const uint8_t* pixels = PNG_Load(data, length, &w, &h);
  if (!pixels) return false;
  LoadFromImage(pixels, w, h, frames, isPrecise, isTransparent, isSmooth, xorig, yorig, keepAlpha);
  // The decoder is told to release its pixels only after LoadFromImage has copied them into
  // bitmaps.
  PNG_Free();
  return true;
}

bool CSprite::LoadImageFile(const uint8_t* data, size_t length, int32_t frames, bool isPrecise, bool isTransparent,
                            bool isSmooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
  // The vector owns the pixels, so they are released on return whatever LoadFromImage does.
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  if (!Image_ReadFile(data, length, &pixels, &w, &h)) return false;
  return LoadFromImage(pixels.data(), w, h, frames, isPrecise, isTransparent, isSmooth, xorig, yorig, keepAlpha);
}

// Picks the reader by the data's signature, not by a file name. Data with neither a JPEG nor a GIF
// signature goes to LoadImageFile unless it is marked as PNG.
bool CSprite::LoadFromData(const uint8_t* data, size_t length, int32_t frames, bool isPrecise, bool isTransparent,
                           bool isSmooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
  if (Image_IsJPEG(data, length)) {
    return LoadJPEG(data, length, frames, isPrecise, isTransparent, isSmooth, xorig, yorig, keepAlpha);
  }
  if (Image_IsGIF(data, length)) {
    return LoadGIF(data, length, frames, isPrecise, isTransparent, isSmooth, xorig, yorig, keepAlpha);
  }
  if (!Image_IsPNGSignature(data, length) &&
      LoadImageFile(data, length, frames, isPrecise, isTransparent, isSmooth, xorig, yorig, keepAlpha)) {
    return true;
  }
  // Takes data with a PNG signature, and is also the last try for data that LoadImageFile refused.
  return LoadPNG(data, length, frames, isPrecise, isTransparent, isSmooth, xorig, yorig, keepAlpha);
}

// The unnamed argument is the place of the callers' preload setting; LoadFromImage sets preload to
// 1 whatever is passed.
bool CSprite::LoadFromFile(const char* path, int32_t frames, bool isPrecise, bool isTransparent, bool isSmooth,
                           bool, int32_t xorig, int32_t yorig, bool keepAlpha) {
  if (!path) return false;
  if (EndsWithIgnoringCase(path, ".json")) {
    auto* data = new SkeletonSpriteData();
    if (data->LoadFromFile(path)) {
      // The record is cleared only once the skeleton has loaded. A .json file that is not a
      // skeleton is deleted again below and the file is then tried as an image.
      ClearRecord(this);
      // From here the sprite holds the skeleton data, so it is not deleted on this path.
      skeleton = data;
      skeletonSetup = data->data;
      kind = kSpriteKindSkeleton;
      frameCount = kSkeletonFrameCount;
      return true;
    }
    delete data;
  }
  size_t size = 0;
  void* data = LoadSave_ReadFile(path, &size);
  if (!data) return false;
  const bool ok = LoadFromData(static_cast<const uint8_t*>(data), size, frames, isPrecise, isTransparent, isSmooth,
                               xorig, yorig, keepAlpha);
  // Freed whether or not decoding worked, as the decoders only read from it.
  MemoryManager_Free(data);
  return ok;
}

void CSprite::CreateFromSurface(const IBitmap* image, bool isPrecise, bool isTransparent, bool isSmooth,
                                bool isPreload, int32_t xorig, int32_t yorig, bool keepAlpha) {
  // The record is cleared before the image is checked, so a null image leaves an empty sprite.
  ClearRecord(this);
  if (!image) return;
  frameCount = 1;
  width = image->GetWidth();
  height = image->GetHeight();
  precise = isPrecise;
  transparent = isTransparent;
  smooth = isSmooth;
  preload = isPreload;
  bboxMode = 0;
  originX = xorig;
  originY = yorig;
  SetBitmapCount(1);
  // The pixels are copied, so the image remains the caller's.
  bitmaps[0] = new CBitmap32(*image, isTransparent, isSmooth, keepAlpha);
  CreateTextures();
  InitTexturePageEntries();
  ComputeBoundingBox();
  BuildMasksFromBitmaps();
}

// Appends one frame and rebuilds everything derived from the bitmaps. A null image counts as
// success and changes nothing.
bool CSprite::AddFromSurface(const IBitmap* image, bool isTransparent, bool isSmooth, bool keepAlpha) {
  if (!image) return true;
  // Frames without bitmaps of their own cannot be extended, since the textures are rebuilt from
  // the bitmaps alone.
  if (frameCount > 0 && bitmapCount < frameCount) return false;
  // An empty sprite takes the size of its first image; later images are stretched to that size.
  if (frameCount <= 0) {
    width = image->GetWidth();
    height = image->GetHeight();
  }
  auto* frame = new CBitmap32(*image, isTransparent, isSmooth, keepAlpha);
  frame->Stretch(width, height);
  // Makes room for index frameCount, which is the new frame until the count goes up.
  SetBitmapCount(frameCount + 1);
  bitmaps[frameCount] = frame;
  frameCount += 1;
  CreateTextures();
  InitTexturePageEntries();
  ComputeBoundingBox();
  BuildMasksFromBitmaps();
  return true;
}

void CSprite::Merge(const CSprite* source) {
  if (!source) return;
  if (frameCount <= 0) {
    width = source->width;
    height = source->height;
  }
  // Fewer bitmaps than frames means the pixels are not all held by the sprite, and the rebuild at
  // the end would lose those frames.
  if (frameCount > 0 && bitmapCount < frameCount) {
    Error_ShowAction("sprite_merge() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (source->frameCount > 0 && source->bitmapCount < source->frameCount) {
    Error_ShowAction("sprite_merge() requires the source sprite to have been duplicated", false);
    return;
  }
  // Both counts are fixed before the array grows, so merging a sprite into itself ends too: 2
  // frames become 4, with slots 2 and 3 copies of 0 and 1.
  const int32_t first = frameCount, added = source->frameCount;
  if (added <= 0) return;
  SetBitmapCount(first + added);
  for (int32_t i = 0; i < added; ++i) {
    const CBitmap32* b = source->GetBitmap(i);
    // A source frame without a usable bitmap still gets a bitmap of the sprite's size, so each
    // added frame has one.
    auto* copy = b ? new CBitmap32(*b) : new CBitmap32(width, height, 0);
    copy->Stretch(width, height);
    bitmaps[first + i] = copy;
  }
  // Raised after the copies are in place, and before the steps below that read it.
  frameCount = first + added;
  CreateTextures();
  InitTexturePageEntries();
  ComputeBoundingBox();
  BuildMasksFromBitmaps();
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
  if (!source || source->frameCount <= 0) return;
  // The alpha is written into the sprite's own bitmaps, so frames that live only on the game's
  // texture pages cannot take it.
  if (HasGameDataEntries() || bitmapCount < frameCount) {
    Error_ShowAction("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (source->HasGameDataEntries() || source->bitmapCount < source->frameCount) {
    Error_ShowAction("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
    return;
  }
  for (int32_t i = 0; i < frameCount; ++i) {
    CBitmap32* own = GetBitmap(i);
    // The source's frames repeat: with 2 of them, frames 0 to 4 take alpha from 0, 1, 0, 1, 0.
    const CBitmap32* other = source->GetBitmap(i % source->frameCount);
    // A frame that lacks a bitmap on either side keeps its alpha.
    if (own && other) own->SetAlphaFromBitmap(*other);
  }
  // The bitmaps have changed in memory only; new textures carry the alpha to what is drawn, and
  // the entries must then point at the new ids.
  CreateTextures();
  InitTexturePageEntries();
}

void CSprite::CopyFrom(const CSprite* source) {
  // A copy onto itself has to stop here, since ClearRecord would wipe the source. Sprites of other
  // kinds are left uncopied and this record untouched.
  if (!source || source == this || source->kind != kSpriteKindBitmap) return;
  ClearRecord(this);
  width = source->width;
  height = source->height;
  bboxLeft = source->bboxLeft;
  bboxTop = source->bboxTop;
  bboxRight = source->bboxRight;
  bboxBottom = source->bboxBottom;
  transparent = source->transparent;
  smooth = source->smooth;
  preload = source->preload;
  bboxMode = source->bboxMode;
  precise = source->precise;
  originX = source->originX;
  originY = source->originY;
  frameCount = source->frameCount;
  boundingRadius = source->boundingRadius;
  // True when the source draws from the game data's page entries, which the copy then shares
  // instead of building its own.
  const bool shared = source->HasGameDataEntries();
  if (shared && frameCount > 0) {
    entries = static_cast<TexturePageEntry**>(QZ_ALLOC(sizeof(TexturePageEntry*) * static_cast<size_t>(frameCount)));
    // Copies the pointers, not the entries. The zero in ownsEntries marks the entries as belonging
    // to someone else.
    std::memcpy(entries, source->entries, sizeof(TexturePageEntry*) * static_cast<size_t>(frameCount));
    ownsEntries = 0;
  }
  if (source->bitmapCount > 0) {
    SetBitmapCount(source->bitmapCount);
    for (int32_t i = 0; i < bitmapCount; ++i) {
      // Bitmaps are copied in full, so changing the pixels of one sprite leaves the other alone.
      bitmaps[i] = source->bitmaps[i] ? new CBitmap32(*source->bitmaps[i]) : nullptr;
    }
  }
  CreateTextures();
  // Skipped for shared entries because it would replace them with entries for the sprite's own
  // bitmaps.
  if (!shared) InitTexturePageEntries();
  // Masks are built anew and not copied. With shared entries the call makes none.
  BuildMasksFromBitmaps();
}

// Rebuilds each frame as a bitmap of its full size from the part stored on a texture page. On
// failure it returns at once, and the frames read so far stay, so bitmapCount may be below
// frameCount.
bool CSprite::ReadBitmapsFromTextures() {
  if (kind != kSpriteKindBitmap) return false;
  FreeBitmaps();
  for (int32_t i = 0; i < frameCount; ++i) {
    TexturePageEntry* e = GetFrameEntry(i);
    if (!e) return false;
    TextureM* page = Texture_GetTexture(e->texture);
    if (!page) return false;
    void* block = Graphics_ReadTexturePixels(page, e->x, e->y, e->width, e->height);
    if (!block) return false;
    // At least 1 x 1, so that an entry with no size still gives a bitmap.
    const int32_t fullWidth = std::max<int32_t>(e->imageWidth, 1), fullHeight = std::max<int32_t>(e->imageHeight, 1);
    auto* frame = new CBitmap32(fullWidth, fullHeight, 0);
    // Cleared because the page holds only the trimmed part; the border around it has to be
    // transparent.
    std::memset(frame->GetPixels(), 0, frame->GetSize());
    const auto* rows = static_cast<const uint32_t*>(block);
    for (int32_t y = 0; y < e->height; ++y) {
      // Puts the trimmed part back in place. For a 32 x 32 image whose entry is 10 x 12 at offset
      // (4, 6), the first row read lands in row 6, columns 4 to 13. Pixels that would fall outside
      // the image are skipped.
      const int32_t ty = e->yoffset + y;
      if (ty < 0 || ty >= fullHeight) continue;
      for (int32_t x = 0; x < e->width; ++x) {
        const int32_t tx = e->xoffset + x;
        if (tx < 0 || tx >= fullWidth) continue;
        frame->GetPixels()[static_cast<size_t>(ty) * fullWidth + tx] = rows[static_cast<size_t>(y) * e->width + x];
      }
    }
    MemoryManager_Free(block);
    // Grows by one slot a frame, so no empty slots are left behind if a later frame fails.
    SetBitmapCount(i + 1);
    bitmaps[i] = frame;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Sprites from URLs: the reply is decoded on the main thread when the request
// completes, then the game gets the image-loaded event.

namespace {

enum SpriteUrlFlags : uint32_t { kUrlPrecise = 1, kSpriteCreateUrlTransparent = 2, kSpriteCreateUrlSmooth = 4, kSpriteCreateUrlPreload = 8 };

// What the decoder will need when the reply arrives. It holds the sprite's id and no pointer,
// because the sprite may be gone by then.
struct SpriteUrlRequest {
  int32_t id;
  int32_t frames;
  int32_t xorig;
  int32_t yorig;
  uint32_t flags;
};

void RequestSpriteUrl(const char* url, int32_t id, int32_t frames, bool precise, bool transparent, bool smooth,
                      bool preload, int32_t xorig, int32_t yorig) {
  // Allocated on the heap because it must outlive this call; Sprite_AsyncFree deletes it.
  auto* request = new SpriteUrlRequest{id, frames, xorig, yorig,
                                       (precise ? kUrlPrecise : 0u) | (transparent ? kSpriteCreateUrlTransparent : 0u) |
                                           (smooth ? kSpriteCreateUrlSmooth : 0u) | (preload ? kSpriteCreateUrlPreload : 0u)};
  HTTP_Get(url, 0, Sprite_AsyncLoaded, Sprite_AsyncFree, request);
}

}  // namespace

// Makes the event's map for each reply, whether good or bad, and decodes into the sprite only on
// status 200 with data.
int32_t Sprite_AsyncLoaded(HTTP_REQ_CONTEXT* http, void* userData, int32_t* mapId) {
  const auto* request = static_cast<const SpriteUrlRequest*>(userData);
  const char* url = http->url ? http->url : "";
  const int64_t received = http->received;
  // A reply without bytes is reported in the map with status -1, even if the HTTP status is 200.
  const bool hasData = http->buffer && received > 0;
  *mapId = DsApi_MapCreateFromEntries({{"filename", 0.0, url},
                                       {"id", static_cast<double>(request->id), nullptr},
                                       {"http_status", static_cast<double>(http->httpStatus), nullptr},
                                       {"status", hasData ? 0.0 : -1.0, nullptr}});
  // Looked up again now; null if the sprite no longer exists, in which case the data is ignored.
  CSprite* sprite = Sprite_Get(request->id);
  if (http->httpStatus == 200 && hasData && sprite) {
    const uint8_t* data = http->buffer;
    // The smaller of the two counts, so the decoders cannot read past the end of the buffer.
    const auto size = static_cast<size_t>(std::min<int64_t>(received, http->bufferSize));
    const bool precise = request->flags & kUrlPrecise;
    const bool transparent = request->flags & kSpriteCreateUrlTransparent;
    const bool smooth = request->flags & kSpriteCreateUrlSmooth;
    bool ok = false;
    // Chosen by signature as in LoadFromData, but data without a known one goes to LoadImageFile
    // alone, with no final try as PNG. Each call keeps the image's alpha exactly when transparent
    // is off.
    if (Image_IsJPEG(data, size)) {
      ok = sprite->LoadJPEG(data, size, request->frames, precise, transparent, smooth, request->xorig, request->yorig,
                            !transparent);
    } else if (Image_IsGIF(data, size)) {
      ok = sprite->LoadGIF(data, size, request->frames, precise, transparent, smooth, request->xorig, request->yorig,
                           !transparent);
    } else if (Image_IsPNGSignature(data, size)) {
      ok = sprite->LoadPNG(data, size, request->frames, precise, transparent, smooth, request->xorig, request->yorig,
                           !transparent);
    } else {
      ok = sprite->LoadImageFile(data, size, request->frames, precise, transparent, smooth, request->xorig,
                                 request->yorig, !transparent);
    }
    if (!ok) DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", url);
  }
  return 60;
}

void Sprite_AsyncFree(HTTP_REQ_CONTEXT* http) {
  delete static_cast<SpriteUrlRequest*>(http->userData);
  // Cleared so that the context no longer points at the deleted request.
  http->userData = nullptr;
}

// ---------------------------------------------------------------------------
// The table operations.

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xorig, int32_t yorig) {
  if (!name) return -1;
  // The record is made before loading because the loaders fill an existing one; a failure has to
  // take it away again.
  const int32_t id = Sprite_New();
  CSprite* sprite = Sprite_Get(id);
  if (SpriteCreateIsUrl(name)) {
    // The sprite stays without frames until the reply is decoded.
    RequestSpriteUrl(name, id, frames, precise, transparent, smooth, preload, xorig, yorig);
    // The id is valid at once, and a failed request does not take it back.
    return id;
  }
  const std::string path = SpriteCreateResolvePath(name);
  bool ok = false;
  // Vector sprites are told apart by their extension alone and take no frame count or flags.
  if (!path.empty() && EndsWithIgnoringCase(path, ".qzs")) {
    std::string error;
    ok = sprite->LoadVectorFile(path.c_str(), xorig, yorig, &error);
    if (!ok) DebugConsole->Output("Error: the vector sprite %s cannot be loaded: %s\n", name, error.c_str());
  } else if (!path.empty()) {
    ok = sprite->LoadFromFile(path.c_str(), frames, precise, transparent, smooth, preload, xorig, yorig, !transparent);
  }
  if (!ok) {
    // The new record is still the last one, so removing the last undoes Sprite_New. A name found
    // in neither folder ends here as well.
    Sprite_RemoveLast();
    return -1;
  }
  return id;
}

bool Sprite_Replace(int32_t id, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xorig, int32_t yorig) {
  if (!name || id < 0 || id >= Sprite_Count()) return false;
  if (SpriteCreateIsUrl(name)) {
    Sprite_Fill(id);
    RequestSpriteUrl(name, id, frames, precise, transparent, smooth, preload, xorig, yorig);
    // False because nothing has been loaded yet; the image follows when the reply is decoded.
    return false;
  }
  const std::string path = SpriteCreateResolvePath(name);
  // Checked before Sprite_Fill, so a name that is not found leaves the old sprite as it was.
  if (path.empty()) return false;
  CSprite* sprite = Sprite_Fill(id);
  return sprite->LoadFromFile(path.c_str(), frames, precise, transparent, smooth, preload, xorig, yorig, !transparent);
}

// Loads with transparent on, smooth off and the image's own alpha kept. With transparent on, the
// precise flag can lead to masks.
int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t xorig, int32_t yorig) {
  const std::string path = SpriteCreateResolvePath(name);
  // Covers a null name too, since SpriteCreateResolvePath returns an empty path for it.
  if (path.empty()) return -1;
  const int32_t id = Sprite_New();
  if (!Sprite_Get(id)->LoadFromFile(path.c_str(), frames, precise, true, false, preload, xorig, yorig, true)) {
    // Undoes the Sprite_New just above, so a failed load leaves no empty record at the end.
    Sprite_RemoveLast();
    return -1;
  }
  return id;
}

bool Sprite_ReplaceAlpha(int32_t id, const char* name, int32_t frames, bool precise, bool preload, int32_t xorig,
                         int32_t yorig) {
  if (id < 0 || id >= Sprite_Count()) return false;
  const std::string path = SpriteCreateResolvePath(name);
  // Returns before Sprite_Fill, so a missing file does not touch the sprite.
  if (path.empty()) return false;
  return Sprite_Fill(id)->LoadFromFile(path.c_str(), frames, precise, true, false, preload, xorig, yorig, true);
}

int32_t Sprite_Duplicate(int32_t id) {
  const CSprite* source = Sprite_Get(id);
  if (!source) return -1;
  const int32_t copyId = Sprite_New();
  CSprite* copy = Sprite_Get(copyId);
  // CopyFrom does nothing for kinds other than bitmap sprites, so their duplicate is an empty
  // record with a valid id.
  copy->CopyFrom(source);
  // Frames but no bitmaps: the copy still shares the source's page entries.
  if (copy->bitmapCount == 0 && copy->frameCount > 0) {
    // Frames of the game data: read back from their pages so the copy owns
    // its pixels, textures and entries.
    if (copy->ReadBitmapsFromTextures()) {
      // Textures first, as the entries store their ids; the new entries then take the place of the
      // shared ones.
      copy->CreateTextures();
      copy->InitTexturePageEntries();
    }
  }
  return copyId;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
  if (destination < 0 || destination >= Sprite_Count()) return false;
  const CSprite* from = Sprite_Get(source);
  if (!from) return false;
  // Assigning a sprite to itself succeeds, and has to return before Sprite_Fill touches the only
  // copy.
  if (destination == source) return true;
  // Unlike Sprite_Duplicate, nothing is read back from the pages: a copy of a game data sprite
  // goes on sharing its entries.
  Sprite_Fill(destination)->CopyFrom(from);
  return true;
}
