/*
 * Fills one table of FreeType function pointers with dlopen and dlsym on the first call of
 * FreeType_Library; call_once makes threads that arrive meanwhile wait until Load has finished.
 */
#include "platform/freetype_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace {

FreeTypeLibrary g_table;

// The library is missing: it cannot start.
FT_Error NoFreeType(FT_Library*) { return FT_Err_Cannot_Open_Resource; }

void Load() {
  void* library = dlopen("libfreetype.so.6", RTLD_NOW | RTLD_LOCAL);
  // Doubles as the failure flag: once it is set, the remaining lookups are skipped.
  const char* missing = library ? nullptr : dlerror();
#define QZ_FREETYPE_LOOKUP(name)                                                    \
  if (library && !missing) {                                                         \
    g_table.name = reinterpret_cast<decltype(g_table.name)>(dlsym(library, #name)); \
    if (!g_table.name) missing = "a function is missing";                           \
  }
  QZ_FREETYPE_FUNCTIONS(QZ_FREETYPE_LOOKUP)
#undef QZ_FREETYPE_LOOKUP
  if (!missing) return;
  std::fprintf(stderr, "FreeType could not be loaded (%s): no fonts from TrueType files\n", missing);
  // Drops the entries already found, so a partly filled table is not left behind.
  g_table = FreeTypeLibrary{};
  g_table.FT_Init_FreeType = NoFreeType;
}

}  // namespace

const FreeTypeLibrary& FreeType_Library() {
  static std::once_flag once;
  std::call_once(once, Load);
  return g_table;
}
