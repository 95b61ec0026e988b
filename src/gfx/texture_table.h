// The texture table: the small integer (texture id) by which the rest of the
// run-time names a device texture, with the factors that turn pixel
// coordinates into texture coordinates. A freed id is handed out again.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextureM;

struct TextureSlot {
  TextureM* texture;
  uint16_t width;
  uint16_t height;
  float texelWidth;
  float texelHeight;
  uint8_t inUse;
};

int Texture_NewSlot();
int Texture_Create(int width, int height, bool renderTarget);
int Texture_AddExisting(TextureM* texture, int width, int height);
// Raw pixels when size is width × height × 4; image files come with the
// texture pages.
int Texture_CreateFromPixels(int width, int height, const void* data, size_t size);
void Texture_Free(int id);
bool Texture_Exists(int id);
TextureM* Texture_GetTexture(int id);
TextureSlot* Texture_GetSlot(int id);
// The record of a slot just taken with Texture_NewSlot, to fill in.
TextureSlot* Texture_GetSlotForFill(int id);
float Texture_GetWidth(int id);
float Texture_GetHeight(int id);
int Texture_Count();
void Texture_FreeAll();
void Texture_DeleteAll();
