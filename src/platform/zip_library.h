// libzip, loaded the first time an archive is opened rather than when the
// process starts: the library brings in a cryptography library whose loading
// and start-up were the largest part of the dynamic loader's work for every
// game, and few games unpack an archive.
//
// The io layer includes this header instead of <zip.h> and calls libzip's
// functions through the table by their own names.
#pragma once

#include <zip.h>

#include <string>

#define QZ_ZIP_FUNCTIONS(X) \
  X(zip_open)               \
  X(zip_discard)            \
  X(zip_get_num_entries)    \
  X(zip_stat_init)          \
  X(zip_stat_index)         \
  X(zip_fopen_index)        \
  X(zip_fread)              \
  X(zip_fclose)

struct ZipLibrary {
#define QZ_ZIP_MEMBER(name) decltype(&::name) name;
  QZ_ZIP_FUNCTIONS(QZ_ZIP_MEMBER)
#undef QZ_ZIP_MEMBER
};

// The table, loaded on the first call; null (with the reason in *reason)
// when the library or one of its functions is missing. Safe from any thread.
const ZipLibrary* Zip_Library(std::string* reason = nullptr);
