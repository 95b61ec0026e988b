/*
 * Recognises and decodes PNG, JPEG and GIF data held in memory into 32-bit pixels, with
 * Image_SizeAllowed as the common size limit. The PNG side keeps its state in one global record:
 * the pixels PNG_Load returns belong to it and last until the next PNG_Load, PNG_ReadSize or
 * PNG_Free. ReadJPEG and ReadGIF instead hand their block to the caller, who frees it through the
 * memory manager. Errors inside libpng and libjpeg come back through jump points, so whatever must
 * be released afterwards is kept in the record or in statics. That shared state allows one PNG and
 * one JPEG decode at a time.
 */
#include "gfx/image_decoders.h"

// libpng and libjpeg report errors by jumping back out of their calls; the
// functions that set the jump points hold no objects with destructors.
#include <gif_lib.h>
#include <png.h>
#include <setjmp.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "core/memory_manager.h"
#include "core/console.h"

// The sides are tested first, so the product is formed just for sides already within the limit.
bool Image_SizeAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kImageMaxSide && height <= kImageMaxSide &&
         width * height <= kImageMaxPixels;
}

bool Image_IsJPEG(const uint8_t* data, size_t size) {
  return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool Image_IsGIF(const uint8_t* data, size_t size) { return data && size >= 4 && std::memcmp(data, "GIF8", 4) == 0; }

bool Image_IsPNGSignature(const uint8_t* data, size_t size) {
  return data && size >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0;
}

// ---------------------------------------------------------------------------
// PNG

namespace {

// Holds what has to be released after a failed read. It lives on the heap, so its fields keep
// their values when libpng jumps back into ReadPNG.
struct PngRecord {
  bool error = false;
  const uint8_t* data = nullptr;
  size_t size = 0;
  int width = -1;
  int height = -1;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
  uint8_t* pixels = nullptr;
  png_bytep* rows = nullptr;
};

struct PngCursor {
  PngRecord* record;
  size_t at;
};

PngRecord* g_png = nullptr;

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* cursor = static_cast<PngCursor*>(png_get_io_ptr(png));
  // Compares with what is left instead of adding n to the position, which could wrap; the position
  // stays at or below the size. png_error does not return, so the copy is not reached.
  if (n > cursor->record->size - cursor->at) png_error(png, "read past the end of the data");
  std::memcpy(out, cursor->record->data + cursor->at, n);
  cursor->at += n;
}

// libpng requires that its error handler does not return: this one jumps to the point set in
// ReadPNG.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Releases libpng's structures but not the pixels or rows, which PNG_Free handles. The pointers
// are cleared so that PNG_Free can call this again after ReadPNG has already done so.
void PngDestroy(PngRecord* r) {
  if (r->png) png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, r->endInfo ? &r->endInfo : nullptr);
  r->png = nullptr;
  r->info = r->endInfo = nullptr;
}

void PngFailed(PngRecord* r) {
  DebugConsole->Output("ReadPNG :: a PNG error occured\n");
  r->error = true;
}

// Reads the header (and with full, the whole image) of the record's data.
bool ReadPNG(PngRecord* r, bool full) {
  // The size test comes first because png_sig_cmp reads 8 bytes. Null data arrives with size 0 and
  // stops here.
  if (r->size < 8 || png_sig_cmp(r->data, 0, 8) != 0) {
    DebugConsole->Output("Not a PNG\n");
    PngFailed(r);
    return false;
  }
  r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!r->png) {
    PngFailed(r);
    return false;
  }
  r->info = png_create_info_struct(r->png);
  r->endInfo = png_create_info_struct(r->png);
  // Static because libpng keeps a pointer to it for as long as the read structure lives, which is
  // longer than this call. It starts at 8, past the signature checked above, and png_set_sig_bytes
  // tells libpng the same.
  static PngCursor cursor;
  cursor = {r, 8};
  // Errors raised by the libpng calls below arrive here as a second, nonzero return of setjmp.
  // Pixels and rows allocated by then stay in the record, and the caller releases them with
  // PNG_Free.
  if (!r->info || !r->endInfo || setjmp(png_jmpbuf(r->png))) {
    PngDestroy(r);
    PngFailed(r);
    return false;
  }
  // Both limits have to be in place before png_read_info, which parses the header and the chunks
  // ahead of the pixels. A chunk may take up to 64 MiB.
  png_set_user_limits(r->png, static_cast<png_uint_32>(kImageMaxSide), static_cast<png_uint_32>(kImageMaxSide));
  png_set_chunk_malloc_max(r->png, 64u << 20);
  png_set_read_fn(r->png, &cursor, PngRead);
  png_set_sig_bytes(r->png, 8);
  png_read_info(r->png, r->info);
  const int type = png_get_color_type(r->png, r->info);
  const int depth = png_get_bit_depth(r->png, r->info);
  const bool hasTrns = png_get_valid(r->png, r->info, PNG_INFO_tRNS) != 0;
  // Everything comes out as four 8-bit channels.
  if (depth == 16) png_set_strip_16(r->png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r->png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r->png);
  // Formats without an alpha of their own get an opaque fourth byte. A palette with a tRNS chunk
  // is left out: its expansion below already yields alpha, and a filler would not belong there.
  if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_GRAY || (type == PNG_COLOR_TYPE_PALETTE && !hasTrns)) {
    png_set_add_alpha(r->png, 0xFF, PNG_FILLER_AFTER);
  }
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r->png);
  if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA || type == PNG_COLOR_TYPE_PALETTE ||
      type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    // Gives the byte order blue, green, red, alpha.
    png_set_bgr(r->png);
  }
  png_uint_32 w = 0, h = 0;
  int bitDepth = 0, colourType = 0;
  png_get_IHDR(r->png, r->info, &w, &h, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  // Raised as a libpng error to share the clean-up at the jump point. The limits set earlier bound
  // the sides; this also bounds the pixel count.
  if (!Image_SizeAllowed(w, h)) png_error(r->png, "image too large");
  png_set_interlace_handling(r->png);
  // Applies the transformations requested above to the info structure; without it png_get_rowbytes
  // would report the size of the stored rows.
  png_read_update_info(r->png, r->info);
  r->width = static_cast<int>(w);
  r->height = static_cast<int>(h);
  // A size query ends before pixel memory is allocated. The read structure stays open until
  // PNG_Free.
  if (!full) return true;
  const size_t rowBytes = png_get_rowbytes(r->png, r->info);
  // The row pointers and the callers count on 4 bytes a pixel; another layout is an error.
  if (rowBytes != static_cast<size_t>(w) * 4) png_error(r->png, "unexpected row layout");
  if (!r->pixels) r->pixels = static_cast<uint8_t*>(QZ_ALLOC(rowBytes * h));
  if (!r->rows) r->rows = static_cast<png_bytep*>(QZ_ALLOC(sizeof(png_bytep) * h));
  // The rows point into one contiguous block, top row first. png_read_image needs them all at once
  // because interlaced images are filled in several passes.
  for (png_uint_32 y = 0; y < h; ++y) r->rows[y] = r->pixels + rowBytes * y;
  png_read_image(r->png, r->rows);
  return true;
}

}  // namespace

void PNG_Free() {
  if (!g_png) return;
  PngDestroy(g_png);
  MemoryManager_Free(g_png->pixels);
  MemoryManager_Free(g_png->rows);
  delete g_png;
  g_png = nullptr;
}

// Returns pixels owned by the record, so the caller must not free them. On failure the result is
// null and both sizes are -1.
const uint8_t* PNG_Load(const uint8_t* data, size_t size, int* width, int* height) {
  // Each load decodes its own data: a record left from an earlier one goes.
  PNG_Free();
  g_png = new PngRecord();
  g_png->data = data;
  g_png->size = data ? size : 0;
  if (!ReadPNG(g_png, true)) {
    PNG_Free();
    *width = *height = -1;
    return nullptr;
  }
  *width = g_png->width;
  *height = g_png->height;
  return g_png->pixels;
}

// Uses the same global record as PNG_Load, so pixels returned by an earlier load are gone after
// this call, whether it succeeds or not.
bool PNG_ReadSize(const uint8_t* data, size_t size, int* width, int* height) {
  PNG_Free();
  g_png = new PngRecord();
  g_png->data = data;
  g_png->size = data ? size : 0;
  const bool ok = ReadPNG(g_png, false);
  *width = ok ? g_png->width : -1;
  *height = ok ? g_png->height : -1;
  PNG_Free();
  return ok;
}

// ---------------------------------------------------------------------------
// JPEG

namespace {

// The manager must stay the first member: libjpeg knows just its address, and JpegErrorExit casts
// that back to the whole structure to find the jump point.
struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegOutput(j_common_ptr) {}

// The two blocks of a running decode, kept together so that the jump point can free them.
struct JpegBuffers {
  uint8_t* row = nullptr;
  uint8_t* pixels = nullptr;
};

void JpegFreeBuffers(JpegBuffers* b) {
  MemoryManager_Free(b->row);
  MemoryManager_Free(b->pixels);
  b->row = b->pixels = nullptr;
}

}  // namespace

uint8_t* ReadJPEG(const uint8_t* data, size_t size, int* width, int* height) {
  if (!data || size == 0) return nullptr;
  // Static, because locals changed between setjmp and longjmp have indeterminate values
  // afterwards, while these keep theirs for the clean-up.
  static jpeg_decompress_struct info;
  static JpegError error;
  static JpegBuffers buffers;
  buffers = JpegBuffers{};
  std::memset(&info, 0, sizeof info);
  // The error manager and the jump point are set before jpeg_create_decompress, since that call
  // can already fail.
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.output_message = JpegOutput;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    JpegFreeBuffers(&buffers);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  // Possible just after the create call, which sets up info.mem. The limit is 512 MiB.
  info.mem->max_memory_to_use = 512L << 20;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  int header;
  // A stream may begin with a part that holds tables and no image; reading on reaches the header
  // of the image itself.
  do {
    header = jpeg_read_header(&info, FALSE);
  } while (header == JPEG_HEADER_TABLES_ONLY);
  if (header != JPEG_HEADER_OK || !Image_SizeAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  jpeg_start_decompress(&info);
  const int64_t w = info.output_width, h = info.output_height, components = info.output_components;
  // The output size and component count are settled by jpeg_start_decompress, so they are checked
  // again before they size the buffers.
  if (!Image_SizeAllowed(w, h) || (components != 1 && components != 3 && components != 4)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  buffers.row = static_cast<uint8_t*>(QZ_ALLOC(static_cast<size_t>(components * w)));
  buffers.pixels = static_cast<uint8_t*>(QZ_ALLOC_ZERO(static_cast<size_t>(w * h * 4)));
  while (info.output_scanline < info.output_height) {
    const int64_t y = info.output_scanline;
    JSAMPROW row = buffers.row;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    auto* out = reinterpret_cast<uint32_t*>(buffers.pixels) + y * w;
    const uint8_t* in = buffers.row;
    for (int64_t x = 0; x < w; ++x, in += components) {
      uint32_t c;
      if (components == 1) {
        // Pixels are packed as 0xAARRGGBB, which a little-endian machine stores as blue, green,
        // red, alpha. A grey of 0x80 becomes 0xFF808080.
        c = 0xFF000000u | in[0] << 16 | in[0] << 8 | in[0];
      } else if (components == 3) {
        c = 0xFF000000u | in[0] << 16 | in[1] << 8 | in[2];
      } else {
        c = static_cast<uint32_t>(in[3]) << 24 | in[0] << 16 | in[1] << 8 | in[2];
      }
      out[x] = c;
    }
  }
  // This call can still raise an error, so both blocks stay in the statics until it has returned;
  // the jump point then frees them.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  MemoryManager_Free(buffers.row);
  // Ownership moves to the caller here: the static is cleared and no longer refers to the block.
  uint8_t* pixels = buffers.pixels;
  buffers = JpegBuffers{};
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return pixels;
}

// ---------------------------------------------------------------------------
// GIF

namespace {

struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t at;
};

// Copies at most what is left, so the position cannot pass the size. Near the end it returns fewer
// bytes than asked, which is how giflib learns that the data has run out.
int GifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  if (n <= 0) return 0;
  size_t take = static_cast<size_t>(n);
  if (take > src->size - src->at) take = src->size - src->at;
  std::memcpy(out, src->data + src->at, take);
  src->at += take;
  return static_cast<int>(take);
}

// Decodes the first image of an opened file; null on any failure.
uint8_t* GifFirstImage(GifFileType* gif, int* width, int* height) {
  int transparent = -1;
  // The result has the size of the logical screen, not of the image, which may cover just a part
  // of it.
  const int64_t sw = gif->SWidth, sh = gif->SHeight;
  if (!Image_SizeAllowed(sw, sh)) return nullptr;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return nullptr;
    if (type == TERMINATE_RECORD_TYPE) return nullptr;
    if (type == EXTENSION_RECORD_TYPE) {
      // In a sub-block byte 0 is the length. For graphics control, bit 0 of byte 1 says whether a
      // transparent index is present and byte 4 holds it.
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return nullptr;
      // A graphics-control block names the transparent index; the last wins.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4 && (block[1] & 1)) transparent = block[4];
      // The remaining sub-blocks must be read through, or the next record type would be taken from
      // the middle of the extension.
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return nullptr;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return nullptr;
    const GifImageDesc& desc = gif->Image;
    // The image's own colour map takes precedence over the one of the whole file.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    const int64_t iw = desc.Width, ih = desc.Height;
    if (!map || !map->Colors || iw < 1 || ih < 1 || !Image_SizeAllowed(iw, ih)) return nullptr;
    // Zeroed, so that places the image does not cover, and pixels skipped below, are transparent
    // black.
    auto* pixels = static_cast<uint8_t*>(QZ_ALLOC_ZERO(static_cast<size_t>(sw * sh * 4)));
    auto* line = static_cast<GifPixelType*>(QZ_ALLOC(static_cast<size_t>(iw)));
    // Interlaced images store rows in four passes.
    static const int kStart[4] = {0, 4, 2, 1};
    // For 10 rows the passes give 0, 8; then 4; then 2, 6; then 1, 3, 5, 7, 9, so each row comes
    // once.
    static const int kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    bool ok = true;
    for (int pass = 0; pass < passes && ok; ++pass) {
      const int64_t start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
      for (int64_t row = start; row < ih; row += step) {
        // A row is read even when it falls outside the screen, because the compressed data can be
        // consumed just in sequence; clipping follows the read.
        if (DGifGetLine(gif, line, static_cast<int>(iw)) == GIF_ERROR) {
          ok = false;
          break;
        }
        const int64_t y = desc.Top + row;
        if (y < 0 || y >= sh) continue;
        auto* out = reinterpret_cast<uint32_t*>(pixels) + y * sw;
        for (int64_t x = 0; x < iw; ++x) {
          const int64_t sx = desc.Left + x;
          if (sx < 0 || sx >= sw) continue;
          const int index = line[x];
          // Transparent pixels and indices past the end of the colour map keep the zero already
          // there.
          if (index == transparent || index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          out[sx] = 0xFF000000u | static_cast<uint32_t>(c.Red) << 16 | c.Green << 8 | c.Blue;
        }
      }
    }
    MemoryManager_Free(line);
    if (!ok) {
      MemoryManager_Free(pixels);
      return nullptr;
    }
    *width = static_cast<int>(sw);
    *height = static_cast<int>(sh);
    return pixels;
  }
}

}  // namespace

uint8_t* ReadGIF(const uint8_t* data, size_t size, int* width, int* height) {
  if (!data || size == 0) return nullptr;
  // Lives on the stack, which is enough because giflib uses it just between the open and close
  // calls here.
  GifSource source{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, GifRead, &error);
  if (!gif) return nullptr;
  // Decoding has to finish before DGifCloseFile, which frees the colour maps it reads. The pixels
  // are a separate block and outlive the file; width and height are written on success alone.
  uint8_t* pixels = GifFirstImage(gif, width, height);
  DGifCloseFile(gif, &error);
  return pixels;
}
