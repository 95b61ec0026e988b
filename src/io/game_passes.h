// The passes of one run: each pass plays one game, and a game may ask for
// another to be played after it (qzg_player_run); the runner's outer loop
// (app/runner.cpp) starts the next pass.
#pragma once

#include <string>

// A request to run another game after this one.
struct GameChangeRequest {
  bool pending = false;
  std::string gamePath;
  std::string returnPath;
  std::string savePrefix;
};
extern GameChangeRequest g_gameChangeRequest;

// Whether the run is in its first pass (no game changed to yet).
bool GamePass_IsFirst();
void GamePass_EndFirst();
