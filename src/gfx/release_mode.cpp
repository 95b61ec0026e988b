/*
 * Hands one checked-or-unchecked choice to both the grid and vertex built-ins.
 */
#include "gfx/release_mode.h"

#include "ds/ds_functions.h"
#include "gfx/vertex_functions.h"

void ReleaseMode_Set(bool guarded) {
  DsGrid_RegisterAccessors(guarded);
  Vertex_RegisterWriters(guarded);
}
