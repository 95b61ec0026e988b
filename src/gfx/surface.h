// Surfaces by id: off-screen render-target textures the game draws into.
#pragma once

#include <cstdint>

bool Surface_Exists(int id);
// The surface's size in pixels; -1 when there is no such surface.
int Surface_GetWidth(int id);
int Surface_GetHeight(int id);
// The texture id behind the surface; -1 when there is no such surface.
int Surface_GetTexture(int id);
// A new surface of that size under the id (-1: the next free one); its id, or
// -1 when none could be made.
int Surface_Create(int width, int height, int id);
// force: the application surface too.
void Surface_Free(int id, bool force);
bool Surface_Resize(int id, int width, int height);
// Pushes the current target and draws into the surface from now on; false when
// there is no such surface or the stack is full.
bool Surface_SetTarget(int stage, int id);
// Back to the target below; false when none was pushed.
bool Surface_PopTarget();
// The number of targets pushed and not yet popped.
int Surface_StackDepth();
void Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha);
