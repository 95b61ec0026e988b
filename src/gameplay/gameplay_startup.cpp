// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "gameplay/gameplay_startup.h"

void Path_Load(const uint8_t*, uint32_t, const uint8_t*) {}
void MPGrid_DeleteAll() {}
void TimeLine_Init() {}
void TimeLine_Load(const uint8_t*, uint32_t, const uint8_t*) {}
bool TimeLine_Prepare() { return true; }
void TimeLine_Unload() {}
void TimeLine_Finalize() {}
void InitActionFunctions() {}
void InitResourceFunctions() {}
void InitMiscFunctions() {}
void Path_Draw(int, float, float, bool) {}
int TimeLine_Find(const char*) { return -1; }
const char* TimeLine_GetName(int) { return "<undefined>"; }
