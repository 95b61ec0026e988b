// Start-up and shutdown entries of the platform services.
#pragma once

void Ombu_Shutdown();
void Steam_Shutdown();
void InitSteamFunctions();
void InitPushFunctions();
void InitOmbuFunctions();
void InitWin8Functions();
// Once a step: the platform services' own work and the Steam callbacks.
void Ombu_Tick();
void Steam_Tick();
// Before the asynchronous events: the queued store results, platform events
// and script callbacks raise theirs.
void IAP_ProcessEvents();
void PlatformEvents_Poll();
void Ombu_ProcessCallbacks();
void Platform_LockOrientation(bool landscape, bool portrait, bool landscapeFlipped,
                              bool portraitFlipped);
// Marks that another application took the activation (a pause event): what
// the window's focus-loss handler answers with (gfx/window.h).
void PauseEvent_Signal();
