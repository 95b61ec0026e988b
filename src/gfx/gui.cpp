#include "gfx/gui.h"

#include <cmath>

#include "gfx/display.h"
#include "gfx/gui_size.h"
#include "gfx/matrix.h"
#include "gfx/view.h"
#include "world/run_state.h"

namespace {

constexpr float kNoOffset = 2147483648.0f;

float g_inverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

void Window_GetAppSurfaceRect(int* left, int* top, int* right, int* bottom) {
  const int bw = g_display.backBufferWidth, bh = g_display.backBufferHeight;
  const ApplicationSurfaceState& app = g_runState.applicationSurface;
  *left = *top = 0;
  *right = bw;
  *bottom = bh;
  if (!g_display.keepAspect || !app.inUse || app.width <= 0 || app.height <= 0) return;
  const float sw = static_cast<float>(app.width), sh = static_cast<float>(app.height);
  const float r = sw / sh;
  if (static_cast<float>(bh) > static_cast<float>(bw) / r) {
    const float drawn = (sh / sw) * static_cast<float>(bw);
    *top = static_cast<int>((static_cast<float>(bh) - drawn) * 0.5f);
    *bottom = static_cast<int>(static_cast<float>(*top) + drawn);
  } else {
    const float drawn = static_cast<float>(bh) * r;
    *left = static_cast<int>((static_cast<float>(bw) - drawn) * 0.5f);
    *right = static_cast<int>(static_cast<float>(*left) + drawn);
  }
}

void GUI_ComputeTransform(float matrix[16], float inverse[16], float* scaleX, float* scaleY, float* offsetX,
                          float* offsetY) {
  Matrix_Identity(matrix);
  Matrix_Identity(inverse);
  const float bw = static_cast<float>(g_display.backBufferWidth), bh = static_cast<float>(g_display.backBufferHeight);
  const GuiSize& gui = g_guiSize;
  if (gui.maximise) {
    *offsetX = -std::floor(bw * 0.5f) + (gui.xoffset != kNoOffset ? gui.xoffset : 0.0f);
    *offsetY = -std::floor(bh * 0.5f) + (gui.yoffset != kNoOffset ? gui.yoffset : 0.0f);
    *scaleX = gui.xscale;
    *scaleY = gui.yscale;
  } else {
    int left, top, right, bottom;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    const float w = static_cast<float>(right - left), h = static_cast<float>(bottom - top);
    *scaleX = gui.width > 0 ? w / static_cast<float>(gui.width) : 1.0f;
    *scaleY = gui.height > 0 ? h / static_cast<float>(gui.height) : 1.0f;
    *offsetX = -std::floor(w * 0.5f);
    *offsetY = -std::floor(h * 0.5f);
  }
  // A GUI squeezed to nothing keeps one unit per pixel.
  if (!(*scaleX > 0.0f) || !std::isfinite(*scaleX)) *scaleX = 1.0f;
  if (!(*scaleY > 0.0f) || !std::isfinite(*scaleY)) *scaleY = 1.0f;
  for (const int i : {0, 4, 8}) {
    matrix[i] *= *scaleX;
    matrix[i + 1] *= *scaleY;
    inverse[i] *= 1.0f / *scaleX;
    inverse[i + 1] *= 1.0f / *scaleY;
  }
  matrix[12] += *offsetX;
  matrix[13] += *offsetY;
  matrix[14] += 1.0f;
  inverse[12] += -(bw * 0.5f + *offsetX) / *scaleX;
  inverse[13] += -(bh * 0.5f + *offsetY) / *scaleY;
  inverse[14] -= 1.0f;
}

void GUI_UpdateBounds() {
  float matrix[16];
  float sx, sy, ox, oy;
  GUI_ComputeTransform(matrix, g_inverse, &sx, &sy, &ox, &oy);
  Graphics_SetMatrix(MATRIX_VIEW, matrix);
  const float hw = static_cast<float>(g_display.backBufferWidth) * 0.5f;
  const float hh = static_cast<float>(g_display.backBufferHeight) * 0.5f;
  ViewBounds b;
  b.left = static_cast<int>(std::floor((-hw - ox) / sx));
  b.right = static_cast<int>(std::ceil((hw - ox) / sx));
  b.top = static_cast<int>(std::floor((-hh - oy) / sy));
  b.bottom = static_cast<int>(std::ceil((hh - oy) / sy));
  Graphics_SetVisibleBounds(b);
}

void GUI_SetProjection() {
  const int bw = g_display.backBufferWidth, bh = g_display.backBufferHeight;
  Graphics_SetViewport(0, 0, bw, bh);
  float projection[16];
  Matrix_BuildOrtho(projection, static_cast<float>(bw), -static_cast<float>(bh), 1.0f, 32000.0f);
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
  GUI_UpdateBounds();
}

void GUI_SetDrawing(bool on) { g_guiSize.drawing = on ? 1 : 0; }
bool GUI_IsDrawing() { return g_guiSize.drawing != 0; }
const float* GUI_InverseMatrix() { return g_inverse; }
