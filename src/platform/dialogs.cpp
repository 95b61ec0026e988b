#include "platform/dialogs.h"

#include <cstdio>
#include <cstdlib>

void Platform_MessageBox(const char* text, const char* caption) {
  if (caption && *caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text ? text : "");
  } else {
    std::fprintf(stderr, "%s\n", text ? text : "");
  }
  std::fflush(stderr);
}

bool Platform_OpenFileDialog(const char* /*filter*/, std::string& path) {
  path.clear();
  return false;
}

bool Platform_HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

int Platform_ErrorDialog(const char* text, bool mayIgnore) {
  Platform_MessageBox(text, "Code Error");
  return mayIgnore ? 0 : 1;
}
