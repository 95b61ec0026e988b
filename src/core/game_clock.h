// The game's microsecond clock and what the frame loop measures with it: the
// frame rate of the last second and the start of the previous step.
#pragma once

#include <cstdint>

// Microseconds on a monotonic clock since an arbitrary start.
int64_t Clock_MonotonicMicros();

void Timing_Init();
// Microseconds since Timing_Init.
int64_t Timing_Time();
// The clock reading Timing_Init started from (the seed source of randomize).
int64_t Timing_StartCount();

// Frames counted in the last completed second (fps); the frame loop sets it.
int Timing_FramesPerSecond();
void Timing_SetFramesPerSecond(int frames);
// When the previous step started (delta_time is measured from it).
int64_t Timing_StepStart();
void Timing_SetStepStart(int64_t micros);
