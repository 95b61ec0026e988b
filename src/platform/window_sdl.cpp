/*
 * Runs the SDL2 window and turns its events into Win32-style messages on the platform queue, with
 * display, cursor and clipboard access beside it. PlatformWindow_VideoAvailable starts SDL's video
 * on first need and hands PlatformWindow_PumpEvents and WaitEvents to the message layer, which
 * reaches the events through them. The pump sorts each event to a handler, which packs its data
 * into the wparam and lparam of a message and posts it. The window, the maximized flag and the
 * cursor cache are shared file state: creating a window destroys the previous one first, and the
 * window setters do nothing while there is none.
 */
#include "platform/window_sdl.h"

#include "platform/sdl_library.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/x_connection.h"

namespace {

bool g_windowSdlHeadless = false;
// Set by the first attempt whatever its outcome, so a failed start is not tried again until
// PlatformWindow_Shutdown clears it.
bool g_videoTried = false;
bool g_videoAvailable = false;
SDL_Window* g_windowSdlWindow = nullptr;
// SDL tells of maximizing and of the new size in separate events; this carries the first over to
// the WM_SIZE made from the second.
bool g_maximized = false;
// Filled by PlatformWindow_SetCursor as shapes are first asked for, and freed together with the
// window.
SDL_Cursor* g_cursors[PLATFORM_CURSOR_COUNT] = {};

// The virtual display of runs without one.
PlatformDisplayInfo VirtualDisplay() {
  // Position, colour depth and refresh rate keep the struct's defaults: (0, 0), 32 bits, 60 Hz.
  PlatformDisplayInfo d;
  d.name = "virtual";
  d.width = d.workWidth = 1920;
  d.height = d.workHeight = 1080;
  static const int kModes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
  for (const auto& m : kModes) d.modes.push_back(PlatformDisplayMode{m[0], m[1], 32, 60});
  return d;
}

// KMOD_SHIFT covers both Shift keys, so the right one sets PLATFORM_KEY_SHIFT and
// PLATFORM_KEY_RSHIFT together.
uint32_t KeysOf(uint32_t mod) {
  uint32_t keys = 0;
  if (mod & KMOD_SHIFT) keys |= PLATFORM_KEY_SHIFT;
  if (mod & KMOD_ALT) keys |= PLATFORM_KEY_ALT;
  if (mod & KMOD_CTRL) keys |= PLATFORM_KEY_CTRL;
  if (mod & KMOD_RSHIFT) keys |= PLATFORM_KEY_RSHIFT;
  return keys;
}

void Post(uint32_t message, uint64_t wparam, int64_t lparam, uint32_t keys) {
  PlatformMessage m;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  m.keys = keys;
  Platform_PostMessage(m);
}

// With the modifiers held now.
void Post(uint32_t message, uint64_t wparam, int64_t lparam) {
  Post(message, wparam, lparam, KeysOf(SDL_GetModState()));
}

// x goes in the low 16 bits and y in the next 16. The masks keep a negative coordinate from
// spilling into the other half: (-1, 2) gives 0x2FFFF. A reader has to sign-extend each half to
// get -1 back.
int64_t PackPoint(int x, int y) {
  return static_cast<int64_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

// Scan code as the keyboard reports it: only the two Shift keys are told apart
// by it above.
uint32_t ScanCode(int scancode) {
  // Left and right Ctrl share a code, as do the two Alts; the extended bit set in OnKey tells
  // those apart. Other keys pass SDL's own number, cut to the eight bits the lparam has for it.
  switch (scancode) {
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return 0x1D;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return 0x38;
    default: return static_cast<uint32_t>(scancode) & 0xFF;
  }
}

// Builds the lparam of a Win32 key message: a repeat count of 1 in the low word, the scan code
// from bit 16, and flags above it. Letting go of the left Shift gives 0xC02A0001: code 0x2A, with
// bits 30 and 31 for a key that was down and is now released.
void OnKey(const SDL_KeyboardEvent& e, bool down) {
  bool extended = false;
  const uint32_t vk = PlatformWindow_VirtualKey(e.keysym.sym, e.keysym.scancode, &extended);
  if (vk == 0) return;
  // Unsigned, so that bit 31 of a release widens to a positive 64-bit lparam.
  uint32_t lparam = 1 | ScanCode(e.keysym.scancode) << 16;
  if (extended) lparam |= 1u << 24;
  // Bit 30 says the key was already down before this event, which holds for a release as much as
  // for an auto-repeat.
  if (!down || e.repeat) lparam |= 1u << 30;
  if (!down) lparam |= 1u << 31;
  // The modifiers held when the key went, as the event tells them: a short
  // tap's Alt is often up again by the time its events are read.
  const uint32_t keys = KeysOf(e.keysym.mod);
  const bool alt = (keys & PLATFORM_KEY_ALT) != 0;
  const bool system = alt || vk == 0x79;  // F10 and Alt combinations are system keys
  // Posted ahead of the WM_CHAR below, so the receiver sees the key go down before its character.
  Post(down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP), vk, lparam, keys);
  // Keys that produce control characters, which text input does not report.
  if (down && (vk == 8 || vk == 9 || vk == 13 || vk == 27)) Post(WM_CHAR, vk, lparam, keys);
  // Alt+Enter reaches the window procedure as the keyboard menu command.
  if (down && alt && vk == 13 && !e.repeat) Post(WM_SYSCOMMAND, SC_KEYMENU, 13, keys);
}

// Decodes SDL's UTF-8 text and posts one WM_CHAR per UTF-16 unit. The bytes C3 A9 give c = 0x03
// with one byte to follow, then 0x03 << 6 | 0x29 = 0xE9.
void OnText(const char* text) {
  // With a signed char, bytes from 0x80 up would be negative and fail the lead byte comparisons.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t c = *p++;
    int more = 0;
    if (c >= 0xF0) {
      c &= 0x07;
      more = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      more = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      more = 1;
    }
    // The terminating zero is no continuation byte either, so a sequence cut short at the end of
    // the text cannot carry the loop past it.
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = c << 6 | (*p++ & 0x3F);
    // An incomplete sequence is dropped, and decoding resumes at the byte that broke it off.
    if (more > 0) continue;
    // Characters reach the procedure as UTF-16 units.
    if (c >= 0x10000) {
      // Above 0xFFFF a character needs a surrogate pair, high half first. U+1F600 leaves 0xF600
      // here: 0x3D in the top bits gives 0xD83D, and 0x200 in the low ten gives 0xDE00.
      c -= 0x10000;
      Post(WM_CHAR, 0xD800 + (c >> 10), 1);
      Post(WM_CHAR, 0xDC00 + (c & 0x3FF), 1);
    } else {
      Post(WM_CHAR, c, 1);
    }
  }
}

// Key and button flags in the layout of a Win32 mouse message's wparam. They come from SDL's state
// when the event is handled, not from the event itself.
uint64_t MouseKeys() {
  const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
  const SDL_Keymod mod = SDL_GetModState();
  uint64_t mask = 0;
  if (buttons & SDL_BUTTON_LMASK) mask |= 0x1;
  if (buttons & SDL_BUTTON_RMASK) mask |= 0x2;
  if (mod & KMOD_SHIFT) mask |= 0x4;
  if (mod & KMOD_CTRL) mask |= 0x8;
  if (buttons & SDL_BUTTON_MMASK) mask |= 0x10;
  return mask;
}

void OnButton(const SDL_MouseButtonEvent& e, bool down) {
  uint32_t message;
  switch (e.button) {
    case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    // Buttons beyond these three post nothing.
    default: return;
  }
  // The point is relative to the window, unlike that of the wheel message, which is in desktop
  // coordinates.
  Post(message, MouseKeys(), PackPoint(e.x, e.y));
}

void OnWindowEvent(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: Post(WM_CLOSE, 0, 0); break;
    // The application message comes first, then the window's, then the keyboard focus; losing
    // focus follows the same order.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Post(WM_ACTIVATEAPP, 1, 0);
      Post(WM_ACTIVATE, WA_ACTIVE, 0);
      Post(WM_SETFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Post(WM_ACTIVATEAPP, 0, 0);
      Post(WM_ACTIVATE, WA_INACTIVE, 0);
      Post(WM_KILLFOCUS, 0, 0);
      break;
    // Posts nothing by itself: the flag only picks the wparam of a later WM_SIZE.
    case SDL_WINDOWEVENT_MAXIMIZED: g_maximized = true; break;
    case SDL_WINDOWEVENT_RESTORED: g_maximized = false; break;
    // SDL sends this for sizes set by the program as well as by the user, where
    // SDL_WINDOWEVENT_RESIZED would leave out the former.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      Post(WM_SIZE, g_maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, PackPoint(e.data1, e.data2));
      break;
    default: break;
  }
}

// On X the wait is a poll of the display connection to the deadline itself
// (after the frame's pump, nothing is left unread or unsent on it), which a
// pump follows only when something came. Elsewhere SDL waits in whole
// milliseconds, pumping as it starts, and the rest of the time to the
// deadline is slept exactly. An event SDL already holds ends the wait at once.
bool WaitEvents(int64_t deadlineMicros) {
  if (XConnection_Attached()) {
    // Events Xlib has already read off the socket no longer make it readable, so polling alone
    // would sleep on them; both queues are looked at first.
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || XConnection_EventsQueued()) return true;
    return XConnection_WaitReadable(deadlineMicros);
  }
  const int64_t left = deadlineMicros - Platform_GetTimeMicros();
  // Nothing tells without pumping whether events came.
  if (left <= 0) return true;
  // Rounded down so SDL's wait does not overrun the deadline: with 2500 microseconds left it waits
  // 2 ms and the sleep below takes the last 500. The cap keeps a far deadline within an int.
  const int ms = static_cast<int>(std::min<int64_t>(left / 1000, 1000000));
  // A null event leaves what arrived in SDL's queue for the pump to take.
  if (ms > 0 && SDL_WaitEventTimeout(nullptr, ms) == 1) return true;
  Platform_SleepUntilMicros(deadlineMicros);
  return false;
}

}  // namespace

void PlatformWindow_SetHeadless(bool headless) { g_windowSdlHeadless = headless; }

bool PlatformWindow_VideoAvailable() {
  // Comes before the cached answer, so going headless takes effect even when video is already
  // running.
  if (g_windowSdlHeadless) return false;
  if (g_videoTried) return g_videoAvailable;
  // Set before the environment is looked at, so that a missing display is remembered like a failed
  // start.
  g_videoTried = true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wayland || !*wayland)) return false;
  // Has to precede SDL_InitSubSystem: a handler installed afterwards would replace the video
  // layer's own instead of standing behind it.
  if (x && *x) XConnection_KeepErrorsFromEndingTheGame();
  g_videoAvailable = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  // The hooks are set only when video runs, and PlatformWindow_Shutdown takes them out under the
  // same condition.
  if (g_videoAvailable) {
    Platform_SetEventPump(PlatformWindow_PumpEvents);
    Platform_SetEventWait(WaitEvents);
  }
  return g_videoAvailable;
}

int PlatformWindow_DisplayCount() {
  if (!PlatformWindow_VideoAvailable()) return 1;
  const int n = SDL_GetNumVideoDisplays();
  // A count of zero or an error still reports one display, which PlatformWindow_GetDisplay answers
  // at index 0 with the virtual one.
  return n > 0 ? n : 1;
}

bool PlatformWindow_GetDisplay(int index, PlatformDisplayInfo* info) {
  if (!PlatformWindow_VideoAvailable() || SDL_GetNumVideoDisplays() < 1) {
    if (index != 0) return false;
    *info = VirtualDisplay();
    return true;
  }
  // An index out of range leaves *info untouched.
  if (index < 0 || index >= SDL_GetNumVideoDisplays()) return false;
  // Filled locally and copied out at the end; a query that fails leaves the struct's defaults in
  // its fields.
  PlatformDisplayInfo d;
  const char* name = SDL_GetDisplayName(index);
  // SDL may return null here, which a std::string must not be built from.
  d.name = name ? name : "";
  SDL_Rect r;
  if (SDL_GetDisplayBounds(index, &r) == 0) {
    d.x = r.x;
    d.y = r.y;
    d.width = r.w;
    d.height = r.h;
  }
  // The work area is what panels and task bars leave free of the display.
  if (SDL_GetDisplayUsableBounds(index, &r) == 0) {
    d.workX = r.x;
    d.workY = r.y;
    d.workWidth = r.w;
    d.workHeight = r.h;
  }
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(index, &mode) == 0) {
    // SDL counts 24 bits for formats such as RGB888 that take four bytes a pixel, so 24 is
    // reported as 32, here and in the mode list.
    d.bitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(mode.format)) == 24 ? 32 : SDL_BITSPERPIXEL(mode.format);
    // SDL gives 0 for a rate it does not know; 60 stands in for it.
    d.refreshRate = mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  }
  // Negative on failure, in which case the loop does not run and the fallback below supplies a
  // mode.
  const int count = SDL_GetNumDisplayModes(index);
  for (int i = 0; i < count; ++i) {
    if (SDL_GetDisplayMode(index, i, &mode) != 0) continue;
    int bits = SDL_BITSPERPIXEL(mode.format);
    if (bits == 24) bits = 32;
    d.modes.push_back(PlatformDisplayMode{mode.w, mode.h, bits, mode.refresh_rate > 0 ? mode.refresh_rate : 60});
  }
  // Keeps the list from being empty for a real display: the display's own size stands in as its
  // one mode.
  if (d.modes.empty()) d.modes.push_back(PlatformDisplayMode{d.width, d.height, d.bitsPerPixel, d.refreshRate});
  *info = d;
  return true;
}

bool PlatformWindow_Create(const char* title, int x, int y, int width, int height, uint32_t flags) {
  // Runs before the checks, so a refused call still costs the caller the previous window.
  PlatformWindow_Destroy();
  if (!PlatformWindow_VideoAvailable() || width <= 0 || height <= 0) return false;
  // SDL chooses the window's pixel format while creating it, so the attributes have to be set
  // first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 sdlFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (flags & PLATFORM_WINDOW_RESIZABLE) sdlFlags |= SDL_WINDOW_RESIZABLE;
  if (flags & PLATFORM_WINDOW_BORDERLESS) sdlFlags |= SDL_WINDOW_BORDERLESS;
  // The desktop kind of fullscreen covers the screen without changing the display's mode.
  if (flags & PLATFORM_WINDOW_FULLSCREEN) sdlFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // The window's own framebuffer with the formats of the device's back
  // buffer, so that frames can be drawn straight into it; without them where
  // the display has none.
  for (const int extra : {1, 0}) {
    // SDL takes these as minimums. The first pass asks for 8 bits of alpha, 24 of depth and 8 of
    // stencil; the second asks for 0, which any format meets.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, extra * 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, extra * 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, extra * 8);
    g_windowSdlWindow = SDL_CreateWindow(title ? title : "", x, y, width, height, sdlFlags);
    if (g_windowSdlWindow) break;
  }
  if (!g_windowSdlWindow) return false;
  g_maximized = false;
  // The result is not needed: when the driver is not X11 nothing is attached, and WaitEvents falls
  // back to SDL's own wait.
  XConnection_Attach(g_windowSdlWindow);
  return true;
}

void PlatformWindow_Destroy() {
  // The display pointer is borrowed from SDL, so it is given up before PlatformWindow_Shutdown
  // lets SDL close the connection.
  XConnection_Detach();
  if (g_windowSdlWindow) SDL_DestroyWindow(g_windowSdlWindow);
  g_windowSdlWindow = nullptr;
  // Taken by reference, so that clearing c empties the table entry and a later window creates its
  // cursors anew.
  for (SDL_Cursor*& c : g_cursors) {
    if (c) SDL_FreeCursor(c);
    c = nullptr;
  }
}

void PlatformWindow_Shutdown() {
  // The window and cursors belong to SDL's video and have to be freed while it still runs.
  PlatformWindow_Destroy();
  if (g_videoAvailable) {
    // Unhooked before video stops, so the message layer cannot call into a subsystem that has
    // quit.
    Platform_SetEventPump(nullptr);
    Platform_SetEventWait(nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // With both flags cleared, the next PlatformWindow_VideoAvailable starts video afresh.
  g_videoTried = false;
  g_videoAvailable = false;
}

bool PlatformWindow_Exists() { return g_windowSdlWindow != nullptr; }
void* PlatformWindow_Handle() { return g_windowSdlWindow; }

void PlatformWindow_Show() {
  if (g_windowSdlWindow) SDL_ShowWindow(g_windowSdlWindow);
}

void PlatformWindow_Hide() {
  if (g_windowSdlWindow) SDL_HideWindow(g_windowSdlWindow);
}

void PlatformWindow_Raise() {
  if (g_windowSdlWindow) SDL_RaiseWindow(g_windowSdlWindow);
}

void PlatformWindow_SetTitle(const char* utf8) {
  if (g_windowSdlWindow) SDL_SetWindowTitle(g_windowSdlWindow, utf8 ? utf8 : "");
}

// Only the border and resizable bits count here; PLATFORM_WINDOW_FULLSCREEN is left to
// PlatformWindow_SetFullscreen.
void PlatformWindow_SetStyle(uint32_t flags) {
  if (!g_windowSdlWindow) return;
  SDL_SetWindowBordered(g_windowSdlWindow, (flags & PLATFORM_WINDOW_BORDERLESS) ? SDL_FALSE : SDL_TRUE);
  SDL_SetWindowResizable(g_windowSdlWindow, (flags & PLATFORM_WINDOW_RESIZABLE) ? SDL_TRUE : SDL_FALSE);
}

void PlatformWindow_SetFullscreen(bool on) {
  if (g_windowSdlWindow) SDL_SetWindowFullscreen(g_windowSdlWindow, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool PlatformWindow_GetClientRect(int* x, int* y, int* width, int* height) {
  // The outputs stay as they were when this returns false.
  if (!g_windowSdlWindow) return false;
  SDL_GetWindowPosition(g_windowSdlWindow, x, y);
  SDL_GetWindowSize(g_windowSdlWindow, width, height);
  return true;
}

// Without a window, or when SDL cannot tell, the borders read as 0. All four pointers are written,
// so none may be null.
void PlatformWindow_GetBorders(int* top, int* left, int* bottom, int* right) {
  *top = *left = *bottom = *right = 0;
  if (g_windowSdlWindow) SDL_GetWindowBordersSize(g_windowSdlWindow, top, left, bottom, right);
}

void PlatformWindow_SetClientRect(int x, int y, int width, int height) {
  if (!g_windowSdlWindow) return;
  // A width or height of zero or less moves the window and keeps its size.
  if (width > 0 && height > 0) SDL_SetWindowSize(g_windowSdlWindow, width, height);
  SDL_SetWindowPosition(g_windowSdlWindow, x, y);
}

// Zero or less stands for no real limit and becomes 1, as SDL wants positive sizes; the maximum
// below uses 16384 in the same way.
void PlatformWindow_SetMinimumSize(int width, int height) {
  if (g_windowSdlWindow) SDL_SetWindowMinimumSize(g_windowSdlWindow, width > 0 ? width : 1, height > 0 ? height : 1);
}

void PlatformWindow_SetMaximumSize(int width, int height) {
  if (g_windowSdlWindow) SDL_SetWindowMaximumSize(g_windowSdlWindow, width > 0 ? width : 16384, height > 0 ? height : 16384);
}

bool PlatformWindow_HasFocus() {
  return g_windowSdlWindow && (SDL_GetWindowFlags(g_windowSdlWindow) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void PlatformWindow_WarpMouse(int x, int y) {
  if (g_windowSdlWindow) SDL_WarpMouseInWindow(g_windowSdlWindow, x, y);
}

// Desktop coordinates, zeroed when there is no display. Needs no window, but may start SDL's video
// through the availability check.
bool PlatformWindow_GetGlobalMouse(int* x, int* y) {
  *x = *y = 0;
  if (!PlatformWindow_VideoAvailable()) return false;
  SDL_GetGlobalMouseState(x, y);
  return true;
}

void PlatformWindow_SetCursor(int shape) {
  if (!g_windowSdlWindow || shape < 0 || shape >= PLATFORM_CURSOR_COUNT) return;
  if (shape == PLATFORM_CURSOR_NONE) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  // Indexed by the PLATFORM_CURSOR_ values, so the order must match that enum. The second entry
  // only fills the place of PLATFORM_CURSOR_NONE, handled above; the up arrow and help shapes use
  // the plain arrow, as SDL has no such system cursors.
  static const SDL_SystemCursor kSystem[PLATFORM_CURSOR_COUNT] = {
      SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR,
      SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,
      SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_ARROW,
      SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO,
      SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,   SDL_SYSTEM_CURSOR_SIZEALL};
  // A failed creation leaves the entry null, so the current shape stays and the next call tries
  // again.
  if (!g_cursors[shape]) g_cursors[shape] = SDL_CreateSystemCursor(kSystem[shape]);
  if (g_cursors[shape]) SDL_SetCursor(g_cursors[shape]);
  // Undoes an earlier PLATFORM_CURSOR_NONE, which hid the cursor.
  SDL_ShowCursor(SDL_ENABLE);
}

bool PlatformWindow_HasClipboardText() {
  return PlatformWindow_VideoAvailable() && SDL_HasClipboardText() == SDL_TRUE;
}

std::string PlatformWindow_GetClipboardText() {
  if (!PlatformWindow_VideoAvailable()) return std::string();
  char* text = SDL_GetClipboardText();
  std::string result = text ? text : "";
  // SDL allocated the text, so it is copied and then released with SDL's own function.
  SDL_free(text);
  return result;
}

bool PlatformWindow_SetClipboardText(const char* utf8) {
  return PlatformWindow_VideoAvailable() && SDL_SetClipboardText(utf8 ? utf8 : "") == 0;
}

void PlatformWindow_PumpEvents() {
  // Reads the flag instead of calling PlatformWindow_VideoAvailable, so pumping never starts video
  // by itself.
  if (!g_videoAvailable) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // The open modeless dialog's window takes its own events.
    if (PlatformDialog_TakeEvent(&e)) continue;
    switch (e.type) {
      case SDL_QUIT: Platform_PostQuit(); break;
      case SDL_WINDOWEVENT: OnWindowEvent(e.window); break;
      case SDL_KEYDOWN: OnKey(e.key, true); break;
      case SDL_KEYUP: OnKey(e.key, false); break;
      case SDL_TEXTINPUT: OnText(e.text.text); break;
      case SDL_MOUSEMOTION:
        // Goes ahead of the move, giving the procedure the chance to choose the shape first.
        Post(WM_SETCURSOR, 0, HTCLIENT);
        Post(WM_MOUSEMOVE, MouseKeys(), PackPoint(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN: OnButton(e.button, true); break;
      case SDL_MOUSEBUTTONUP: OnButton(e.button, false); break;
      case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        // Undoes the sign of a flipped ("natural") wheel; 120 is the Win32 unit of one notch.
        const int delta = (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y) * 120;
        // The delta sits in bits 16 to 31 as a signed 16-bit value: one notch towards the user is
        // -120, or 0xFF88, giving 0xFF880000 plus the key flags. Going through uint16_t keeps the
        // sign from filling the upper bits.
        Post(WM_MOUSEWHEEL, (static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16) | MouseKeys(),
             PackPoint(x, y));
        break;
      }
      case SDL_JOYDEVICEADDED:
      // Arrival and removal post the same message, so the receiver cannot tell from it which one
      // happened.
      case SDL_JOYDEVICEREMOVED: Post(WM_DEVICECHANGE, 7, 0); break;
      default: break;
    }
  }
}

// Letters and digits go by keycode, so they follow the keyboard layout; the other keys go by
// scancode, that is by position.
uint32_t PlatformWindow_VirtualKey(int sdlKeycode, int sdlScancode, bool* extended) {
  *extended = false;
  const SDL_Keycode k = sdlKeycode;
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<uint32_t>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<uint32_t>('0' + (k - SDLK_0));
  const SDL_Scancode s = static_cast<SDL_Scancode>(sdlScancode);
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return 0x70 + (s - SDL_SCANCODE_F1);
  // F13 to F24 lie apart from F1 to F12 in SDL's numbering but follow on in Win32's: F12 is 0x7B
  // and F13 is 0x7C.
  if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24) return 0x7C + (s - SDL_SCANCODE_F13);
  // SDL places keypad 0 after 9, so it cannot share this range and has its own entry below. Keypad
  // 5 gives 0x65.
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return 0x61 + (s - SDL_SCANCODE_KP_1);
  struct Entry {
    SDL_Scancode scancode;
    uint32_t vk;
    bool extended;
  };
  // The extended flag tells apart keys that share a code, such as Enter and keypad Enter, both
  // 0x0D. The two Shifts share 0x10 without it and differ only in the scan code.
  static const Entry kTable[] = {
      {SDL_SCANCODE_BACKSPACE, 0x08, false}, {SDL_SCANCODE_TAB, 0x09, false},
      {SDL_SCANCODE_RETURN, 0x0D, false},    {SDL_SCANCODE_KP_ENTER, 0x0D, true},
      {SDL_SCANCODE_LSHIFT, 0x10, false},    {SDL_SCANCODE_RSHIFT, 0x10, false},
      {SDL_SCANCODE_LCTRL, 0x11, false},     {SDL_SCANCODE_RCTRL, 0x11, true},
      {SDL_SCANCODE_LALT, 0x12, false},      {SDL_SCANCODE_RALT, 0x12, true},
      {SDL_SCANCODE_PAUSE, 0x13, false},     {SDL_SCANCODE_CAPSLOCK, 0x14, false},
      {SDL_SCANCODE_ESCAPE, 0x1B, false},    {SDL_SCANCODE_SPACE, 0x20, false},
      {SDL_SCANCODE_PAGEUP, 0x21, true},     {SDL_SCANCODE_PAGEDOWN, 0x22, true},
      {SDL_SCANCODE_END, 0x23, true},        {SDL_SCANCODE_HOME, 0x24, true},
      {SDL_SCANCODE_LEFT, 0x25, true},       {SDL_SCANCODE_UP, 0x26, true},
      {SDL_SCANCODE_RIGHT, 0x27, true},      {SDL_SCANCODE_DOWN, 0x28, true},
      {SDL_SCANCODE_PRINTSCREEN, 0x2C, true}, {SDL_SCANCODE_INSERT, 0x2D, true},
      {SDL_SCANCODE_DELETE, 0x2E, true},     {SDL_SCANCODE_LGUI, 0x5B, true},
      {SDL_SCANCODE_RGUI, 0x5C, true},       {SDL_SCANCODE_APPLICATION, 0x5D, true},
      {SDL_SCANCODE_KP_0, 0x60, false},      {SDL_SCANCODE_KP_MULTIPLY, 0x6A, false},
      {SDL_SCANCODE_KP_PLUS, 0x6B, false},   {SDL_SCANCODE_KP_MINUS, 0x6D, false},
      {SDL_SCANCODE_KP_PERIOD, 0x6E, false}, {SDL_SCANCODE_KP_DIVIDE, 0x6F, true},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, true}, {SDL_SCANCODE_SCROLLLOCK, 0x91, false},
      {SDL_SCANCODE_SEMICOLON, 0xBA, false}, {SDL_SCANCODE_EQUALS, 0xBB, false},
      {SDL_SCANCODE_COMMA, 0xBC, false},     {SDL_SCANCODE_MINUS, 0xBD, false},
      {SDL_SCANCODE_PERIOD, 0xBE, false},    {SDL_SCANCODE_SLASH, 0xBF, false},
      {SDL_SCANCODE_GRAVE, 0xC0, false},     {SDL_SCANCODE_LEFTBRACKET, 0xDB, false},
      {SDL_SCANCODE_BACKSLASH, 0xDC, false}, {SDL_SCANCODE_RIGHTBRACKET, 0xDD, false},
      {SDL_SCANCODE_APOSTROPHE, 0xDE, false},
  };
  for (const Entry& e : kTable) {
    if (e.scancode == s) {
      *extended = e.extended;
      return e.vk;
    }
  }
  // OnKey drops keys that end up here.
  return 0;
}
