// The X display connection under an SDL window, for waiting on its events
// without pumping them, and the display library's handler of errors. Kept apart from the other platform sources: the X
// headers it needs define names (None, Status, Bool ...) that would leak
// into every file compiled with it.
#pragma once

#include <cstdint>

struct SDL_Window;

// Takes the display connection of the window when the video driver is X11
// (false otherwise: on Wayland, say, and then nothing below has an answer).
bool XConnection_Attach(SDL_Window* window);
void XConnection_Detach();
bool XConnection_Attached();
// Whether events have been read from the connection and not yet taken: the
// library's queue of the connection, without a call to the server.
bool XConnection_EventsQueued();
// Waits until the connection has something to read or the clock
// (Platform_GetTimeMicros) reaches the deadline; true in the first case. A
// deadline already past looks once without waiting.
bool XConnection_WaitReadable(int64_t deadlineMicros);

// The display library ends the process on any protocol error nobody
// expected, and the video layer passes the errors it does not expect on to
// the handler that was there before it: installed before the video layer
// starts, this one tells such an error once and the game goes on (a request
// about a window that has just gone, a dialog closed while the layer still
// spoke to it, is no reason to end the game).
void XConnection_KeepErrorsFromEndingTheGame();
