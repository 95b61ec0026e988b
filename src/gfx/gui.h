// The GUI layer's geometry: where the application surface is shown in the
// window, the transform the draw-GUI events draw through, and its bounds. The
// GUI size and scaling the game asks for live in gui_size.h.
#pragma once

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
// Back-buffer coordinates, centred, to GUI coordinates.
const float* GUI_InverseMatrix();
