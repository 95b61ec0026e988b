// Game-wide commands of the game's code: room changes, ending and restarting
// the game, messages, and small text helpers they share.
// Room changes only set the pending room code; the frame tick acts on it
// after the step.
#pragma once

#include <cstdint>

void Room_Goto(int room);
void Room_GotoPrevious();
void Room_GotoNext();
void Room_Restart();
// Ends the game at the end of this frame.
void Game_End();
void Game_Restart();

// Shows a message to the player (a dialog, or stderr without a display).
int Common_ShowMessage(const char* text);

// Rewrites the text in place: "#" becomes a carriage return, "\#" a "#".
// The number of characters written.
int String_HashToNewline(char* text);
// The low byte of each UTF-16 unit, as a new text from the memory manager.
char* String_WideToNarrow(const uint16_t* text);
// The text followed by the number; one buffer, overwritten by the next call.
const char* Common_TextWithNumber(const char* text, int32_t n);
// Hands a wait to the frame pacing's sleep.
void Timing_SleepForward(int64_t micros);
