// Feeds arbitrary containers to the ROOM chunk reader, then enters every room
// it read: the room's instances, tiles and layers are built from whatever the
// entries said, and everything is freed again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/global_tables.h"
#include "core/memory_manager.h"
#include "world/command_line.h"
#include "world/game_data.h"
#include "world/layer.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

struct Found {
  uint8_t* room = nullptr;
  uint32_t roomLength = 0;
  int version = 15;
};

void Visit(void* context, uint32_t tag, uint8_t* data, uint32_t length) {
  auto* found = static_cast<Found*>(context);
  if (tag == ChunkTag("ROOM") && !found->room) {
    found->room = data;
    found->roomLength = length;
  } else if (tag == ChunkTag("GEN8") && length >= 2) {
    found->version = data[1];
  }
}

}  // namespace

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
  auto* container = static_cast<uint8_t*>(QZ_ALLOC(size));
  std::memcpy(container, bytes, size);
  // Only the chunks are of interest: the length word is made to match.
  const uint32_t rest = static_cast<uint32_t>(size - 8);
  std::memcpy(container + 4, &rest, 4);
  g_gameData.bytes = container;
  g_gameData.size = static_cast<uint32_t>(size);
  Found found;
  if (GameData_WalkChunks(container, g_gameData.size, Visit, &found) && found.room) {
    g_gameData.bytecodeVersion = found.version;
    // Odd sizes read creation code as a game with code does.
    g_gameData.codePresent = (size & 1) != 0;
    g_gameData.codeCount = 4;
    Instance_SetIdCounters(100000, 10000000);
    if (Room_Load(found.room, found.roomLength, container)) {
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
  g_gameData = GameDataState{};
  MemoryManager_Free(container);
  // Whatever was read is released again.
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
