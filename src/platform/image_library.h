// The image files our own decoders leave to a library: BMP, TGA and PNM files
// through SDL2_image, Radiance HDR files through stb_image. SDL2_image is
// loaded with the first file that needs it, not when the process starts: it
// brings SDL with it, which a run without a window never loads otherwise.
// Decoding starts no SDL subsystem, so a run without a display reads these
// files as well.
//
// The libraries allocate what a file's header claims: callers check the
// claimed size against their limits before they ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class LibraryImage { kBmp, kTga, kPnm };

// The file decoded into 32-bit pixels (bytes blue, green, red, alpha; rows top
// first, each directly after the previous one). False when the library cannot
// be loaded (a message says so once) or does not read the file.
bool ImageLibrary_Decode(const uint8_t* data, size_t size, LibraryImage kind, std::vector<uint8_t>* bgra,
                         int* width, int* height);

// A Radiance HDR file decoded into linear red, green and blue floats (rows top
// first). False when the library does not read the file.
bool ImageLibrary_DecodeHdr(const uint8_t* data, size_t size, std::vector<float>* rgb, int* width, int* height);
