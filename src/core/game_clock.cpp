/*
 * Measures game time as the difference from a start reading of the system's monotonic clock, and
 * holds the frame rate and step start that callers store here.
 */
#include "core/game_clock.h"

#include <time.h>

namespace {

int64_t g_startCount = 0;
int g_framesPerSecond = 0;
int64_t g_stepStart = 0;

}  // namespace

int64_t Clock_MonotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void Timing_Init() { g_startCount = Clock_MonotonicMicros(); }

// Until Timing_Init has run the start is 0 and this gives the raw clock reading.
int64_t Timing_Time() { return Clock_MonotonicMicros() - g_startCount; }

int64_t Timing_StartCount() { return g_startCount; }

int Timing_FramesPerSecond() { return g_framesPerSecond; }

void Timing_SetFramesPerSecond(int frames) { g_framesPerSecond = frames; }

int64_t Timing_StepStart() { return g_stepStart; }

void Timing_SetStepStart(int64_t micros) { g_stepStart = micros; }
