#include "support/image_files.h"

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include <jpeglib.h>

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void PngFlush(png_structp) {}

void Put16(std::vector<uint8_t>* v, uint32_t x) {
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>* v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

}  // namespace

std::vector<uint8_t> ImageFile_Png(int width, int height, int colourType, int bitDepth,
                                   const std::vector<uint8_t>& rows, const std::vector<uint8_t>& palette,
                                   const std::vector<uint8_t>& trns) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  for (size_t i = 0; i + 2 < palette.size(); i += 3) colours.push_back({palette[i], palette[i + 1], palette[i + 2]});
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  if (!trns.empty()) {
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    }
  }
  png_write_info(png, info);
  const size_t rowBytes = rows.size() / static_cast<size_t>(height);
  for (int y = 0; y < height; ++y) png_write_row(png, rows.data() + rowBytes * y);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> ImageFile_PngArgb(int width, int height, const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> rows;
  for (uint32_t p : argb) {
    rows.push_back(static_cast<uint8_t>(p >> 16));
    rows.push_back(static_cast<uint8_t>(p >> 8));
    rows.push_back(static_cast<uint8_t>(p));
    rows.push_back(static_cast<uint8_t>(p >> 24));
  }
  return ImageFile_Png(width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
}

std::vector<uint8_t> ImageFile_Jpeg(int width, int height, int components, const std::vector<uint8_t>& samples) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  free(buffer);
  return out;
}

namespace {

int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

ColorMapObject* MakeMap(const std::vector<uint8_t>& rgb) {
  if (rgb.empty()) return nullptr;
  const int n = static_cast<int>(rgb.size() / 3);
  std::vector<GifColorType> colours(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) colours[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
  return GifMakeMapObject(n, colours.data());
}

}  // namespace

std::vector<uint8_t> ImageFile_Gif(const GifSpec& spec) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  ColorMapObject* global = MakeMap(spec.globalMap);
  ColorMapObject* local = MakeMap(spec.localMap);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, spec.screenWidth, spec.screenHeight, 8, 0, global);
  if (spec.transparentIndex >= 0) {
    const GifByteType block[4] = {1, 0, 0, static_cast<GifByteType>(spec.transparentIndex)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
  }
  EGifPutImageDesc(gif, spec.left, spec.top, spec.width, spec.height, false, local);
  std::vector<GifPixelType> line(static_cast<size_t>(spec.width));
  for (int y = 0; y < spec.height; ++y) {
    std::memcpy(line.data(), spec.indices.data() + static_cast<size_t>(y) * spec.width, line.size());
    EGifPutLine(gif, line.data(), spec.width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

namespace {

std::vector<uint8_t> BmpHeader(int width, int height, int bits, uint32_t paletteEntries, uint32_t pixelBytes) {
  std::vector<uint8_t> v = {'B', 'M'};
  const uint32_t offset = 54 + paletteEntries * 4;
  Put32(&v, offset + pixelBytes);
  Put32(&v, 0);
  Put32(&v, offset);
  Put32(&v, 40);
  Put32(&v, static_cast<uint32_t>(width));
  Put32(&v, static_cast<uint32_t>(height));
  Put16(&v, 1);
  Put16(&v, static_cast<uint32_t>(bits));
  Put32(&v, 0);
  Put32(&v, pixelBytes);
  Put32(&v, 2835);
  Put32(&v, 2835);
  Put32(&v, paletteEntries);
  Put32(&v, 0);
  return v;
}

}  // namespace

std::vector<uint8_t> ImageFile_Bmp24(int width, int height, const std::vector<uint32_t>& rgb) {
  const int pitch = (width * 24 + 31) / 32 * 4;
  std::vector<uint8_t> v = BmpHeader(width, height, 24, 0, static_cast<uint32_t>(pitch * height));
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = rgb[static_cast<size_t>(y) * width + x];
      v.push_back(static_cast<uint8_t>(p));
      v.push_back(static_cast<uint8_t>(p >> 8));
      v.push_back(static_cast<uint8_t>(p >> 16));
    }
    for (int pad = width * 3; pad < pitch; ++pad) v.push_back(0);
  }
  return v;
}

std::vector<uint8_t> ImageFile_Bmp8(int width, int height, const std::vector<uint8_t>& indices,
                                    const std::vector<uint32_t>& palette) {
  const int pitch = (width * 8 + 31) / 32 * 4;
  std::vector<uint8_t> v =
      BmpHeader(width, height, 8, static_cast<uint32_t>(palette.size()), static_cast<uint32_t>(pitch * height));
  for (uint32_t c : palette) Put32(&v, c & 0xFFFFFF);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) v.push_back(indices[static_cast<size_t>(y) * width + x]);
    for (int pad = width; pad < pitch; ++pad) v.push_back(0);
  }
  return v;
}

bool ImageFile_ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* argb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  argb->assign(static_cast<size_t>(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, argb->data(), 0, nullptr)) return false;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}

void ImageFile_Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
