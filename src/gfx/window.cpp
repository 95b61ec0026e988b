/*
 * Keeps the one main window's record and turns window messages into input calls and size requests.
 * A size or full-screen change only stores what is wanted and sets a countdown;
 * Window_TickDisplayChange, called repeatedly, then applies the size and finally resets the
 * device. Moves, titles and cursors go straight to the platform layer. Functions that need the
 * real window ask for its client rectangle and fall back on the record, or do nothing, when there
 * is none.
 */
#include "gfx/window.h"

#include <algorithm>

#include "world/game_options.h"
#include "core/console.h"
#include "gfx/display.h"
#include "gfx/view.h"
#include "io/gamepad.h"
#include "io/input_events.h"
#include "platform/dialogs.h"
#include "platform/window_sdl.h"
#include "core/startup_settings.h"
#include "world/game_commands.h"
#include "io/game_data.h"

MainWindow g_mainWindow;

namespace {

// What the frame and caption of a fixed window take on this desktop's
// reckoning: two fixed frames and a caption.
constexpr int kFixedFrame = 3;
// A framed window loses 2 * 3 + 23 = 29 pixels of height to these, so on a desktop 1080 high the
// client area is held to 1051.
constexpr int kCaption = 23;

constexpr uint32_t VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18, VK_F4 = 0x73;
constexpr uint32_t VK_LSHIFT = 160, VK_RSHIFT = 161, VK_LCONTROL = 162, VK_RCONTROL = 163, VK_LMENU = 164,
                   VK_RMENU = 165;

bool Borderless() { return (g_gameHeader.flags & HEADER_BORDERLESS) != 0; }

// The sign matters: a mouse position left of or above the client area is negative, so a low word
// of 0xFFF6 must become -10 and not 65526.
int SignedLow(int64_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int SignedHigh(int64_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

uint32_t Modifiers(const PlatformMessage& m) {
  uint32_t mask = 0;
  if (m.keys & PLATFORM_KEY_SHIFT) mask |= 1;
  if (m.keys & PLATFORM_KEY_ALT) mask |= 2;
  if (m.keys & PLATFORM_KEY_CTRL) mask |= 4;
  return mask;
}

void Report(uint32_t key, uint32_t mask, bool repeat) { IO_OnKeyDown(key, mask, repeat); }
void ReportUp(uint32_t key, uint32_t mask) { IO_OnKeyUp(key, mask); }

// A modifier is reported twice, first under its general code and then under its left or right one,
// so that a check for either sees the press. Other keys are reported once. KeyUp mirrors this, and
// the two must stay in step or a sided key would remain down.
void KeyDown(const PlatformMessage& m) {
  MainWindow& w = g_mainWindow;
  const uint32_t mask = Modifiers(m);
  const uint32_t raw = static_cast<uint32_t>(m.lparam);
  // Bit 30: the key was already down (an auto-repeat).
  const bool repeat = ((raw >> 30) & 1) != 0;
  // Bit 24 marks an extended key, which for Alt and Control means the right-hand one. It does not
  // tell the Shift keys apart, hence their separate handling below.
  const bool extended = (raw & (1u << 24)) != 0;
  switch (m.wparam) {
    case VK_MENU:
      Report(VK_MENU, mask, repeat);
      Report(extended ? VK_RMENU : VK_LMENU, mask, repeat);
      break;
    case VK_CONTROL:
      Report(VK_CONTROL, mask, repeat);
      Report(extended ? VK_RCONTROL : VK_LCONTROL, mask, repeat);
      break;
    case VK_SHIFT:
      Report(VK_SHIFT, mask, repeat);
      if (m.keys & PLATFORM_KEY_RSHIFT) {
        // The scan code, bits 16 to 23, is kept because KeyUp has no other means of knowing which
        // Shift was let go.
        w.rightShiftScan = raw & 0x00FF0000;
        Report(VK_RSHIFT, mask, repeat);
      } else {
        Report(VK_LSHIFT, mask, repeat);
      }
      break;
    default:
      // Alt+F4 ends the game here only when there is a game file to return to; the key is still
      // reported afterwards.
      if (m.message == WM_SYSKEYDOWN && m.wparam == VK_F4 && !g_startupSettings.returnGameFile.empty()) Game_End();
      Report(static_cast<uint32_t>(m.wparam), mask, repeat);
      break;
  }
}

void KeyUp(const PlatformMessage& m) {
  const uint32_t mask = Modifiers(m);
  const uint32_t raw = static_cast<uint32_t>(m.lparam);
  const bool extended = (raw & (1u << 24)) != 0;
  switch (m.wparam) {
    case VK_MENU:
      ReportUp(VK_MENU, mask);
      ReportUp(extended ? VK_RMENU : VK_LMENU, mask);
      break;
    case VK_CONTROL:
      ReportUp(VK_CONTROL, mask);
      ReportUp(extended ? VK_RCONTROL : VK_LCONTROL, mask);
      break;
    case VK_SHIFT:
      ReportUp(VK_SHIFT, mask);
      ReportUp((raw & 0x00FF0000) == g_mainWindow.rightShiftScan ? VK_RSHIFT : VK_LSHIFT, mask);
      break;
    default: ReportUp(static_cast<uint32_t>(m.wparam), mask); break;
  }
}

// The count rises with each button pressed and falls in ButtonUp, so it stays above 0 while a
// button is held in a chord.
void ButtonDown(int button, const PlatformMessage& m) {
  ++g_mainWindow.captureCount;
  IO_OnMouseDown(button, SignedLow(m.lparam), SignedHigh(m.lparam));
}

// Releases outside the client area count too, so a press always ends.
void ButtonUp(int button, const PlatformMessage& m) {
  // A release can arrive without a counted press, for instance one over the frame; the count would
  // go from 0 to -1 and is put back to 0.
  if (--g_mainWindow.captureCount <= 0) g_mainWindow.captureCount = 0;
  IO_OnMouseUp(button, SignedLow(m.lparam), SignedHigh(m.lparam));
}

// Builds the modifier mask with the same low three bits as Modifiers (1 Shift, 2 Alt, 4 Control)
// and adds the held buttons: 8 left, 16 right, 32 middle. The message's low word has no bit for
// Alt, so that one comes from m.keys. Control with the left button gives 4 + 8 = 12.
void Wheel(const PlatformMessage& m) {
  uint32_t mask = 0;
  const uint64_t keys = m.wparam & 0xFFFF;
  if (keys & 0x4) mask |= 1;
  if (m.keys & PLATFORM_KEY_ALT) mask |= 2;
  if (keys & 0x8) mask |= 4;
  if (keys & 0x1) mask |= 8;
  if (keys & 0x2) mask |= 16;
  if (keys & 0x10) mask |= 32;
  // The high word is a signed distance: 0xFF88 is -120, one notch down. A distance of 0 reports
  // nothing.
  const int delta = static_cast<int16_t>((m.wparam >> 16) & 0xFFFF);
  bool handled = false;
  if (delta > 0) IO_OnMouseWheelUp(mask, SignedLow(m.lparam), SignedHigh(m.lparam), &handled);
  if (delta < 0) IO_OnMouseWheelDown(mask, SignedLow(m.lparam), SignedHigh(m.lparam), &handled);
}

// Records the window's present size as the wanted one and starts the countdown. With minimum 0 a
// width of 0 cancels the size request, though the countdown still runs to its device reset; with
// minimum 1 both sides are raised to at least 1.
void RequestClientSize(int minimum) {
  MainWindow& w = g_mainWindow;
  w.keepPosition = true;
  const int width = Window_GetWidth(), height = Window_GetHeight();
  if (minimum == 0 && width == 0) {
    w.requestedWidth = w.requestedHeight = -1;
  } else {
    w.requestedWidth = std::max(width, minimum);
    w.requestedHeight = std::max(height, minimum);
  }
  w.countdown = 10;
}

// The platform takes the limits in pairs, so a change to one of the four sends all of them again,
// with -1 for those not yet set.
void ApplyLimits() {
  const MainWindow& w = g_mainWindow;
  PlatformWindow_SetMinimumSize(w.minWidth, w.minHeight);
  PlatformWindow_SetMaximumSize(w.maxWidth, w.maxHeight);
}

// Cursor constants to entries of the cursor table (-1 for no entry).
int CursorEntry(int constant) {
  // Indexed by the negated constant, and several constants share an entry: -12 and -21 both give
  // 10, and -13 to -18 all give 11.
  static const int kEntries[23] = {0, 1, 0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11, 11, 12, 13, 10, 14};
  return constant <= 0 && constant >= -22 ? kEntries[-constant] : -1;
}


// What losing the focus to another program signals (the pause event).
void (*g_focusLostHandler)() = nullptr;

}  // namespace

bool Window_Create(int width, int height) {
  MainWindow& w = g_mainWindow;
  PlatformWindow_SetHeadless(g_startupSettings.headless);
  const int desktopWidth = Display_GetWidth(), desktopHeight = Display_GetHeight();
  width = std::min(width, desktopWidth);
  // The width is limited to the desktop in either case, but the height only for a window with a
  // frame.
  if (!Borderless()) height = std::min(height, desktopHeight - (2 * kFixedFrame + kCaption));
  w.clientWidth = w.outerWidth = width;
  w.clientHeight = w.outerHeight = height;
  const uint32_t flags = g_gameHeader.flags;
  w.windowedStyle = 0;
  if (Borderless()) {
    w.windowedStyle = PLATFORM_WINDOW_BORDERLESS;
  } else if (flags & HEADER_SIZEABLE) {
    w.windowedStyle = PLATFORM_WINDOW_RESIZABLE;
  }
  w.fullscreen = (flags & HEADER_FULLSCREEN) != 0;
  w.gameWidth = static_cast<int>(g_gameHeader.windowWidth);
  w.gameHeight = static_cast<int>(g_gameHeader.windowHeight);
  DebugConsole->Output("AdjustWindowRectEx\n");
  DebugConsole->Output("RegisterClassEx\n");
  DebugConsole->Output("CreateWindowEx\n");
  // Centres the client size: 1280 on a desktop 1920 wide starts at x 320.
  const int x = (desktopWidth - width) / 2, y = (desktopHeight - height) / 2;
  const uint32_t style = w.windowedStyle | (w.fullscreen ? uint32_t{PLATFORM_WINDOW_FULLSCREEN} : 0u);
  const bool visible = PlatformWindow_Create("", x, y, width, height, style);
  if (visible) {
    int top, left, bottom, right;
    PlatformWindow_GetBorders(&top, &left, &bottom, &right);
    // The real borders replace the earlier assumption that the outer size equals the client size,
    // which stands when no window was made.
    w.outerWidth = width + left + right;
    w.outerHeight = height + top + bottom;
  }
  // Without a display the window exists only as its record: the device draws
  // off-screen and every size answer comes from here.
  w.exists = true;
  Window_SetCaption(g_gameHeader.displayName.c_str(), true);
  if ((flags & HEADER_SHOW_CURSOR) && g_gameOptions.showCursor) {
    w.cursorShape = PLATFORM_CURSOR_ARROW;
    w.cursorConstant = 0;
  } else {
    w.cursorShape = PLATFORM_CURSOR_NONE;
    w.cursorConstant = -1;
  }
  PlatformWindow_SetCursor(w.cursorShape);
  // Installed last, when the record that the procedure works on has been filled.
  Platform_SetWindowProc(Window_Proc);
  return true;
}

void Window_SetFocusLostHandler(void (*handler)()) { g_focusLostHandler = handler; }

// Handles one message at a time and applies no size itself: size messages end in RequestClientSize
// and Alt+Enter in Window_SetFullscreen, both of which leave the work to the countdown.
void Window_Proc(const PlatformMessage& m) {
  MainWindow& w = g_mainWindow;
  switch (m.message) {
    case WM_DESTROY: Platform_PostQuit(); break;
    case WM_CLOSE:
      // The window goes away from the screen; the record and the device stay
      // until shutdown.
      PlatformWindow_Hide();
      // Posted, so closing takes two steps: the window is hidden now, and the quit follows when
      // WM_DESTROY comes round.
      Platform_PostMessage(PlatformMessage{WM_DESTROY, 0, 0, 0});
      break;
    case WM_SIZE:
      // While the user drags an edge, sizes are passed over and WM_EXITSIZEMOVE makes a single
      // request at the end. Minimising is ignored too, so it never asks for an empty size.
      if (w.sizing || w.fullscreen || (m.wparam != SIZE_RESTORED && m.wparam != SIZE_MAXIMIZED)) break;
      // The flag starts true, so the first size message to get this far makes no request.
      if (w.skipNextSize) {
        w.skipNextSize = false;
        break;
      }
      RequestClientSize(0);
      break;
    case WM_ACTIVATE:
      // A null lparam means that no window of this program takes over, so switching between its
      // own windows does not call the handler.
      if ((m.wparam & 0xFFFF) == WA_INACTIVE && m.lparam == 0) {
        if (g_focusLostHandler) g_focusLostHandler();
      }
      break;
    case WM_SETFOCUS: w.focus = 1; break;
    case WM_KILLFOCUS: w.focus = 0; break;
    case WM_ACTIVATEAPP: w.focus = m.wparam != 0; break;
    case WM_SETCURSOR:
      // Only the client area gets the game's cursor; over the frame the system's own stays.
      if ((m.lparam & 0xFFFF) == HTCLIENT) {
        PlatformWindow_SetCursor(g_gameOptions.showCursor ? w.cursorShape : PLATFORM_CURSOR_NONE);
      }
      break;
    case WM_NCACTIVATE:
      if (w.focus == 0 && m.wparam == 1) w.focus = 1;
      break;
    case WM_NCLBUTTONUP: ButtonUp(1, m); break;
    case WM_NCRBUTTONUP: ButtonUp(2, m); break;
    case WM_NCMBUTTONUP: ButtonUp(3, m); break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: KeyDown(m); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: KeyUp(m); break;
    case WM_CHAR: IO_OnChar(static_cast<uint16_t>(m.wparam)); break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off. 13 is the
      // Enter character, which makes this Alt+Enter.
      if ((m.wparam & 0xFFF0) == SC_KEYMENU && m.lparam == 13 && g_gameOptions.altEnterFullScreen) {
        Window_SetFullscreen(!w.fullscreen);
      }
      break;
    case WM_MOUSEMOVE: IO_SetLiveMousePosition(SignedLow(m.lparam), SignedHigh(m.lparam)); break;
    case WM_LBUTTONDOWN: ButtonDown(1, m); break;
    case WM_RBUTTONDOWN: ButtonDown(2, m); break;
    case WM_MBUTTONDOWN: ButtonDown(3, m); break;
    case WM_LBUTTONUP: ButtonUp(1, m); break;
    case WM_RBUTTONUP: ButtonUp(2, m); break;
    case WM_MBUTTONUP: ButtonUp(3, m); break;
    case WM_MOUSEWHEEL: Wheel(m); break;
    case WM_DEVICECHANGE: XInput_ScanDevices(); break;
    case WM_SIZING: w.sizing = true; break;
    case WM_EXITSIZEMOVE:
      // This message also ends a plain move, and only a drag that changed the size has set the
      // flag.
      if (w.sizing) {
        w.sizing = false;
        RequestClientSize(1);
      }
      break;
    default: break;
  }
}

// Answers true only for the call that did the showing; Window_Destroy arms it again.
bool Window_ShowFirstTime() {
  MainWindow& w = g_mainWindow;
  if (!w.notYetShown) return false;
  PlatformWindow_Show();
  PlatformWindow_PumpEvents();
  w.notYetShown = false;
  return true;
}

// Resizes the window where it stands and tells the device the same size. The request is not
// cleared, so the repeated calls during a countdown apply it again.
void Window_ApplyRequestedSize() {
  MainWindow& w = g_mainWindow;
  if (w.fullscreen || w.requestedWidth == -1 || w.requestedHeight == -1) return;
  int x, y, width, height;
  if (!PlatformWindow_GetClientRect(&x, &y, &width, &height)) return;
  PlatformWindow_SetClientRect(x, y, w.requestedWidth, w.requestedHeight);
  Graphics_SetScreenSize(w.requestedWidth, w.requestedHeight);
}

void Graphics_ApplyWindowSize() { Window_ApplyRequestedSize(); }

void Window_Destroy() {
  MainWindow& w = g_mainWindow;
  PlatformWindow_Shutdown();
  w.exists = false;
  w.notYetShown = true;
  // No window, no client area for the mouse to map through.
  w.clientWidth = w.clientHeight = 0;
  Platform_SetWindowProc(nullptr);
}

bool Window_Exists() { return g_mainWindow.exists; }

void Window_SetFocus() {
  g_mainWindow.focus = 1;
  PlatformWindow_Raise();
}

void Window_BringToFront() {
  if (!g_mainWindow.exists) return;
  PlatformWindow_Show();
  PlatformWindow_Raise();
}

// Remembers the back buffer's size on the way into full screen. The countdown of 1 replaces any
// size countdown, so the next tick goes directly to the device reset.
void Window_SetFullscreen(bool on) {
  MainWindow& w = g_mainWindow;
  if (on == w.fullscreen) return;
  if (on) {
    w.windowedWidth = g_display.backBufferWidth;
    w.windowedHeight = g_display.backBufferHeight;
  }
  w.fullscreen = on;
  w.countdown = 1;
}

bool Window_GetFullscreen() { return g_mainWindow.fullscreen; }

void Window_SetSize(int width, int height) {
  MainWindow& w = g_mainWindow;
  if (width <= 0 || height <= 0) return;
  w.requestedWidth = width;
  w.requestedHeight = height;
  if (w.clientWidth == width && w.clientHeight == height) return;
  // A pending reset (1) is left alone, as is a count above 10. In full screen the size is only
  // remembered.
  if (!w.fullscreen && w.countdown < 11 && w.countdown != 1) w.countdown = 10;
}

// The move happens at once while the size waits for the countdown. An invalid size is dropped by
// Window_SetSize, but the move still counts.
void Window_SetRectangle(int x, int y, int width, int height) {
  Window_SetPosition(x, y);
  Window_SetSize(width, height);
  g_mainWindow.keepPosition = true;
}

void Window_SetPosition(int x, int y) {
  int cx, cy, width, height;
  if (PlatformWindow_GetClientRect(&cx, &cy, &width, &height)) PlatformWindow_SetClientRect(x, y, 0, 0);
}

void Window_Center() {
  int x, y, width, height;
  if (!PlatformWindow_GetClientRect(&x, &y, &width, &height)) return;
  // A window larger than the display gets a negative position: 2000 on 1920 starts at -40.
  PlatformWindow_SetClientRect((Display_GetWidth() - width) / 2, (Display_GetHeight() - height) / 2, 0, 0);
}

int Window_GetX() {
  int x, y, width, height;
  return PlatformWindow_GetClientRect(&x, &y, &width, &height) ? x : 0;
}

int Window_GetY() {
  int x, y, width, height;
  return PlatformWindow_GetClientRect(&x, &y, &width, &height) ? y : 0;
}

// Asks the live window first; without one the recorded width answers, and 0 before creation or
// after Window_Destroy. Window_GetClientWidth reads just the record, which can lag until
// Window_RefreshClientSize.
int Window_GetWidth() {
  int x, y, width, height;
  if (PlatformWindow_GetClientRect(&x, &y, &width, &height)) return width;
  return g_mainWindow.exists ? g_mainWindow.clientWidth : 0;
}

int Window_GetHeight() {
  int x, y, width, height;
  if (PlatformWindow_GetClientRect(&x, &y, &width, &height)) return height;
  return g_mainWindow.exists ? g_mainWindow.clientHeight : 0;
}

int Window_GetGameWidth() { return g_mainWindow.gameWidth; }
int Window_GetGameHeight() { return g_mainWindow.gameHeight; }

void Window_SetMinWidth(int v) {
  g_mainWindow.minWidth = v;
  ApplyLimits();
}

void Window_SetMaxWidth(int v) {
  g_mainWindow.maxWidth = v;
  ApplyLimits();
}

void Window_SetMinHeight(int v) {
  g_mainWindow.minHeight = v;
  ApplyLimits();
}

void Window_SetMaxHeight(int v) {
  g_mainWindow.maxHeight = v;
  ApplyLimits();
}

// Stored opaque and handed back without alpha: 0x0000FF is kept as 0xFF0000FF and read as
// 0x0000FF.
void Window_SetColour(uint32_t colour) { g_mainWindow.colour = colour | 0xFF000000; }
uint32_t Window_GetColour() { return g_mainWindow.colour & 0x00FFFFFF; }

void Window_SetCaption(const char* text, bool) {
  g_mainWindow.caption = text ? text : "";
  PlatformWindow_SetTitle(g_mainWindow.caption.c_str());
}

const char* Window_GetCaption() { return g_mainWindow.caption.c_str(); }
int Window_GetCursor() { return g_mainWindow.cursorConstant; }

// The constant is kept even when it has no table entry or the cursor is switched off, so
// Window_GetCursor returns what was set while the shape stays as it was.
void Window_SetCursor(int constant) {
  MainWindow& w = g_mainWindow;
  w.cursorConstant = constant;
  const int entry = CursorEntry(constant);
  if (entry < 0 || !g_gameOptions.showCursor) return;
  w.cursorShape = entry;
  PlatformWindow_SetCursor(entry);
}

void Window_MouseSet(int x, int y) {
  // Tests the flag kept from the focus messages, whereas Window_HasFocus asks the platform.
  if (g_mainWindow.focus) PlatformWindow_WarpMouse(x, y);
}

bool Window_HasFocus() { return PlatformWindow_HasFocus(); }

std::vector<double> Window_GetVisibleRects(double x1, double y1, double x2, double y2) {
  Display_EnumerateAdapters();
  std::vector<double> out;
  for (const DisplayAdapter& a : g_adapters) {
    const double left = a.workX, top = a.workY;
    const double right = static_cast<double>(a.workX) + a.workWidth, bottom = static_cast<double>(a.workY) + a.workHeight;
    // Strict comparisons, so a rectangle that merely touches a work area does not meet it. One
    // from x 100 to 2000 on an area 0 to 1920 wide yields 100 to 1920. A display that is missed
    // still adds its eight numbers, which keeps positions in step with the displays.
    const bool meets = x2 > left && right > x1 && y2 > top && bottom > y1;
    out.insert(out.end(), {meets ? std::max(x1, left) : 0.0, meets ? std::max(y1, top) : 0.0,
                           meets ? std::min(x2, right) : 0.0, meets ? std::min(y2, bottom) : 0.0, left, top, right,
                           bottom});
  }
  return out;
}

void Window_ShowMessage(const char* text) { Platform_MessageBox(text, g_mainWindow.caption.c_str()); }

void Window_RefreshClientSize() {
  int x, y, width, height;
  if (PlatformWindow_GetClientRect(&x, &y, &width, &height)) {
    g_mainWindow.clientWidth = width;
    g_mainWindow.clientHeight = height;
  }
}

int Window_GetClientWidth() { return g_mainWindow.clientWidth; }
int Window_GetClientHeight() { return g_mainWindow.clientHeight; }
// Changes the flag alone, without the countdown that Window_SetFullscreen starts.
void Window_SetFullscreenState(bool on) { g_mainWindow.fullscreen = on; }

// With -1 in place, Window_ApplyRequestedSize returns before touching the window.
void Window_ClearRequestedSize() { g_mainWindow.requestedWidth = g_mainWindow.requestedHeight = -1; }

void Window_PlaceCentred(int width, int height) {
  PlatformWindow_SetClientRect((Display_GetWidth() - width) / 2, (Display_GetHeight() - height) / 2, width, height);
}

int Window_GetDisplayCountdown() { return g_mainWindow.countdown; }
void Window_SetDisplayCountdown(int value) { g_mainWindow.countdown = value; }

// One step per call. From 10, nine calls apply the size while counting down to 1, and the tenth
// resets the device and stops at 0.
void Window_TickDisplayChange() {
  MainWindow& w = g_mainWindow;
  if (w.countdown >= 2) {
    Graphics_ApplyWindowSize();
    --w.countdown;
  } else if (w.countdown == 1) {
    Graphics_ResetDevice();
    w.countdown = 0;
  }
}
