// The GUI layer's geometry: where the application surface is shown in the
// window, the transform the draw-GUI events draw through, and its bounds. The
// GUI size and scaling the game asks for, and the inverse transform, live in
// io/gui_size.h.
#pragma once

#include "io/gui_size.h"

// Where the application surface is shown, in back-buffer pixels.
void Window_GetAppSurfaceRect(int* left, int* top, int* right, int* bottom);
void GUI_ComputeTransform(float matrix[16], float inverse[16], float* scaleX, float* scaleY, float* offsetX,
                          float* offsetY);
// The view matrix becomes the GUI transform and the visible-area bounds the
// GUI rectangle.
void GUI_UpdateBounds();
// Viewport and projection over the whole back buffer, then GUI_UpdateBounds.
void GUI_SetProjection();
// Set by the room drawing while the draw-GUI events run.
void GUI_SetDrawing(bool on);
bool GUI_IsDrawing();

// Window pixels to room coordinates through ViewMap record n; the outputs are
// left alone when the record is not set or its port has no size.
void ViewMap_WindowToRoom(int n, int wx, int wy, int* rx, int* ry);
// Window pixels to room coordinates through the view under the position (the
// highest-numbered one containing it), or the room when no view takes the
// mouse.
void Mouse_WindowToRoom(int wx, int wy, int* rx, int* ry);
// A device's mouse position (0..9) in room coordinates; the window position
// without a room, (0, 0) past device 9.
void Mouse_GetDeviceRoomPos(int* x, int* y, int device);
int Mouse_GetRoomX(int device);
int Mouse_GetRoomY(int device);
// The window position of a device's mouse; device 0 is the system mouse.
void Mouse_GetWindowPos(int device, int* x, int* y);
int Window_MouseGetX();
int Window_MouseGetY();
// The mouse of device 0 through one view (window_view_mouse_get_x/_y).
int Window_ViewMouseGetX(int view);
int Window_ViewMouseGetY(int view);
