// Entering and leaving rooms, and starting a game in its first room.
#pragma once

void StartGame();
void StartRoom(int roomIndex, bool gameStart);
void EndRoom(bool gameEnd);
// The first room of a game that waited for its debugger, started as the game
// start-up would have (the debugger's first-room starter).
void StartFirstRoomAfterDebugger();
// Deletes every instance waiting in the persistent-instance list.
void PersistentInstances_FreeAll();

// Set when a -headless run has run its first room's creation code: the run
// then ends through the orderly shutdown.
extern bool g_headlessExitRequested;
