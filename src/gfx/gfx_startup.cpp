// The graphics device is not drawn yet: the window and device start succeed
// without drawing anything, so the whole start sequence runs.
#include "gfx/gfx_startup.h"

#include <sys/utsname.h>

#include <cstdio>

namespace {
bool g_windowExists = false;
bool g_interpolation = false;
int g_textureCount = 0;
}  // namespace

void TexturesM_SetEmbeddedImages() {}
void Graphics_InitPrimitives() {}
void ViewMap_Reset() {}
bool Window_Create(int, int) {
  g_windowExists = true;
  return true;
}
void Window_Destroy() { g_windowExists = false; }
bool Window_Exists() { return g_windowExists; }
void Window_SetFocus() {}
void Display_SetAll(int, int, int, int) {}
bool GR_D3D_Init(int, int, uint32_t) { return true; }
void Display_StartupHook() {}
void Start_Frame() {}
void End_Frame(bool) {}
void Graphics_Clear(uint32_t) {}
bool Graphics_GetInterpolation() { return g_interpolation; }
void Graphics_SetInterpolation(bool on) { g_interpolation = on; }
void Texture_Shutdown() { g_textureCount = 0; }
void Graphics_Shutdown() {}
void InitD3DFunctions() {}
void InitShaderFunctions() {}
void Shader_Load(const uint8_t*, uint32_t) {}
int Shader_Find(const char*) { return -1; }
void Window_SetColour(uint32_t) {}
int Texture_CreateFromData(const uint8_t*, size_t, int) { return g_textureCount++; }
void Graphics_DrawSplash(const uint8_t*, size_t) {}
double Platform_GetDevice() { return -1.0; }

// The kernel release's major and minor numbers.
double Platform_GetOSVersion() {
  utsname name{};
  int major = 0;
  int minor = 0;
  if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return -1.0;
  return static_cast<double>(major) * 65536.0 + minor;
}

double Platform_GetWindowWidth() { return 0.0; }
double Platform_GetWindowHeight() { return 0.0; }

void Display_LeaveFullscreen() {}
const char* Shader_GetFailedName() { return ""; }
bool Shader_FailedInFragment() { return false; }
