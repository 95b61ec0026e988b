// Entries of the machine whose subjects are not built yet do nothing here; each
// moves to its own file as its subject lands.
#include "vm/vm_startup.h"

#include "vm/code.h"

bool g_nativeCodeMode = false;
bool g_javaScriptMode = false;

void Code_Shutdown() {}
