// Feeds arbitrary containers to the sprite, background and texture-page
// readers: the SPRT and BGND entries with their frames and masks, the TPAG
// rewrite by the TXTR reader, and the decoding of every page image ("RAW "
// blocks and every kind of image file); then reads every frame's page entry
// and frees all.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/global_tables.h"
#include "draw/background.h"
#include "draw/sprite.h"
#include "fuzz_container.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "core/startup_settings.h"
#include "app/game_loading.h"

namespace {

volatile uint32_t g_sink = 0;

void Touch(const TexturePageEntry* e) {
  if (!e) return;
  for (const int32_t v : {int32_t{e->x}, int32_t{e->y}, int32_t{e->width}, int32_t{e->height}, int32_t{e->xoffset},
                          int32_t{e->yoffset}, int32_t{e->imageWidth}, int32_t{e->texture}}) {
    g_sink = g_sink + static_cast<uint32_t>(v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool started = [] {
    g_startupSettings.headless = true;
    GlobalTables_Startup();
    return true;
  }();
  (void)started;
  if (size < 16 || size > (1u << 20)) return 0;

  const uint32_t blocks = MemoryManager_BlockCount();
  uint8_t* container = FuzzContainer_Hold(bytes, size);
  FuzzChunk chunk;
  if (FuzzContainer_Find(ChunkTag("SPRT"), &chunk)) Sprite_Load(chunk.data, chunk.length, container);
  if (FuzzContainer_Find(ChunkTag("BGND"), &chunk)) Background_Load(chunk.data, chunk.length, container);
  if (FuzzContainer_Find(ChunkTag("TPAG"), &chunk)) {
    g_gameData.pageChunk = chunk.data;
    g_gameData.pageChunkLength = chunk.length;
  }
  if (FuzzContainer_Find(ChunkTag("TXTR"), &chunk)) {
    GameData_LoadTextures(chunk.data, chunk.length);
    // Every page image is decoded as the device would be handed it.
    const uint32_t n = chunk.length >= 4 ? GameData_U32(chunk.data) : 0;
    for (uint32_t i = 0; i < n && 4 + i * 4 + 4 <= chunk.length; ++i) {
      const uint32_t entry = GameData_U32(chunk.data + 4 + i * 4);
      if (entry < 8 || entry > size - 8) continue;
      const uint32_t image = GameData_U32(container + entry + 4);
      if (image == 0 || image >= size) continue;
      std::vector<uint8_t> pixels;
      int w = 0, h = 0;
      uint32_t code = 0;
      if (TexturesM_DecodeData(container + image, size - image, &pixels, &w, &h, &code)) g_sink = g_sink + (pixels.size() > 0);
    }
  }
  for (int32_t i = 0; i < Sprite_Count(); ++i) {
    const CSprite* s = Sprite_Get(i);
    if (!s) continue;
    for (int32_t f = -2; f < s->frameCount + 2 && f < 64; ++f) Touch(s->GetFrameEntry(f));
    for (int32_t m = 0; m < s->maskCount; ++m) g_sink = g_sink + s->masks[m].data[s->masks[m].size - 1];
  }
  for (int32_t i = 0; i < Background_Count(); ++i) {
    if (const CBackground* b = Background_Get(i)) Touch(b->entry);
  }
  Sprite_DeleteAll();
  Background_Shutdown();
  Texture_DeleteAll();
  g_gameData.pageChunk = nullptr;
  g_gameData.pageChunkLength = 0;
  g_gameData.textureIds.clear();
  FuzzContainer_Release(container);
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
