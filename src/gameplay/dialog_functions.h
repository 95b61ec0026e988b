// The dialog, file-dialog, splash and legacy message-box functions of the
// "Interaction.." group: the modal and asynchronous dialogs of
// io/input_query.h, and a desktop feature set this system does not carry out
// (splash screens, menus, colour pickers, custom message boxes), whose
// functions store their settings or print a notice so that games calling
// them keep running.
#pragma once

#include <cstdint>
#include <string>

// The dialogs' title: the window's caption once the game has one, else the
// game's display name (or "Made with Tarnwick: Studio").
std::string Interaction_DialogCaption();
// Sets the caption from the game header, then registers the 52 functions.
void Interaction_RegisterDialogFunctions();

// What the splash functions store; nothing reads it.
struct SplashSettings {
  std::string caption;
  bool fullscreen = false;
  int32_t width = 0;
  int32_t height = 0;
  bool adapt = false;
  bool border = false;
  bool top = false;
  int32_t colour = 0;
  bool mainWindow = false;
  double scale = 0.0;
  bool cursor = false;
  bool interrupt = false;
  bool stopOnKey = false;
  bool stopOnMouse = false;
};
extern SplashSettings g_splashSettings;
