// The spine of the executable: the outer loop that runs one game per pass, the
// subsystem start-up order, the start sequence, the main loop and shutdown.
#pragma once

#include <string>

#include "app/command_line.h"
#include "io/game_passes.h"
#include "io/message_pump.h"
#include "io/game_link.h"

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

void InitTWLFunctions();

bool Splash_IsAvailable();
void Splash_DrawFrame(int frame);

// The command line of the next pass, when a game change composed one.
extern CommandLine g_nextCommandLine;
