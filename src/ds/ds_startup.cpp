// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "ds/ds_startup.h"

void InitVertexBufferFunctions() {}
void InitVertexFormatFunctions() {}
void VertexFormat_FreeAll() {}
void VertexFormat_FreeSpareTable() {}
void VertexFormat_Reset() {}
