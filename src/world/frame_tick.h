// The frame tick: the microsecond clock, pacing at the room's speed, the
// frame around the step, and acting on the pending room code afterwards.
#pragma once

#include <cstdint>

void Timing_Init();
// Microseconds since Timing_Init.
int64_t Timing_Time();
// Waits (at most three seconds), pumping window messages once a millisecond
// in the last stretch (the sleep margin).
void Timing_Sleep(int64_t micros);
// The clock reading Timing_Init started from (the seed source of randomize).
int64_t Timing_StartCount();

// One frame; returns the room speed that applies (60 without a room).
int64_t Runner_Tick();
void Run_Start();
void MainLoop_Enter();
void Room_Change(int roomIndex);
void Game_Cleanup();

// Frames counted in the last completed second (fps).
int Timing_FramesPerSecond();
// When the previous step started (delta_time is measured from it).
int64_t Timing_StepStart();
void Timing_SetStepStart(int64_t micros);

// Pacing may be switched off by the debugger link.
extern bool g_framePacing;
// Called after each frame has been drawn, before a pending room change (the
// tests' build of a game saves the screen from it); null for none.
using FrameEndHook = void (*)();
extern FrameEndHook g_frameEndHook;
