/*
 * Unpacks an archive entry by entry: each is looked up by index, checked for size, name and the
 * caller's limits, read whole into one reused buffer and handed to the save area's writer. An
 * entry that fails a check is passed over, so the rest still come out. The result counts what the
 * archive lists, not what was written.
 */
#include "io/zip_archive.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

#include <zip.h>

#include "core/console.h"
#include "io/load_save.h"

namespace {

// Bytes read from an entry at a time.
constexpr size_t kReadStep = size_t{64} << 10;

// Reads a whole entry of the size the archive declares for it; false when the
// archive gives less (a damaged or encrypted entry). The block grows with the
// bytes that come: a declared size is only what the archive claims.
bool ReadEntry(zip_t* archive, zip_uint64_t index, uint64_t size, std::vector<uint8_t>& data) {
  data.clear();
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (!file) return false;
  while (data.size() < size) {
    const size_t got = data.size();
    const size_t step = static_cast<size_t>(std::min<uint64_t>(kReadStep, size - got));
    data.resize(got + step);
    const zip_int64_t n = zip_fread(file, data.data() + got, step);
    // Trims the block to the bytes that came. zip_fread answers -1 on an error, and the clamp
    // makes that 0 so the size cannot wrap.
    data.resize(got + static_cast<size_t>(std::max<zip_int64_t>(n, 0)));
    if (n <= 0) break;
  }
  zip_fclose(file);
  return data.size() == size;
}

}  // namespace

bool Zip_EntryNameStaysInside(const char* name) {
  if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
  if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
  // At least one step must be a name: "." or "./" is the target folder itself.
  bool named = false;
  const char* step = name;
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      // Steps are compared whole: "a/../b" is refused, "a..b/c" passes.
      if (p - step == 2 && step[0] == '.' && step[1] == '.') return false;
      named = named || !(p - step == 0 || (p - step == 1 && step[0] == '.'));
      if (*p == '\0') return named;
      step = p + 1;
    }
  }
}

int32_t Zip_Unzip(const std::string& archivePath, const std::string& destination, const ZipLimits& limits) {
  int error = 0;
  zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
  if (!archive) {
    DebugConsole->Output("Unable to open %s for decompression\n", archivePath.c_str());
    return 0;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  uint64_t total = 0;
  std::vector<uint8_t> data;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
        !(stat.valid & ZIP_STAT_SIZE)) {
      DebugConsole->Output("UNZIP: Cannot read entry %lld of %s\n", static_cast<long long>(i), archivePath.c_str());
      continue;
    }
    if (stat.size == 0) continue;  // folders
    if (!Zip_EntryNameStaysInside(stat.name)) {
      DebugConsole->Output("UNZIP: Skipping entry '%s': its name leads outside the target folder\n", stat.name);
      continue;
    }
    // total never exceeds maxTotalSize, because this test precedes each addition, so the
    // subtraction cannot wrap. With the default limits and 900 MiB unpacked, 124 MiB remain: a 200
    // MiB entry is skipped, a later 100 MiB one still fits.
    if (stat.size > limits.maxEntrySize || stat.size > limits.maxTotalSize - total) {
      DebugConsole->Output("UNZIP: Skipping entry '%s': %llu bytes is more than may be unpacked\n", stat.name,
                           static_cast<unsigned long long>(stat.size));
      continue;
    }
    if (!ReadEntry(archive, index, stat.size, data)) {
      DebugConsole->Output("UNZIP: Cannot read entry '%s' of %s\n", stat.name, archivePath.c_str());
      continue;
    }
    // Counted before the write, so an entry that fails to be written uses up its share too.
    total += stat.size;
    const std::string target = destination + "/" + stat.name;
    if (!LoadSave_WriteSaveFile(target.c_str(), data.data(), data.size())) {
      DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
    }
  }
  // Closes the archive without writing anything back to it.
  zip_discard(archive);
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count < 0 ? 0 : count);
}
