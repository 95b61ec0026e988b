/*
 * Forwards named file reads and writes to a replaceable pair of functions, which start as stubs
 * that fail.
 */
#include "ds/ds_files.h"

namespace {

void* NoFileToRead(const char*, size_t* size) {
  if (size) *size = 0;
  return nullptr;
}
bool NoFileToWrite(const char*, const void*, size_t) { return false; }

// Constant-initialised, so the stubs are in place even for calls made during static
// initialisation.
constinit DsFileRoutes g_dsFileRoutes{NoFileToRead, NoFileToWrite};

}  // namespace

void Ds_SetFileRoutes(const DsFileRoutes& routes) { g_dsFileRoutes = routes; }

void* Ds_ReadSaveOrBundleFile(const char* name, size_t* size) {
  return g_dsFileRoutes.readSaveOrBundle(name, size);
}

bool Ds_WriteSaveFile(const char* name, const void* data, size_t size) {
  return g_dsFileRoutes.writeSave(name, data, size);
}
