#define QZ_SDL_LIBRARY_TABLE
#include "platform/sdl_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <type_traits>

namespace {

SdlLibrary g_sdlTable;
bool g_tried = false;
bool g_sdlLoaded = false;

// A function of the table that does nothing and returns zero.
template <typename R, typename... A>
void Stub(R (*&fn)(A...)) {
  fn = [](A...) -> R {
    if constexpr (!std::is_void_v<R>) return R{};
  };
}

void SdlLoad() {
  g_tried = true;
  // In a process that is already linked with SDL this is the same library.
  void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
  bool all = library != nullptr;
  if (library) {
#define QZ_SDL_LOOKUP(name)                                                        \
  g_sdlTable.name = reinterpret_cast<decltype(g_sdlTable.name)>(dlsym(library, #name)); \
  all = all && g_sdlTable.name != nullptr;
    QZ_SDL_FUNCTIONS(QZ_SDL_LOOKUP)
#undef QZ_SDL_LOOKUP
  }
  if (all) {
    g_sdlLoaded = true;
    return;
  }
  std::fprintf(stderr, "SDL 2 could not be loaded (%s): running without a display\n",
               library ? "a function is missing" : dlerror());
#define QZ_SDL_STUB(name) Stub(g_sdlTable.name);
  QZ_SDL_FUNCTIONS(QZ_SDL_STUB)
#undef QZ_SDL_STUB
  // No subsystem starts.
  g_sdlTable.SDL_InitSubSystem = [](Uint32) { return -1; };
}

}  // namespace

const SdlLibrary& Sdl_Library() {
  if (!g_tried) [[unlikely]] SdlLoad();
  return g_sdlTable;
}

bool Sdl_Loaded() { return g_sdlLoaded; }
