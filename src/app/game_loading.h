// The loading of a game: finding and reading the container, "options.ini"
// and the debug companion file, the two passes that hand each chunk to its
// subsystem, and the preparation of every resource afterwards.
#pragma once

#include <cstdint>

#include "io/game_data.h"

struct ExtensionMachine;

// Finds and reads the container, "options.ini" and the debug companion file.
// False when there is no game to run (the process exit code is then set).
bool RunnerLoadGame();
bool GameData_ReadHeader(const uint8_t* data, uint32_t size);
bool LoadGameData();
bool GameData_ProcessChunks(const uint8_t* data, uint32_t size);
bool GameData_LoadTextures(uint8_t* data, uint32_t length);
// False (with a message) when the header's room order runs past its end.
bool GameData_ApplyHeader(const uint8_t* header, uint32_t length);
bool PrepareGame();
void GameData_Free();
// What the extensions ask of the machine (io/extension.h): a package's
// constant declared, and a script of a file's init or final function run on a
// scratch instance of its own.
ExtensionMachine GameLoading_ExtensionMachine();
