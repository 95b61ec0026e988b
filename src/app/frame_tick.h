// The frame tick: pacing at the room's speed, the
// frame around the step, and acting on the pending room code afterwards.
#pragma once

#include <cstdint>

#include "core/game_clock.h"
#include "io/message_pump.h"

// One frame; returns the room speed that applies (60 without a room).
int64_t Runner_Tick();
void Run_Start();
void MainLoop_Enter();
void Room_Change(int roomIndex);
void Game_Cleanup();

// Pacing may be switched off by the debugger link.
extern bool g_framePacing;
// Called after each frame has been drawn, before a pending room change (the
// tests' build of a game saves the screen from it); null for none.
using FrameEndHook = void (*)();
extern FrameEndHook g_frameEndHook;
