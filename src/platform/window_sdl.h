// The window layer: the main window, its events, displays and their modes, the
// cursor and the clipboard, over SDL2. Window-system events become messages on
// the queue of platform/messages.h, in the form the window procedure takes.
// Without a display (no DISPLAY or WAYLAND_DISPLAY, SDL's video fails, or the
// run is headless) there is no visible window: one virtual display answers the
// display queries and the device draws off-screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlatformDisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  int refreshRate = 60;
};

struct PlatformDisplayInfo {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  int bitsPerPixel = 32;
  int refreshRate = 60;
  int workX = 0, workY = 0, workWidth = 0, workHeight = 0;
  std::vector<PlatformDisplayMode> modes;
};

enum : uint32_t {
  PLATFORM_WINDOW_RESIZABLE = 1,
  PLATFORM_WINDOW_BORDERLESS = 2,
  PLATFORM_WINDOW_FULLSCREEN = 4,
};

// Cursor shapes, in the order of the window's cursor table.
enum : int {
  PLATFORM_CURSOR_ARROW = 0, PLATFORM_CURSOR_NONE, PLATFORM_CURSOR_CROSS, PLATFORM_CURSOR_IBEAM,
  PLATFORM_CURSOR_SIZENESW, PLATFORM_CURSOR_SIZENS, PLATFORM_CURSOR_SIZENWSE, PLATFORM_CURSOR_SIZEWE,
  PLATFORM_CURSOR_UPARROW, PLATFORM_CURSOR_WAIT, PLATFORM_CURSOR_HAND, PLATFORM_CURSOR_NO,
  PLATFORM_CURSOR_APPSTARTING, PLATFORM_CURSOR_HELP, PLATFORM_CURSOR_SIZEALL, PLATFORM_CURSOR_COUNT,
};

// Never use a display (the -headless runs).
void PlatformWindow_SetHeadless(bool headless);
// Whether a real display is there to open windows on (starts SDL's video the
// first time).
bool PlatformWindow_VideoAvailable();
int PlatformWindow_DisplayCount();
bool PlatformWindow_GetDisplay(int index, PlatformDisplayInfo* info);

// The client area at (x, y) of the given size, hidden until shown. False when
// there is no display or the window cannot be made.
bool PlatformWindow_Create(const char* title, int x, int y, int width, int height, uint32_t flags);
void PlatformWindow_Destroy();
// Closes the connection to the display (after the window and the device).
void PlatformWindow_Shutdown();
bool PlatformWindow_Exists();
// The window for the device's context (null when there is none).
void* PlatformWindow_Handle();
void PlatformWindow_Show();
void PlatformWindow_Hide();
void PlatformWindow_Raise();
void PlatformWindow_SetTitle(const char* utf8);
void PlatformWindow_SetStyle(uint32_t flags);
void PlatformWindow_SetFullscreen(bool on);
// Client area in desktop coordinates.
bool PlatformWindow_GetClientRect(int* x, int* y, int* width, int* height);
void PlatformWindow_GetBorders(int* top, int* left, int* bottom, int* right);
void PlatformWindow_SetClientRect(int x, int y, int width, int height);
void PlatformWindow_SetMinimumSize(int width, int height);
void PlatformWindow_SetMaximumSize(int width, int height);
bool PlatformWindow_HasFocus();
void PlatformWindow_WarpMouse(int x, int y);
bool PlatformWindow_GetGlobalMouse(int* x, int* y);
void PlatformWindow_SetCursor(int shape);

bool PlatformWindow_HasClipboardText();
std::string PlatformWindow_GetClipboardText();
bool PlatformWindow_SetClipboardText(const char* utf8);

// Turns waiting window-system events into messages.
void PlatformWindow_PumpEvents();
// Win32 virtual-key code of an SDL key (0 when it has none); exposed for tests.
uint32_t PlatformWindow_VirtualKey(int sdlKeycode, int sdlScancode, bool* extended);
