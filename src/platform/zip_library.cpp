#include "platform/zip_library.h"

#include <dlfcn.h>

#include <mutex>

namespace {

ZipLibrary g_table;
bool g_loaded = false;
std::string g_reason;

void Load() {
  void* library = nullptr;
  for (const char* name : {"libzip.so.4", "libzip.so.5"}) {
    library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library) break;
  }
  if (!library) {
    const char* why = dlerror();
    g_reason = std::string("libzip could not be loaded: ") + (why ? why : "not found");
    return;
  }
#define QZ_ZIP_LOOKUP(name)                                                        \
  g_table.name = reinterpret_cast<decltype(g_table.name)>(dlsym(library, #name)); \
  if (!g_table.name) {                                                             \
    g_reason = "libzip has no " #name;                                             \
    return;                                                                        \
  }
  QZ_ZIP_FUNCTIONS(QZ_ZIP_LOOKUP)
#undef QZ_ZIP_LOOKUP
  g_loaded = true;
}

}  // namespace

const ZipLibrary* Zip_Library(std::string* reason) {
  static std::once_flag once;
  std::call_once(once, Load);
  if (!g_loaded && reason) *reason = g_reason;
  return g_loaded ? &g_table : nullptr;
}
