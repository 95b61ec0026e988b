// Start-up and shutdown entries of input and connectivity.
#pragma once

#include <cstdint>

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
