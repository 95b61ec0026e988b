/*
 * Keeps one table of utf8proc functions, filled on first use and shared by all callers. It starts
 * with fallback functions and is replaced only when every symbol was found, so a failed load never
 * leaves a mixture.
 */
#include "platform/unicode_library.h"

#include <dlfcn.h>

#include <mutex>

namespace {

const utf8proc_property_t* UnknownProperty(utf8proc_int32_t) {
  static const utf8proc_property_t kUnknown{};
  return &kUnknown;
}

utf8proc_int32_t SameCase(utf8proc_int32_t c) { return c; }

UnicodeLibrary g_unicodeTable = {UnknownProperty, SameCase, SameCase};

void UnicodeLoad() {
  void* library = dlopen("libutf8proc.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!library) return;
  UnicodeLibrary loaded{};
#define QZ_UTF8PROC_LOOKUP(name)                                                  \
  loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(library, #name)); \
  if (!loaded.name) return;
  QZ_UTF8PROC_FUNCTIONS(QZ_UTF8PROC_LOOKUP)
#undef QZ_UTF8PROC_LOOKUP
  g_unicodeTable = loaded;
}

}  // namespace

const UnicodeLibrary& Unicode_Library() {
  static std::once_flag once;
  // Threads arriving during the load wait here, so none reads a half-copied table.
  std::call_once(once, UnicodeLoad);
  return g_unicodeTable;
}
