// The device textures: each `TextureM` record holds one device texture with
// its packed size and a CPU copy of its pixels, made empty, from raw pixels,
// from a "RAW " block of the game data or from an image file in memory. The
// manager binds textures to stages and runs the render-target stack that
// surfaces use. In the create-on-demand mode a record gets its device texture
// only when it is first used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gl_device.h"

constexpr int kRenderTargetSlots = 4;
constexpr int kRenderTargetStackDepth = 8;

// Format codes.
constexpr uint32_t kFormatDefault = 0;
constexpr uint32_t kFormatARGB = 6;
constexpr uint32_t kFormatARGB4444 = 11;

enum : uint32_t {
  TEXTURE_DRAWN = 1,     // drawn through the device since the CPU copy was made
  TEXTURE_POOL_DEFAULT = 8,
  TEXTURE_POOL_MANAGED = 16,
};

struct TextureM {
  uint32_t formatCode = kFormatARGB;
  uint32_t packedSize = 0;  // bits 0-12 width - 1, 13-25 height - 1, 26-31 levels - 1
  uint32_t flags = 0;
  DeviceTexture texture = 0;
  bool renderTarget = false;
  // The CPU copy: width x height pixels of 4 bytes (2 for format code 11).
  std::vector<uint8_t> shadow;
  // A value no other texture's pixels had: it changes whenever the CPU copy
  // changes, so that what is worked out from the pixels can tell it is stale.
  uint32_t stamp = 0;
  // Image data kept for on-demand creation (not owned).
  const uint8_t* source = nullptr;
  size_t sourceSize = 0;
  TextureM* next = nullptr;
};

// What a creation from data reports; callers use the width and height.
struct TextureImageInfo {
  int width = 0;
  int height = 0;
  int depth = 0;
  int levels = 0;
  uint32_t formatCode = 0;
};

inline int TextureM_Width(const TextureM* t) { return static_cast<int>(t->packedSize & 0x1FFF) + 1; }
inline int TextureM_Height(const TextureM* t) { return static_cast<int>((t->packedSize >> 13) & 0x1FFF) + 1; }
inline int TextureM_BytesPerPixel(const TextureM* t) { return t->formatCode == kFormatARGB4444 ? 2 : 4; }

// The largest side a texture may have: the device's, at most 8192.
int TexturesM_GetMaxSize();
// The device size of a texture asked to be size pixels wide: the next power
// of two (exact for render targets and in the create-on-demand mode); 0 when
// the asked size is below 1 or beyond TexturesM_GetMaxSize.
int TexturesM_DeviceSize(int64_t size, bool exact);
// An empty texture; none (after "CreateTexture failed - %08x") when the size
// cannot be had.
TextureM* TexturesM_Create(int64_t width, int64_t height, int levels, int formatCode, bool renderTarget);
// Raw 32-bit pixels (bytes blue, green, red, alpha), rows of width pixels.
TextureM* TexturesM_CreateFromPixels(int width, int height, const void* pixels, TextureImageInfo* info = nullptr);
// An image file (PNG, JPEG, BMP or DDS) or a "RAW " block of size bytes, at
// the image's own size. A "RAW " block is converted into the texture's own
// copy; the bytes are only read.
TextureM* TexturesM_CreateFromData(const uint8_t* data, size_t size, TextureImageInfo* info, int formatCode);
// The pixels of image data: a "RAW " block (format code 6 or 11 as stored)
// or an image file (code 6); false for anything else or damaged data.
bool TexturesM_DecodeData(const uint8_t* data, size_t size, std::vector<uint8_t>* pixels, int* width, int* height,
                          uint32_t* formatCode);
void TexturesM_Free(TextureM* texture);
// Copies pixels into the texture's CPU copy and then the device texture,
// clipped to the texture: rows of width pixels of the texture's own size.
bool TexturesM_Upload(TextureM* texture, int level, int width, int height, const void* pixels);
// Copies a rectangle of the CPU copy into the device texture.
bool TexturesM_UploadRect(TextureM* texture, int x, int y, int width, int height);
// Makes the device texture of a record that has none.
void TexturesM_Realise(TextureM* texture);
void TexturesM_EnsureRealised(TextureM* texture);
// Drops the device texture of a record in the create-on-demand mode.
void TexturesM_ReleaseDevice(TextureM* texture);
void TexturesM_SetTexture(int stage, TextureM* texture);
void TexturesM_SetStageBlending(bool on);
TextureM* TexturesM_First();
// Texture changes since the counter was last cleared (frame statistics).
extern int TexturesM_TextureChanges;

// The built-in image table: a u32 count, count pairs {u32 size, u32 offset},
// then the images.
void TexturesM_SetEmbeddedImages(const uint8_t* table, size_t size);
void TexturesM_SetEmbeddedImages();
TextureM* TexturesM_CreateEmbedded(int n);
// Whether textures can be made now (a device exists).
bool TexturesM_CanCreate();
// The bytes of built-in image n; null outside the table.
const uint8_t* TexturesM_EmbeddedImage(int n, size_t* size);
// The width and height of built-in image n (a PNG file); false outside the
// table or when the image is not one.
bool TexturesM_EmbeddedImageSize(int n, int* width, int* height);

void TexturesM_SetCreateOnDemand(bool on);
bool TexturesM_CreateOnDemand();

bool TexturesM_SetRenderTarget(int slot, TextureM* texture);
TextureM* TexturesM_GetRenderTarget(int slot);
bool TexturesM_PushRenderTarget();
bool TexturesM_PopRenderTarget();
void TexturesM_PopAllRenderTargets();
int TexturesM_RenderTargetDepth();
void TexturesM_SetRenderTargetDepth(int depth);
