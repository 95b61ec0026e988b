/*
 * Wraps the dlopen family with null checks, handing load failures back as a number and a text.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cerrno>

void* Platform_LoadLibrary(const std::string& absolutePath, int* errorCode, std::string* errorText) {
  *errorCode = 0;
  errorText->clear();
  // A relative name would send the loader along LD_LIBRARY_PATH and the
  // system folders.
  if (absolutePath.empty() || absolutePath[0] != '/') {
    *errorCode = EINVAL;
    *errorText = "not an absolute path";
    return nullptr;
  }
  // dlopen need not set errno, so it is cleared first; if it is still 0 after a failure, ENOEXEC
  // stands in.
  errno = 0;
  void* library = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    *errorCode = errno != 0 ? errno : ENOEXEC;
    const char* text = dlerror();
    *errorText = text ? text : "";
  }
  return library;
}

void* Platform_FindSymbol(void* library, const char* name) {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

void Platform_FreeLibrary(void* library) {
  if (library) dlclose(library);
}
