// Entries whose subjects are not built yet do the least the start sequence
// needs; each moves to its own file as its subject lands.
#include "gfx/gfx_startup.h"

#include <sys/utsname.h>

#include <cstdio>

#include "gfx/texture_table.h"
#include "io/input_state.h"

void TexturesM_SetEmbeddedImages() {}
void InitD3DFunctions() {}
void InitShaderFunctions() {}
void Shader_Load(const uint8_t*, uint32_t) {}
int Shader_Find(const char*) { return -1; }

// Image decoding comes with the texture pages: until then a page takes its id
// without a texture, which draws nothing.
int Texture_CreateFromData(const uint8_t*, size_t, int) {
  const int id = Texture_NewSlot();
  TextureSlot* slot = Texture_GetSlotForFill(id);
  slot->inUse = 1;
  slot->texture = nullptr;
  slot->texelWidth = slot->texelHeight = 1.0f;
  return id;
}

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

const char* Shader_GetFailedName() { return ""; }
bool Shader_FailedInFragment() { return false; }
// Until the views map the window to the room, a device's room position is
// its window position.
int Mouse_GetRoomX(int device) { return IO_GetDeviceMouseX(device); }
int Mouse_GetRoomY(int device) { return IO_GetDeviceMouseY(device); }
