// Feeds arbitrary containers to the TMLN chunk reader, then looks up every
// moment of every time line it read the way the time line stage does, and
// frees everything again.
#include <cstddef>
#include <cstdint>

#include "world/global_tables.h"
#include "fuzz_container.h"
#include "world/timeline.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "world/timeline_moments.h"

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
  FuzzChunk found;
  if (FuzzContainer_Find(ChunkTag("TMLN"), &found) && TimeLine_Load(found.data, found.length, container)) {
    TimeLine_Prepare();
    for (int i = 0; i < TimeLine_Count(); ++i) {
      CTimeLine* line = TimeLine_Get(i);
      (void)TimeLine_GetName(i);
      if (!line) continue;
      for (int32_t m = 0; m < line->GetCount(); ++m) {
        const double t = line->GetTime(m);
        (void)line->FindFirstAtOrAfter(t);
        (void)line->FindLastAtOrBefore(t - 0.5);
        (void)line->GetEvent(m);
      }
      if (line->GetCount() > 0) line->DeleteMoment(line->GetTime(0));
      line->InsertMomentScript(static_cast<int32_t>(size), 1);
    }
  }
  TimeLine_Finalize();
  FuzzContainer_Release(container);
  // Whatever was read is released again.
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
