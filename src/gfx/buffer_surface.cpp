/*
 * Copies pixels between a surface's texture and a buffer's memory, checking the whole byte range
 * before anything is copied.
 */
#include "gfx/buffer_surface.h"

#include <cstring>

#include "core/memory_manager.h"
#include "ds/buffer.h"
#include "gfx/surface.h"
#include "gfx/texture_pixels.h"

void Buffer_GetSurface(IBuffer* buffer, int surface, int /*mode*/, int32_t offset, int32_t rowGap) {
  if (!Surface_Exists(surface)) return;
  const int64_t w = Surface_GetWidth(surface);
  const int64_t h = Surface_GetHeight(surface);
  if (w <= 0 || h <= 0 || offset < 0) return;
  const int64_t rowBytes = w * 4;
  const int64_t step = rowBytes + rowGap;
  if (step < 0) return;
  // The last row has no gap after it: width 2, height 3 and gap 4 give step 12, ending at 36 - 4 =
  // 32 bytes past the offset.
  if (static_cast<int64_t>(offset) + h * step - rowGap > buffer->size) return;
  TextureM* texture = Texture_GetTexture(Surface_GetTexture(surface));
  if (!texture) return;
  auto* pixels = static_cast<uint8_t*>(
      Graphics_ReadTexturePixels(texture, 0, 0, static_cast<int>(w), static_cast<int>(h)));
  if (!pixels) return;
  for (int64_t row = 0; row < h; ++row) {
    std::memcpy(buffer->data + offset + row * step, pixels + row * rowBytes, rowBytes);
  }
  // The pixels read back are a temporary block that has to be freed here.
  MemoryManager_Free(pixels);
  buffer->RaiseUsedSize(offset + (h - 1) * step + rowBytes);
}

void Buffer_SetSurface(IBuffer* buffer, int surface, int32_t offset, int32_t /*rowGap*/) {
  if (!Surface_Exists(surface)) return;
  const int64_t w = Surface_GetWidth(surface);
  const int64_t h = Surface_GetHeight(surface);
  if (w <= 0 || h <= 0 || offset < 0) return;
  // The gap is ignored, so the rows must lie packed in the buffer.
  if (static_cast<int64_t>(offset) + w * h * 4 > buffer->size) return;
  TextureM* texture = Texture_GetTexture(Surface_GetTexture(surface));
  if (!texture) return;
  Graphics_WriteTexturePixels(buffer->data + offset, texture, 0, 0, static_cast<int>(w),
                              static_cast<int>(h));
}
