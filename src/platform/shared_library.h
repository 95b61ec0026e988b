// Shared objects that a game brings with it (its extension libraries): loaded
// by absolute path only, so the system's search path never takes part, and
// their functions found by name.
#pragma once

#include <string>

// The library at an absolute path, or null. On failure *errorCode holds the
// system's error number (2 when the file is missing) and *errorText what the
// loader said.
void* Platform_LoadLibrary(const std::string& absolutePath, int* errorCode, std::string* errorText);
// The address a library exports under the name, or null.
void* Platform_FindSymbol(void* library, const char* name);
void Platform_FreeLibrary(void* library);
