// The main window: its creation, the window procedure that turns window
// messages into calls of the input layer and into requests for the device,
// and the window operations. Size and full-screen changes are recorded as a
// request and a countdown that the frame tick consumes, never applied inside
// a message or a script call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"

struct MainWindow {
  bool exists = false;
  uint32_t windowedStyle = 0;  // PLATFORM_WINDOW_* of the windowed state
  bool fullscreen = false;
  int clientWidth = 0, clientHeight = 0;
  int outerWidth = 0, outerHeight = 0;
  int gameWidth = 0, gameHeight = 0;
  int windowedWidth = -1, windowedHeight = -1;
  int requestedWidth = -1, requestedHeight = -1;
  int countdown = 0;
  bool keepPosition = false;
  bool sizing = false;
  bool skipNextSize = true;
  int minWidth = -1, maxWidth = -1, minHeight = -1, maxHeight = -1;
  uint32_t colour = 0xFF000000;
  std::string caption;
  int cursorShape = 1;      // table entry shown
  int cursorConstant = -1;  // what the game set
  int captureCount = 0;
  uint32_t rightShiftScan = 0;
  bool notYetShown = true;
  uint8_t focus = 1;
};

extern MainWindow g_mainWindow;

bool Window_Create(int width, int height);
void Window_Proc(const PlatformMessage& message);
// What the window's loss of the focus to another program signals: the
// services' pause event (services/platform_services.h), installed by App_Wire
// (app/wiring.cpp).
void Window_SetFocusLostHandler(void (*handler)());
bool Window_ShowFirstTime();
void Window_ApplyRequestedSize();
void Graphics_ApplyWindowSize();
void Window_Destroy();
bool Window_Exists();
void Window_SetFocus();
void Window_BringToFront();
void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
void Window_SetSize(int width, int height);
void Window_SetRectangle(int x, int y, int width, int height);
void Window_SetPosition(int x, int y);
void Window_Center();
int Window_GetX();
int Window_GetY();
int Window_GetWidth();
int Window_GetHeight();
int Window_GetGameWidth();
int Window_GetGameHeight();
void Window_SetMinWidth(int v);
void Window_SetMaxWidth(int v);
void Window_SetMinHeight(int v);
void Window_SetMaxHeight(int v);
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
void Window_SetCaption(const char* text, bool force);
const char* Window_GetCaption();
int Window_GetCursor();
void Window_SetCursor(int constant);
void Window_MouseSet(int x, int y);
bool Window_HasFocus();
// For each display, eight numbers: the part of the rectangle (x1, y1)-(x2, y2)
// that lies on its work area (left, top, right, bottom; zeros when none),
// then the work area itself.
std::vector<double> Window_GetVisibleRects(double x1, double y1, double x2, double y2);
void Window_ShowMessage(const char* text);

// For the device and the frame.
void Window_RefreshClientSize();
int Window_GetClientWidth();
int Window_GetClientHeight();
void Window_SetFullscreenState(bool on);
void Window_ClearRequestedSize();
void Window_PlaceCentred(int width, int height);
// The display-change countdown the frame tick reads.
int Window_GetDisplayCountdown();
void Window_SetDisplayCountdown(int value);
// The frame tick's use of the countdown: sizes re-applied, then a reset.
void Window_TickDisplayChange();
