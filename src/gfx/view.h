// The view set-up everything draws through: the viewport, view and projection
// for a rectangle and angle, the visible-area bounds used for culling, and the
// screen size. The room pass that draws through the views comes with room
// drawing.
#pragma once

struct ViewBounds {
  int left = 0, top = 0, right = 0, bottom = 0;
};

void Graphics_SetViewport(int x, int y, int width, int height);
void Graphics_GetViewport(int* x, int* y, int* width, int* height);
void Graphics_SetView(float x, float y, float width, float height, float angle);
// The view rectangle and angle last set: x, y, width, height, angle.
void Graphics_GetView(float out[5]);
void Graphics_SetScreenSize(int width, int height);
void Graphics_GetScreenSize(int* width, int* height);
void Graphics_ComputeViewBounds(float x, float y, float width, float height, float angle);
void Graphics_MarkMatrixChanged();
void Graphics_UpdateViewBounds();
const ViewBounds& Graphics_VisibleBounds();
// Sets the visible-area bounds as given (room and GUI drawing) and marks the
// culling bounds for recomputation.
void Graphics_SetVisibleBounds(const ViewBounds& bounds);
const ViewBounds& Graphics_CullBounds();
// The screen size set by the graphics start-up before any viewport exists.
void Graphics_InitScreenSize(int width, int height);

// The factor from view ports to application-surface pixels, set by the room's
// drawing for the frame.
extern float g_viewScaleX;
extern float g_viewScaleY;
float View_GetScaleX();
float View_GetScaleY();
