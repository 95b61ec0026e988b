// Entries of the core whose subjects are not built yet do nothing here; each
// moves to its own file as its subject lands.
#include "core/core_startup.h"

#include "core/code.h"
#include "core/game_options.h"

bool g_nativeCodeMode = false;
bool g_javaScriptMode = false;

void Code_Shutdown() {}
