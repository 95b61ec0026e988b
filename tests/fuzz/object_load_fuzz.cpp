// Feeds arbitrary game data to the OBJT reader: the first byte is the bytecode
// version that picks the entry layout, the rest a container whose OBJT chunk
// is read (or, without one, bytes that are read as the chunk itself). What
// loads is prepared, and its events are looked up through the parents.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "world/object_event_lists.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "world/object.h"

namespace {

// The body of the first OBJT chunk, if a well-formed chunk header names one.
bool FindObjt(const uint8_t* data, uint32_t size, uint32_t* start, uint32_t* length) {
  for (uint32_t at = 8; at <= size && size - at >= 8;) {
    const uint32_t n = GameData_U32(data + at + 4);
    if (n > size - at - 8) return false;
    if (std::memcmp(data + at, "OBJT", 4) == 0) {
      *start = at + 8;
      *length = n;
      return true;
    }
    at += 8 + n;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  g_startupSettings.headless = true;
  const uint32_t blocks = MemoryManager_BlockCount();

  const uint32_t n = static_cast<uint32_t>(size - 1);
  auto* data = static_cast<uint8_t*>(QZ_ALLOC(n ? n : 1));
  if (n) std::memcpy(data, bytes + 1, n);
  g_gameData.bytes = data;
  g_gameData.size = n;
  g_gameData.bytecodeVersion = bytes[0];

  uint32_t start = 0, length = n;
  if (!FindObjt(data, n, &start, &length)) start = 0, length = n;
  Object_Init();
  if (Object_Load(data + start, length, data) && Object_Prepare()) {
    // The lists look every pair of objects up: keep that small.
    if (g_objectCount <= 64) Object_BuildEventLists();
    HashIterator<CObject> it;
    for (CObject* o = Hash_IterBegin(g_objectHash, it); o; o = Hash_IterStep(it)) {
      for (int type = 0; type < kObjectEventTypes; ++type) {
        for (int32_t subtype = 0; subtype < o->eventLists[type].count && subtype < 300; ++subtype) {
          int32_t owner = -1;
          if (o->FindEvent(type, subtype, &owner) && !Object_Exists(owner)) __builtin_trap();
        }
      }
      o->IsAncestor(0);
    }
  }
  Object_FreeEventLists();
  Object_FreeAll();
  MemoryManager_Free(data);
  g_gameData = GameDataState{};
  // Everything the reader made is released again.
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
