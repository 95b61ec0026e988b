// The GUI layer's size and scaling, as display_set_gui_size and
// display_set_gui_maximise leave them.
#pragma once

#include <cstdint>

struct GuiSize {
  int32_t width = -1;   // -1: follow the window
  int32_t height = -1;
  uint8_t maximise = 0;
  float xscale = 1.0f;
  float yscale = 1.0f;
  float xoffset = 2147483648.0f;  // none given
  float yoffset = 2147483648.0f;
  float windowToViewX = 1.0f;
  float windowToViewY = 1.0f;
  uint8_t drawing = 0;
};

extern GuiSize g_guiSize;

// Back to the defaults (the start of every load of the game data).
void GuiSize_Reset();

// Back-buffer coordinates, centred, to GUI coordinates: the inverse of the GUI
// transform, which the GUI pass computes into it (gfx/gui.cpp); the virtual
// keys map touches through it.
extern float g_guiInverse[16];
const float* GUI_InverseMatrix();
// The inverse back to identity, as before any GUI transform was computed.
void GUI_ResetInverse();
