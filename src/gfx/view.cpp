/*
 * Holds the viewport, view rectangle, screen size and the bounds used for culling. SetView stores
 * the rectangle, computes the visible bounds and sets the view and projection matrices. Changes to
 * the visible bounds or matrices only mark the culling bounds dirty; UpdateViewBounds recomputes
 * them from the world matrix, and must run before CullBounds is read for a current answer.
 */
#include "gfx/view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/display.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "platform/gl_device.h"

namespace {

int g_viewport[4] = {0, 0, 0, 0};
int g_screenWidth = 0, g_screenHeight = 0;
float g_view[5] = {0, 0, 0, 0, 0};
ViewBounds g_visible, g_cull;
bool g_boundsDirty = true;

}  // namespace

void Graphics_SetViewport(int x, int y, int width, int height) {
  // Without a device even the stored viewport stays as it was.
  if (!Device_Exists()) return;
  // Vertices already batched belong to the old viewport, so they are drawn before it changes.
  GraphicsFlush();
  g_viewport[0] = x;
  g_viewport[1] = y;
  g_viewport[2] = width;
  g_viewport[3] = height;
  Device_SetViewport(x, y, width, height, 0.0f, 1.0f);
}

void Graphics_GetViewport(int* x, int* y, int* width, int* height) {
  *x = g_viewport[0];
  *y = g_viewport[1];
  *width = g_viewport[2];
  *height = g_viewport[3];
}

void Graphics_SetView(float x, float y, float width, float height, float angle) {
  g_view[0] = x;
  g_view[1] = y;
  g_view[2] = width;
  g_view[3] = height;
  g_view[4] = angle;
  Graphics_ComputeViewBounds(x, y, width, height, angle);
  // Degrees to radians with the sign turned. At angle 90 the up vector is about (-1, 0, 0).
  const float a = static_cast<float>(-angle * 3.14159265358979323846 / 180.0);
  const float cx = x + width * 0.5f, cy = y + height * 0.5f;
  // An unrotated view (most of them) needs no sine: sin(±0) is that zero.
  const float up[3] = {a == 0.0f ? a : std::sin(a), a == 0.0f ? 1.0f : std::cos(a), 0.0f};
  const float at[3] = {cx, cy, 0.0f};
  float view[16], projection[16];
  Graphics_ProjectionNear = 1.0f;
  Graphics_ProjectionFar = 32000.0f;
  if (Graphics_3DMode && Graphics_Perspective) {
    // The projection is 1 wide and height / width high at distance 1, so standing width away makes
    // the plane z = 0 fit the rectangle: 640 by 480 at distance 640.
    const float eye[3] = {cx, cy, -width};
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildPerspective(projection, 1.0f, height / width, 1.0f, 32000.0f);
    Graphics_ProjectionIsOrtho = false;
  } else {
    // From z = -16000, the near and far distances 1 and 32000 cover depths from -15999 to 16000.
    const float eye[3] = {cx, cy, -16000.0f};
    Matrix_BuildLookAt(view, eye, at, up);
    // Outside 3D mode the height is negated, which flips the y axis.
    Matrix_BuildOrtho(projection, width, Graphics_3DMode ? height : -height, 1.0f, 32000.0f);
    Graphics_ProjectionIsOrtho = true;
  }
  Graphics_SetMatrix(MATRIX_VIEW, view);
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
  Graphics_MarkMatrixChanged();
}

void Graphics_GetView(float out[5]) {
  for (int i = 0; i < 5; ++i) out[i] = g_view[i];
}

void Graphics_SetScreenSize(int width, int height) {
  // The size is cut to the display: asking for 2560x1440 on a 1920x1080 display stores 1920x1080.
  width = std::min(width, Display_GetWidth());
  height = std::min(height, Display_GetHeight());
  // An unchanged size returns before the view is touched, so a view set earlier survives.
  if (width == g_screenWidth && height == g_screenHeight) return;
  g_screenWidth = width;
  g_screenHeight = height;
  if (Device_Exists()) {
    GraphicsFlush();
    Graphics_SetViewport(0, 0, width, height);
  }
  // A new size resets the view to the whole screen without rotation, with or without a device.
  Graphics_SetView(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void Graphics_GetScreenSize(int* width, int* height) {
  *width = g_screenWidth;
  *height = g_screenHeight;
}

// Stores the size as given: no cut to the display, and neither viewport nor view is set.
void Graphics_InitScreenSize(int width, int height) {
  g_screenWidth = width;
  g_screenHeight = height;
}

void Graphics_ComputeViewBounds(float x, float y, float width, float height, float angle) {
  if (std::fabs(angle) < 0.001f) {
    // The casts truncate toward zero, so the margin widens the box to cover partly visible pixels:
    // x = 10.5 and width 100 give left 9 and right 111.
    g_visible.left = static_cast<int>(x - 0.999f);
    g_visible.top = static_cast<int>(y - 0.999f);
    g_visible.right = static_cast<int>(x + width + 0.999f);
    g_visible.bottom = static_cast<int>(y + height + 0.999f);
  } else {
    const double a = angle * 3.14159265358979323846 / 180.0;
    // Size of the upright box around the rotated rectangle, sharing its centre. 640x480 at 90
    // degrees gives about 480 by 640, so left is near x + 80 and top near y - 80.
    const double rw = std::fabs(std::cos(a)) * width + std::fabs(std::sin(a)) * height;
    const double rh = std::fabs(std::sin(a)) * width + std::fabs(std::cos(a)) * height;
    g_visible.left = static_cast<int>(x + (width - rw) * 0.5);
    g_visible.top = static_cast<int>(y + (height - rh) * 0.5);
    g_visible.right = static_cast<int>(x + (width + rw) * 0.5);
    g_visible.bottom = static_cast<int>(y + (height + rh) * 0.5);
  }
  g_boundsDirty = true;
}

void Graphics_MarkMatrixChanged() { g_boundsDirty = true; }

void Graphics_UpdateViewBounds() {
  if (!g_boundsDirty) return;
  float m[16];
  Graphics_GetMatrix(MATRIX_WORLD, m);
  // A world matrix without an inverse cannot map the corners back, so the visible bounds are used
  // as they are.
  if (!Matrix_Invert(m)) {
    g_cull = g_visible;
    g_boundsDirty = false;
    return;
  }
  const float corners[4][2] = {{static_cast<float>(g_visible.left), static_cast<float>(g_visible.top)},
                               {static_cast<float>(g_visible.right), static_cast<float>(g_visible.top)},
                               {static_cast<float>(g_visible.right), static_cast<float>(g_visible.bottom)},
                               {static_cast<float>(g_visible.left), static_cast<float>(g_visible.bottom)}};
  // Maps the visible corners into the space before the world transform and boxes them. With a
  // world shift of 100 in x, visible 0..640 becomes -100..540.
  for (int i = 0; i < 4; ++i) {
    const int X = static_cast<int>(corners[i][0] * m[0] + corners[i][1] * m[4] + m[12]);
    const int Y = static_cast<int>(corners[i][0] * m[1] + corners[i][1] * m[5] + m[13]);
    // The first corner starts the box afresh; otherwise the previous bounds would be merged in.
    if (i == 0) {
      g_cull = ViewBounds{X, Y, X, Y};
    } else {
      g_cull.left = std::min(g_cull.left, X);
      g_cull.top = std::min(g_cull.top, Y);
      g_cull.right = std::max(g_cull.right, X);
      g_cull.bottom = std::max(g_cull.bottom, Y);
    }
  }
  g_boundsDirty = false;
}

const ViewBounds& Graphics_VisibleBounds() { return g_visible; }

void Graphics_SetVisibleBounds(const ViewBounds& bounds) {
  g_visible = bounds;
  g_boundsDirty = true;
}
// Returns the last computed bounds without checking whether they are dirty.
const ViewBounds& Graphics_CullBounds() { return g_cull; }

float g_viewScaleX = 1.0f;
float g_viewScaleY = 1.0f;

float View_GetScaleX() { return g_viewScaleX; }
float View_GetScaleY() { return g_viewScaleY; }
