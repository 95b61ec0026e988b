// The window's messages, handed on as they come, and the waits that keep
// them flowing.
#pragma once

#include <cstdint>

// Dispatches the messages waiting; a quit message stops the game.
void Window_ProcessMessages();
void Window_PostQuit();
// Waits (at most three seconds), pumping window messages once a millisecond
// in the last stretch (the sleep margin).
void Timing_Sleep(int64_t micros);
