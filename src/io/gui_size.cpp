/*
 * Holds the GUI layer's size settings and its inverse matrix, each with a reset.
 */
#include "io/gui_size.h"

GuiSize g_guiSize;

void GuiSize_Reset() { g_guiSize = GuiSize{}; }

float g_guiInverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

const float* GUI_InverseMatrix() { return g_guiInverse; }

void GUI_ResetInverse() {
  // Every fifth element (0, 5, 10, 15) is the diagonal.
  for (int i = 0; i < 16; ++i) g_guiInverse[i] = i % 5 == 0 ? 1.0f : 0.0f;
}
