// The texture table: the small integer (texture id) by which the rest of the
// run-time names a device texture, with the factors that turn pixel
// coordinates into texture coordinates. A freed id is handed out again.
//
// Texture handles, the values the game's code holds for a texture: a texture
// id, -1 for none, or a handle of a texture-page entry. Entry handles come
// from a range no id reaches (kTextureEntryHandleBase up) and are looked up in
// a table of registered entries on every use; any other number is an illegal
// handle and is never taken for an address.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextureM;

struct TextureSlot {
  TextureM* texture;
  uint16_t width;
  uint16_t height;
  float texelWidth;
  float texelHeight;
  uint8_t inUse;
};

// One entry of the texture-page chunk: eleven signed 16-bit fields, read in
// place at any offset of the game data.
struct __attribute__((packed)) TexturePageEntry {
  int16_t x, y, width, height;      // the stored rectangle in the page
  int16_t xoffset, yoffset;         // where it starts inside the full image
  int16_t cropWidth, cropHeight;    // its size in image pixels
  int16_t imageWidth, imageHeight;  // the full image
  int16_t texture;                  // the page's texture id (its index before loading)
};
static_assert(sizeof(TexturePageEntry) == 22 && alignof(TexturePageEntry) == 1, "texture-page entry layout");

constexpr int kMaxTextureIds = 0x00FFFFFF;
constexpr int64_t kTextureEntryHandleBase = 0x01000000;

int Texture_NewSlot();
int Texture_Create(int width, int height, bool renderTarget);
int Texture_AddExisting(TextureM* texture, int width, int height);
// Raw pixels when size is width × height × 4, an image file otherwise.
int Texture_CreateFromPixels(int width, int height, const void* data, size_t size);
// A texture page from image data (a PNG file or a "RAW " block) of at most
// available bytes.
int Texture_CreateFromData(const uint8_t* data, size_t available, int flags);
// White pixels with the bytes of source as alpha, rows of width bytes; -1 when
// the texture cannot be filled.
int Texture_CreateFromAlpha8(int width, int height, const uint8_t* source);
void Texture_Free(int id);
bool Texture_Exists(int id);
TextureM* Texture_GetTexture(int id);
TextureSlot* Texture_GetSlot(int id);
float Texture_GetWidth(int id);
float Texture_GetHeight(int id);
void Texture_Preload(int id);
void Texture_SetPriority(int id, int priority);
void Texture_FlushAll();
int Texture_Count();
void Texture_FreeAll();
void Texture_DeleteAll();

enum class TextureHandleKind { kNone, kId, kEntry, kIllegal };
// The handle of an entry, registered on first use.
int64_t Texture_EntryHandle(TexturePageEntry* entry);
// Forgets an entry (one a sprite made and is freeing).
void Texture_UnregisterEntry(TexturePageEntry* entry);
// What a handle names: the id (for kId) or the entry (for kEntry).
TextureHandleKind Texture_ResolveHandle(int64_t handle, int* id, TexturePageEntry** entry);
// The texture id behind a handle (an entry's page); -1 for none or illegal.
int Texture_HandleToId(int64_t handle);
