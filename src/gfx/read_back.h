// Moving drawn pixels to and from memory: rectangles of the screen or of a
// texture as blocks of 32-bit pixels (bytes blue, green, red, alpha; rows top
// to bottom), one screen pixel as a colour, and the PNG writer.
#pragma once

#include <cstdint>

struct TextureM;

// A block from the memory manager (the caller frees it), or null.
uint8_t* Graphics_ReadScreenPixels(int screenWidth, int screenHeight, int x, int y, int* width, int* height);
uint32_t Graphics_GetPixel(int x, int y);
void* Graphics_ReadTexturePixels(TextureM* texture, int x, int y, int width, int height);
void* Texture_ReadPixels(TextureM* texture, int x, int y, int width, int height);
void Graphics_WriteTexturePixels(const void* block, TextureM* texture, int x, int y, int width, int height);
void Graphics_CopyTextureRect(TextureM* dest, int dx, int dy, TextureM* source, int sx, int sy, int width,
                              int height);
// The block's bytes are taken as red, green, blue, alpha. The name resolves
// into the save area.
bool write_png_file(const char* name, const uint8_t* block, int width, int height);
// Saves the screen as a PNG file in the save area.
void Screen_Save(const char* name);
// Writes to a path as given (tests and tools).
bool PNG_WriteFile(const char* path, const uint8_t* block, int width, int height);

void Pixels_SwapRedBlue(uint8_t* pixels, int width, int height);
void Pixels_SetOpaque(uint8_t* pixels, int width, int height);
