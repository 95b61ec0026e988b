/*
 * Moves pixels between the device, memory blocks and PNG files. Blocks have four bytes per pixel;
 * the reading functions allocate them and the caller releases them with MemoryManager_Free.
 * Functions that touch the device flush the vertex batch first, so that drawing still queued is
 * part of what they see, and then clip the rectangle to what exists. A screenshot runs through the
 * whole path: read the screen, swap red and blue, write the PNG, free the block.
 */
#include "gfx/read_back.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/console.h"
#include "gfx/display.h"
#include "gfx/surface.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "io/load_save.h"
#include "world/error_report.h"
#include "platform/gl_device.h"
#include "world/run_state.h"

namespace {

// Blocks past this many pixels are not read (a rectangle of 8192 x 8192).
constexpr uint64_t kMaxBlockPixels = 8192ull * 8192ull;

// The block is zeroed, and Graphics_ReadTexturePixels relies on that for the part outside the
// texture. The product is taken in 64 bits so that it cannot wrap before the check. The largest
// block allowed is 67,108,864 pixels, or 256 MiB.
uint8_t* NewBlock(int width, int height) {
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (width <= 0 || height <= 0 || pixels > kMaxBlockPixels) return nullptr;
  return static_cast<uint8_t*>(QZ_ALLOC_ZERO(static_cast<size_t>(pixels) * 4));
}

// The part of a span of length n from start (both at least 0) that lies
// within limit; 0 or less when none does. Reckoned in 64 bits.
int ClippedSpan(int start, int n, int limit) {
  // With start 90, n 20 and limit 100 the result is 10; with start 150 it is -50, which callers
  // treat as nothing to do.
  const int64_t room = static_cast<int64_t>(limit) - start;
  return static_cast<int>(std::min<int64_t>(n, room));
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  FILE* f = static_cast<FILE*>(png_get_io_ptr(png));
  // png_error does not return: it jumps back to the setjmp in WritePng, which then reports the
  // stage.
  if (std::fwrite(data, 1, length, f) != length) png_error(png, "write failed");
}

// Nothing needs flushing here, because PNG_WriteFile closes the file and checks the result.
void PngFlush(png_structp) {}

// Each stage under its own trap, so a libpng error names where it happened.
bool WritePng(FILE* f, const uint8_t* block, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) {
    DebugConsole->Output("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    DebugConsole->Output("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Built before setjmp, so that a jump back from libpng passes over no constructor or destructor.
  // The rows point into the caller's block, which must stay alive until the image is written.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int i = 0; i < height; ++i) rows[i] = const_cast<png_bytep>(block + static_cast<size_t>(i) * width * 4);
  // Both variables change after setjmp and are read after a possible longjmp; without volatile
  // their values would be indeterminate then.
  const char* volatile stage = "[write_png_file] Error during init_io\n";
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, f, PngWrite, PngFlush);
    stage = "[write_png_file] Error during writing header\n";
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = "[write_png_file] Error during writing bytes";
    png_write_image(png, rows.data());
    stage = "[write_png_file] Error during end of write";
    png_write_end(png, nullptr);
    ok = true;
  } else {
    DebugConsole->Output("%s", stage);
  }
  // Reached on success and on error alike, so the libpng structures are released either way.
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace

// On entry width and height hold the wanted size, and with a block returned they hold the size
// read. They may already be changed when a later step fails, so use them only if the result is not
// null. A negative x or y moves to 0 without shortening the size.
uint8_t* Graphics_ReadScreenPixels(int screenWidth, int screenHeight, int x, int y, int* width, int* height) {
  GraphicsFlush();
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // In 64 bits, so that a far position with a large size cannot wrap round.
  int64_t w = *width, h = *height;
  w = std::min<int64_t>(w, static_cast<int64_t>(screenWidth) - x);
  h = std::min<int64_t>(h, static_cast<int64_t>(screenHeight) - y);
  if (w <= 0 || h <= 0 || !Device_Exists()) return nullptr;
  // The application surface when it is in use, else the back buffer. A room
  // drawn into the window reaches the surface first.
  const ApplicationSurfaceState& app = g_runState.applicationSurface;
  if (app.drawnInWindow && ApplicationSurface_Named) ApplicationSurface_Named();
  TextureM* surface = nullptr;
  int limitWidth, limitHeight;
  if (app.id != kApplicationSurfaceId && Surface_Exists(static_cast<int>(app.id))) {
    surface = Texture_GetTexture(Surface_GetTexture(static_cast<int>(app.id)));
    // A surface without a texture ends the read; it does not fall back to the back buffer.
    if (!surface) return nullptr;
    limitWidth = TextureM_Width(surface);
    limitHeight = TextureM_Height(surface);
  } else {
    Device_GetBackBufferSize(&limitWidth, &limitHeight);
  }
  // The second clip is against the real source, whose size can differ from the screen size passed
  // in. With a screen 1920 wide and a surface 1280 wide, x = 1200 and a width of 200 pass the
  // first clip and become 80 here.
  w = std::min<int64_t>(w, static_cast<int64_t>(limitWidth) - x);
  h = std::min<int64_t>(h, static_cast<int64_t>(limitHeight) - y);
  if (w <= 0 || h <= 0) return nullptr;
  const int rw = static_cast<int>(w), rh = static_cast<int>(h);
  *width = rw;
  *height = rh;
  uint8_t* block = NewBlock(rw, rh);
  if (!block) return nullptr;
  const bool read = surface ? Device_ReadTexture(surface->texture, x, y, rw, rh, block, static_cast<size_t>(rw) * 4)
                            : Device_ReadBackBuffer(x, y, rw, rh, block, static_cast<size_t>(rw) * 4);
  if (!read) {
    MemoryManager_Free(block);
    return nullptr;
  }
  return block;
}

// Reads a block of one pixel. The result is 0 when nothing could be read, which looks the same as
// a pixel whose four bytes are 0.
uint32_t Graphics_GetPixel(int x, int y) {
  int sw, sh, w = 1, h = 1;
  Graphics_GetScreenSize(&sw, &sh);
  uint8_t* block = Graphics_ReadScreenPixels(sw, sh, x, y, &w, &h);
  if (!block) return 0;
  const uint32_t v = static_cast<uint32_t>(block[0]) | static_cast<uint32_t>(block[1]) << 8 |
                     static_cast<uint32_t>(block[2]) << 16 | static_cast<uint32_t>(block[3]) << 24;
  MemoryManager_Free(block);
  // Swaps the lowest and third bytes and keeps green and alpha: the block bytes 10 20 30 FF (hex)
  // form 0xFF302010 and come back as 0xFF102030.
  return (v & 0xFF00FF00) | (v & 0xFF) << 16 | ((v >> 16) & 0xFF);
}

void* Graphics_ReadTexturePixels(TextureM* t, int x, int y, int width, int height) {
  GraphicsFlush();
  if (!t || !Device_Exists()) return nullptr;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (width <= 0 || height <= 0) return nullptr;
  const int w = ClippedSpan(x, width, TextureM_Width(t));
  const int h = ClippedSpan(y, height, TextureM_Height(t));
  if (w <= 0 || h <= 0) return nullptr;
  // Unlike the screen read, the block has the full requested size and only the clipped part is
  // filled. At x = 90 in a texture 100 wide, a width of 20 reads 10 pixels per row, while rows
  // stay 80 bytes apart and the rest remains 0.
  uint8_t* block = NewBlock(width, height);
  if (!block) return nullptr;
  if (!Device_ReadTexture(t->texture, x, y, w, h, block, static_cast<size_t>(width) * 4)) {
    MemoryManager_Free(block);
    return nullptr;
  }
  return block;
}

void* Texture_ReadPixels(TextureM* t, int x, int y, int width, int height) {
  return Graphics_ReadTexturePixels(t, x, y, width, height);
}

void Graphics_WriteTexturePixels(const void* block, TextureM* t, int x, int y, int width, int height) {
  GraphicsFlush();
  if (!block || !t || !Device_Exists()) return;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (width <= 0 || height <= 0) return;
  const int w = ClippedSpan(x, width, TextureM_Width(t));
  const int h = ClippedSpan(y, height, TextureM_Height(t));
  if (w <= 0 || h <= 0) return;
  // The row stride follows the caller's width, not the clipped one, since the block is laid out
  // for the full rectangle. Bit 0 of the flags is set only when the device accepted the write.
  if (Device_WriteTexture(t->texture, x, y, w, h, block, static_cast<size_t>(width) * 4)) t->flags |= 1;
}

void Graphics_CopyTextureRect(TextureM* dest, int dx, int dy, TextureM* source, int sx, int sy, int w, int h) {
  if (!dest || !source) return;
  GraphicsFlush();
  // The game's numbers arrive whole: the clipping is reckoned in 64 bits, so
  // that a rectangle far off either texture clips to nothing instead of
  // wrapping round onto it.
  int64_t fromX = sx, fromY = sy, toX = dx, toY = dy, width = w, height = h;
  // Cutting the source edge moves the target by the same amount, so the remaining pixels land
  // where they would have without clipping: sx = -5, dx = 10 and w = 20 become source 0, target 15
  // and width 15.
  if (fromX < 0) {
    toX -= fromX;
    width += fromX;
    fromX = 0;
  }
  if (fromY < 0) {
    toY -= fromY;
    height += fromY;
    fromY = 0;
  }
  // Runs after the source cut because that cut can move the target back inside. This step only
  // raises the source position, so it cannot become negative again.
  if (toX < 0) {
    fromX -= toX;
    width += toX;
    toX = 0;
  }
  if (toY < 0) {
    fromY -= toY;
    height += toY;
    toY = 0;
  }
  width = std::min<int64_t>(width, std::min<int64_t>(TextureM_Width(dest) - toX, TextureM_Width(source) - fromX));
  height =
      std::min<int64_t>(height, std::min<int64_t>(TextureM_Height(dest) - toY, TextureM_Height(source) - fromY));
  if (width <= 0 || height <= 0) return;
  // Inside both textures now: every number fits an int again.
  if (Device_CopyRect(source->texture, static_cast<int>(fromX), static_cast<int>(fromY), dest->texture,
                      static_cast<int>(toX), static_cast<int>(toY), static_cast<int>(width),
                      static_cast<int>(height))) {
    dest->flags |= 1;
  }
}

bool PNG_WriteFile(const char* path, const uint8_t* block, int width, int height) {
  if (!path || !block || width <= 0 || height <= 0) return false;
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = WritePng(f, block, width, height);
  // fclose stands first so that the file is closed even when writing failed. Its result counts
  // too, because buffered data may reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

bool write_png_file(const char* name, const uint8_t* block, int width, int height) {
  const std::string path = LoadSave_GetSavePath(name ? name : "");
  if (path.empty()) return false;
  // Opening a file for writing does not create missing directories, so they must exist before
  // PNG_WriteFile runs.
  File_CreateParentDirectories(path);
  return PNG_WriteFile(path.c_str(), block, width, height);
}

// Works in place and is its own inverse. PNG_WriteFile expects red first, while screen blocks have
// blue first, so they need this once before being written.
void Pixels_SwapRedBlue(uint8_t* pixels, int width, int height) {
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

// Changes only the fourth byte of a pixel. Screen_Save does not call it, so a saved screenshot
// keeps the alpha that was read.
void Pixels_SetOpaque(uint8_t* pixels, int width, int height) {
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) pixels[i * 4 + 3] = 255;
}

void Screen_Save(const char* name) {
  if (!name || !*name) {
    Error_ShowAction("Trying to save screen to empty image file name.", false);
    return;
  }
  int screenWidth = 0;
  int screenHeight = 0;
  Graphics_GetScreenSize(&screenWidth, &screenHeight);
  int width = screenWidth;
  int height = screenHeight;
  uint8_t* block = Graphics_ReadScreenPixels(screenWidth, screenHeight, 0, 0, &width, &height);
  if (!block) return;
  // From here on the clipped width and height must be used, since the rows are packed to that
  // width; the screen size would shift the rows whenever the two differ.
  Pixels_SwapRedBlue(block, width, height);
  write_png_file(name, block, width, height);
  MemoryManager_Free(block);
}
