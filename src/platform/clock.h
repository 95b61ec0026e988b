// Monotonic clock and waits.
#pragma once

#include <cstdint>

// Microseconds on a monotonic clock since an arbitrary start.
int64_t Platform_GetTimeMicros();
// Sleeps for at least the given number of microseconds (nothing when <= 0).
void Platform_SleepMicros(int64_t micros);
// Sleeps until Platform_GetTimeMicros reads at least the given time (nothing
// when it already does). Exact to the scheduler's wake-up latency.
void Platform_SleepUntilMicros(int64_t micros);
// Lets the calling thread's timed waits (sleeps, polls) end at the time they
// ask for instead of up to 50 microseconds late, as the kernel may otherwise
// batch wake-ups. Cheap after the first call on a thread.
void Platform_UseExactTimers();
// One turn of a spin wait: tells the processor the thread is waiting.
void Platform_CpuRelax();
