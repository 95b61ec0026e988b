// Reading pixels back from a texture and writing them into one: blocks of
// width x height pixels of 4 bytes (blue, green, red, alpha), rows top first.
#pragma once

struct TextureM;

// The texture record of a texture id, or null when the id is bad or free.
TextureM* Texture_GetTexture(int id);
// A new zero-filled memory-manager block of the rectangle, or null.
void* Graphics_ReadTexturePixels(TextureM* texture, int x, int y, int width, int height);
void Graphics_WriteTexturePixels(const void* pixels, TextureM* texture, int x, int y, int width,
                                 int height);
