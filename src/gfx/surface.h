// Surfaces by id: off-screen render-target textures the game draws into.
#pragma once

bool Surface_Exists(int id);
// The surface's size in pixels; -1 when there is no such surface.
int Surface_GetWidth(int id);
int Surface_GetHeight(int id);
// The texture id behind the surface; -1 when there is no such surface.
int Surface_GetTexture(int id);
