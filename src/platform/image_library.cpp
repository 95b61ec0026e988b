/*
 * Decodes image files held in memory into tightly packed pixel vectors. ImageLibrary_Decode goes
 * through a table of SDL function pointers that SdlImage fills on first use, and converts each
 * surface to one pixel format; ImageLibrary_DecodeHdr calls stb_image directly. Both leave the
 * caller's outputs untouched when they return false.
 */
#include "platform/image_library.h"

#include <SDL_image.h>
#include <dlfcn.h>
#include <stb_image.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The list is expanded twice, into the table's members and into their lookups, so a function added
// here gets both.
#define QZ_SDL_IMAGE_FUNCTIONS(X) \
  X(IMG_LoadBMP_RW)               \
  X(IMG_LoadPNM_RW)               \
  X(IMG_LoadTGA_RW)               \
  X(SDL_ConvertSurfaceFormat)     \
  X(SDL_FreeSurface)              \
  X(SDL_RWFromConstMem)           \
  X(SDL_RWclose)

struct SdlImageTable {
// decltype takes the type from the SDL headers without using the function, so no link to the
// library arises.
#define QZ_SDL_IMAGE_MEMBER(name) decltype(&::name) name = nullptr;
  QZ_SDL_IMAGE_FUNCTIONS(QZ_SDL_IMAGE_MEMBER)
#undef QZ_SDL_IMAGE_MEMBER
};

SdlImageTable g_sdlImage;
bool g_sdlImageLoaded = false;

// SDL's own functions are found through SDL2_image, which links SDL.
void SdlImageLoad() {
  void* library = dlopen("libSDL2_image-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  bool all = library != nullptr;
  if (library) {
#define QZ_SDL_IMAGE_LOOKUP(name)                                                             \
  g_sdlImage.name = reinterpret_cast<decltype(g_sdlImage.name)>(dlsym(library, #name));  \
  all = all && g_sdlImage.name != nullptr;
    QZ_SDL_IMAGE_FUNCTIONS(QZ_SDL_IMAGE_LOOKUP)
#undef QZ_SDL_IMAGE_LOOKUP
  }
  // One missing function makes the whole table unavailable, so callers need not test single
  // pointers. The library is never closed, which keeps the pointers valid.
  g_sdlImageLoaded = all;
  if (!all) {
    std::fprintf(stderr, "SDL2_image could not be loaded (%s): BMP, TGA and PNM images that need it are not read\n",
                 library ? "a function is missing" : dlerror());
  }
}

const SdlImageTable* SdlImage() {
  static std::once_flag once;
  std::call_once(once, SdlImageLoad);
  return g_sdlImageLoaded ? &g_sdlImage : nullptr;
}

}  // namespace

bool ImageLibrary_Decode(const uint8_t* data, size_t size, LibraryImage kind, std::vector<uint8_t>* bgra,
                         int* width, int* height) {
  if (!data || size == 0 || size > static_cast<size_t>(INT_MAX)) return false;
  const SdlImageTable* sdl = SdlImage();
  if (!sdl) return false;
  // The source reads straight from data without a copy and takes its size as an int, hence the
  // INT_MAX limit above.
  SDL_RWops* source = sdl->SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!source) return false;
  SDL_Surface* surface = nullptr;
  switch (kind) {
    case LibraryImage::kBmp: surface = sdl->IMG_LoadBMP_RW(source); break;
    case LibraryImage::kTga: surface = sdl->IMG_LoadTGA_RW(source); break;
    case LibraryImage::kPnm: surface = sdl->IMG_LoadPNM_RW(source); break;
  }
  // The loaders leave the source open, so it is closed here whether or not they returned a
  // surface.
  sdl->SDL_RWclose(source);
  if (!surface) return false;
  // ARGB8888 is the words 0xAARRGGBB: in memory blue, green, red, alpha. A
  // surface without alpha comes out opaque.
  SDL_Surface* argb = sdl->SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  sdl->SDL_FreeSurface(surface);
  if (!argb) return false;
  const int w = argb->w, h = argb->h;
  const bool ok = w > 0 && h > 0 && argb->pixels && argb->pitch >= w * 4;
  if (ok) {
    const size_t row = static_cast<size_t>(w) * 4;
    bgra->resize(row * static_cast<size_t>(h));
    const auto* from = static_cast<const uint8_t*>(argb->pixels);
    // A surface's rows may be padded: at width 3 a row holds 12 bytes of pixels, but the pitch can
    // be larger. Copying row by row drops the padding.
    for (int y = 0; y < h; ++y) {
      std::memcpy(bgra->data() + row * static_cast<size_t>(y), from + static_cast<size_t>(argb->pitch) * y, row);
    }
    *width = w;
    *height = h;
  }
  sdl->SDL_FreeSurface(argb);
  return ok;
}

bool ImageLibrary_DecodeHdr(const uint8_t* data, size_t size, std::vector<float>* rgb, int* width, int* height) {
  if (!data || size == 0 || size > static_cast<size_t>(INT_MAX)) return false;
  int w = 0, h = 0, channels = 0;
  // The final 3 asks for three floats a pixel whatever the file holds; channels only receives the
  // file's own count. A 2 by 2 image thus gives 12 floats.
  float* pixels = stbi_loadf_from_memory(data, static_cast<int>(size), &w, &h, &channels, 3);
  if (!pixels) return false;
  const bool ok = w > 0 && h > 0;
  if (ok) {
    rgb->assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    *width = w;
    *height = h;
  }
  stbi_image_free(pixels);
  return ok;
}
