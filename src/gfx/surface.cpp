// The surface table comes with the graphics device; until then no id names a
// surface and none can be made, so every user takes its "no such surface"
// path and the room is drawn straight into the back buffer.
#include "gfx/surface.h"

bool Surface_Exists(int) { return false; }
int Surface_GetWidth(int) { return -1; }
int Surface_GetHeight(int) { return -1; }
int Surface_GetTexture(int) { return -1; }
int Surface_Create(int, int, int) { return -1; }
void Surface_Free(int, bool) {}
bool Surface_Resize(int, int, int) { return false; }
bool Surface_SetTarget(int, int) { return false; }
bool Surface_PopTarget() { return false; }
int Surface_StackDepth() { return 0; }
void Surface_DrawStretched(int, float, float, float, float, uint32_t, float) {}
