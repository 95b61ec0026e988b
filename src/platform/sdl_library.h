// SDL, loaded the first time something calls it rather than when the process
// starts: a run without a window (-headless, off-screen) never pays for the
// library and the dozens it pulls in (X11, Wayland, the sound servers).
//
// The platform layers include this header instead of <SDL.h> and call SDL
// by its own names; each call goes through a table of the library's
// functions. When the library cannot be loaded, a message says so once and
// every function does nothing and returns zero (no subsystem starts, so the
// run goes on as without a display).
#pragma once

#include <SDL.h>

// Declared here as SDL declares it, so that its table entry needs no window
// system headers (platform/x_connection.cpp includes them, apart).
struct SDL_SysWMinfo;
// A pointer to an incomplete type is enough for the signature. The C linkage and the types must
// agree with SDL's own declaration, since a source that includes SDL's window system header sees
// both.
extern "C" SDL_bool SDLCALL SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info);

// The one list behind the table: each name becomes a member of SdlLibrary, a dlsym lookup and a
// do-nothing stub in sdl_library.cpp. A new function needs an entry here and a call macro below;
// without the macro, a call would go to the linker's symbol instead of the table. One name that
// the installed library lacks makes the whole load count as failed, so a function from a newer SDL
// costs the display on systems with an older one.
#define QZ_SDL_FUNCTIONS(X) \
  X(SDL_CreateRenderer) \
  X(SDL_CreateSystemCursor) \
  X(SDL_CreateWindow) \
  X(SDL_DestroyRenderer) \
  X(SDL_DestroyWindow) \
  X(SDL_FreeCursor) \
  X(SDL_GL_CreateContext) \
  X(SDL_GL_DeleteContext) \
  X(SDL_GL_GetDrawableSize) \
  X(SDL_GL_GetProcAddress) \
  X(SDL_GL_MakeCurrent) \
  X(SDL_GL_SetAttribute) \
  X(SDL_GL_SetSwapInterval) \
  X(SDL_GL_SwapWindow) \
  X(SDL_GameControllerClose) \
  X(SDL_GameControllerGetAttached) \
  X(SDL_GameControllerGetAxis) \
  X(SDL_GameControllerGetButton) \
  X(SDL_GameControllerName) \
  X(SDL_GameControllerOpen) \
  X(SDL_GameControllerRumble) \
  X(SDL_GameControllerUpdate) \
  X(SDL_GetClipboardText) \
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetDesktopDisplayMode) \
  X(SDL_GetDisplayBounds) \
  X(SDL_GetDisplayDPI) \
  X(SDL_GetDisplayMode) \
  X(SDL_GetDisplayName) \
  X(SDL_GetDisplayUsableBounds) \
  X(SDL_GetGlobalMouseState) \
  X(SDL_GetKeyFromScancode) \
  X(SDL_GetKeyboardState) \
  X(SDL_GetModState) \
  X(SDL_GetMouseState) \
  X(SDL_GetNumDisplayModes) \
  X(SDL_GetNumVideoDisplays) \
  X(SDL_GetWindowBordersSize) \
  X(SDL_GetWindowFlags) \
  X(SDL_GetWindowID) \
  X(SDL_GetWindowPosition) \
  X(SDL_GetWindowSize) \
  X(SDL_GetWindowWMInfo) \
  X(SDL_HasClipboardText) \
  X(SDL_HasEvents) \
  X(SDL_HideWindow) \
  X(SDL_InitSubSystem) \
  X(SDL_IsGameController) \
  X(SDL_JoystickClose) \
  X(SDL_JoystickGetAttached) \
  X(SDL_JoystickGetAxis) \
  X(SDL_JoystickGetButton) \
  X(SDL_JoystickGetDeviceInstanceID) \
  X(SDL_JoystickGetHat) \
  X(SDL_JoystickName) \
  X(SDL_JoystickNumAxes) \
  X(SDL_JoystickNumButtons) \
  X(SDL_JoystickNumHats) \
  X(SDL_JoystickOpen) \
  X(SDL_JoystickUpdate) \
  X(SDL_NumJoysticks) \
  X(SDL_PollEvent) \
  X(SDL_PushEvent) \
  X(SDL_QuitSubSystem) \
  X(SDL_RaiseWindow) \
  X(SDL_RenderClear) \
  X(SDL_RenderDrawRect) \
  X(SDL_RenderFillRect) \
  X(SDL_RenderPresent) \
  X(SDL_SetClipboardText) \
  X(SDL_SetCursor) \
  X(SDL_SetHint) \
  X(SDL_SetModState) \
  X(SDL_SetRenderDrawColor) \
  X(SDL_SetWindowBordered) \
  X(SDL_SetWindowFullscreen) \
  X(SDL_SetWindowInputFocus) \
  X(SDL_SetWindowMaximumSize) \
  X(SDL_SetWindowMinimumSize) \
  X(SDL_SetWindowPosition) \
  X(SDL_SetWindowResizable) \
  X(SDL_SetWindowSize) \
  X(SDL_SetWindowTitle) \
  X(SDL_ShowCursor) \
  X(SDL_ShowMessageBox) \
  X(SDL_ShowWindow) \
  X(SDL_WaitEventTimeout) \
  X(SDL_WarpMouseInWindow) \
  X(SDL_free)

// Holds either the library's functions throughout or stubs throughout: after a failed load the
// stubs also replace the pointers that were found. The members have no initializers, so they are
// null only in the static instance before SdlLoad runs; Sdl_Library() loads before handing the
// table out.
struct SdlLibrary {
// The leading :: names SDL's global function rather than the member being declared, so each
// pointer takes its exact type, calling convention included.
#define QZ_SDL_MEMBER(name) decltype(&::name) name;
  QZ_SDL_FUNCTIONS(QZ_SDL_MEMBER)
#undef QZ_SDL_MEMBER
};

// The table, loading the library on first use.
const SdlLibrary& Sdl_Library();
// Whether the library was loaded (false before first use and on failure).
bool Sdl_Loaded();

#ifndef QZ_SDL_LIBRARY_TABLE
// The macros take the place of direct calls only: a name without a parenthesis after it, as in
// taking an address, still means SDL's own symbol. The inner name is not expanded again, because a
// macro is not replaced within its own expansion. The variadic form also fits functions without
// arguments. The source that fills the table defines QZ_SDL_LIBRARY_TABLE and so does without
// them.
#define SDL_CreateRenderer(...) (Sdl_Library().SDL_CreateRenderer(__VA_ARGS__))
#define SDL_CreateSystemCursor(...) (Sdl_Library().SDL_CreateSystemCursor(__VA_ARGS__))
// The stub's null is also SDL's own sign of failure, so one check for null covers both a missing
// library and a window that could not be made.
#define SDL_CreateWindow(...) (Sdl_Library().SDL_CreateWindow(__VA_ARGS__))
#define SDL_DestroyRenderer(...) (Sdl_Library().SDL_DestroyRenderer(__VA_ARGS__))
#define SDL_DestroyWindow(...) (Sdl_Library().SDL_DestroyWindow(__VA_ARGS__))
#define SDL_FreeCursor(...) (Sdl_Library().SDL_FreeCursor(__VA_ARGS__))
#define SDL_GL_CreateContext(...) (Sdl_Library().SDL_GL_CreateContext(__VA_ARGS__))
#define SDL_GL_DeleteContext(...) (Sdl_Library().SDL_GL_DeleteContext(__VA_ARGS__))
// The stub writes nothing through its pointers, so the width and height keep what the caller put
// there.
#define SDL_GL_GetDrawableSize(...) (Sdl_Library().SDL_GL_GetDrawableSize(__VA_ARGS__))
#define SDL_GL_GetProcAddress(...) (Sdl_Library().SDL_GL_GetProcAddress(__VA_ARGS__))
// Zero is SDL's success value here, so the stub looks like a success; the null from
// SDL_CreateWindow or SDL_GL_CreateContext is what shows that nothing is there.
#define SDL_GL_MakeCurrent(...) (Sdl_Library().SDL_GL_MakeCurrent(__VA_ARGS__))
#define SDL_GL_SetAttribute(...) (Sdl_Library().SDL_GL_SetAttribute(__VA_ARGS__))
#define SDL_GL_SetSwapInterval(...) (Sdl_Library().SDL_GL_SetSwapInterval(__VA_ARGS__))
#define SDL_GL_SwapWindow(...) (Sdl_Library().SDL_GL_SwapWindow(__VA_ARGS__))
#define SDL_GameControllerClose(...) (Sdl_Library().SDL_GameControllerClose(__VA_ARGS__))
#define SDL_GameControllerGetAttached(...) (Sdl_Library().SDL_GameControllerGetAttached(__VA_ARGS__))
#define SDL_GameControllerGetAxis(...) (Sdl_Library().SDL_GameControllerGetAxis(__VA_ARGS__))
#define SDL_GameControllerGetButton(...) (Sdl_Library().SDL_GameControllerGetButton(__VA_ARGS__))
#define SDL_GameControllerName(...) (Sdl_Library().SDL_GameControllerName(__VA_ARGS__))
// Null from the stub reads as a controller that could not be opened.
#define SDL_GameControllerOpen(...) (Sdl_Library().SDL_GameControllerOpen(__VA_ARGS__))
#define SDL_GameControllerRumble(...) (Sdl_Library().SDL_GameControllerRumble(__VA_ARGS__))
#define SDL_GameControllerUpdate(...) (Sdl_Library().SDL_GameControllerUpdate(__VA_ARGS__))
// SDL hands over a string that the caller gives back with SDL_free. The stub answers null rather
// than a string, so check before reading.
#define SDL_GetClipboardText(...) (Sdl_Library().SDL_GetClipboardText(__VA_ARGS__))
// Null both from the stub and when no video driver has been initialized, so check before comparing
// names.
#define SDL_GetCurrentVideoDriver(...) (Sdl_Library().SDL_GetCurrentVideoDriver(__VA_ARGS__))
// The stub answers zero, SDL's success, without filling the mode; a caller that may run without
// the library needs its own starting values.
#define SDL_GetDesktopDisplayMode(...) (Sdl_Library().SDL_GetDesktopDisplayMode(__VA_ARGS__))
#define SDL_GetDisplayBounds(...) (Sdl_Library().SDL_GetDisplayBounds(__VA_ARGS__))
#define SDL_GetDisplayDPI(...) (Sdl_Library().SDL_GetDisplayDPI(__VA_ARGS__))
#define SDL_GetDisplayMode(...) (Sdl_Library().SDL_GetDisplayMode(__VA_ARGS__))
#define SDL_GetDisplayName(...) (Sdl_Library().SDL_GetDisplayName(__VA_ARGS__))
#define SDL_GetDisplayUsableBounds(...) (Sdl_Library().SDL_GetDisplayUsableBounds(__VA_ARGS__))
#define SDL_GetGlobalMouseState(...) (Sdl_Library().SDL_GetGlobalMouseState(__VA_ARGS__))
#define SDL_GetKeyFromScancode(...) (Sdl_Library().SDL_GetKeyFromScancode(__VA_ARGS__))
// SDL returns a pointer to its own live array, which must not be freed; the stub returns null and
// leaves the key count unwritten.
#define SDL_GetKeyboardState(...) (Sdl_Library().SDL_GetKeyboardState(__VA_ARGS__))
#define SDL_GetModState(...) (Sdl_Library().SDL_GetModState(__VA_ARGS__))
#define SDL_GetMouseState(...) (Sdl_Library().SDL_GetMouseState(__VA_ARGS__))
#define SDL_GetNumDisplayModes(...) (Sdl_Library().SDL_GetNumDisplayModes(__VA_ARGS__))
// SDL answers a negative number on an error and the stub zero, so test for less than one rather
// than for a negative value.
#define SDL_GetNumVideoDisplays(...) (Sdl_Library().SDL_GetNumVideoDisplays(__VA_ARGS__))
#define SDL_GetWindowBordersSize(...) (Sdl_Library().SDL_GetWindowBordersSize(__VA_ARGS__))
#define SDL_GetWindowFlags(...) (Sdl_Library().SDL_GetWindowFlags(__VA_ARGS__))
// Zero is never the ID of a real window, so the stub's answer matches none.
#define SDL_GetWindowID(...) (Sdl_Library().SDL_GetWindowID(__VA_ARGS__))
#define SDL_GetWindowPosition(...) (Sdl_Library().SDL_GetWindowPosition(__VA_ARGS__))
#define SDL_GetWindowSize(...) (Sdl_Library().SDL_GetWindowSize(__VA_ARGS__))
// The stub's zero is SDL_FALSE, so the info structure must not be read after it.
#define SDL_GetWindowWMInfo(...) (Sdl_Library().SDL_GetWindowWMInfo(__VA_ARGS__))
#define SDL_HasClipboardText(...) (Sdl_Library().SDL_HasClipboardText(__VA_ARGS__))
#define SDL_HasEvents(...) (Sdl_Library().SDL_HasEvents(__VA_ARGS__))
#define SDL_HideWindow(...) (Sdl_Library().SDL_HideWindow(__VA_ARGS__))
// The one function whose stub does not return zero: zero would mean success, so it answers -1 and
// the caller takes its path without the subsystem.
#define SDL_InitSubSystem(...) (Sdl_Library().SDL_InitSubSystem(__VA_ARGS__))
#define SDL_IsGameController(...) (Sdl_Library().SDL_IsGameController(__VA_ARGS__))
#define SDL_JoystickClose(...) (Sdl_Library().SDL_JoystickClose(__VA_ARGS__))
#define SDL_JoystickGetAttached(...) (Sdl_Library().SDL_JoystickGetAttached(__VA_ARGS__))
#define SDL_JoystickGetAxis(...) (Sdl_Library().SDL_JoystickGetAxis(__VA_ARGS__))
#define SDL_JoystickGetButton(...) (Sdl_Library().SDL_JoystickGetButton(__VA_ARGS__))
// Takes a device index, not an opened joystick. Zero can be a real instance ID, so the stub's
// answer alone does not show that a device is missing.
#define SDL_JoystickGetDeviceInstanceID(...) (Sdl_Library().SDL_JoystickGetDeviceInstanceID(__VA_ARGS__))
#define SDL_JoystickGetHat(...) (Sdl_Library().SDL_JoystickGetHat(__VA_ARGS__))
#define SDL_JoystickName(...) (Sdl_Library().SDL_JoystickName(__VA_ARGS__))
#define SDL_JoystickNumAxes(...) (Sdl_Library().SDL_JoystickNumAxes(__VA_ARGS__))
#define SDL_JoystickNumButtons(...) (Sdl_Library().SDL_JoystickNumButtons(__VA_ARGS__))
#define SDL_JoystickNumHats(...) (Sdl_Library().SDL_JoystickNumHats(__VA_ARGS__))
#define SDL_JoystickOpen(...) (Sdl_Library().SDL_JoystickOpen(__VA_ARGS__))
#define SDL_JoystickUpdate(...) (Sdl_Library().SDL_JoystickUpdate(__VA_ARGS__))
// The stub's zero makes a loop over the devices run no times, so nothing is opened.
#define SDL_NumJoysticks(...) (Sdl_Library().SDL_NumJoysticks(__VA_ARGS__))
// Zero means an empty queue, so a loop that drains the events ends at once with the stub.
#define SDL_PollEvent(...) (Sdl_Library().SDL_PollEvent(__VA_ARGS__))
// SDL answers 1 when the event was queued, so the stub's zero reads as an event that was not.
#define SDL_PushEvent(...) (Sdl_Library().SDL_PushEvent(__VA_ARGS__))
#define SDL_QuitSubSystem(...) (Sdl_Library().SDL_QuitSubSystem(__VA_ARGS__))
#define SDL_RaiseWindow(...) (Sdl_Library().SDL_RaiseWindow(__VA_ARGS__))
#define SDL_RenderClear(...) (Sdl_Library().SDL_RenderClear(__VA_ARGS__))
#define SDL_RenderDrawRect(...) (Sdl_Library().SDL_RenderDrawRect(__VA_ARGS__))
#define SDL_RenderFillRect(...) (Sdl_Library().SDL_RenderFillRect(__VA_ARGS__))
#define SDL_RenderPresent(...) (Sdl_Library().SDL_RenderPresent(__VA_ARGS__))
// The stub's zero looks like success though no text was stored; SDL_HasClipboardText then answers
// SDL_FALSE.
#define SDL_SetClipboardText(...) (Sdl_Library().SDL_SetClipboardText(__VA_ARGS__))
#define SDL_SetCursor(...) (Sdl_Library().SDL_SetCursor(__VA_ARGS__))
#define SDL_SetHint(...) (Sdl_Library().SDL_SetHint(__VA_ARGS__))
#define SDL_SetModState(...) (Sdl_Library().SDL_SetModState(__VA_ARGS__))
#define SDL_SetRenderDrawColor(...) (Sdl_Library().SDL_SetRenderDrawColor(__VA_ARGS__))
#define SDL_SetWindowBordered(...) (Sdl_Library().SDL_SetWindowBordered(__VA_ARGS__))
#define SDL_SetWindowFullscreen(...) (Sdl_Library().SDL_SetWindowFullscreen(__VA_ARGS__))
#define SDL_SetWindowInputFocus(...) (Sdl_Library().SDL_SetWindowInputFocus(__VA_ARGS__))
#define SDL_SetWindowMaximumSize(...) (Sdl_Library().SDL_SetWindowMaximumSize(__VA_ARGS__))
#define SDL_SetWindowMinimumSize(...) (Sdl_Library().SDL_SetWindowMinimumSize(__VA_ARGS__))
#define SDL_SetWindowPosition(...) (Sdl_Library().SDL_SetWindowPosition(__VA_ARGS__))
#define SDL_SetWindowResizable(...) (Sdl_Library().SDL_SetWindowResizable(__VA_ARGS__))
#define SDL_SetWindowSize(...) (Sdl_Library().SDL_SetWindowSize(__VA_ARGS__))
#define SDL_SetWindowTitle(...) (Sdl_Library().SDL_SetWindowTitle(__VA_ARGS__))
// The stub's zero equals SDL_DISABLE, a hidden cursor.
#define SDL_ShowCursor(...) (Sdl_Library().SDL_ShowCursor(__VA_ARGS__))
// The stub reports success without showing a box or writing the chosen button, so the button
// variable needs a starting value that means no choice.
#define SDL_ShowMessageBox(...) (Sdl_Library().SDL_ShowMessageBox(__VA_ARGS__))
#define SDL_ShowWindow(...) (Sdl_Library().SDL_ShowWindow(__VA_ARGS__))
// The stub returns zero at once instead of after the timeout, so a loop that relies on this call
// for its pause would spin without the library.
#define SDL_WaitEventTimeout(...) (Sdl_Library().SDL_WaitEventTimeout(__VA_ARGS__))
#define SDL_WarpMouseInWindow(...) (Sdl_Library().SDL_WarpMouseInWindow(__VA_ARGS__))
// Memory that SDL allocated goes back through SDL's own allocator. The stub frees nothing, which
// fits, as the stubs hand out only null pointers.
#define SDL_free(...) (Sdl_Library().SDL_free(__VA_ARGS__))
#endif
