#include "support/error_capture.h"

#include "world/game_options.h"
#include "core/console.h"
#include "platform/messages.h"
#include "core/startup_settings.h"
#include "world/error_report.h"
#include "world/run_state.h"

ErrorCapture::ErrorCapture()
    : showErrors_(g_gameOptions.showErrors), everyErrorFatal_(g_gameOptions.everyErrorFatal) {
  g_startupSettings.headless = true;
  g_startupSettings.headlessNoDialogs = true;
  g_startupSettings.returnToLauncher = true;
  Debug_SetConsoleMirror(true);
  // An earlier report must not silence this one, nor an earlier error
  // (of a test without a capture) count as this one's.
  Error_ClearAbort();
  Error_SetOccurred(false);
}

ErrorCapture::~ErrorCapture() {
  Debug_SetConsoleMirror(false);
  g_startupSettings = StartupSettings{};
  g_gameOptions.showErrors = showErrors_;
  g_gameOptions.everyErrorFatal = everyErrorFatal_;
  Error_ClearAbort();
  Error_SetOccurred(false);
  Error_SetLast(nullptr);
  Platform_ClearMessages();
  g_runState.pendingRoomCode = kRoomCodeNone;
}

std::string ErrorCapture::Take() {
  Error_ClearAbort();
  Platform_ClearMessages();
  g_runState.pendingRoomCode = kRoomCodeNone;
  return Debug_TakeConsoleText();
}
