// Feeds arbitrary bytes as the file of audio group 1 to the group loader: the
// file's check, the AUDO entries it hands to the group's sounds (a WAV, an Ogg
// kept compressed, an Ogg decoded at load and a second WAV), the loader's
// preparation of each, their lengths, and the unload that frees the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/audio_data.h"
#include "audio/audio_group.h"
#include "audio/audio_main.h"
#include "audio/audio_startup.h"
#include "core/memory_manager.h"
#include "ds/ds_api.h"
#include "ds/ds_tables.h"
#include "io/async_request.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "world/game_options.h"
#include "world/global_tables.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}

// SOND: four sounds of group 1 (kinds 0, 102, 103, 0; audio ids 0..3);
// AGRP: two groups. Names are left out (offset 0).
std::vector<uint8_t> Container() {
  std::vector<uint8_t> c = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'S', 'O', 'N', 'D'};
  Put32(c, 4 + 4 * 4 + 4 * 36);
  const uint32_t body = 16;
  Put32(c, 4);
  for (uint32_t i = 0; i < 4; ++i) Put32(c, body + 4 + 4 * 4 + i * 36);
  const int32_t kinds[4] = {0, 102, 103, 0};
  for (uint32_t i = 0; i < 4; ++i) {
    Put32(c, 0);
    Put32(c, static_cast<uint32_t>(kinds[i]));
    Put32(c, 0);
    Put32(c, 0);
    Put32(c, 0);
    Put32(c, 0x3F800000);  // volume 1.0
    Put32(c, 0);
    Put32(c, 1);  // group 1
    Put32(c, i);  // audio id
  }
  c.insert(c.end(), {'A', 'G', 'R', 'P'});
  Put32(c, 4 + 2 * 4 + 2 * 4);
  const uint32_t agrp = static_cast<uint32_t>(c.size());
  Put32(c, 2);
  Put32(c, agrp + 12);
  Put32(c, agrp + 16);
  Put32(c, 0);
  Put32(c, 0);
  const uint32_t rest = static_cast<uint32_t>(c.size() - 8);
  std::memcpy(c.data() + 4, &rest, 4);
  return c;
}

void Visit(void*, uint32_t tag, uint8_t* data, uint32_t length) {
  if (tag == ChunkTag("SOND")) Audio_Load(data, length, g_gameData.bytes);
  if (tag == ChunkTag("AGRP")) AudioGroup_Load(data, length, g_gameData.bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static std::vector<uint8_t> container = [] {
    setenv("ALSOFT_DRIVERS", "null", 1);
    g_startupSettings.headless = true;
    GlobalTables_Startup();
    g_gameOptions.newAudio = true;
    Sound_InitSystem();
    // The map table is grown once here, not by the first group event.
    DsMap_Destroy(DsApi_MapCreate());
    return Container();
  }();
  if (size > (1u << 20)) return 0;

  const uint32_t blocks = MemoryManager_BlockCount();
  g_gameData.bytes = container.data();
  g_gameData.size = static_cast<uint32_t>(container.size());
  GameData_WalkChunks(g_gameData.bytes, g_gameData.size, Visit, nullptr);
  Audio_Prepare();

  auto* file = static_cast<uint8_t*>(QZ_ALLOC(size ? size : 1));
  if (size) std::memcpy(file, bytes, size);
  if (AudioGroup_AttachFile(1, file, size, "audiogroup1.dat")) {
    AudioGroup* group = g_audioGroups[1];
    AudioGroup_PrepareSounds(group);
    AudioGroup_Tick();  // loaded, with its event posted
    for (int32_t i = 0; i < Audio_GetSoundCount(); ++i) (void)Audio_GetLength(i);
    AudioGroup_Unload(1);
    AudioGroup_Tick();  // the file goes
  }
  Async_FreeAll();
  Audio_Shutdown();
  Audio_Init();
  g_gameData = GameDataState{};
  if (MemoryManager_BlockCount() != blocks) __builtin_trap();
  return 0;
}
