// Feeds arbitrary bytes to both passes over a game data container, as a game
// file from anywhere would be read, then shuts the loaded game down again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "core/startup_settings.h"
#include "app/game_loading.h"
#include "world/run_state.h"
#include "app/runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 8 || size > (64u << 20)) return 0;
  g_startupSettings.headless = true;  // no console noise
  // Fatal load errors end the game instead of the process, so that the
  // fuzzer also walks what the loaders do after reporting them.
  g_startupSettings.returnToLauncher = true;
  RunState_Init();
  GameDataState& g = g_gameData;
  g.link = new GameLinkRecord;
  g.bytes = static_cast<uint8_t*>(QZ_ALLOC(size));
  std::memcpy(g.bytes, bytes, size);
  g.size = static_cast<uint32_t>(size);
  if (GameData_ReadHeader(g.bytes, g.size) && LoadGameData()) PrepareGame();
  Runner_Shutdown();
  RunState_Free();
  g_gameHeader = GameHeader{};
  return 0;
}
