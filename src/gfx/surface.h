// Surfaces by id: off-screen render-target textures the game draws into, the
// target stack with the view state each surface_set_target saves, and the
// draw cores of the draw_surface functions.
#pragma once

#include <cstdint>

struct Surface {
  int32_t id = -1;
  int32_t texture = -1;
  int32_t width = 0;
  int32_t height = 0;
};

Surface* Surface_Find(int id);
bool Surface_Exists(int id);
// The surface's size in pixels; -1 when there is no such surface. The
// application surface answers its own recorded size.
int Surface_GetWidth(int id);
int Surface_GetHeight(int id);
// The texture id behind the surface; -1 when there is no such surface.
int Surface_GetTexture(int id);
// A new surface of that size under the id (-1: the next free one); its id, or
// -1 when none could be made. A surface whose texture could not be made
// exists and draws nothing.
int Surface_Create(int width, int height, int id);
// force: the application surface too.
void Surface_Free(int id, bool force);
// Frees the surface's texture (popping it first when it is a target).
Surface* Surface_ReleaseTexture(int id);
bool Surface_Resize(int id, int width, int height);
// Pushes the current target with the view state and draws into the surface
// from now on (stage 0); false when there is no such surface, its texture is
// missing or the stack is full.
bool Surface_SetTarget(int stage, int id);
// Back to the target below, with the saved view state; false when none was
// pushed.
bool Surface_PopTarget();
// The number of targets pushed and not yet popped.
int Surface_StackDepth();
// Forgets what a frame left pushed (its render targets were popped).
void Surface_ClearStack();
// The current target of a stage; -1 for the default target.
int Surface_CurrentTarget(int stage);
// Every surface removed with its texture (device reset, shutdown); the
// application surface has none afterwards.
void Surface_ReleaseAll();
// Empties the map, deleting every record (textures are freed elsewhere).
void SurfaceMap_Clear();
// The next id Surface_Create hands out.
int Surface_NextId();

void Surface_Draw(int id, float x, float y);
void Surface_DrawExt(int id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
void Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha);
// false (after "Trying to use non-existing surface.") for a missing surface.
bool Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha);
void Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float areaLeft,
                       float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
