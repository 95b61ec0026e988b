#include "platform/dialogs.h"

#include <cstdio>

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
