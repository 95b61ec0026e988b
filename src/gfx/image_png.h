// PNG images held in memory: their size from the header, and their pixels
// decoded into 32-bit blocks (bytes blue, green, red, alpha; rows top first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Images wider or higher than this are refused before any pixel is decoded.
constexpr int kPngMaxSide = 8192;

bool PNG_IsPng(const uint8_t* data, size_t size);
// The width and height of the header; false when the bytes are no PNG header.
bool PNG_GetSize(const uint8_t* data, size_t size, int* width, int* height);
// Decodes the whole image; false (pixels untouched) for damaged data or an
// image past kPngMaxSide.
bool PNG_Decode(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height);
// Encodes pixels (bytes blue, green, red, alpha) as PNG bytes.
bool PNG_Encode(const uint8_t* bgra, int width, int height, std::vector<uint8_t>* png);
