// Unpacking zip archives (libzip) into the save area. Every entry is written
// through the save area's own checks; on top of those, an entry whose name
// would lead outside the target folder is skipped, and sizes are capped so
// that a small archive cannot fill the disk or the memory.
#pragma once

#include <cstdint>
#include <string>

struct ZipLimits {
  uint64_t maxEntrySize = uint64_t{256} << 20;
  uint64_t maxTotalSize = uint64_t{1} << 30;
};

// Writes every entry of a size above 0 to destination + "/" + its name; the
// number of entries in the archive, 0 when it cannot be opened.
int32_t Zip_Unzip(const std::string& archivePath, const std::string& destination, const ZipLimits& limits = {});

// false for a name that is empty, absolute (a leading separator or a drive),
// holds a ".." step or names the target folder itself ("." steps only); '/'
// and '\' both separate.
bool Zip_EntryNameStaysInside(const char* name);
