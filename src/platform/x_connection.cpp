/*
 * Holds the X display of the current SDL window so that a wait can poll its socket directly, and
 * installs an error handler that lets the process go on. XConnection_Attach has to find an X11
 * window first; until then, and in builds without X11, the queue check and the wait return false.
 */
#include "platform/x_connection.h"

// Before the table's header, which names SDL's functions as its own macros.
#include <SDL_syswm.h>

#include "platform/sdl_library.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Borrowed from SDL, which owns the connection; nothing here closes it.
Display* g_display = nullptr;
#endif

int OnDisplayError(Display*, XErrorEvent*) {
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) std::fprintf(stderr, "X error ignored (a request about a window that had gone)\n");
  return 0;
}

}  // namespace

bool XConnection_Attach(SDL_Window* window) {
  XConnection_Detach();
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!window) return false;
  SDL_SysWMinfo info;
  // SDL refuses the query unless the caller states the version it was built with.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  g_display = info.info.x11.display;
  return g_display != nullptr;
#else
  (void)window;
  return false;
#endif
}

void XConnection_Detach() {
#if defined(SDL_VIDEO_DRIVER_X11)
  g_display = nullptr;
#endif
}

bool XConnection_Attached() {
#if defined(SDL_VIDEO_DRIVER_X11)
  return g_display != nullptr;
#else
  return false;
#endif
}

bool XConnection_EventsQueued() {
#if defined(SDL_VIDEO_DRIVER_X11)
  return g_display && QLength(g_display) > 0;
#else
  return false;
#endif
}

bool XConnection_WaitReadable(int64_t deadlineMicros) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!g_display) return false;
  Platform_UseExactTimers();
  pollfd fd{ConnectionNumber(g_display), POLLIN, 0};
  const int64_t left = deadlineMicros - Platform_GetTimeMicros();
  // Left at zero for a past deadline, which makes ppoll look once and return.
  timespec wait{};
  if (left > 0) {
    wait.tv_sec = static_cast<time_t>(left / 1000000);
    // 2500000 microseconds become 2 s and 500000000 ns.
    wait.tv_nsec = static_cast<long>(left % 1000000) * 1000;
  }
  // A signal ends the wait early; the caller looks at the clock again.
  const int ready = ppoll(&fd, 1, &wait, nullptr);
  // A hang-up or error counts as readable, so that the caller pumps and meets the broken
  // connection.
  return ready > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
#else
  (void)deadlineMicros;
  return false;
#endif
}

void XConnection_KeepErrorsFromEndingTheGame() {
  static bool done = false;
  if (done) return;
  done = true;
  XSetErrorHandler(OnDisplayError);
}
