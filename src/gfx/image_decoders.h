// Decoders of the image files that games add at run time (PNG, JPEG, GIF):
// each gives width x height pixels of 4 bytes (blue, green, red, alpha), rows
// from the top, one directly after another.
//
// The PNG decoder keeps one decoder record at a time: PNG_Load decodes into it
// and its pixels stay owned by it until PNG_Free. JPEG and GIF pixels are new
// memory-manager blocks that the caller frees.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest image any decoder accepts: each side at most kImageMaxSide and
// at most kImageMaxPixels pixels (256 MiB of 32-bit pixels). Larger images fail
// their decode before their pixels are allocated.
constexpr int64_t kImageMaxSide = 16384;
constexpr int64_t kImageMaxPixels = int64_t{1} << 26;

// Whether a width and height fit the limits above (both at least 1).
bool Image_SizeAllowed(int64_t width, int64_t height);

// Signatures: JPEG FF D8 FF, GIF "GIF8", PNG 89 "PNG".
bool Image_IsJPEG(const uint8_t* data, size_t size);
bool Image_IsGIF(const uint8_t* data, size_t size);
bool Image_IsPNGSignature(const uint8_t* data, size_t size);

// Decodes a PNG into the decoder record. A record left from an earlier decode
// is freed first, so each call decodes its own data. Failure: "Not a PNG"
// (wrong signature) and "ReadPNG :: a PNG error occured" on the console, width
// and height -1, null. 16-bit channels and grey below 8 bits come out as 8-bit
// channels.
const uint8_t* PNG_Load(const uint8_t* data, size_t size, int* width, int* height);
// Frees the decoder record and its pixels.
void PNG_Free();
// The width and height from the header, read through libpng; false (with -1,
// -1 and the console lines) for data that is no PNG.
bool PNG_ReadSize(const uint8_t* data, size_t size, int* width, int* height);

// Decodes a JPEG: a new block of pixels, or null (no message).
uint8_t* ReadJPEG(const uint8_t* data, size_t size, int* width, int* height);
// Decodes the first image of a GIF onto its logical screen: a new block of
// pixels, or null (no message). The image's local colour map is used when it
// has one, else the global one; without either the decode fails. Pixels
// outside the image, of the transparent index or of an index past the map are
// transparent black.
uint8_t* ReadGIF(const uint8_t* data, size_t size, int* width, int* height);
