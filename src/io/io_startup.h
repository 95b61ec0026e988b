// Start-up and shutdown entries of input and connectivity.
#pragma once

#include <cstdint>
#include <string>

class IniFile;

void IO_Init();
void IO_End();
void IO_ReadVirtualButtons(IniFile& ini);
void Options_ReadPlatformSettings(IniFile& ini);
void InitFileFunctions();
void InitNetworkingFunctions();
void InitGamepadFunctions();
void Network_DestroyAll();
void File_CloseAllBinary();
void ScoreForm_Create();
void ErrorForm_Create();
void GameData_OnFound(const uint8_t* data, uint32_t size);

// What the "Code Error" dialog shows: the laid-out text and whether Ignore is
// offered.
struct ErrorFormRecord {
  std::string text;
  bool mayIgnore = false;
};
extern ErrorFormRecord g_errorForm;
// Shows the "Code Error" dialog for the error form: 1 Abort, 0 Ignore.
int ErrorDialog_Show();
// Empties the keyboard string, the key tables, the mouse buttons and the wheel.
void IO_Clear();
void IO_DrawVirtualKeys();
void Gamepad_ReportConnected();
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();
void IO_DeleteAllVirtualKeys();
