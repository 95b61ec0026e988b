// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "gameplay/gameplay_startup.h"

void Path_Load(const uint8_t*, uint32_t, const uint8_t*) {}
void MPGrid_DeleteAll() {}
void InitActionFunctions() {}
void InitResourceFunctions() {}
void Path_Draw(int, float, float, bool) {}
