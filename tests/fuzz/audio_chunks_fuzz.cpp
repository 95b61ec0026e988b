// Feeds arbitrary containers to the sound chunk readers (SOND, AGRP and AUDO)
// of the audio layer or, for inputs of odd size, of the legacy layer; prepares
// what they read (WAV images, Ogg decoding, stream information), asks every
// sound's length and frees everything again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "audio/audio_data.h"
#include "audio/audio_main.h"
#include "audio/audio_startup.h"
#include "audio/sound_legacy.h"
#include "fuzz_container.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "world/game_options.h"
#include "world/global_tables.h"

namespace {

struct Layer {
  bool newAudio;
};

void Visit(void* context, uint32_t tag, uint8_t* data, uint32_t length) {
  const bool newAudio = static_cast<Layer*>(context)->newAudio;
  const uint8_t* base = g_gameData.bytes;
  if (tag == ChunkTag("SOND")) {
    if (newAudio) {
      Audio_Load(data, length, base);
    } else {
      Sound_Init(data, length, base);
    }
  } else if (tag == ChunkTag("AGRP") && newAudio) {
    AudioGroup_Load(data, length, base);
  } else if (tag == ChunkTag("AUDO")) {
    if (newAudio) {
      Audio_WAVs(data, length, base);
    } else {
      Wave_Init(data, length, base);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool started = [] {
    setenv("ALSOFT_DRIVERS", "null", 1);
    g_startupSettings.headless = true;
    GlobalTables_Startup();
    g_gameOptions.newAudio = true;
    Sound_InitSystem();
    return true;
  }();
  (void)started;
  if (size < 16 || size > (1u << 20)) return 0;

  const uint32_t blocks = MemoryManager_BlockCount();
  Layer layer{size % 2 == 0};
  g_gameOptions.newAudio = layer.newAudio;
  uint8_t* container = FuzzContainer_Hold(bytes, size);
  GameData_WalkChunks(g_gameData.bytes, g_gameData.size, Visit, &layer);
  if (layer.newAudio) {
    Audio_Prepare();
    for (int32_t i = 0; i < Audio_GetSoundCount(); ++i) (void)Audio_GetLength(i);
    // Everything read goes; the layer starts afresh.
    Audio_Shutdown();
    Audio_Init();
  } else {
    Sound_Prepare();
    Sound_ClearList();
    SoundHardware_FreeEntries();
  }
  FuzzContainer_Release(container);
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
