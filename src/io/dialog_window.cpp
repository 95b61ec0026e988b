/*
 * Holds the function pointers through which dialogs reach the game's window and the work around a
 * blocking dialog; a pointer that is not set is skipped.
 */
#include "io/dialog_window.h"

namespace {

DialogWindow g_dialogWindow = {nullptr, nullptr};
DialogBlockHooks g_dialogBlockHooks = {nullptr, nullptr};

}  // namespace

void DialogWindow_Set(DialogWindow window) { g_dialogWindow = window; }

void DialogWindow_LeaveFullscreen() {
  if (g_dialogWindow.leaveFullscreen) g_dialogWindow.leaveFullscreen();
}

const char* DialogWindow_Caption() {
  const char* caption = g_dialogWindow.caption ? g_dialogWindow.caption() : nullptr;
  return caption ? caption : "";
}

void DialogWindow_SetBlockHooks(DialogBlockHooks hooks) { g_dialogBlockHooks = hooks; }

DialogBlockScope::DialogBlockScope() : active_(g_dialogBlockHooks.begin && g_dialogBlockHooks.begin()) {}

// Runs end only if this scope's begin answered true, so the two stay paired.
DialogBlockScope::~DialogBlockScope() {
  if (active_ && g_dialogBlockHooks.end) g_dialogBlockHooks.end();
}
