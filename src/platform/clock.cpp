#include "platform/clock.h"

#include <cerrno>
#include <ctime>

int64_t Platform_GetTimeMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void Platform_SleepMicros(int64_t micros) {
  if (micros <= 0) return;
  timespec ts{};
  ts.tv_sec = micros / 1000000;
  ts.tv_nsec = (micros % 1000000) * 1000;
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}
