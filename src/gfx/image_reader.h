// The one reader of image files: texture pages and built-in images, sprites
// and backgrounds added from files and URLs, and the start-up picture all go
// through it. A file is known by its content, never by its name: PNG, JPEG,
// GIF and DDS by their signatures (read by our own decoders), BMP ("BM", or a
// DIB that starts with its information header), Radiance HDR ("#?RADIANCE" or
// "#?RGBE"), PFM ("PF" colour, "Pf" grey), PNM ("P1" to "P6") and, last, TGA,
// which has no signature and is known by a header that holds together.
//
// Uncompressed BMP files of 8, 24 and 32 bits go to our own BMP reader; the
// other BMP files (palettes of 1 and 4 bits, 16 bits a pixel, bit fields, RLE
// compression), TGA (true colour, colour-mapped and grey, plain or RLE) and
// PNM files to SDL2_image, HDR files to stb_image; PFM files are read here.
// Every result is 32-bit pixels (bytes blue, green, red, alpha; rows top
// first). Formats without alpha come out opaque; so do 32-bit TGA files that
// claim no alpha bits and hold none. Floating-point pixels (HDR, PFM) are
// clamped to 0..1 and scaled to 0..255, no gamma applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class ImageFileKind { kNone, kPng, kJpeg, kGif, kDds, kBmp, kDib, kHdr, kPfm, kPnm, kTga };

ImageFileKind Image_Recognise(const uint8_t* data, size_t size);

// Decodes the bytes as a file of the kind (whatever their content); false for
// bytes it cannot read or an image outside the decoders' size limits.
bool Image_DecodeAs(ImageFileKind kind, const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width,
                    int* height);

// Recognises the file and decodes it; false for a file of no kind above or
// one its reader cannot read.
bool Image_ReadFile(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height);
