#include "gfx/texture_manager.h"

#include "gfx/vertex_batch.h"

int TexturesM_TextureChanges = 0;

namespace {

TextureM* g_first = nullptr;
TextureM* g_stageTexture[kDeviceStages] = {};
TextureM* g_targets[kRenderTargetSlots] = {};
TextureM* g_stack[kRenderTargetStackDepth][kRenderTargetSlots] = {};
int g_depth = 0;

int PowerOfTwo(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

void Link(TextureM* t) {
  t->next = g_first;
  g_first = t;
}

}  // namespace

TextureM* TexturesM_Create(int width, int height, int /*levels*/, int formatCode, bool renderTarget) {
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return nullptr;
  const int w = PowerOfTwo(width), h = PowerOfTwo(height);
  const DeviceTexture device = Device_CreateTexture(w, h, renderTarget);
  if (!device) return nullptr;
  TextureM* t = new TextureM;
  t->formatCode = static_cast<uint32_t>(formatCode);
  t->packedSize = static_cast<uint32_t>(w - 1) | static_cast<uint32_t>(h - 1) << 13;
  t->texture = device;
  t->renderTarget = renderTarget;
  Link(t);
  return t;
}

TextureM* TexturesM_CreateFromPixels(int width, int height, const void* pixels) {
  TextureM* t = TexturesM_Create(width, height, 1, 6, false);
  if (t && pixels) TexturesM_Upload(t, 0, 0, 0, width, height, pixels);
  return t;
}

void TexturesM_Free(TextureM* texture) {
  if (!texture) return;
  for (TextureM*& s : g_stageTexture) {
    if (s == texture) s = nullptr;
  }
  for (TextureM*& s : g_targets) {
    if (s == texture) s = nullptr;
  }
  for (auto& level : g_stack) {
    for (TextureM*& s : level) {
      if (s == texture) s = nullptr;
    }
  }
  for (TextureM** p = &g_first; *p; p = &(*p)->next) {
    if (*p == texture) {
      *p = texture->next;
      break;
    }
  }
  Device_ReleaseTexture(texture->texture);
  delete texture;
}

bool TexturesM_Upload(TextureM* texture, int /*level*/, int x, int y, int width, int height, const void* pixels) {
  if (!texture || !pixels || width <= 0 || height <= 0) return false;
  return Device_WriteTexture(texture->texture, x, y, width, height, pixels, static_cast<size_t>(width) * 4);
}

void TexturesM_SetTexture(int stage, TextureM* texture) {
  if (stage < 0 || stage >= kDeviceStages) return;
  if (g_stageTexture[stage] == texture) return;
  g_stageTexture[stage] = texture;
  ++TexturesM_TextureChanges;
  Device_SetTexture(stage, texture ? texture->texture : 0);
}

void TexturesM_SetStageBlending(bool on) { Device_SetTextureBlending(on); }

TextureM* TexturesM_First() { return g_first; }

bool TexturesM_SetRenderTarget(int slot, TextureM* texture) {
  if (!Device_Exists() || slot != 0) return false;
  if (texture && !texture->renderTarget) return false;
  GraphicsFlush();
  if (!Device_SetRenderTarget(0, texture ? texture->texture : 0)) return false;
  g_targets[slot] = texture;
  return true;
}

TextureM* TexturesM_GetRenderTarget(int slot) {
  return slot >= 0 && slot < kRenderTargetSlots ? g_targets[slot] : nullptr;
}

bool TexturesM_PushRenderTarget() {
  if (g_depth >= kRenderTargetStackDepth) return false;
  for (int s = 0; s < kRenderTargetSlots; ++s) g_stack[g_depth][s] = g_targets[s];
  ++g_depth;
  return true;
}

bool TexturesM_PopRenderTarget() {
  if (!Device_Exists() || g_depth == 0) return false;
  GraphicsFlush();
  --g_depth;
  TextureM* saved = g_stack[g_depth][0];
  if (!Device_SetRenderTarget(0, saved ? saved->texture : 0)) return false;
  for (int s = 0; s < kRenderTargetSlots; ++s) g_targets[s] = g_stack[g_depth][s];
  return true;
}

void TexturesM_PopAllRenderTargets() {
  while (g_depth > 0) {
    if (!TexturesM_PopRenderTarget()) {
      g_depth = 0;
      break;
    }
  }
}

int TexturesM_RenderTargetDepth() { return g_depth; }
void TexturesM_SetRenderTargetDepth(int depth) { g_depth = depth < 0 ? 0 : depth; }
