// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "io/io_startup.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "io/message_pump.h"

ErrorFormRecord g_errorForm;

void Options_ReadPlatformSettings(IniFile&) {}
void ScoreForm_Create() {}
void ErrorForm_Create() { g_errorForm = ErrorFormRecord{}; }
// The window gets two chances to settle (and to draw what led to the error)
// before the dialog takes over.
int ErrorDialog_Show() {
  for (int i = 0; i < 2; ++i) {
    Platform_SleepMicros(100000);
    Window_ProcessMessages();
  }
  return Platform_ErrorDialog(g_errorForm.text.c_str(), g_errorForm.mayIgnore);
}
void GameData_OnFound(const uint8_t*, uint32_t) {}

