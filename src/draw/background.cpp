#include "draw/background.h"

#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"
#include "draw/draw_startup.h"

namespace {

int32_t g_backgroundCount = 0;
char** g_backgroundNames = nullptr;
CBackground** g_backgrounds = nullptr;

}  // namespace

void CBackground::DrawPart(float, float, float, float, float, float, float, float, uint32_t, float) {}
void CBackground::DrawTiled(float, float, float, float, bool, bool, float, float, float, float, uint32_t, float) {}

int32_t Background_Count() { return g_backgroundCount; }

CBackground* Background_Get(int32_t index) {
  if (index < 0 || index >= g_backgroundCount) return nullptr;
  return g_backgrounds[index];
}

bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }

const char* Background_GetName(int32_t index) {
  if (!Background_Exists(index) || !g_backgroundNames[index]) return "<undefined>";
  return g_backgroundNames[index];
}

int Background_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < g_backgroundCount; ++i) {
    if (g_backgrounds[i] && g_backgroundNames[i] && std::strcmp(g_backgroundNames[i], name) == 0) return i;
  }
  return -1;
}

int32_t Background_New() {
  const int32_t index = g_backgroundCount;
  MemoryManager_Resize(g_backgrounds, sizeof(CBackground*) * (index + 1), __FILE__, __LINE__);
  MemoryManager_Resize(g_backgroundNames, sizeof(char*) * (index + 1), __FILE__, __LINE__);
  char name[64];
  std::snprintf(name, sizeof name, "__newbackground%d", index);
  g_backgrounds[index] = new CBackground();
  g_backgroundNames[index] = QZ_STRDUP(name);
  g_backgroundCount = index + 1;
  return index;
}

void Background_DeleteAll() {
  for (int32_t i = 0; i < g_backgroundCount; ++i) {
    delete g_backgrounds[i];
    MemoryManager_Free(g_backgroundNames[i]);
  }
  MemoryManager_Free(g_backgrounds);
  MemoryManager_Free(g_backgroundNames);
  g_backgrounds = nullptr;
  g_backgroundNames = nullptr;
  g_backgroundCount = 0;
}
