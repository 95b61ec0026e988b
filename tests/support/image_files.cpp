/*
 * Builds small image files in memory for tests: PNG, JPEG and GIF through their libraries, BMP and
 * PFM byte by byte. The library writers append to a byte vector through callbacks or copy out a
 * finished buffer. The BMP writers share one header builder and then add palette or masks and the
 * pixel data. Callers give rows top to bottom, and the uncompressed BMP and PFM writers turn them
 * over, since those formats store the bottom row first. A few helpers read and write files on
 * disk.
 */
#include "support/image_files.h"

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <jpeglib.h>

namespace {

// libpng calls this for each piece of output; the pointer is the vector given to png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Nothing to flush, as the bytes are already in the vector.
void PngFlush(png_structp) {}

// Low byte first, whatever the machine's own order: 0x1234 becomes 34 12. BMP fields are stored
// this way.
void Put16(std::vector<uint8_t>* v, uint32_t x) {
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>* v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

}  // namespace

// The rows must already be packed as the colour type and bit depth require; they are handed to
// libpng unchanged.
std::vector<uint8_t> ImageFile_Png(int width, int height, int colourType, int bitDepth,
                                   const std::vector<uint8_t>& rows, const std::vector<uint8_t>& palette,
                                   const std::vector<uint8_t>& trns) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, and the result is then empty.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  // Three bytes make a colour; one or two left over at the end are dropped.
  for (size_t i = 0; i + 2 < palette.size(); i += 3) colours.push_back({palette[i], palette[i + 1], palette[i + 2]});
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  if (!trns.empty()) {
    // For a palette image trns holds one alpha value per palette entry, from entry 0 on. With
    // other colour types it is left out.
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    }
  }
  png_write_info(png, info);
  // The row size comes from the data, so rows must hold exactly height rows and height must not be
  // 0: 32 bytes for 2 rows give 16 each.
  const size_t rowBytes = rows.size() / static_cast<size_t>(height);
  for (int y = 0; y < height; ++y) png_write_row(png, rows.data() + rowBytes * y);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> ImageFile_PngArgb(int width, int height, const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> rows;
  for (uint32_t p : argb) {
    // PNG wants red, green, blue, alpha: 0x80FF0000 becomes FF 00 00 80.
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
  // libjpeg allocates the buffer itself and replaces it when it grows; pointer and size are final
  // only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  // Must be set before jpeg_set_defaults, which picks its settings from the input colour space.
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  // The highest quality keeps the decoded samples close to the given ones, though JPEG still does
  // not promise exact values.
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg asks for a non-const row but only reads it. next_scanline moves on with each line
    // written, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  // The buffer came from malloc inside libjpeg, and destroying the compressor does not release it.
  free(buffer);
  return out;
}

namespace {

int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  // giflib takes any other count for a failed write.
  return n;
}

// An empty list gives no map at all. giflib makes maps only of a power of two colours, so three
// colours must be padded to four.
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
    // The first byte sets the transparency flag, the next two are a delay of 0, and the last is
    // the transparent index.
    const GifByteType block[4] = {1, 0, 0, static_cast<GifByteType>(spec.transparentIndex)};
    // A graphics control block applies to the image that follows it, so it has to come before the
    // image descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
  }
  EGifPutImageDesc(gif, spec.left, spec.top, spec.width, spec.height, false, local);
  std::vector<GifPixelType> line(static_cast<size_t>(spec.width));
  for (int y = 0; y < spec.height; ++y) {
    // Copied because EGifPutLine takes a non-const line and may change it.
    std::memcpy(line.data(), spec.indices.data() + static_cast<size_t>(y) * spec.width, line.size());
    EGifPutLine(gif, line.data(), spec.width);
  }
  EGifCloseFile(gif, &error);
  // giflib made copies of the maps for its own use, so these are still ours to free; a null map is
  // accepted.
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

namespace {

// The file header and a 40-byte information header; maskBytes of bit masks
// follow it before the palette.
std::vector<uint8_t> BmpHeader(int width, int height, int bits, uint32_t paletteEntries, uint32_t pixelBytes,
                               uint32_t compression = 0, uint32_t maskBytes = 0) {
  std::vector<uint8_t> v = {'B', 'M'};
  // 14 bytes of file header and 40 of information header make 54. Two palette entries move the
  // pixels to 62, and 12 bytes of masks move them to 66.
  const uint32_t offset = 54 + maskBytes + paletteEntries * 4;
  Put32(&v, offset + pixelBytes);
  Put32(&v, 0);
  Put32(&v, offset);
  Put32(&v, 40);
  Put32(&v, static_cast<uint32_t>(width));
  // A positive height says that the rows are stored bottom first, which the writers below rely on.
  Put32(&v, static_cast<uint32_t>(height));
  Put16(&v, 1);
  Put16(&v, static_cast<uint32_t>(bits));
  Put32(&v, compression);
  Put32(&v, pixelBytes);
  Put32(&v, 2835);
  Put32(&v, 2835);
  Put32(&v, paletteEntries);
  Put32(&v, 0);
  return v;
}

}  // namespace

std::vector<uint8_t> ImageFile_Bmp24(int width, int height, const std::vector<uint32_t>& rgb) {
  // Rows are padded to a multiple of 4 bytes. Width 3 gives (72 + 31) / 32 * 4 = 12: 9 bytes of
  // pixels and 3 of padding.
  const int pitch = (width * 24 + 31) / 32 * 4;
  std::vector<uint8_t> v = BmpHeader(width, height, 24, 0, static_cast<uint32_t>(pitch * height));
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = rgb[static_cast<size_t>(y) * width + x];
      // Blue comes first in the file; the top byte of the value is ignored.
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
  // Stored as blue, green, red and a reserved byte, which the mask keeps at 0.
  for (uint32_t c : palette) Put32(&v, c & 0xFFFFFF);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) v.push_back(indices[static_cast<size_t>(y) * width + x]);
    for (int pad = width; pad < pitch; ++pad) v.push_back(0);
  }
  return v;
}

// The codes go in as they are: they must already run from the bottom row up and carry their own
// line and bitmap ends. No row padding is added, and the pixel size in the header is the length of
// the codes.
std::vector<uint8_t> ImageFile_BmpRle4(int width, int height, const std::vector<uint8_t>& codes,
                                       const std::vector<uint32_t>& palette) {
  std::vector<uint8_t> v = BmpHeader(width, height, 4, static_cast<uint32_t>(palette.size()),
                                     static_cast<uint32_t>(codes.size()), 2);
  for (const uint32_t c : palette) Put32(&v, c & 0xFFFFFF);
  v.insert(v.end(), codes.begin(), codes.end());
  return v;
}

// Writes 16 or 32 bit pixels as given. With masks the header says compression 3 and the three
// masks follow it; with null masks it is a plain uncompressed file.
std::vector<uint8_t> ImageFile_BmpBitFields(int width, int height, int bits, const std::vector<uint32_t>& words,
                                            const uint32_t masks[3]) {
  const int pitch = (width * bits + 31) / 32 * 4;
  std::vector<uint8_t> v = BmpHeader(width, height, bits, 0, static_cast<uint32_t>(pitch * height),
                                     masks ? 3 : 0, masks ? 12 : 0);
  if (masks) {
    for (int i = 0; i < 3; ++i) Put32(&v, masks[i]);
  }
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t w = words[static_cast<size_t>(y) * width + x];
      if (bits == 16) {
        Put16(&v, w);
      } else {
        Put32(&v, w);
      }
    }
    // Only 16 bit rows of odd width need this: width 3 has 6 bytes in a pitch of 8.
    for (int pad = width * bits / 8; pad < pitch; ++pad) v.push_back(0);
  }
  return v;
}

std::vector<uint8_t> ImageFile_Pfm(int width, int height, int channels, const std::vector<float>& samples,
                                   bool littleEndian) {
  // The sign of the scale tells the byte order: negative for little-endian samples.
  const std::string header = std::string(channels == 3 ? "PF" : "Pf") + "\n" + std::to_string(width) + " " +
                             std::to_string(height) + "\n" + (littleEndian ? "-1.0" : "1.0") + "\n";
  std::vector<uint8_t> v(header.begin(), header.end());
  for (int y = height - 1; y >= 0; --y) {
    for (int i = 0; i < width * channels; ++i) {
      uint32_t bits = 0;
      std::memcpy(&bits, &samples[static_cast<size_t>(y) * width * channels + i], 4);
      // 1.0 has the bits 3F800000: written 00 00 80 3F little-endian and 3F 80 00 00 otherwise,
      // independent of the machine's order.
      for (int b = 0; b < 4; ++b) v.push_back(static_cast<uint8_t>(bits >> (littleEndian ? 8 * b : 24 - 8 * b)));
    }
  }
  return v;
}

std::vector<uint8_t> ImageFile_StripesRle4() {
  // Palette: black, red, cyan. Each stripe row: 4 red (a run), 4 black (an
  // absolute run of two bytes), 4 cyan and 4 black (runs), end of line; the
  // other rows one run of 16 black; rows bottom first; end of the bitmap.
  std::vector<uint8_t> codes;
  // Counts down because the bottom row is encoded first; the striped rows, the top four of the
  // picture, therefore come last.
  for (int y = 15; y >= 0; --y) {
    if (y < 4) {
      codes.insert(codes.end(), {4, 0x11, 0, 4, 0x00, 0x00, 4, 0x22, 4, 0x00, 0, 0});
    } else {
      codes.insert(codes.end(), {16, 0x00, 0, 0});
    }
  }
  codes.insert(codes.end(), {0, 1});
  return ImageFile_BmpRle4(16, 16, codes, {0x000000, 0xFF0000, 0x00FFFF});
}

std::vector<uint8_t> ImageFile_StripesBgrMasks() {
  // Red in the low byte, blue in the third: red is the word 0xFF, cyan
  // 0xFFFF00. The top byte is no alpha: the page is opaque.
  std::vector<uint32_t> words(256, 0);
  for (int y = 0; y < 4; ++y) {
    // Red in columns 0 to 3 and cyan in 8 to 11 of the top four rows, the same picture as
    // ImageFile_StripesRle4.
    for (int x = 0; x < 4; ++x) {
      words[static_cast<size_t>(y) * 16 + x] = 0x000000FF;
      words[static_cast<size_t>(y) * 16 + 8 + x] = 0x00FFFF00;
    }
  }
  const uint32_t masks[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
  return ImageFile_BmpBitFields(16, 16, 32, words, masks);
}

std::string ImageFile_Fixture(const std::string& name) { return std::string(QZ_TEST_IMAGES_DIR) + "/" + name; }

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ImageFile_Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool ImageFile_ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* argb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Blue, green, red, alpha in memory reads as 0xAARRGGBB in a word on a little-endian machine.
  image.format = PNG_FORMAT_BGRA;
  argb->assign(static_cast<size_t>(image.width) * image.height, 0);
  // On a failure here width and height are left untouched, but argb has already been resized and
  // must not be used.
  if (!png_image_finish_read(&image, nullptr, argb->data(), 0, nullptr)) return false;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}

// Replaces a file that is already there. Binary mode keeps the bytes exactly as given.
void ImageFile_Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
