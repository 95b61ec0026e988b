// Handlers of the screen saving and pixel read-back functions: the screen or a
// surface (or a rectangle of either) saved as a PNG file, and one pixel read
// back as a colour. Read blocks hold blue, green, red, alpha; the PNG writer
// takes red first, so each block has red and blue swapped before writing.
#include <cstdint>

#include "core/args.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "draw/graphic_functions.h"
#include "gfx/read_back.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/view.h"
#include "gfx/view_map.h"
#include "world/error_report.h"
#include "world/run_state.h"

namespace {

constexpr const char* kNoSurface = "Trying to use non-existing surface.";

void PixelUnsigned(RValue* result, uint32_t v) { RValue_SetReal(result, static_cast<double>(v)); }

// A saved screen is always opaque.
void SaveScreenRect(const char* name, int x, int y, int width, int height) {
  if (!name) return;
  int screenWidth, screenHeight;
  Graphics_GetScreenSize(&screenWidth, &screenHeight);
  uint8_t* block = Graphics_ReadScreenPixels(screenWidth, screenHeight, x, y, &width, &height);
  if (!block) return;
  Pixels_SwapRedBlue(block, width, height);
  Pixels_SetOpaque(block, width, height);
  write_png_file(name, block, width, height);
  MemoryManager_Free(block);
}

// A saved surface keeps its alpha.
void SaveSurfaceRect(int id, const char* name, int x, int y, int width, int height) {
  if (!name || width <= 0 || height <= 0) return;
  auto* block = static_cast<uint8_t*>(
      Graphics_ReadTexturePixels(Texture_GetTexture(Surface_GetTexture(id)), x, y, width, height));
  if (!block) return;
  Pixels_SwapRedBlue(block, width, height);
  write_png_file(name, block, width, height);
  MemoryManager_Free(block);
}

// The _ext result (kept undefined by a failed check) as the colour without
// alpha.
void ToColourWithoutAlpha(RValue* result) {
  const double v = result->Kind() == VALUE_REAL ? result->real : 0.0;
  RValue_SetReal(result, static_cast<double>(static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xFFFFFFu));
}

}  // namespace

void F_ScreenSave(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const char* name = Arg_GetString(a, 0);
  int width, height;
  Graphics_GetScreenSize(&width, &height);
  SaveScreenRect(name, 0, 0, width, height);
}

void F_ScreenSavePart(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  const char* name = Arg_GetString(a, 0);
  int x = Arg_GetInt32(a, 1);
  int y = Arg_GetInt32(a, 2);
  // 64-bit sums: edges near the int limits must not wrap.
  int64_t w = Arg_GetInt32(a, 3);
  int64_t h = Arg_GetInt32(a, 4);
  int screenWidth, screenHeight;
  Graphics_GetScreenSize(&screenWidth, &screenHeight);
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (x + w > screenWidth) w = static_cast<int64_t>(screenWidth) - x;
  if (y + h > screenHeight) h = static_cast<int64_t>(screenHeight) - y;
  if (w < 1 || h < 1) return;
  SaveScreenRect(name, x, y, static_cast<int>(w), static_cast<int>(h));
}

void F_DrawGetPixelExt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  int wx, wy;
  ViewMap_RoomToWindow(g_runState.currentView, x, y, &wx, &wy);
  PixelUnsigned(result, Graphics_GetPixel(wx, wy));
}

void F_DrawGetPixel(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  F_DrawGetPixelExt(result, self, other, argc, args);
  ToColourWithoutAlpha(result);
}

void F_SurfaceSave(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int id = Arg_GetInt32(a, 0);
  const char* name = Arg_GetString(a, 1);
  if (!Surface_Exists(id)) {
    Error_ShowAction(kNoSurface, false);
    return;
  }
  SaveSurfaceRect(id, name, 0, 0, Surface_GetWidth(id), Surface_GetHeight(id));
}

// The rectangle is not clipped here: the read-back clips it to the texture.
void F_SurfaceSavePart(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  const int id = Arg_GetInt32(a, 0);
  const char* name = Arg_GetString(a, 1);
  const int x = Arg_GetInt32(a, 2);
  const int y = Arg_GetInt32(a, 3);
  const int w = Arg_GetInt32(a, 4);
  const int h = Arg_GetInt32(a, 5);
  if (!Surface_Exists(id)) {
    Error_ShowAction(kNoSurface, false);
    return;
  }
  SaveSurfaceRect(id, name, x, y, w, h);
}

void F_SurfaceGetPixelExt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const int id = Arg_GetInt32(a, 0);
  const int x = Arg_GetInt32(a, 1);
  const int y = Arg_GetInt32(a, 2);
  if (!Surface_Exists(id)) {
    Error_ShowAction(kNoSurface, false);
    return;
  }
  RValue_SetReal(result, 0.0);
  auto* block = static_cast<uint8_t*>(
      Graphics_ReadTexturePixels(Texture_GetTexture(Surface_GetTexture(id)), x, y, 1, 1));
  if (!block) return;
  // Bytes blue, green, red, alpha become red in the low byte, alpha on top.
  const uint32_t v = static_cast<uint32_t>(block[2]) | static_cast<uint32_t>(block[1]) << 8 |
                     static_cast<uint32_t>(block[0]) << 16 | static_cast<uint32_t>(block[3]) << 24;
  MemoryManager_Free(block);
  PixelUnsigned(result, v);
}

void F_SurfaceGetPixel(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  F_SurfaceGetPixelExt(result, self, other, argc, args);
  ToColourWithoutAlpha(result);
}
