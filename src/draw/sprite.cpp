#include "draw/sprite.h"

#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"

namespace {

int32_t g_spriteCount = 0;
char** g_spriteNames = nullptr;
CSprite** g_sprites = nullptr;

}  // namespace

int32_t Sprite_Count() { return g_spriteCount; }

CSprite* Sprite_Get(int32_t id) {
  if (id < 0 || id >= g_spriteCount) return nullptr;
  return g_sprites[id];
}

bool Sprite_Exists(int32_t id) { return Sprite_Get(id) != nullptr; }

const char* Sprite_GetName(int32_t id) {
  if (!Sprite_Exists(id) || !g_spriteNames[id]) return "<undefined>";
  return g_spriteNames[id];
}

int32_t Sprite_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < g_spriteCount; ++i) {
    if (g_sprites[i] && g_spriteNames[i] && std::strcmp(g_spriteNames[i], name) == 0) return i;
  }
  return -1;
}

int32_t Sprite_New() {
  const int32_t id = g_spriteCount;
  MemoryManager_Resize(g_sprites, sizeof(CSprite*) * (id + 1), __FILE__, __LINE__);
  MemoryManager_Resize(g_spriteNames, sizeof(char*) * (id + 1), __FILE__, __LINE__);
  char name[256];
  std::snprintf(name, sizeof name, "__newsprite%d", id);
  g_sprites[id] = new CSprite();
  g_spriteNames[id] = QZ_STRDUP(name);
  g_spriteCount = id + 1;
  return id;
}

void Sprite_DeleteAll() {
  for (int32_t i = 0; i < g_spriteCount; ++i) {
    delete g_sprites[i];
    MemoryManager_Free(g_spriteNames[i]);
  }
  MemoryManager_Free(g_sprites);
  MemoryManager_Free(g_spriteNames);
  g_sprites = nullptr;
  g_spriteNames = nullptr;
  g_spriteCount = 0;
}
