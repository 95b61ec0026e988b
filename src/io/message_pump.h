// The window's messages, handed on as they come, and the waits that keep
// them flowing.
#pragma once

#include <cstdint>

// Dispatches the messages waiting; a quit message stops the game.
void Window_ProcessMessages();
// Whether the quit message has come (the game is ending).
bool Window_QuitReceived();

// What the quit message does to the run: the world's run state ends the run
// and marks the quit received (world/run_state.h), and answers whether it
// came; installed by App_Wire (app/wiring.cpp), until then a quit is only
// passed on.
struct QuitRoute {
  void (*arrived)();
  bool (*received)();
};
void MessagePump_SetQuitRoute(QuitRoute route);
void Window_PostQuit();
// Waits (at most three seconds), pumping window messages once a millisecond
// in the last stretch (the sleep margin).
void Timing_Sleep(int64_t micros);
