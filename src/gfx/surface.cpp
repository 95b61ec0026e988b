// The surface table comes with the graphics device; until then no id names a
// surface, so every user takes its "no such surface" path.
#include "gfx/surface.h"

bool Surface_Exists(int) { return false; }
int Surface_GetWidth(int) { return -1; }
int Surface_GetHeight(int) { return -1; }
int Surface_GetTexture(int) { return -1; }
