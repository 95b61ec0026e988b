// The spine of the executable: the outer loop that runs one game per pass, the
// subsystem start-up order, the start sequence, the main loop and shutdown.
#pragma once

#include <string>

#include "app/command_line.h"
#include "world/message_pump.h"
#include "world/game_link.h"

// The process's exit code once the outer loop ends (0 unless something failed).
extern int g_processExitCode;

// The whole run: the program's arguments and the game's link record.
int Runner_Main(int argc, char** argv, GameLinkProvider provider);

bool Runner_InitSubsystems();
bool Runner_Start();
bool Runner_DoTheWork();
void Runner_EndServices();
void Runner_Shutdown();
void Runner_PrepareGameChange();
// guarded: release mode is off, so the built-ins with fast forms keep their
// checked handlers.
void Runner_SetReleaseMode(bool guarded);
bool Runner_IsFirstPass();

void InitTWLFunctions();

bool Splash_IsAvailable();
void Splash_DrawFrame(int frame);

void Runner_StartWindowsServices();
void Runner_StopGdiplus();

// A request to run another game after this one (qzg_player_run).
struct GameChangeRequest {
  bool pending = false;
  std::string gamePath;
  std::string returnPath;
  std::string savePrefix;
};
extern GameChangeRequest g_gameChangeRequest;
// The command line of the next pass, when a game change composed one.
extern CommandLine g_nextCommandLine;
