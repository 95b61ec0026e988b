// Feeds arbitrary bytes as a TrueType font file: the face is opened, every
// character of its map gets its metrics, and glyphs are looked up (rendered
// into the cache cells, more of them than there are cells so that cells are
// reused) and measured; then the font is freed. The first byte picks the
// pixel size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/memory_manager.h"
#include "draw/draw_startup.h"
#include "draw/font.h"
#include "draw/truetype_font.h"
#include "gfx/display.h"
#include "gfx/texture_table.h"
#include "gfx/window.h"
#include "io/game_data.h"
#include "core/startup_settings.h"
#include "world/global_tables.h"

namespace {

volatile int64_t g_sink = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool started = [] {
    g_startupSettings.headless = true;
    GlobalTables_Startup();
    // The cache texture needs a device: an off-screen one.
    unsetenv("DISPLAY");
    g_gameHeader.windowWidth = g_gameHeader.windowHeight = 64;
    g_gameHeader.flags = 0;
    if (!Window_Create(64, 64) || !GR_D3D_Init(64, 64, 0)) __builtin_trap();
    // The texture table keeps the slot records it has made: make the one
    // the cache takes before counting blocks.
    Texture_Free(Texture_Create(1, 1, false));
    return true;
  }();
  (void)started;
  if (size < 2 || size > (1u << 20)) return 0;

  const uint32_t blocks = MemoryManager_BlockCount();
  Font_Init();
  int64_t sink = 0;
  {
    CFontTW font;
    font.InitTrueTypeFromBytes("fuzz.ttf", bytes + 1, size - 1, 1 + bytes[0] % 48);
    sink += font.GetLineHeight() + font.glyphCount + (font.cache ? font.cache->CellCount() : 0);
    const uint32_t text[] = {'A', ' ', 'B', 0x25AF, 0xFFFF, 'O', 0};
    sink += font.GetLineWidth(text);
    // Each glyph twice, in two passes: the second finds cached images or
    // takes cells back from the first.
    for (int pass = 0; pass < 2; ++pass) {
      for (int32_t g = 0; g < font.glyphCount && g < 400; ++g) {
        if (const FontGlyph* found = font.GetGlyph(font.glyphs[g]->character)) {
          sink += found->x + found->y + found->width + found->height + found->shift + found->offset;
        }
      }
    }
  }
  g_sink = sink;
  Font_Shutdown();
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
