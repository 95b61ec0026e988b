#include "platform/math_library.h"

#include <dlfcn.h>
#include <fenv.h>
#include <gnu/lib-names.h>
#include <math.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

// Each entry declared again as it is listed: a type other than the C
// library's own is a conflicting declaration and does not compile.
#define QZ_MATH_DECLARED(type, name, parameters, arguments) extern "C" type name parameters;
QZ_MATH_FUNCTIONS(QZ_MATH_DECLARED)
#undef QZ_MATH_DECLARED

namespace {

void MathLoad();

// One pointer for each function, leading first to a stand-in that loads the
// library (all of its functions at once) and calls the one asked for.
#define QZ_MATH_SLOT(type, name, parameters, arguments)               \
  type MathResolve_##name parameters;                                 \
  std::atomic<type(*) parameters> g_math_##name{&MathResolve_##name}; \
  type MathResolve_##name parameters {                                \
    MathLoad();                                                       \
    return g_math_##name.load(std::memory_order_acquire) arguments;   \
  }
QZ_MATH_FUNCTIONS(QZ_MATH_SLOT)
#undef QZ_MATH_SLOT

[[noreturn]] void MathFail(const char* what, const char* detail) {
  std::fprintf(stderr, "The maths library (%s) %s: %s\n", LIBM_SO, what, detail ? detail : "unknown error");
  std::abort();
}

void MathLoadOnce() {
  // Every program linked to the C library can load it: it ships with it.
  // (Global, as the libraries a program names are: see Math_LoadLibrary.)
  void* library = dlopen(LIBM_SO, RTLD_NOW | RTLD_GLOBAL);
  if (!library) MathFail("could not be loaded", dlerror());
#define QZ_MATH_BIND(type, name, parameters, arguments)                                            \
  if (void* address = dlsym(library, #name)) {                                                     \
    g_math_##name.store(reinterpret_cast<type(*) parameters>(address), std::memory_order_release); \
  } else {                                                                                         \
    MathFail("has no function " #name, dlerror());                                                 \
  }
  QZ_MATH_FUNCTIONS(QZ_MATH_BIND)
#undef QZ_MATH_BIND
}

void MathLoad() {
  static std::once_flag once;
  std::call_once(once, MathLoadOnce);
}

}  // namespace

void Math_LoadLibrary() { MathLoad(); }

// The wrappers the linker puts in place of the library's functions.
#define QZ_MATH_WRAPPER(type, name, parameters, arguments) \
  extern "C" type __wrap_##name parameters { return g_math_##name.load(std::memory_order_acquire) arguments; }
QZ_MATH_FUNCTIONS(QZ_MATH_WRAPPER)
#undef QZ_MATH_WRAPPER
