// The device textures: each `TextureM` record holds one device texture with its
// packed size, binds to texture stages, and serves as a render target through
// the render-target stack. Image files, the CPU copies and on-demand creation
// come with the texture pages.
#pragma once

#include <cstdint>

#include "platform/gl_device.h"

constexpr int kRenderTargetSlots = 4;
constexpr int kRenderTargetStackDepth = 8;

struct TextureM {
  uint32_t formatCode = 6;
  uint32_t packedSize = 0;  // bits 0-12 width - 1, 13-25 height - 1
  uint32_t flags = 0;       // bit 0: changed through the device
  DeviceTexture texture = 0;
  bool renderTarget = false;
  TextureM* next = nullptr;
};

inline int TextureM_Width(const TextureM* t) { return static_cast<int>(t->packedSize & 0x1FFF) + 1; }
inline int TextureM_Height(const TextureM* t) { return static_cast<int>((t->packedSize >> 13) & 0x1FFF) + 1; }

// Sizes are rounded up to powers of two.
TextureM* TexturesM_Create(int width, int height, int levels, int formatCode, bool renderTarget);
// Raw 32-bit pixels (bytes blue, green, red, alpha), rows of width pixels.
TextureM* TexturesM_CreateFromPixels(int width, int height, const void* pixels);
void TexturesM_Free(TextureM* texture);
bool TexturesM_Upload(TextureM* texture, int level, int x, int y, int width, int height, const void* pixels);
void TexturesM_SetTexture(int stage, TextureM* texture);
void TexturesM_SetStageBlending(bool on);
TextureM* TexturesM_First();
// Texture changes since the counter was last cleared (frame statistics).
extern int TexturesM_TextureChanges;

bool TexturesM_SetRenderTarget(int slot, TextureM* texture);
TextureM* TexturesM_GetRenderTarget(int slot);
bool TexturesM_PushRenderTarget();
bool TexturesM_PopRenderTarget();
void TexturesM_PopAllRenderTargets();
int TexturesM_RenderTargetDepth();
void TexturesM_SetRenderTargetDepth(int depth);
