// The window-message queue: what the window procedure would receive. The quit
// message also arrives from SIGINT and SIGTERM, so a run can be ended cleanly
// from outside.
#pragma once

#include <cstdint>

enum : uint32_t {
  WM_DESTROY = 0x0002,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ACTIVATEAPP = 0x001C,
  WM_SETCURSOR = 0x0020,
  WM_GETMINMAXINFO = 0x0024,
  WM_NCACTIVATE = 0x0086,
  WM_NCLBUTTONUP = 0x00A2,
  WM_NCRBUTTONUP = 0x00A5,
  WM_NCMBUTTONUP = 0x00A8,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCOMMAND = 0x0112,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,
  WM_SIZING = 0x0214,
  WM_DEVICECHANGE = 0x0219,
  WM_EXITSIZEMOVE = 0x0232,
};

// WM_SIZE kinds, WM_ACTIVATE states, WM_SYSCOMMAND codes, hit codes.
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1 };
enum : uint32_t { SC_KEYMENU = 0xF100 };
enum : uint32_t { HTCLIENT = 1 };

// Modifier keys held when a message was made (what GetKeyState would answer).
enum : uint32_t {
  PLATFORM_KEY_SHIFT = 1,
  PLATFORM_KEY_ALT = 2,
  PLATFORM_KEY_CTRL = 4,
  PLATFORM_KEY_RSHIFT = 8,
};

struct PlatformMessage {
  uint32_t message = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
  uint32_t keys = 0;  // PLATFORM_KEY_* at the time of the message
};

void Platform_InstallQuitSignals();
// A quit signal has come (and no game change has cleared it since): what would
// wait for a player, an open dialog among them, gives way to it.
bool Platform_QuitSignalled();
// Runs in the quit signals' handler once the quit is noted, so it may do only
// what a signal handler may (the dialogs end their helper process with it).
using PlatformQuitSignalHook = void (*)();
void Platform_SetQuitSignalHook(PlatformQuitSignalHook hook);
void Platform_PostMessage(const PlatformMessage& message);
void Platform_PostQuit();
// Takes the next waiting message; false when the queue is empty.
bool Platform_PeekMessage(PlatformMessage& message);
// Hands a message to the window procedure, when a window is there to take it.
void Platform_DispatchMessage(const PlatformMessage& message);
void Platform_ClearMessages();

// Called when the queue runs empty, to turn the window system's events into
// messages (set by the window layer).
using PlatformEventPump = void (*)();
void Platform_SetEventPump(PlatformEventPump pump);

// Waits until a message may be waiting or the clock (Platform_GetTimeMicros)
// reaches the deadline, whichever comes first; true in the first case. The
// window layer's wait lets the window system's events end it early; without
// one it sleeps to the deadline.
bool Platform_WaitMessage(int64_t deadlineMicros);
// Whether a message may be waiting now, asked without waiting: the queue's, or
// the window system's events as far as its layer can tell without pumping
// them (a layer that pumps but cannot wait answers true).
bool Platform_MessageMayWait();
// Waits for the window system's events until the deadline, true when some may
// have come (set by the window layer). A deadline already past asks without
// waiting; a layer that cannot tell without pumping answers true.
using PlatformEventWait = bool (*)(int64_t deadlineMicros);
void Platform_SetEventWait(PlatformEventWait wait);

using PlatformWindowProc = void (*)(const PlatformMessage& message);
void Platform_SetWindowProc(PlatformWindowProc proc);
