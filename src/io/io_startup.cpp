// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "io/io_startup.h"

void IO_Init() {}
void IO_End() {}
void IO_ReadVirtualButtons(IniFile&) {}
void Options_ReadPlatformSettings(IniFile&) {}
void InitFileFunctions() {}
void InitNetworkingFunctions() {}
void InitGamepadFunctions() {}
void Network_DestroyAll() {}
void File_CloseAllBinary() {}
void ScoreForm_Create() {}
void ErrorForm_Create() {}
void GameData_OnFound(const uint8_t*, uint32_t) {}
