// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "script/script_startup.h"

void JS_InitRuntime() {}
void JS_PublishResourceNames() {}
