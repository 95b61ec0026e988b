/*
 * Recognises, measures, decodes and encodes PNG data in memory through libpng's simplified API.
 * Decoding passes the signature, header and side-limit checks before libpng sees the data, so an
 * oversized image costs no pixel memory. No state is kept between calls.
 */
#include "gfx/image_png.h"

#include <png.h>

#include <cstring>

bool PNG_IsPng(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return data && size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

bool PNG_GetSize(const uint8_t* data, size_t size, int* width, int* height) {
  // The signature, then the IHDR chunk: length, "IHDR", width, height.
  if (!PNG_IsPng(data, size) || size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  // PNG stores integers big-endian: bytes 0, 0, 1, 44 give 300. The casts keep a top byte of 128
  // or more from overflowing a signed int.
  const uint32_t w = static_cast<uint32_t>(data[16]) << 24 | static_cast<uint32_t>(data[17]) << 16 |
                     static_cast<uint32_t>(data[18]) << 8 | data[19];
  const uint32_t h = static_cast<uint32_t>(data[20]) << 24 | static_cast<uint32_t>(data[21]) << 16 |
                     static_cast<uint32_t>(data[22]) << 8 | data[23];
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool PNG_Decode(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height) {
  int w = 0, h = 0;
  if (!PNG_GetSize(data, size, &w, &h) || w > kPngMaxSide || h > kPngMaxSide) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  // The side limit was checked on w and h, but the buffer is sized from libpng's own values, so
  // both must agree.
  if (image.width != static_cast<png_uint_32>(w) || image.height != static_cast<png_uint_32>(h)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  // The size macro depends on the format set above: at 4 bytes a pixel, 100 x 50 needs 20000.
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  // Swapping only after success leaves the caller's vector untouched on failure.
  bgra->swap(pixels);
  *width = w;
  *height = h;
  return true;
}

bool PNG_Encode(const uint8_t* bgra, int width, int height, std::vector<uint8_t>* png) {
  if (!bgra || width <= 0 || height <= 0) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t bytes = 0;
  // With a null buffer libpng only reports the bytes needed; the second call writes them.
  if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, bgra, 0, nullptr)) return false;
  png->resize(bytes);
  if (!png_image_write_to_memory(&image, png->data(), &bytes, 0, bgra, 0, nullptr)) return false;
  png->resize(bytes);
  return true;
}
