// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "io/io_startup.h"

#include "platform/dialogs.h"

ErrorFormRecord g_errorForm;

void IO_ReadVirtualButtons(IniFile&) {}
void Options_ReadPlatformSettings(IniFile&) {}
void InitNetworkingFunctions() {}
void InitGamepadFunctions() {}
void Network_DestroyAll() {}
void ScoreForm_Create() {}
void ErrorForm_Create() { g_errorForm = ErrorFormRecord{}; }
int ErrorDialog_Show() { return Platform_ErrorDialog(g_errorForm.text.c_str(), g_errorForm.mayIgnore); }
void GameData_OnFound(const uint8_t*, uint32_t) {}
void IO_DrawVirtualKeys() {}
void Gamepad_ReportConnected() {}
bool Extension_RunInitFunctions() { return true; }
bool Extension_RunFinalFunctions() { return true; }
void IO_DeleteAllVirtualKeys() {}
void XInput_PollDevices() {}
void IO_UpdateVirtualKeys() {}

void Network_Process() {}
void HTTP_PollThreads() {}
