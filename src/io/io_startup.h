// Start-up and shutdown entries of input and connectivity.
#pragma once

#include <cstdint>
#include <string>

#include "io/input_state.h"

class IniFile;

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
void Gamepad_ReportConnected();
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();
void IO_DeleteAllVirtualKeys();
// The gamepad poll and the virtual keys of each step's input merge.
void XInput_PollDevices();
void IO_UpdateVirtualKeys();

// Once a step: every used socket slot is served, raising the network events.
void Network_Process();
// Once a frame: requests whose threads finished are marked done; queued ones
// start.
void HTTP_PollThreads();
