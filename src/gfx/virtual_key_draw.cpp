/*
 * Draws the shown virtual keys as one batch of white triangles on top of the frame. It swaps the
 * three matrices for a window-pixel projection, scales each key from GUI units into the app
 * surface's rectangle, flushes, and puts the caller's matrices back.
 */
#include "gfx/virtual_key_draw.h"

#include <cmath>
#include <vector>

#include "gfx/display.h"
#include "gfx/gui.h"
#include "gfx/matrix.h"
#include "gfx/vertex_batch.h"
#include "gfx/window.h"
#include "io/gui_size.h"
#include "io/virtual_keys.h"

void VirtualKeys_Draw() {
  const std::vector<VirtualKey>& keys = IO_GetVirtualKeys();
  int shown = 0;
  for (const VirtualKey& k : keys) shown += (k.flags & kVirtualKeyShown) ? 1 : 0;
  if (shown == 0) return;
  const int ww = g_display.backBufferWidth, wh = g_display.backBufferHeight;
  if (ww <= 0 || wh <= 0) return;
  // A negative GUI size falls back to the back buffer's; a size of 0 is kept and ends the draw
  // below.
  const double gw = g_guiSize.width >= 0 ? g_guiSize.width : ww;
  const double gh = g_guiSize.height >= 0 ? g_guiSize.height : wh;
  if (gw <= 0 || gh <= 0) return;
  // An orthographic projection of the window, over what the frame drew.
  float world[16], view[16], projection[16];
  Graphics_GetMatrix(MATRIX_WORLD, world);
  Graphics_GetMatrix(MATRIX_VIEW, view);
  Graphics_GetMatrix(MATRIX_PROJECTION, projection);
  float identity[16], shift[16], ortho[16];
  Matrix_Identity(identity);
  Matrix_BuildTranslation(shift, -std::floor(ww * 0.5f), -std::floor(wh * 0.5f), 1.0f);
  Matrix_BuildOrtho(ortho, static_cast<float>(ww), -static_cast<float>(wh), 1.0f, 32000.0f);
  Graphics_SetMatrix(MATRIX_WORLD, identity);
  Graphics_SetMatrix(MATRIX_VIEW, shift);
  Graphics_SetMatrix(MATRIX_PROJECTION, ortho);
  int left = 0, top = 0, right = 0, bottom = 0;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  // Six vertices per key: this count and the loop must use the same flag test, or the writes
  // overrun the batch.
  auto* v = static_cast<SVertexTexColour*>(Graphics_AllocVerts(DEVPT_TRIANGLELIST, nullptr, 24, 6 * shown));
  if (v) {
    // Takes the margins as equal on both sides: with gw 320, ww 1000 and left 100, x 160 gives 160
    // / 320 * 800 + 100 = 500.
    const auto sx = [&](double x) { return static_cast<float>(x / gw * (ww - 2 * left) + left); };
    const auto sy = [&](double y) { return static_cast<float>(y / gh * (wh - 2 * top) + top); };
    for (const VirtualKey& k : keys) {
      if (!(k.flags & kVirtualKeyShown)) continue;
      const float x1 = sx(k.x), y1 = sy(k.y), x2 = sx(k.right), y2 = sy(k.bottom);
      const float corners[6][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y1}};
      for (const auto& c : corners) *v++ = SVertexTexColour{c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
    }
    // Flushed while the window projection is still set, so the keys are not drawn with the
    // restored matrices.
    GraphicsFlush();
  }
  Graphics_SetMatrix(MATRIX_WORLD, world);
  Graphics_SetMatrix(MATRIX_VIEW, view);
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
}
