// The texture table and pixel transfer come with the graphics device; until
// then there is no texture to read or write.
#include "gfx/texture_pixels.h"

TextureM* Texture_GetTexture(int) { return nullptr; }
void* Graphics_ReadTexturePixels(TextureM*, int, int, int, int) { return nullptr; }
void Graphics_WriteTexturePixels(const void*, TextureM*, int, int, int, int) {}
