// Feeds arbitrary bytes to the options chunk reader. The input stands for the
// whole container with the chunk body at its start, so text offsets resolve
// inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vm/constants.h"
#include "vm/vm_startup.h"
#include "world/game_options.h"
#include "core/memory_manager.h"
#include "core/startup_settings.h"
#include "io/game_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX - 1) return 0;
  g_startupSettings.headless = true;
  auto* bytes = static_cast<uint8_t*>(QZ_ALLOC(size ? size : 1));
  if (size) std::memcpy(bytes, data, size);
  g_gameData.bytes = bytes;
  g_gameData.size = static_cast<uint32_t>(size);
  g_gameData.bytecodeVersion = 15;
  Option_InitDefaults();
  if (Option_Load(bytes, static_cast<uint32_t>(size))) {
    for (int32_t i = 0; i < g_gameOptions.constantCount; ++i) Constant_IsValidName(g_gameOptions.constantNames[i]);
  }
  Option_InitDefaults();
  g_gameData.bytes = nullptr;
  g_gameData.size = 0;
  MemoryManager_Free(bytes);
  return 0;
}
