// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "debug/debug_startup.h"
