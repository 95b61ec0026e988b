#include "world/game_commands.h"

#include "debug/console.h"
#include "platform/dialogs.h"
#include "world/game_data.h"
#include "world/run_state.h"

void Game_End() { g_runState.pendingRoomCode = kRoomCodeEndGame; }

void Common_ShowMessage(const char* text) {
  // The log keeps what the player was shown, also in runs without dialogs.
  DebugConsole->Output("%s\n", text ? text : "");
  const std::string& caption = g_gameHeader.displayName.empty() ? g_gameHeader.gameName : g_gameHeader.displayName;
  Platform_MessageBox(text ? text : "", caption.c_str());
}
