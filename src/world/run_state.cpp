/*
 * Holds the game-wide state in one global and sets its start and end values. RunState_QuitRoute
 * hands out two functions over that state, one that marks a quit and one that tells whether it
 * came. RunState_Init also clears the quit mark, so it has to run before a quit can arrive, or
 * that quit is lost.
 */
#include "world/run_state.h"

#include <cstring>

#include "core/startup_settings.h"
#include "io/message_pump.h"
#include "io/program_paths.h"

int64_t g_deltaTime = 0;
bool g_activationChanged = false;

RunState g_runState;
void (*ApplicationSurface_Named)() = nullptr;

namespace {

// The quit message ends the run; a quit that came before the main loop
// started still does.
void RunState_QuitArrived() {
  g_runState.running = false;
  g_runState.quitReceived = true;
}
bool RunState_QuitReceived() { return g_runState.quitReceived; }

}  // namespace

QuitRoute RunState_QuitRoute() { return {&RunState_QuitArrived, &RunState_QuitReceived}; }

int RunState_GameId() { return g_runState.gameId; }

void RunState_Init() {
  RunState& s = g_runState;
  // currentRoom, currentRoomIndex and pendingRoomCode are not reset here; they keep what they
  // held.
  s.running = false;
  s.quitReceived = false;
  s.paused = false;
  s.transitionKind = 0;
  s.score = 0;
  s.lives = -1;
  s.health = 100.0;
  s.showScore = true;
  s.showLives = false;
  s.showHealth = false;
  s.captionFlag = false;
  s.captionScore.reset();
  s.captionLives.reset();
  s.captionHealth = "Health: ";
  s.cursorSprite = -1;
  s.currentView = 0;
  s.stepCounter = 0;
  s.drawEnabled = true;
  s.gameId = 0;
  s.fileLayerFlag = false;
  s.applicationSurface = ApplicationSurfaceState{};
}

void RunState_Free() {
  RunState& s = g_runState;
  s.captionScore.reset();
  s.captionLives.reset();
  s.captionHealth.reset();
  g_startupSettings.gameFileName.clear();
  WorkingDirectory_Free();
  Program_ForgetDirectory();
  s.gameId = 0;
  std::memset(s.gameIdentifier, 0, sizeof s.gameIdentifier);
  s.applicationSurface = ApplicationSurfaceState{};
}
