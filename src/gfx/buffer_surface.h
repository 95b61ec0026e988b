// Copies between buffers and surfaces: a surface's pixels read into a buffer
// and a buffer's bytes written into a surface, 4 bytes a pixel (blue, green,
// red, alpha), rows top first.
#pragma once

#include <cstdint>

class IBuffer;

// The surface's pixels into the buffer at offset, rowGap bytes between rows;
// nothing when the surface is missing or the rows do not fit in the buffer.
// The mode is not read.
void Buffer_GetSurface(IBuffer* buffer, int surface, int mode, int32_t offset, int32_t rowGap);
// The buffer's bytes from offset into the whole surface, rows packed; nothing
// when the surface is missing or its pixels run past the buffer's end.
void Buffer_SetSurface(IBuffer* buffer, int surface, int32_t offset, int32_t rowGap);
