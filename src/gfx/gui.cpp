/*
 * Maps between window pixels, the GUI layer and room coordinates. Window_GetAppSurfaceRect finds
 * the rectangle of the back buffer that shows the application surface, and both halves of the code
 * build on it. GUI_SetProjection sets viewport and projection and ends in GUI_UpdateBounds, which
 * turns g_guiSize and that rectangle into the view matrix, the stored inverse and the visible
 * bounds. On the mouse side a window position goes through Mouse_WindowToRoom, which tries the
 * visible views through ViewMap_WindowToRoom; the rectangle's left and top must be taken off
 * before that last call.
 */
#include "gfx/gui.h"

#include <cmath>

#include "gfx/display.h"
#include "io/gui_size.h"
#include "gfx/matrix.h"
#include "gfx/view.h"
#include "gfx/view_map.h"
#include "gfx/window.h"
#include "io/input_state.h"
#include "io/input_events.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

// Stands for an offset that was not given: GUI_ComputeTransform then adds 0 to the centring
// offset.
constexpr float kNoOffset = 2147483648.0f;

// A float as an int: truncated, or rounded to nearest (ties to even); NaN
// and values past the int range give 0.
int ToInt(double v, bool round) {
  if (round) v = std::nearbyint(v);
  // Written as a negated range test so that NaN, which fails both comparisons, ends here too. The
  // lower bound lies one below the smallest int because -2147483648.5 still truncates to a valid
  // value.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return static_cast<int>(v);
}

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
  // A back buffer taller than the surface's shape gets bars above and below, otherwise at the
  // sides. With a 640x480 surface in 1920x1080, r is 1.333 and 1920 / r is 1440, which 1080 does
  // not exceed; drawn is then 1080 * 1.333 = 1440 and the rectangle runs from x 240 to 1680.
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
  // Elements 0, 4, 8 hold the x column and 1, 5, 9 the y column. The scale goes in before the
  // offsets are added, so the offsets stay in back-buffer pixels.
  for (const int i : {0, 4, 8}) {
    matrix[i] *= *scaleX;
    matrix[i + 1] *= *scaleY;
    inverse[i] *= 1.0f / *scaleX;
    inverse[i + 1] *= 1.0f / *scaleY;
  }
  matrix[12] += *offsetX;
  matrix[13] += *offsetY;
  matrix[14] += 1.0f;
  // The inverse takes back-buffer pixels counted from the top left corner, hence the extra half
  // buffer, and gives GUI units. With a 1440-pixel rectangle in a 1920-pixel buffer and a GUI
  // width of 640, scaleX is 2.25 and offsetX -720, so pixel 240 gives (240 - 960 + 720) / 2.25 =
  // 0.
  inverse[12] += -(bw * 0.5f + *offsetX) / *scaleX;
  inverse[13] += -(bh * 0.5f + *offsetY) / *scaleY;
  inverse[14] -= 1.0f;
}

void GUI_UpdateBounds() {
  float matrix[16];
  float sx, sy, ox, oy;
  GUI_ComputeTransform(matrix, g_guiInverse, &sx, &sy, &ox, &oy);
  Graphics_SetMatrix(MATRIX_VIEW, matrix);
  const float hw = static_cast<float>(g_display.backBufferWidth) * 0.5f;
  const float hh = static_cast<float>(g_display.backBufferHeight) * 0.5f;
  ViewBounds b;
  // Solves position = gui * scale + offset for the buffer's edges and rounds outwards, so that
  // partly covered units count as visible. With hw 960, ox -720 and sx 2.25 the edges are -106.67
  // and 746.67, giving -107 to 747: the bars beside the GUI are inside the bounds.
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

void ViewMap_WindowToRoom(int n, int wx, int wy, int* rx, int* ry) {
  const ViewMapRecord* r = ViewMap_Get(n);
  if (!r || !r->set || r->portWidth == 0.0f || r->portHeight == 0.0f) return;
  int left, top, right, bottom;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  const ApplicationSurfaceState& app = g_runState.applicationSurface;
  // The bars lie on both sides, so twice left and top come off the client size.
  const double cw = Window_GetClientWidth() - 2.0 * left, ch = Window_GetClientHeight() - 2.0 * top;
  const double scaleX = View_GetScaleX(), scaleY = View_GetScaleY();
  // A client area or view scale of no size maps nothing.
  if (!(cw > 0.0) || !(ch > 0.0) || !(scaleX != 0.0) || !(scaleY != 0.0)) return;
  const double sx = app.width / cw, sy = app.height / ch;
  // Truncated before the port's corner is taken off: with 1440 client pixels over a 640-pixel
  // surface and a scale of 1, wx 721 gives 320.44 and px 320.
  int px = ToInt(wx * sx / scaleX, false), py = ToInt(wy * sy / scaleY, false);
  px -= ToInt(r->portX, false);
  py -= ToInt(r->portY, false);
  const double x = static_cast<double>(px) * r->viewWidth / r->portWidth;
  const double y = static_cast<double>(py) * r->viewHeight / r->portHeight;
  if (std::fabs(r->angle) < 0.01f) {
    *rx = ToInt(r->viewX + x, true);
    *ry = ToInt(r->viewY + y, true);
    return;
  }
  // Turns the point about the view's centre. At an angle of 90, cos(a) is 0 and sin(a) is -1, so a
  // point 10 to the right of the centre (dx 10, dy 0) ends 10 below it.
  const double a = -r->angle * 3.14159265358979323846 / 180.0;
  const double dx = x - r->viewWidth * 0.5, dy = y - r->viewHeight * 0.5;
  *rx = ToInt(r->viewX + r->viewWidth * 0.5 + std::cos(a) * dx + std::sin(a) * dy, true);
  *ry = ToInt(r->viewY + r->viewHeight * 0.5 - std::sin(a) * dx + std::cos(a) * dy, true);
}

void Mouse_WindowToRoom(int wx, int wy, int* rx, int* ry) {
  int left, top, right, bottom;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  wx -= left;
  wy -= top;
  const CRoom* room = g_runState.currentRoom;
  int views[kRoomViewCount];
  int count = 0;
  if (room) {
    for (int v = 0; v < kRoomViewCount; ++v) {
      const ViewMapRecord* r = ViewMap_Get(v);
      if (r && r->set && room->views[v].visible && room->views[v].surfaceId == -1) views[count++] = v;
    }
  }
  if (count > 0) {
    int lowestX = *rx, lowestY = *ry;
    for (int i = count - 1; i >= 0; --i) {
      // Starts from the caller's values because ViewMap_WindowToRoom may leave its outputs alone;
      // *rx and *ry must therefore be set on entry.
      int x = *rx, y = *ry;
      ViewMap_WindowToRoom(views[i], wx, wy, &x, &y);
      const ViewMapRecord* r = ViewMap_Get(views[i]);
      if (x >= r->viewX && x < r->viewX + r->viewWidth && y >= r->viewY && y < r->viewY + r->viewHeight) {
        *rx = x;
        *ry = y;
        return;
      }
      // Index 0 is the lowest-numbered view and is tried last. Its mapping is the answer when no
      // view contains the position, so the result can lie outside that view.
      if (i == 0) {
        lowestX = x;
        lowestY = y;
      }
    }
    *rx = lowestX;
    *ry = lowestY;
    return;
  }
  const double cw = Window_GetClientWidth() - 2.0 * left, ch = Window_GetClientHeight() - 2.0 * top;
  double fx = 1.0, fy = 1.0;
  if (room) {
    // A client area of no size keeps the factors at 1.
    if (cw > 0.0) fx = room->width / cw;
    if (ch > 0.0) fy = room->height / ch;
  }
  *rx = ToInt(wx * fx, false);
  *ry = ToInt(wy * fy, false);
}

void Mouse_GetWindowPos(int device, int* x, int* y) {
  // The step's copy, so that a played-back run sees its recorded positions.
  *x = IO_GetDeviceMouseX(device);
  *y = IO_GetDeviceMouseY(device);
}

void Mouse_GetDeviceRoomPos(int* x, int* y, int device) {
  *x = *y = 0;
  if (device < 0 || device > 9) return;
  int wx, wy;
  Mouse_GetWindowPos(device, &wx, &wy);
  if (g_runState.currentRoom) {
    Mouse_WindowToRoom(wx, wy, x, y);
  } else {
    *x = wx;
    *y = wy;
  }
}

int Mouse_GetRoomX(int device) {
  int x, y;
  Mouse_GetDeviceRoomPos(&x, &y, device);
  return x;
}

int Mouse_GetRoomY(int device) {
  int x, y;
  Mouse_GetDeviceRoomPos(&x, &y, device);
  return y;
}

int Window_MouseGetX() {
  int x, y;
  Mouse_GetWindowPos(0, &x, &y);
  return x;
}

int Window_MouseGetY() {
  int x, y;
  Mouse_GetWindowPos(0, &x, &y);
  return y;
}

int Window_ViewMouseGetX(int view) {
  int left, top, right, bottom;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  // The rectangle's corner is the result when the view maps nothing.
  int x = left, y = top;
  ViewMap_WindowToRoom(view, Window_MouseGetX() - left, Window_MouseGetY() - top, &x, &y);
  return x;
}

int Window_ViewMouseGetY(int view) {
  int left, top, right, bottom;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  int x = left, y = top;
  ViewMap_WindowToRoom(view, Window_MouseGetX() - left, Window_MouseGetY() - top, &x, &y);
  return y;
}
