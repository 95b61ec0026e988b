#include "io/message_pump.h"

#include <algorithm>

#include "core/game_clock.h"
#include "core/startup_settings.h"
#include "platform/clock.h"
#include "platform/messages.h"

namespace {

// The frame wait pumps window messages at most this often.
constexpr int64_t kPumpMicros = 1000;
// It spins for about as long as its sleeps wake late, and never for more
// than a fraction of a millisecond.
constexpr int64_t kSpinMinMicros = 20;
constexpr int64_t kSpinMaxMicros = 500;
// How late the wait's sleeps woke of late (a running mean).
int64_t g_wakeLate = 100;
QuitRoute g_quitRoute = {nullptr, nullptr};

}  // namespace

void Window_ProcessMessages() {
  PlatformMessage m;
  while (Platform_PeekMessage(m)) {
    if (m.message == WM_QUIT) {
      if (g_quitRoute.arrived) g_quitRoute.arrived();
      return;
    }
    Platform_DispatchMessage(m);
  }
}

bool Window_QuitReceived() { return g_quitRoute.received && g_quitRoute.received(); }

void MessagePump_SetQuitRoute(QuitRoute route) { g_quitRoute = route; }

void Window_PostQuit() { Platform_PostQuit(); }

void Timing_Sleep(int64_t t) {
  if (t <= 0) return;
  if (t >= 3000000) t = 3000000;
  const int64_t start = Timing_Time();
  const int64_t end = start + t;
  const int64_t ms = (t - static_cast<int64_t>(g_startupSettings.sleepMargin) * 1000) / 1000;
  if (ms > 0) Platform_SleepUntilMicros(Timing_StartCount() + start + ms * 1000);
  // Through the margin the wait sleeps exactly, waking for the window's
  // messages as they come (pumped at most once a millisecond); only the last
  // stretch, as long as the scheduler's recent wake-ups were late, is spun.
  // The window was pumped just before (the main loop pumps after each
  // frame), so the wait pumps only when something may have come, and at its
  // end only when something is waiting then.
  const int64_t spin = std::clamp<int64_t>(g_wakeLate, kSpinMinMicros, kSpinMaxMicros);
  bool waiting = false;
  int64_t lastPump = start - kPumpMicros;
  for (;;) {
    int64_t now = Timing_Time();
    bool pumpedNow = false;
    if (waiting && now - lastPump >= kPumpMicros) {
      Window_ProcessMessages();
      pumpedNow = true;
      waiting = false;
      lastPump = now;
      now = Timing_Time();
    }
    if (now < start || now >= end) {
      // What came in since the last pump reaches the coming step.
      if (!pumpedNow && Platform_MessageMayWait()) Window_ProcessMessages();
      break;
    }
    const int64_t spinFrom = end - spin;
    if (now >= spinFrom) {
      Platform_CpuRelax();
    } else if (waiting) {
      Platform_SleepUntilMicros(Timing_StartCount() + std::min(spinFrom, lastPump + kPumpMicros));
    } else {
      waiting = Platform_WaitMessage(Timing_StartCount() + spinFrom);
      // The spin follows how late the wake-ups come on the whole: one woken
      // early spins the rest, one woken later than that starts the frame a
      // little late, by far less than a millisecond.
      if (!waiting) {
        const int64_t late = std::clamp<int64_t>(Timing_Time() - spinFrom, 0, kSpinMaxMicros);
        g_wakeLate += (late - g_wakeLate) / 8;
      }
    }
  }
}
