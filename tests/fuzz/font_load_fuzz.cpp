// Feeds arbitrary containers to the font reader: the FONT entries with their
// page entries, glyph records and kerning lists, and the character table;
// then looks up and measures with every font read, makes a sprite font of a
// sprite of the SPRT chunk through the character table, and frees all.
#include <cstddef>
#include <cstdint>

#include "draw/draw_startup.h"
#include "draw/font.h"
#include "draw/sprite.h"
#include "fuzz_container.h"
#include "gfx/texture_table.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "world/global_tables.h"

namespace {

volatile int64_t g_sink = 0;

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
  int64_t sink = 0;
  FuzzChunk chunk;
  Font_Init();
  if (FuzzContainer_Find(ChunkTag("SPRT"), &chunk)) Sprite_Load(chunk.data, chunk.length, container);
  FuzzChunk fonts;
  if (FuzzContainer_Find(ChunkTag("FONT"), &fonts)) Font_Load(fonts.data, fonts.length, container);
  const uint32_t text[] = {'A', ' ', 0x25AF, 0xFFFF, 0x10000, 'z', '\n', 0};
  for (int32_t i = 0; i < Font_Count(); ++i) {
    CFontTW* f = Font_Get(i);
    if (!f) continue;
    // A font's first and last codes are whatever the file says: add them as
    // 64-bit values.
    sink += int64_t{f->GetLineWidth(text)} + f->GetLineHeight() + f->GetFirst() + f->GetLast();
    for (int32_t g = 0; g < f->glyphCount && g < 64; ++g) {
      const FontGlyph* glyph = f->glyphs[g];
      sink += glyph->x + glyph->y + glyph->width + glyph->height + glyph->kerningCount;
      if (const FontGlyph* found = f->GetGlyph(glyph->character)) sink += found->shift;
    }
    if (f->pageEntry) sink += f->pageEntry->x + f->pageEntry->texture;
  }
  for (uint32_t code = 0; code < 300; code += 7) sink += static_cast<int>(Font_TableCharacter(code));
  if (Sprite_Count() > 0) {
    const int32_t id = Font_AddSprite(0, static_cast<int32_t>(size % 300) - 20, true, 1);
    if (CFontTW* f = Font_Get(id)) sink += f->GetLineWidth(text);
  }
  g_sink = sink;
  Font_Shutdown();
  Sprite_DeleteAll();
  // A vector sprite's gradients are textures: the sprites must have given
  // theirs back. The texture table keeps its slots for reuse, so it is
  // emptied before the blocks are counted.
  for (int32_t id = 0; id < Texture_Count(); ++id) {
    if (Texture_Exists(id)) __builtin_trap();
  }
  Texture_DeleteAll();
  FuzzContainer_Release(container);
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
