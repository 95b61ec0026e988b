// Start-up, per-frame and shutdown entries of the graphics device that the boot
// sequence and the frame call.
#pragma once

#include <cstddef>
#include <cstdint>

void TexturesM_SetEmbeddedImages();
void Graphics_InitPrimitives();
void ViewMap_Reset();
bool Window_Create(int width, int height);
void Window_Destroy();
bool Window_Exists();
void Window_SetFocus();
void Display_SetAll(int width, int height, int frequency, int depth);
bool GR_D3D_Init(int width, int height, uint32_t flags);
void Display_StartupHook();
void Start_Frame();
void End_Frame(bool present);
void Graphics_Clear(uint32_t argb);
bool Graphics_GetInterpolation();
void Graphics_SetInterpolation(bool on);
void Texture_Shutdown();
void Graphics_Shutdown();
void InitD3DFunctions();
void InitShaderFunctions();
void Shader_Load(const uint8_t* data, uint32_t length);
// Index of the shader with exactly that name, -1 when there is none.
int Shader_Find(const char* name);
// The colour (0xBBGGRR) behind the drawing area of the main window.
void Window_SetColour(uint32_t colour);
// A texture page from one image of the texture chunk; its id.
int Texture_CreateFromData(const uint8_t* data, size_t available, int flags);
// Draws one splash frame from PNG bytes fitted to the window.
void Graphics_DrawSplash(const uint8_t* png, size_t size);
// Platform queries behind the os_ and browser_ variables.
double Platform_GetDevice();
double Platform_GetOSVersion();
double Platform_GetWindowWidth();
double Platform_GetWindowHeight();
// Before a modal dialog: leaves exclusive full screen.
void Display_LeaveFullscreen();
// The shader whose compilation failed last, and whether its fragment stage failed.
const char* Shader_GetFailedName();
bool Shader_FailedInFragment();
