// Monotonic clock and waits.
#pragma once

#include <cstdint>

// Microseconds on a monotonic clock since an arbitrary start.
int64_t Platform_GetTimeMicros();
// Sleeps for at least the given number of microseconds (nothing when <= 0).
void Platform_SleepMicros(int64_t micros);
