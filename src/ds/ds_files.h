// The files that buffers and memory streams read and write by name: the save
// area first, then the program folder. Where those folders are, and which
// names may reach them, is the file layer's (io/load_save.h), whose reads and
// writes App_Wire (app/wiring.cpp) installs here; until then no file is read
// or written.
#pragma once

#include <cstddef>

struct DsFileRoutes {
  // A new memory-manager block holding the whole file, or null.
  void* (*readSaveOrBundle)(const char* name, size_t* size);
  bool (*writeSave)(const char* name, const void* data, size_t size);
};
void Ds_SetFileRoutes(const DsFileRoutes& routes);

void* Ds_ReadSaveOrBundleFile(const char* name, size_t* size);
bool Ds_WriteSaveFile(const char* name, const void* data, size_t size);
