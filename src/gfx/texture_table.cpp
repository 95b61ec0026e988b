#include "gfx/texture_table.h"

#include "core/memory_manager.h"
#include "gfx/gfx_startup.h"
#include "gfx/texture_manager.h"

namespace {

TextureSlot** g_slots = nullptr;
int g_count = 0;
int g_allocated = 0;

void FillFactors(TextureSlot* slot) {
  if (slot->texture) {
    slot->texelWidth = 1.0f / static_cast<float>(TextureM_Width(slot->texture));
    slot->texelHeight = 1.0f / static_cast<float>(TextureM_Height(slot->texture));
  } else {
    slot->texelWidth = slot->texelHeight = 1.0f;
  }
}

}  // namespace

int Texture_NewSlot() {
  for (int i = 0; i < g_count; ++i) {
    if (!g_slots[i]->inUse) return i;
  }
  MemoryManager_Resize(g_slots, sizeof(TextureSlot*) * (g_count + 1), __FILE__, __LINE__);
  g_slots[g_count] = static_cast<TextureSlot*>(QZ_ALLOC_ZERO(sizeof(TextureSlot)));
  g_allocated = g_count + 1;
  return g_count++;
}

int Texture_Create(int width, int height, bool renderTarget) {
  const int id = Texture_NewSlot();
  TextureSlot* slot = g_slots[id];
  slot->inUse = 1;
  slot->width = static_cast<uint16_t>(width);
  slot->height = static_cast<uint16_t>(height);
  slot->texture = TexturesM_Create(width, height, 1, 6, renderTarget);
  FillFactors(slot);
  return id;
}

int Texture_AddExisting(TextureM* texture, int width, int height) {
  const int id = Texture_NewSlot();
  TextureSlot* slot = g_slots[id];
  slot->inUse = 1;
  slot->texture = texture;
  slot->width = static_cast<uint16_t>(width);
  slot->height = static_cast<uint16_t>(height);
  slot->texelWidth = width > 0 ? 1.0f / static_cast<float>(width) : 1.0f;
  slot->texelHeight = height > 0 ? 1.0f / static_cast<float>(height) : 1.0f;
  return id;
}

int Texture_CreateFromPixels(int width, int height, const void* data, size_t size) {
  const int id = Texture_NewSlot();
  TextureSlot* slot = g_slots[id];
  slot->inUse = 1;
  slot->width = static_cast<uint16_t>(width);
  slot->height = static_cast<uint16_t>(height);
  slot->texture = nullptr;
  if (width > 0 && height > 0 && size == static_cast<size_t>(width) * height * 4) {
    slot->texture = TexturesM_CreateFromPixels(width, height, data);
  }
  FillFactors(slot);
  return id;
}

void Texture_Free(int id) {
  if (!Texture_Exists(id)) return;
  TextureSlot* slot = g_slots[id];
  TexturesM_Free(slot->texture);
  slot->texture = nullptr;
  slot->inUse = 0;
}

bool Texture_Exists(int id) { return id >= 0 && id < g_count && g_slots[id]->inUse; }
TextureM* Texture_GetTexture(int id) { return Texture_Exists(id) ? g_slots[id]->texture : nullptr; }
TextureSlot* Texture_GetSlot(int id) { return Texture_Exists(id) ? g_slots[id] : nullptr; }

TextureSlot* Texture_GetSlotForFill(int id) { return id >= 0 && id < g_count ? g_slots[id] : nullptr; }

float Texture_GetWidth(int id) {
  return Texture_Exists(id) ? g_slots[id]->width * g_slots[id]->texelWidth : 1.0f;
}

float Texture_GetHeight(int id) {
  return Texture_Exists(id) ? g_slots[id]->height * g_slots[id]->texelHeight : 1.0f;
}

int Texture_Count() { return g_count; }

void Texture_FreeAll() {
  for (int i = 0; i < g_count; ++i) MemoryManager_Free(g_slots[i]);
  MemoryManager_Free(g_slots);
  g_slots = nullptr;
  g_count = g_allocated = 0;
}

void Texture_DeleteAll() {
  for (int i = 0; i < g_count; ++i) {
    if (g_slots[i]->inUse) TexturesM_Free(g_slots[i]->texture);
  }
  Texture_FreeAll();
}

void Texture_Shutdown() { Texture_DeleteAll(); }
