#include "world/game_commands.h"

#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"
#include "core/console.h"
#include "io/dialog_window.h"
#include "platform/dialogs.h"
#include "world/error_report.h"
#include "io/message_pump.h"
#include "io/game_data.h"
#include "world/room_table.h"
#include "world/run_state.h"

namespace {

// The index of the current room in the room table, -1 when none is played.
int CurrentRoomIndex() { return g_runState.currentRoomIndex; }

}  // namespace

void Room_Goto(int room) {
  RunState& s = g_runState;
  s.pendingRoomCode = room;
  s.transitionKind = 0;
  if (!Room_Exists(room)) {
    Error_ShowAction(Common_TextWithNumber("Unexisting room number: ", room), true);
    s.pendingRoomCode = kRoomCodeStop;
  }
}

void Room_GotoPrevious() {
  const int current = CurrentRoomIndex();
  if (current == Room_First()) {
    Error_ShowAction("Moving to previous room before the first room.", true);
    g_runState.pendingRoomCode = kRoomCodeStop;
    return;
  }
  Room_Goto(Room_Previous(current));
}

void Room_GotoNext() {
  const int current = CurrentRoomIndex();
  if (current == Room_Last()) {
    Error_ShowAction("Moving to next room after the last room.", true);
    g_runState.pendingRoomCode = kRoomCodeStop;
    return;
  }
  Room_Goto(Room_Next(current));
}

void Room_Restart() { Room_Goto(CurrentRoomIndex()); }

void Game_End() { g_runState.pendingRoomCode = kRoomCodeEndGame; }
void Game_Restart() { g_runState.pendingRoomCode = kRoomCodeRestartGame; }

int Common_ShowMessage(const char* text) {
  DialogWindow_LeaveFullscreen();
  // The log keeps what the player was shown, also in runs without dialogs.
  DebugConsole->OutputLine(text ? text : "");
  Platform_MessageBox(text ? text : "", DialogWindow_Caption());
  return 1;  // the OK button
}

int String_HashToNewline(char* text) {
  if (!text) return 0;
  // Rewriting never lengthens the text, so it can be done in place byte by
  // byte: "#" and "\" are single bytes that never occur inside a multi-byte
  // character.
  char* out = text;
  int characters = 0;
  for (const char* in = text; *in; ++in) {
    if (*in == '#') {
      if (out > text && out[-1] == '\\') {
        out[-1] = '#';
        continue;
      }
      *out++ = '\r';
    } else {
      *out++ = *in;
    }
    // Continuation bytes belong to the character their lead byte started.
    if ((static_cast<unsigned char>(out[-1]) & 0xC0) != 0x80) ++characters;
  }
  *out = '\0';
  return characters;
}

char* String_WideToNarrow(const uint16_t* text) {
  size_t length = 0;
  if (text) {
    while (text[length]) ++length;
  }
  auto* narrow = static_cast<char*>(QZ_ALLOC(length + 1));
  for (size_t i = 0; i < length; ++i) narrow[i] = static_cast<char>(text[i] & 0xFF);
  narrow[length] = '\0';
  return narrow;
}

const char* Common_TextWithNumber(const char* text, int32_t n) {
  static char buffer[512];
  // A long text is cut so that the number still fits.
  std::snprintf(buffer, sizeof buffer, "%.495s%d", text ? text : "", n);
  return buffer;
}

void Timing_SleepForward(int64_t micros) { Timing_Sleep(micros); }
