// DDS files, as texture pages and built-in images carry them: the header's
// size, and the first image of level 0 decoded into 32-bit pixels (bytes
// blue, green, red, alpha; rows top first). Block-compressed DXT1 to DXT5 and
// uncompressed pixels described by bit masks (RGB, luminance, alpha alone, 8
// to 32 bits a pixel) are read; premultiplied DXT2 and DXT4 come out
// straight. Mipmaps past level 0 and the other faces of a cube are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The magic "DDS " and a header that claims its own length.
bool DDS_IsDds(const uint8_t* data, size_t size);
// The width and height of the header; false for a damaged header or a size
// outside the image decoders' limits.
bool DDS_GetSize(const uint8_t* data, size_t size, int* width, int* height);
// False (pixels untouched) for a format not read here or pixels that do not
// fit the bytes.
bool DDS_Decode(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height);
