/*
 * Registers the grid accessors and vertex writers with the same flag.
 */
#include "ds/release_mode.h"

#include "ds/ds_functions.h"
#include "ds/vertex_functions.h"

void ReleaseMode_Set(bool guarded) {
  DsGrid_RegisterAccessors(guarded);
  Vertex_RegisterWriters(guarded);
}
