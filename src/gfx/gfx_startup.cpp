// Entries whose subjects are not built yet do the least the start sequence
// needs; each moves to its own file as its subject lands.
#include "gfx/gfx_startup.h"

#include <sys/utsname.h>

#include <cstdio>

#include "gfx/texture_table.h"

double Platform_GetDevice() { return -1.0; }

// The kernel release's major and minor numbers.
double Platform_GetOSVersion() {
  utsname name{};
  int major = 0;
  int minor = 0;
  if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return -1.0;
  return static_cast<double>(major) * 65536.0 + minor;
}

double Platform_GetWindowWidth() { return g_display.backBufferWidth; }
double Platform_GetWindowHeight() { return g_display.backBufferHeight; }
