// Feeds arbitrary containers to the PATH chunk reader, then walks and edits
// every path it read the way the path functions do, and frees everything.
#include <cstddef>
#include <cstdint>

#include "fuzz_container.h"
#include "world/path.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "world/global_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool started = [] {
    g_startupSettings.headless = true;
    GlobalTables_Startup();
    return true;
  }();
  (void)started;
  if (size < 16 || size > (1u << 16)) return 0;

  const uint32_t blocks = MemoryManager_BlockCount();
  uint8_t* container = FuzzContainer_Hold(bytes, size);
  FuzzChunk found;
  if (FuzzContainer_Find(ChunkTag("PATH"), &found) && Path_Load(found.data, found.length, container)) {
    const int32_t count = Path_Count();
    for (int32_t i = 0; i < count; ++i) {
      (void)Path_GetName(i);
      CPath* path = Path_Get(i);
      if (!path) continue;
      float x, y, speed;
      for (float t = -0.5f; t <= 1.5f; t += 0.25f) path->GetPosition(t, &x, &y, &speed);
      path->GetCentre(&x, &y);
      (void)path->GetTime();
      if (path->GetNumber() < 64) {
        const int32_t copy = Path_Duplicate(i);
        Path_Get(copy)->Append(path);
        Path_Get(copy)->Rotate(45.0f);
        Path_Get(copy)->Reverse();
        Path_Delete(copy);
      }
      (void)Path_Find(Path_GetName(i));
    }
  }
  Path_FreeAll();
  FuzzContainer_Release(container);
  // Whatever was read is released again.
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
