/*
 * Brings up the run-time's global state, then turns the code and script entries into a game
 * container in memory. The container goes through header reading, loading and preparing in that
 * order, and the first step to fail ends the chain.
 */
#include "support/bench_game.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/memory_manager.h"
#include "vm/builtin_variables.h"
#include "vm/vm.h"
#include "app/game_loading.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "world/run_state.h"

bool BenchGame_Load(const std::vector<mkgame::CodeEntry>& codes, const std::vector<mkgame::ScriptEntry>& scripts,
                    bool javaScriptMode) {
  g_startupSettings.headless = true;
  g_startupSettings.noAudio = true;
  RunState_Init();
  BuiltinVariable_Init();
  VM_Init();
  mkgame::GameWriter game;
  mkgame::HeaderFields header;
  // The mode goes both into the header and to WriteCode below, so that the two describe the same
  // game.
  if (javaScriptMode) header.flags = 0x8000;
  mkgame::WriteHeader(game, header);
  mkgame::WriteScripts(game, scripts);
  try {
    mkgame::WriteCode(game, codes, 15, javaScriptMode);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
  const std::vector<uint8_t> bytes = game.Build();
  GameDataState& g = g_gameData;
  // g_gameData keeps pointing at this block after the return, when the vector is gone, hence the
  // copy.
  g.bytes = static_cast<uint8_t*>(QZ_ALLOC(bytes.size()));
  std::memcpy(g.bytes, bytes.data(), bytes.size());
  g.size = static_cast<uint32_t>(bytes.size());
  return GameData_ReadHeader(g.bytes, g.size) && LoadGameData() && PrepareGame();
}
