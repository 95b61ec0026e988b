/*
 * Opens libzip at run time and fills a table of its functions. Zip_Library runs ZipLoad under
 * call_once, so later callers get the first outcome again, a failure included.
 */
#include "platform/zip_library.h"

#include <dlfcn.h>

#include <mutex>

namespace {

ZipLibrary g_zipTable;
bool g_zipLoaded = false;
std::string g_reason;

void ZipLoad() {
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
// The first missing function ends the load and is named in the reason; g_zipLoaded stays false, so
// a half-filled table is not handed out. The library is not closed after success, as the table
// points into it.
#define QZ_ZIP_LOOKUP(name)                                                        \
  g_zipTable.name = reinterpret_cast<decltype(g_zipTable.name)>(dlsym(library, #name)); \
  if (!g_zipTable.name) {                                                             \
    g_reason = "libzip has no " #name;                                             \
    return;                                                                        \
  }
  QZ_ZIP_FUNCTIONS(QZ_ZIP_LOOKUP)
#undef QZ_ZIP_LOOKUP
  g_zipLoaded = true;
}

}  // namespace

const ZipLibrary* Zip_Library(std::string* reason) {
  static std::once_flag once;
  std::call_once(once, ZipLoad);
  if (!g_zipLoaded && reason) *reason = g_reason;
  return g_zipLoaded ? &g_zipTable : nullptr;
}
