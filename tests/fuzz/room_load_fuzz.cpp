// Feeds arbitrary containers to the ROOM chunk reader, then enters every room
// it read: the room's instances, tiles and layers are built from whatever the
// entries said, and everything is freed again.
#include <cstddef>
#include <cstdint>

#include "world/global_tables.h"
#include "fuzz_container.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "world/layer.h"
#include "world/room.h"
#include "world/room_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool started = [] {
    g_startupSettings.headless = true;
    GlobalTables_Startup();
    Layer_InitPools();
    return true;
  }();
  (void)started;
  if (size < 16 || size > (1u << 20)) return 0;

  const uint32_t blocks = MemoryManager_BlockCount();
  uint8_t* container = FuzzContainer_Hold(bytes, size);
  FuzzChunk found;
  if (FuzzContainer_Find(ChunkTag("ROOM"), &found)) {
    g_gameData.bytecodeVersion = found.version;
    // Odd sizes read creation code as a game with code does.
    g_gameData.codePresent = (size & 1) != 0;
    g_gameData.codeCount = 4;
    Instance_SetIdCounters(100000, 10000000);
    if (Room_Load(found.data, found.length, container)) {
      for (int32_t i = 0; i < Room_Count(); ++i) {
        const CRoom* stored = Room_Get(i);
        if (!stored) continue;
        auto* played = new CRoom;
        played->CopyFrom(stored, true);
        Layer_BuildFromRoom(played);
        played->SortTiles();
        Layer_FreeAll();
        delete played;
      }
    }
  }
  Room_FreeAll();
  // (The layers' pools, the tiles' store among them, are made as rooms need
  // them and kept for the next: they go too.)
  Layer_FreePools();
  FuzzContainer_Release(container);
  // Whatever was read is released again.
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
