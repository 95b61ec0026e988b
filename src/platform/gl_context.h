// An OpenGL 3.3 core context: on the window layer's window through SDL when
// there is one, else off-screen through EGL (Mesa's surfaceless platform, or a
// small pbuffer where that is missing).
#pragma once

#include "platform/gl_functions.h"

struct GLContextInfo {
  bool offscreen = false;
  GLLookup lookup = nullptr;
};

// window: the SDL window or null. False when no context could be made.
bool GLContext_Create(void* window, GLContextInfo* info);
void GLContext_Destroy();
// Shows the window's default framebuffer (nothing off-screen).
void GLContext_Swap();
// What the window's back buffer holds after the last swap, as the driver
// tells it (its buffer age): 1 the frame just shown, n the frame n swaps
// ago, 0 nothing defined (as before the first swap); -1 when the driver
// cannot tell, or off-screen.
int GLContext_BackBufferAge();
void GLContext_SetSwapInterval(bool vsync);
// Size of the window's drawable; false off-screen.
bool GLContext_DrawableSize(int* width, int* height);
