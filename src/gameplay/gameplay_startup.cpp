// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "gameplay/gameplay_startup.h"

#include "gameplay/resource_functions.h"

void MPGrid_DeleteAll() {}
void InitActionFunctions() {}
// The timeline_* names of the "Resource.." group.
void InitTimeLineResourceFunctions() {}
