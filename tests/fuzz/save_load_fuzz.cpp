// Feeds arbitrary bytes to the loader of saved games, over a small running
// game: a current room with two instances, global variables and two objects.
// A stream that loads must save again and load again; whatever was read, and
// whatever the load replaced, is released again once the game is put back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "world/global_tables.h"
#include "core/memory_manager.h"
#include "vm/variables.h"
#include "vm/vm_errors.h"
#include "ds/buffer.h"
#include "core/startup_settings.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/layer.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/run_state.h"
#include "world/save_game.h"

namespace {

// Three global slots and three instance slots, as the seeds were written.
constexpr int kSlots = 3;

void StartGame() {
  Instance_SetIdCounters(100002, 10000000);
  RunRooms_SetLength(1);
  auto* room = new CRoom;
  RunRooms_Set(0, room);
  g_runState.currentRoom = room;
  g_runState.currentRoomIndex = 0;
  g_runState.pendingRoomCode = kRoomCodeNone;
  for (int32_t id : {100001, 100002}) {
    auto* inst = new CInstance(10.0f, 20.0f, id, id - 100001, true);
    InstanceList_InsertByDepth(&room->activeList, inst);
    g_instanceIdHash.Insert(id, inst);
  }
}

void EndGame() {
  Layer_FreeAll();
  RunRooms_Free();
  g_runState.currentRoom = nullptr;
  Hash_Clear(g_instanceIdHash, kHashValueDelete);
  Object_ClearInstanceLists();
  for (int i = 0; i < g_globalObject->slotCount; ++i) RValue_Clear(&g_globalObject->slots[i]);
  Variable_InitFlags();
  g_runState.captionScore.reset();
  g_runState.captionLives.reset();
  g_runState.captionHealth.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool started = [] {
    g_startupSettings.headless = true;
    // "Save game format has changed" is reported and the load refused, instead
    // of ending the process.
    g_vmCollectingErrors = true;
    GlobalTables_Startup();
    Layer_InitPools();
    Object_Init();
    for (int32_t i = 0; i < 2; ++i) {
      auto* object = new CObject(i);
      object->depth = i;
      ObjectHash_Insert(object);
    }
    Variable_SetSlotCounts(kSlots, kSlots);
    Variable_InitFlags();
    return true;
  }();
  (void)started;
  if (size > (1u << 20)) return 0;

  const uint32_t blocks = MemoryManager_BlockCount();
  StartGame();
  {
    auto* copy = static_cast<uint8_t*>(QZ_ALLOC(size > 0 ? size : 1));
    if (size > 0) std::memcpy(copy, bytes, size);
    Buffer_Standard stream(copy, static_cast<int32_t>(size), kBufferGrow, 1, true);
    if (Game_LoadState(&stream)) {
      Buffer_Standard again(64, kBufferGrow, 1);
      if (!Game_WriteState(&again)) __builtin_trap();
      again.usedSize = again.position;
      again.Seek(0, 0);
      if (!Game_LoadState(&again)) __builtin_trap();
    }
  }
  EndGame();
  // (The layers' pools, the tiles' store among them, are made as rooms need
  // them and kept for the next: they go too.)
  Layer_FreePools();
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
