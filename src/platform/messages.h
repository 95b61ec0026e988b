// The window-message queue: what the window procedure would receive. The quit
// message also arrives from SIGINT and SIGTERM, so a run can be ended cleanly
// from outside.
#pragma once

#include <cstdint>

enum : uint32_t {
  WM_QUIT = 18,
};

struct PlatformMessage {
  uint32_t message = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
};

void Platform_InstallQuitSignals();
void Platform_PostMessage(const PlatformMessage& message);
void Platform_PostQuit();
// Takes the next waiting message; false when the queue is empty.
bool Platform_PeekMessage(PlatformMessage& message);
// Hands a message to the window procedure, when a window is there to take it.
void Platform_DispatchMessage(const PlatformMessage& message);
void Platform_ClearMessages();

using PlatformWindowProc = void (*)(const PlatformMessage& message);
void Platform_SetWindowProc(PlatformWindowProc proc);
