#include "gfx/read_back.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "debug/console.h"
#include "gfx/display.h"
#include "gfx/surface.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "io/load_save.h"
#include "platform/gl_device.h"
#include "world/run_state.h"

namespace {

// Blocks past this many pixels are not read (a rectangle of 8192 x 8192).
constexpr uint64_t kMaxBlockPixels = 8192ull * 8192ull;

uint8_t* NewBlock(int width, int height) {
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (width <= 0 || height <= 0 || pixels > kMaxBlockPixels) return nullptr;
  return static_cast<uint8_t*>(QZ_ALLOC_ZERO(static_cast<size_t>(pixels) * 4));
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  FILE* f = static_cast<FILE*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, f) != length) png_error(png, "write failed");
}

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
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int i = 0; i < height; ++i) rows[i] = const_cast<png_bytep>(block + static_cast<size_t>(i) * width * 4);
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
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace

uint8_t* Graphics_ReadScreenPixels(int screenWidth, int screenHeight, int x, int y, int* width, int* height) {
  GraphicsFlush();
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  int w = *width, h = *height;
  if (x + w > screenWidth) w = screenWidth - x;
  if (y + h > screenHeight) h = screenHeight - y;
  if (w <= 0 || h <= 0 || !Device_Exists()) return nullptr;
  // The application surface when it is in use, else the back buffer.
  const ApplicationSurfaceState& app = g_runState.applicationSurface;
  TextureM* surface = nullptr;
  int limitWidth, limitHeight;
  if (app.id != kApplicationSurfaceId && Surface_Exists(static_cast<int>(app.id))) {
    surface = Texture_GetTexture(Surface_GetTexture(static_cast<int>(app.id)));
    if (!surface) return nullptr;
    limitWidth = TextureM_Width(surface);
    limitHeight = TextureM_Height(surface);
  } else {
    Device_GetBackBufferSize(&limitWidth, &limitHeight);
  }
  if (x + w > limitWidth) w = limitWidth - x;
  if (y + h > limitHeight) h = limitHeight - y;
  if (w <= 0 || h <= 0) return nullptr;
  *width = w;
  *height = h;
  uint8_t* block = NewBlock(w, h);
  if (!block) return nullptr;
  const bool read = surface ? Device_ReadTexture(surface->texture, x, y, w, h, block, static_cast<size_t>(w) * 4)
                            : Device_ReadBackBuffer(x, y, w, h, block, static_cast<size_t>(w) * 4);
  if (!read) {
    MemoryManager_Free(block);
    return nullptr;
  }
  return block;
}

uint32_t Graphics_GetPixel(int x, int y) {
  int sw, sh, w = 1, h = 1;
  Graphics_GetScreenSize(&sw, &sh);
  uint8_t* block = Graphics_ReadScreenPixels(sw, sh, x, y, &w, &h);
  if (!block) return 0;
  const uint32_t v = static_cast<uint32_t>(block[0]) | static_cast<uint32_t>(block[1]) << 8 |
                     static_cast<uint32_t>(block[2]) << 16 | static_cast<uint32_t>(block[3]) << 24;
  MemoryManager_Free(block);
  return (v & 0xFF00FF00) | (v & 0xFF) << 16 | ((v >> 16) & 0xFF);
}

void* Graphics_ReadTexturePixels(TextureM* t, int x, int y, int width, int height) {
  GraphicsFlush();
  if (!t || !Device_Exists()) return nullptr;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (width <= 0 || height <= 0) return nullptr;
  const int tw = TextureM_Width(t), th = TextureM_Height(t);
  const int w = x + width > tw ? tw - x : width;
  const int h = y + height > th ? th - y : height;
  if (w <= 0 || h <= 0) return nullptr;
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
  const int tw = TextureM_Width(t), th = TextureM_Height(t);
  const int w = x + width > tw ? tw - x : width;
  const int h = y + height > th ? th - y : height;
  if (w <= 0 || h <= 0) return;
  if (Device_WriteTexture(t->texture, x, y, w, h, block, static_cast<size_t>(width) * 4)) t->flags |= 1;
}

void Graphics_CopyTextureRect(TextureM* dest, int dx, int dy, TextureM* source, int sx, int sy, int w, int h) {
  if (!dest || !source) return;
  GraphicsFlush();
  if (sx < 0) {
    dx -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    dy -= sy;
    h += sy;
    sy = 0;
  }
  if (dx < 0) {
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    h += dy;
    dy = 0;
  }
  if (dx + w > TextureM_Width(dest)) w = TextureM_Width(dest) - dx;
  if (dy + h > TextureM_Height(dest)) h = TextureM_Height(dest) - dy;
  if (sx + w > TextureM_Width(source)) w = TextureM_Width(source) - sx;
  if (sy + h > TextureM_Height(source)) h = TextureM_Height(source) - sy;
  if (w <= 0 || h <= 0) return;
  if (Device_CopyRect(source->texture, sx, sy, dest->texture, dx, dy, w, h)) dest->flags |= 1;
}

bool PNG_WriteFile(const char* path, const uint8_t* block, int width, int height) {
  if (!path || !block || width <= 0 || height <= 0) return false;
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = WritePng(f, block, width, height);
  return std::fclose(f) == 0 && ok;
}

bool write_png_file(const char* name, const uint8_t* block, int width, int height) {
  const std::string path = LoadSave_GetSavePath(name ? name : "");
  if (path.empty()) return false;
  File_CreateParentDirectories(path);
  return PNG_WriteFile(path.c_str(), block, width, height);
}

void Pixels_SwapRedBlue(uint8_t* pixels, int width, int height) {
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

void Pixels_SetOpaque(uint8_t* pixels, int width, int height) {
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) pixels[i * 4 + 3] = 255;
}
