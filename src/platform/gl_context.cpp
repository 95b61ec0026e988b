#include "platform/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include "platform/sdl_library.h"

#include <dlfcn.h>

#include <cstring>

namespace {

// libEGL (and the dispatch library under it) is loaded with the first
// off-screen context, not when every game starts: a run with a window makes
// its context through SDL, and a run without graphics makes none.
#define QZ_EGL_FUNCTIONS(X) \
  X(eglBindAPI)             \
  X(eglChooseConfig)        \
  X(eglCreateContext)       \
  X(eglCreatePbufferSurface) \
  X(eglDestroyContext)      \
  X(eglDestroySurface)      \
  X(eglGetCurrentContext)  \
  X(eglGetCurrentDisplay)   \
  X(eglGetCurrentSurface)   \
  X(eglGetDisplay)          \
  X(eglGetProcAddress)      \
  X(eglInitialize)          \
  X(eglMakeCurrent)         \
  X(eglQueryString)         \
  X(eglQuerySurface)

struct EglLibrary {
#define QZ_EGL_MEMBER(name) decltype(&::name) name;
  QZ_EGL_FUNCTIONS(QZ_EGL_MEMBER)
#undef QZ_EGL_MEMBER
};

EglLibrary g_egl;

// Fills the table once; false when the library or a function is missing.
bool LoadEgl() {
  static bool tried = false, loaded = false;
  if (tried) return loaded;
  tried = true;
  void* library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
#define QZ_EGL_LOOKUP(name)                                                    \
  g_egl.name = reinterpret_cast<decltype(g_egl.name)>(dlsym(library, #name)); \
  if (!g_egl.name) return false;
  QZ_EGL_FUNCTIONS(QZ_EGL_LOOKUP)
#undef QZ_EGL_LOOKUP
  loaded = true;
  return true;
}

}  // namespace

// Every EGL call below goes through the table, filled before the first
// display is asked for (no display, no call).
#define eglBindAPI g_egl.eglBindAPI
#define eglChooseConfig g_egl.eglChooseConfig
#define eglCreateContext g_egl.eglCreateContext
#define eglCreatePbufferSurface g_egl.eglCreatePbufferSurface
#define eglDestroyContext g_egl.eglDestroyContext
#define eglDestroySurface g_egl.eglDestroySurface
#define eglGetCurrentContext g_egl.eglGetCurrentContext
#define eglGetCurrentDisplay g_egl.eglGetCurrentDisplay
#define eglGetCurrentSurface g_egl.eglGetCurrentSurface
#define eglGetDisplay g_egl.eglGetDisplay
#define eglGetProcAddress g_egl.eglGetProcAddress
#define eglInitialize g_egl.eglInitialize
#define eglMakeCurrent g_egl.eglMakeCurrent
#define eglQueryString g_egl.eglQueryString
#define eglQuerySurface g_egl.eglQuerySurface

namespace {

SDL_Window* g_window = nullptr;
SDL_GLContext g_sdlContext = nullptr;
EGLDisplay g_eglDisplay = EGL_NO_DISPLAY;
EGLContext g_eglContext = EGL_NO_CONTEXT;
EGLSurface g_eglSurface = EGL_NO_SURFACE;

// How the age of the window's back buffer is asked for: through GLX or EGL,
// whichever made SDL's context, where the driver offers the buffer-age
// extension.
enum class AgeQuery { kNone, kGlx, kEgl };
AgeQuery g_ageQuery = AgeQuery::kNone;
int g_backBufferAge = -1;

// The few GLX entry points the age needs, taken from the GL library SDL
// loaded (declared here with opaque handles: nothing else of GLX is used).
constexpr int kGlxScreen = 0x800C;
constexpr int kGlxBackBufferAge = 0x20F4;
struct GlxAge {
  void* (*getCurrentContext)() = nullptr;
  void* (*getCurrentDisplay)() = nullptr;
  unsigned long (*getCurrentDrawable)() = nullptr;
  int (*queryContext)(void*, void*, int, int*) = nullptr;
  const char* (*queryExtensionsString)(void*, int) = nullptr;
  void (*queryDrawable)(void*, unsigned long, int, unsigned int*) = nullptr;
};
GlxAge g_glx;

void* SdlLookup(const char* name) { return SDL_GL_GetProcAddress(name); }
void* EglLookup(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

void EglRelease() {
  if (g_eglDisplay != EGL_NO_DISPLAY) {
    eglMakeCurrent(g_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (g_eglSurface != EGL_NO_SURFACE) eglDestroySurface(g_eglDisplay, g_eglSurface);
    if (g_eglContext != EGL_NO_CONTEXT) eglDestroyContext(g_eglDisplay, g_eglContext);
    // The display stays initialised: terminating it unloads the driver, whose
    // lasting allocations then can no longer be told apart, and the next
    // device takes it up again.
  }
  g_eglDisplay = EGL_NO_DISPLAY;
  g_eglContext = EGL_NO_CONTEXT;
  g_eglSurface = EGL_NO_SURFACE;
}

bool EglCreate() {
  // The off-screen context lives for the process: a new device takes it up
  // again (the driver keeps allocations that only it can reach).
  if (g_eglContext != EGL_NO_CONTEXT) {
    return eglMakeCurrent(g_eglDisplay, g_eglSurface, g_eglSurface, g_eglContext) == EGL_TRUE;
  }
  if (!LoadEgl()) return false;
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  bool surfaceless = false;
  if (getPlatformDisplay && HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    g_eglDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    surfaceless = g_eglDisplay != EGL_NO_DISPLAY;
  }
  if (g_eglDisplay == EGL_NO_DISPLAY) g_eglDisplay = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (g_eglDisplay == EGL_NO_DISPLAY) return false;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(g_eglDisplay, &major, &minor)) {
    g_eglDisplay = EGL_NO_DISPLAY;
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    EglRelease();
    return false;
  }
  const char* displayExtensions = eglQueryString(g_eglDisplay, EGL_EXTENSIONS);
  const bool noSurface = HasExtension(displayExtensions, "EGL_KHR_surfaceless_context");
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_SURFACE_TYPE,    noSurface && surfaceless ? 0 : EGL_PBUFFER_BIT,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(g_eglDisplay, configAttributes, &config, 1, &count) || count < 1) {
    EglRelease();
    return false;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  g_eglContext = eglCreateContext(g_eglDisplay, config, EGL_NO_CONTEXT, contextAttributes);
  if (g_eglContext == EGL_NO_CONTEXT) {
    EglRelease();
    return false;
  }
  if (!noSurface) {
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    g_eglSurface = eglCreatePbufferSurface(g_eglDisplay, config, pbufferAttributes);
    if (g_eglSurface == EGL_NO_SURFACE) {
      EglRelease();
      return false;
    }
  }
  if (!eglMakeCurrent(g_eglDisplay, g_eglSurface, g_eglSurface, g_eglContext)) {
    EglRelease();
    return false;
  }
  return true;
}

}  // namespace

namespace {

// Looks up an entry point of a library already in the process (none is
// loaded for it).
template <typename F>
bool LoadedSymbol(const char* library, const char* name, F* out) {
  void* handle = dlopen(library, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  if (!handle) return false;
  *out = reinterpret_cast<F>(dlsym(handle, name));
  dlclose(handle);
  return *out != nullptr;
}

// Learns whether the current window context can tell its back buffer's age.
// Asked of a driver without the extension, the query would be an X error,
// so the extension is looked for first.
AgeQuery FindAgeQuery() {
  GlxAge& x = g_glx;
  const char* glx = "libGL.so.1";
  if (LoadedSymbol(glx, "glXGetCurrentContext", &x.getCurrentContext) && x.getCurrentContext() &&
      LoadedSymbol(glx, "glXGetCurrentDisplay", &x.getCurrentDisplay) &&
      LoadedSymbol(glx, "glXGetCurrentDrawable", &x.getCurrentDrawable) &&
      LoadedSymbol(glx, "glXQueryContext", &x.queryContext) &&
      LoadedSymbol(glx, "glXQueryExtensionsString", &x.queryExtensionsString) &&
      LoadedSymbol(glx, "glXQueryDrawable", &x.queryDrawable)) {
    void* display = x.getCurrentDisplay();
    int screen = 0;
    if (display && x.queryContext(display, x.getCurrentContext(), kGlxScreen, &screen) == 0 &&
        HasExtension(x.queryExtensionsString(display, screen), "GLX_EXT_buffer_age")) {
      return AgeQuery::kGlx;
    }
    return AgeQuery::kNone;
  }
  // SDL's context made through EGL (the library is in the process already).
  void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  if (!egl) return AgeQuery::kNone;
  dlclose(egl);
  if (!LoadEgl() || eglGetCurrentContext() == EGL_NO_CONTEXT) return AgeQuery::kNone;
  return HasExtension(eglQueryString(eglGetCurrentDisplay(), EGL_EXTENSIONS), "EGL_EXT_buffer_age")
             ? AgeQuery::kEgl
             : AgeQuery::kNone;
}

int QueryBackBufferAge() {
  switch (g_ageQuery) {
    case AgeQuery::kGlx: {
      unsigned int age = 0;
      g_glx.queryDrawable(g_glx.getCurrentDisplay(), g_glx.getCurrentDrawable(), kGlxBackBufferAge, &age);
      return static_cast<int>(age);
    }
    case AgeQuery::kEgl: {
      EGLint age = 0;
      if (!eglQuerySurface(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), EGL_BUFFER_AGE_EXT, &age)) {
        return 0;
      }
      return age;
    }
    case AgeQuery::kNone:
      break;
  }
  return -1;
}

}  // namespace

bool GLContext_Create(void* window, GLContextInfo* info) {
  GLContext_Destroy();
  if (window) {
    g_window = static_cast<SDL_Window*>(window);
    g_sdlContext = SDL_GL_CreateContext(g_window);
    if (g_sdlContext && SDL_GL_MakeCurrent(g_window, g_sdlContext) == 0) {
      info->offscreen = false;
      info->lookup = SdlLookup;
      g_ageQuery = FindAgeQuery();
      g_backBufferAge = QueryBackBufferAge();
      return true;
    }
    if (g_sdlContext) SDL_GL_DeleteContext(g_sdlContext);
    g_sdlContext = nullptr;
    g_window = nullptr;
  }
  if (!EglCreate()) return false;
  info->offscreen = true;
  info->lookup = EglLookup;
  return true;
}

void GLContext_Destroy() {
  if (g_sdlContext) {
    SDL_GL_MakeCurrent(g_window, nullptr);
    SDL_GL_DeleteContext(g_sdlContext);
  }
  g_sdlContext = nullptr;
  g_window = nullptr;
  g_ageQuery = AgeQuery::kNone;
  g_backBufferAge = -1;
  if (g_eglDisplay != EGL_NO_DISPLAY) eglMakeCurrent(g_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void GLContext_Swap() {
  if (!g_sdlContext) return;
  SDL_GL_SwapWindow(g_window);
  g_backBufferAge = QueryBackBufferAge();
}

int GLContext_BackBufferAge() { return g_backBufferAge; }

void GLContext_SetSwapInterval(bool vsync) {
  if (g_sdlContext) SDL_GL_SetSwapInterval(vsync ? 1 : 0);
}

bool GLContext_DrawableSize(int* width, int* height) {
  if (!g_sdlContext) return false;
  SDL_GL_GetDrawableSize(g_window, width, height);
  return *width > 0 && *height > 0;
}
