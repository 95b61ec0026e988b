// Start-up, per-frame and shutdown entries of the graphics device that the boot
// sequence and the frame call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gui.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "gfx/shader.h"
#include "gfx/view_map.h"
#include "gfx/window.h"

void Texture_Shutdown();
void InitD3DFunctions();
// The "Buffers.." group's vertex buffer functions and its copies between
// buffers and surfaces; the "Shaders.." group's vertex format functions.
void InitVertexBufferFunctions();
void InitBufferSurfaceFunctions();
void InitVertexFormatFunctions();
// The vertex format table at shutdown, the format still under construction,
// and both at once (a game restart).
void VertexFormat_FreeAll();
void VertexFormat_FreeSpareTable();
void VertexFormat_Reset();
// Draws one splash frame from PNG bytes fitted to the window; null frees the
// picture's texture.
void Graphics_DrawSplash(const uint8_t* png, size_t size);
// Platform queries behind the os_ and browser_ variables.
double Platform_GetDevice();
double Platform_GetOSVersion();
double Platform_GetWindowWidth();
double Platform_GetWindowHeight();
