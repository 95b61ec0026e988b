// Background images given while the game runs: from image files, the screen
// or a surface, one colour or a gradient, another background's alpha, a
// duplicate or an assignment. Each leaves the background owning a 32-bit
// bitmap and a texture made from it (an assignment from a page-backed
// background shares its page entry instead).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/console.h"
#include "draw/background.h"
#include "ds/ds_api.h"
#include "gfx/bitmap.h"
#include "gfx/image_decoders.h"
#include "gfx/image_reader.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_pixels.h"
#include "io/http.h"
#include "io/load_save.h"

namespace {

bool IsUrl(const char* name) {
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// The save area is searched before the bundle, so a file the game has saved hides a shipped one of
// the same name. An empty result means no file, and also covers null and names of 1024 bytes or
// more; 1023 is the longest accepted.
std::string ResolvePath(const char* name) {
  if (!name || std::strlen(name) >= 1024) return {};
  if (LoadSave_SaveFileExists(name)) return LoadSave_GetSavePath(name);
  if (LoadSave_BundleFileExists(name)) return LoadSave_GetBundlePath(name);
  return {};
}

}  // namespace

// The page entry is only forgotten, not freed, because Assign lets several backgrounds share one.
// The transparent, smooth and preload flags keep their old values, so each creator sets them after
// this call.
void CBackground::Reset() {
  FreeTexture();
  delete bitmap;
  bitmap = nullptr;
  entry = nullptr;
  width = height = 0;
}

// Call this after every change to the bitmap: the texture is made from the pixels as they are now.
// Without a valid bitmap the old texture still goes and none replaces it, which is how a
// page-backed background ends up after Assign.
void CBackground::CreateTexture() {
  FreeTexture();
  if (!bitmap || !bitmap->IsValid()) return;
  texture = Texture_CreateFromPixels(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetPixels(), bitmap->GetSize());
}

// The image must not be this background's own bitmap, since Reset deletes that before the image is
// read. A null image leaves an empty background of size 0 with the new flags set.
void CBackground::CreateFromBitmap(const IBitmap* image, bool isTransparent, bool isSmooth, bool isPreload,
                                   int copyMode) {
  Reset();
  transparent = isTransparent;
  smooth = isSmooth;
  preload = isPreload;
  if (!image) return;
  width = image->GetWidth();
  height = image->GetHeight();
  const int maximum = TexturesM_GetMaxSize();
  // Declared outside the block because image points at it until the copy into bitmap is made.
  std::unique_ptr<TBitmap> placeholder;
  if (width > maximum || height > maximum) {
    DebugConsole->Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                         maximum);
    // Each side is cut on its own: with a limit of 4096, an image of 5000 x 300 becomes a plain
    // red one of 4096 x 300. None of its pixels are kept.
    width = std::min(width, maximum);
    height = std::min(height, maximum);
    const CBitmap32 red(width, height, 0x0000FF);  // the pixel 0xFFFF0000
    placeholder.reset(red.CreateBitmap());
    image = placeholder.get();
  }
  // Only a copyMode of exactly 1 passes true. The ordinary loaders give 0 for transparent images
  // and 1 for the rest; the alpha loaders give 1 together with transparent.
  bitmap = copyMode == 1 ? new CBitmap32(*image, isTransparent, isSmooth, true)
                         : new CBitmap32(*image, isTransparent, isSmooth, false);
  CreateTexture();
}

// Wraps raw pixels in a loader so that they take the same route as any other image. The result is
// true even if no image came out; CreateFromBitmap then receives null and empties the background.
bool CBackground::CreateFromPixels(const void* pixels, int32_t w, int32_t h, bool isTransparent, bool isSmooth,
                                   bool isPreload, int copyMode) {
  // Sides past the texture limit but inside the decoders' still get the
  // placeholder; the loader refuses only what no decoder hands out.
  std::unique_ptr<IBitmapLoader> loader(BitmapLoader_Create(pixels, w, h));
  // Declared after the loader, so it is destroyed first, while the loader still exists.
  std::unique_ptr<IBitmap> image(loader ? loader->GetBitmap(0) : nullptr);
  CreateFromBitmap(image.get(), isTransparent, isSmooth, isPreload, copyMode);
  return true;
}

// The sides are used as given; the limit and its placeholder belong to CreateFromBitmap. Both
// flags are zeroed by hand because a reused record would otherwise keep those of its former image.
void CBackground::CreateColour(int32_t w, int32_t h, uint32_t colour, bool isPreload) {
  Reset();
  transparent = 0;
  smooth = 0;
  preload = isPreload;
  width = w;
  height = h;
  bitmap = new CBitmap32(w, h, colour);
  CreateTexture();
}

// Differs from CreateColour only in the bitmap constructor; kind is handed to it unread.
void CBackground::CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int kind,
                                 bool isPreload) {
  Reset();
  transparent = 0;
  smooth = 0;
  preload = isPreload;
  width = w;
  height = h;
  bitmap = new CBitmap32(w, h, colour1, colour2, kind);
  CreateTexture();
}

// Needs a bitmap on both sides. A page-backed background has none until MakeOwnBitmap has run, as
// Background_Duplicate does for its copy.
void CBackground::SetAlphaFromBackground(const CBackground* other) {
  if (!other || !bitmap || !other->bitmap) {
    DebugConsole->Output("Both bitmaps need to be duplicated first\n");
    return;
  }
  bitmap->SetAlphaFromBitmap(*other->bitmap);
  CreateTexture();
}

void CBackground::Assign(const CBackground* other) {
  // Assigning a background to itself has to stop here: Reset would delete the very bitmap that is
  // copied below.
  if (!other || other == this) return;
  Reset();
  width = other->width;
  height = other->height;
  transparent = other->transparent;
  smooth = other->smooth;
  preload = other->preload;
  entry = other->entry;
  // A new bitmap object, because each background deletes its own in Reset.
  if (other->bitmap) bitmap = new CBitmap32(*other->bitmap);
  CreateTexture();
}

// Turns a page-backed background into one with its own bitmap by reading its rectangle back from
// the texture page. False means nothing changed: it already had a bitmap, had no entry, or the
// pixels could not be had.
bool CBackground::MakeOwnBitmap() {
  if (bitmap || !entry) return false;
  TextureM* page = Texture_GetTexture(entry->texture);
  if (!page || entry->width <= 0 || entry->height <= 0) return false;
  void* block = Texture_ReadPixels(page, entry->x, entry->y, entry->width, entry->height);
  if (!block) return false;
  std::unique_ptr<IBitmapLoader> loader(BitmapLoader_Create(block, entry->width, entry->height));
  MemoryManager_Free(block);
  std::unique_ptr<IBitmap> image(loader ? loader->GetBitmap(0) : nullptr);
  if (!image) return false;
  bitmap = new CBitmap32(*image, false, false, true);
  // The entry is dropped only once the bitmap exists, so every earlier failure leaves the
  // background drawable from its page.
  entry = nullptr;
  CreateTexture();
  return true;
}

// The format is chosen from the bytes, not from the name, which serves only the error message. A
// PNG named "a.jpg" therefore goes to the PNG branch. If decoding fails, CreateFromPixels is not
// reached and the bitmap, size and flags stay as they were.
bool CBackground::DecodeData(const char* name, const uint8_t* data, size_t size, bool isTransparent, bool isSmooth,
                             bool isPreload, int copyMode) {
  int w = 0, h = 0;
  bool ok = false;
  if (Image_IsJPEG(data, size)) {
    if (uint8_t* pixels = ReadJPEG(data, size, &w, &h)) {
      ok = CreateFromPixels(pixels, w, h, isTransparent, isSmooth, isPreload, copyMode);
      // The JPEG and GIF readers hand over their buffer, so it is freed here once the bitmap has
      // been built.
      MemoryManager_Free(pixels);
    }
  } else if (Image_IsGIF(data, size)) {
    if (uint8_t* pixels = ReadGIF(data, size, &w, &h)) {
      ok = CreateFromPixels(pixels, w, h, isTransparent, isSmooth, isPreload, copyMode);
      MemoryManager_Free(pixels);
    }
  } else if (Image_IsPNGSignature(data, size)) {
    if (const uint8_t* pixels = PNG_Load(data, size, &w, &h)) {
      ok = CreateFromPixels(pixels, w, h, isTransparent, isSmooth, isPreload, copyMode);
    }
    // PNG pixels are released by this call instead of MemoryManager_Free. It must follow
    // CreateFromPixels, and it runs after a failed load as well.
    PNG_Free();
  } else {
    std::vector<uint8_t> pixels;
    if (Image_ReadFile(data, size, &pixels, &w, &h)) {
      ok = CreateFromPixels(pixels.data(), w, h, isTransparent, isSmooth, isPreload, copyMode);
    }
  }
  if (!ok) DebugConsole->Output("Failed to decode background data in %s\n", name ? name : "");
  return ok;
}

// The result is true even if the file could not be read or decoded, and the callers here ignore
// it. A decoding failure shows only as the console message of DecodeData.
bool CBackground::LoadFromFile(const char* path, bool isTransparent, bool isSmooth, bool isPreload, int copyMode) {
  size_t size = 0;
  void* data = path ? LoadSave_ReadFile(path, &size) : nullptr;
  FreeTexture();
  if (data) {
    DecodeData(path, static_cast<const uint8_t*>(data), size, isTransparent, isSmooth, isPreload, copyMode);
  }
  MemoryManager_Free(data);
  return true;
}

// ---------------------------------------------------------------------------
// Backgrounds from URLs: the reply is decoded on the main thread when the
// request completes, then the game gets the image-loaded event.

namespace {

// Separate bits, so that one word carries all three choices: transparent with preload is 1 | 4 =
// 5.
enum BackgroundUrlFlags : uint32_t { kUrlTransparent = 1, kUrlSmooth = 2, kUrlPreload = 4 };

// Holds the background's index and not a pointer, so the reply can find out whether the background
// still exists.
struct BackgroundUrlRequest {
  int32_t index;
  uint32_t flags;
};

// The request is allocated here and goes along as user data; Background_ImageRequestFree deletes
// it, so nothing else may.
void RequestBackgroundUrl(const char* url, int32_t index, bool transparent, bool smooth, bool preload) {
  auto* request = new BackgroundUrlRequest{
      index, (transparent ? kUrlTransparent : 0u) | (smooth ? kUrlSmooth : 0u) | (preload ? kUrlPreload : 0u)};
  HTTP_Get(url, 0, Background_OnImageLoaded, Background_ImageRequestFree, request);
}

}  // namespace

// The event map is made for every reply, including failed ones. Its "status" tells only whether
// bytes arrived: a 404 with a body gives status 0 and http_status 404, and nothing is decoded.
int32_t Background_OnImageLoaded(HTTP_REQ_CONTEXT* http, void* userData, int32_t* mapId) {
  const auto* request = static_cast<const BackgroundUrlRequest*>(userData);
  const char* url = http->url ? http->url : "";
  const int64_t received = http->received;
  const bool hasData = http->buffer && received > 0;
  *mapId = DsApi_MapCreateFromEntries({{"filename", 0.0, url},
                                       {"id", static_cast<double>(request->index), nullptr},
                                       {"http_status", static_cast<double>(http->httpStatus), nullptr},
                                       {"status", hasData ? 0.0 : -1.0, nullptr}});
  CBackground* background = Background_Get(request->index);
  if (http->httpStatus == 200 && hasData && background) {
    const bool transparent = request->flags & kUrlTransparent;
    background->FreeTexture();
    // The count is capped by the buffer: 5000 bytes received with a buffer of 4096 decode as 4096.
    background->DecodeData(url, http->buffer, static_cast<size_t>(std::min<int64_t>(received, http->bufferSize)),
                           transparent, request->flags & kUrlSmooth, request->flags & kUrlPreload,
                           transparent ? 0 : 1);
  }
  return 60;
}

void Background_ImageRequestFree(HTTP_REQ_CONTEXT* http) {
  delete static_cast<BackgroundUrlRequest*>(http->userData);
  // Cleared so that a second call would delete null, which does nothing.
  http->userData = nullptr;
}

// ---------------------------------------------------------------------------
// The table operations.

int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload) {
  if (!name) return -1;
  if (IsUrl(name)) {
    // The background stays empty until the reply is decoded.
    const int32_t index = Background_New();
    RequestBackgroundUrl(name, index, transparent, smooth, preload);
    return index;
  }
  const std::string path = ResolvePath(name);
  // The path is resolved before a slot is taken, so a missing file uses up no index. A file that
  // exists but does not decode still gets one.
  if (path.empty()) return -1;
  const int32_t index = Background_New();
  Background_Get(index)->LoadFromFile(path.c_str(), transparent, smooth, preload, transparent ? 0 : 1);
  return index;
}

// For a URL the result is false although the request has been started, as nothing has been
// replaced yet. True means that a local file was found, not that it decoded.
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload) {
  if (!name || index < 0 || index >= Background_Count()) return false;
  if (IsUrl(name)) {
    Background_Fill(index);
    RequestBackgroundUrl(name, index, transparent, smooth, preload);
    return false;
  }
  const std::string path = ResolvePath(name);
  // Leaving before Background_Fill keeps the old background when the new file is missing.
  if (path.empty()) return false;
  Background_Fill(index)->LoadFromFile(path.c_str(), transparent, smooth, preload, transparent ? 0 : 1);
  return true;
}

// URLs get no special treatment here, and a null name is turned away by ResolvePath. The image is
// loaded as transparent with copyMode 1, a pair that Background_Add does not produce.
int32_t Background_AddAlpha(const char* name, bool preload) {
  const std::string path = ResolvePath(name);
  if (path.empty()) return -1;
  const int32_t index = Background_New();
  Background_Get(index)->LoadFromFile(path.c_str(), true, false, preload, 1);
  return index;
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload) {
  if (index < 0 || index >= Background_Count()) return false;
  const std::string path = ResolvePath(name);
  if (path.empty()) return false;
  Background_Fill(index)->LoadFromFile(path.c_str(), true, false, preload, 1);
  return true;
}

// Assign comes first because it brings over the page entry that MakeOwnBitmap reads from. If the
// source had its own bitmap, Assign has already copied it and MakeOwnBitmap does nothing; if the
// page cannot be read, the copy goes on sharing the entry.
int32_t Background_Duplicate(int32_t index) {
  const CBackground* source = Background_Get(index);
  if (!source) return -1;
  const int32_t copy = Background_New();
  CBackground* record = Background_Get(copy);
  record->Assign(source);
  record->MakeOwnBitmap();
  return copy;
}

bool Background_Assign(int32_t destination, int32_t source) {
  if (destination < 0 || destination >= Background_Count()) return false;
  const CBackground* from = Background_Get(source);
  if (!from) return false;
  // Decided before Background_Fill, so assigning a slot to itself leaves it untouched.
  if (destination == source) return true;
  Background_Fill(destination)->Assign(from);
  return true;
}
