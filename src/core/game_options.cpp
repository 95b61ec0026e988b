#include "core/game_options.h"

#include "core/core_startup.h"

GameOptions g_gameOptions;

namespace {
// -noerrors outlasts the defaults that loading the game data puts back.
bool g_noErrorsFromCommandLine = false;
}  // namespace

void Option_InitDefaults() {
  g_gameOptions = GameOptions{};
  if (g_noErrorsFromCommandLine) g_gameOptions.showErrors = false;
}

void Options_ClearShowErrors() {
  g_noErrorsFromCommandLine = true;
  g_gameOptions.showErrors = false;
}
