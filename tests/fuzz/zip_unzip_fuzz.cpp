// Feeds arbitrary bytes to zip_unzip as an archive shipped in the game's
// folder, unpacked into a folder of the save area, as the script function
// does. Entries may name places outside the target ("../", absolute names,
// drives), be links, or declare sizes far beyond their bytes; the target
// holds a link to a folder outside the save area. After each input nothing
// may exist outside the target folder but what was there before, the folder
// the link leads to stays empty, and the target holds no link of the
// archive's making. The run's memory limit (see CMakeLists.txt) is far below
// the size an entry may have: it catches a block taken for a size that the
// archive only claims.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/startup_settings.h"
#include "io/game_data.h"
#include "io/load_save.h"
#include "io/program_paths.h"
#include "io/zip_archive.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
  fs::path root, game, data, outside, target;
};

// A game's folder, a save area and a folder outside both, made afresh for
// each input and removed after it (libFuzzer may end the process without
// running its exit steps).
Folders Make() {
  char pattern[] = "/tmp/qz-zip-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) __builtin_trap();
  Folders f;
  f.root = pattern;
  f.game = f.root / "game";
  f.data = f.root / "data";
  f.outside = f.root / "outside";
  for (const fs::path& p : {f.game, f.data, f.outside}) fs::create_directory(p);
  // (The current folder stays: libFuzzer names its files relative to it. A
  // name the game gives resolves into the program folder either way.)
  setenv("XDG_DATA_HOME", f.data.c_str(), 1);
  g_startupSettings.gameFileName = (f.game / "data.win").string();
  g_gameHeader.gameName = "zipfuzz";
  // The console's lines are made but not printed: the folders' names each
  // time, and each entry the unpacking skips.
  g_startupSettings.headless = true;
  SavePrePend_Set("");
  Program_ForgetDirectory();
  WorkingDirectory_Free();
  WorkingDirectory_Init();
  f.target = LoadSave_GetSavePath("out");
  if (f.target.empty()) __builtin_trap();
  return f;
}

bool Inside(const fs::path& path, const fs::path& folder) {
  const auto rest = path.lexically_relative(folder);
  return !rest.empty() && *rest.begin() != "..";
}

// Every entry under the root (links not followed): the archive, the folders
// that hold the target, and the target's own tree; no link in the target but
// the one made here.
bool OnlyTheTargetChanged(const Folders& f) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(f.root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const fs::path& p = it->path();
    if (p == f.game || p == f.data || p == f.outside || p == f.game / "archive.zip") continue;
    if (Inside(f.target, p)) continue;  // a folder on the way to the target
    if (!Inside(p, f.target) && p != f.target) return false;
    if (fs::is_symlink(it->symlink_status()) && p != f.target / "lnk") return false;
  }
  return !error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const Folders f = Make();
  const fs::path archive = f.game / "archive.zip";
  if (FILE* out = std::fopen(archive.c_str(), "wb")) {
    const bool written = std::fwrite(bytes, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) __builtin_trap();
  }
  fs::create_directories(f.target);
  fs::create_directory_symlink(f.outside, f.target / "lnk");
  Zip_Unzip(LoadSave_GetBundlePath("archive.zip"), LoadSave_GetSavePath("out"));
  if (!OnlyTheTargetChanged(f) || !fs::is_empty(f.outside)) __builtin_trap();
  std::error_code ignored;
  fs::remove_all(f.root, ignored);
  return 0;
}
