// Game-wide commands of the game's code: ending the game, messages.
#pragma once

// Ends the game at the end of this frame.
void Game_End();
// Shows a message to the player (a dialog, or stderr without a display).
void Common_ShowMessage(const char* text);
