#include "io/load_save.h"

#include <cstdio>
#include <vector>

#include "core/memory_manager.h"
#include "core/console.h"
#include "platform/files.h"
#include "io/program_paths.h"

namespace {

struct PathEntry {
  std::string text;
  bool prefix;
};
std::vector<PathEntry> g_readList;
std::vector<PathEntry> g_writeList;
// Empty until the temporary folder is made.
std::string g_tempDirectory;
// Set up and not yet made (nor tried).
bool g_tempDirectoryAllowed = false;

bool PathList_Contains(const std::vector<PathEntry>& list, const std::string& path) {
  for (const PathEntry& e : list) {
    if (e.prefix) {
      if (path.compare(0, e.text.size(), e.text) == 0) return true;
    } else if (e.text == path) {
      // Exactly: names that differ only in letter case are other files here.
      return true;
    }
  }
  return false;
}

// The part of path below folder, or false when path does not lie inside it.
// A folder matches only up to a separator: /a/game is not inside /a/gam.
bool Below(const std::string& path, const std::string& folder, std::string& rest) {
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
  if (folder.back() == '/') {
    rest = path.substr(folder.size());
    return true;
  }
  if (path.size() == folder.size()) {
    rest.clear();
    return true;
  }
  if (path[folder.size()] != '/') return false;
  rest = path.substr(folder.size() + 1);
  return true;
}

// Where a resolved path really leads must lie in the folder too: a link inside
// it cannot carry a write elsewhere.
bool StaysInside(const std::string& path, const std::string& folder) {
  bool folderWhole = false;
  const std::string realFolder = Platform_ResolveLinks(folder, &folderWhole);
  if (realFolder.empty()) return false;
  std::string rest;
  std::string real;
  if (!Below(Platform_GetFullPath(path), Platform_GetFullPath(folder), rest)) {
    real = Platform_ResolveLinks(path);
  } else if (folderWhole) {
    // The folder's steps were looked at: only the path's own are.
    real = Platform_ResolveLinksBelow(realFolder, rest);
  } else {
    // Below a step that is not there nothing is: the path resolves as the
    // folder did, then its own steps as they stand.
    real = rest.empty() ? realFolder : realFolder + (realFolder.back() == '/' ? "" : "/") + rest;
  }
  return !real.empty() && Below(real, realFolder, rest);
}

// A folder's real path without a closing separator; empty for an empty path.
std::string RealFolder(const std::string& path) {
  if (path.empty()) return std::string();
  std::string real = Platform_ResolveLinks(path);
  if (real.size() > 1 && real.back() == '/') real.pop_back();
  return real;
}

}  // namespace

bool LoadSave_IsProtectedPath(const std::string& path) {
  if (path.empty()) return true;
  const std::string target = RealFolder(path);
  if (target.empty()) return true;
  SavePrePend_Init();
  // A temporary folder allowed but not yet made is protected through the
  // folder that will hold it.
  const std::string roots[] = {SavePrePend_Get(), Program_GetDirectory(), WorkingDirectory_Get(),
                               Platform_GetCurrentDirectory(),
                               g_tempDirectoryAllowed ? Platform_TempDirectoryBase() : g_tempDirectory};
  for (const std::string& root : roots) {
    const std::string real = RealFolder(root);
    std::string rest;
    if (!real.empty() && Below(real, target, rest)) return true;
  }
  return false;
}

std::string LoadSave_GetSavePath(const char* name) {
  if (!name) return std::string();
  const std::string cwd = Platform_GetCurrentDirectory();
  const std::string full = Platform_GetFullPathFrom(name, cwd);
  const bool permitted = PathList_Contains(g_writeList, full);
  std::string rest;
  // The run's temporary folder is the game's to write in, as it is.
  if (Below(full, g_tempDirectory, rest)) {
    if (StaysInside(full, g_tempDirectory)) return full;
  } else {
    SavePrePend_Init();
    const std::string& save = SavePrePend_Get();
    // No game name yet, so no save area: nothing there to read or write.
    if (save.empty()) return permitted ? full : std::string();
    // A path already in the save area resolves to itself, even when the save
    // area lies below the current folder.
    if (Below(full, save, rest) || Below(full, cwd, rest) || Below(full, WorkingDirectory_Get(), rest)) {
      std::string result = save + rest;
      if (StaysInside(result, save)) {
        if (permitted) {
          DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
        }
        return result;
      }
    } else if (permitted) {
      return full;
    }
  }
  DebugConsole->Output("Error! not allowing save with filename '%s'\n", full.c_str());
  return std::string();
}

std::string LoadSave_GetBundlePath(const char* name) {
  if (!name) return std::string();
  const std::string cwd = Platform_GetCurrentDirectory();
  const std::string full = Platform_GetFullPathFrom(name, cwd);
  const std::string& program = Program_GetDirectory();
  std::string rest;
  std::string result;
  if (Below(full, cwd, rest)) {
    std::string ignored;
    result = Below(full, program, ignored) ? full : program + rest;
  } else if (Below(full, WorkingDirectory_Get(), rest)) {
    result = program + rest;
  } else {
    // A file the player picked is read where it is.
    return PathList_Contains(g_readList, full) ? full : std::string();
  }
  // As in the save area, a link in the game's folder is followed only while
  // it leads to another place in the folder.
  return StaysInside(result, program) ? result : std::string();
}

bool LoadSave_StaysInside(const std::string& path, const std::string& folder) { return StaysInside(path, folder); }

void* LoadSave_ReadFile(const std::string& path, size_t* size) {
  // (Every byte of the block is read but the one of an empty file's.)
  return Platform_ReadWholeFile(
      path, size, [](size_t bytes) { return bytes == 1 ? QZ_ALLOC_ZERO(1) : QZ_ALLOC(bytes); },
      [](void* block) { MemoryManager_Free(block); });
}

bool LoadSave_FileExists(const std::string& path) { return Platform_FileReadable(path); }

void* LoadSave_ReadSaveFile(const char* name, size_t* size) {
  return LoadSave_ReadFile(LoadSave_GetSavePath(name), size);
}

void* LoadSave_ReadBundleFile(const char* name, size_t* size) {
  return LoadSave_ReadFile(LoadSave_GetBundlePath(name), size);
}

void* LoadSave_ReadSaveOrBundleFile(const char* name, size_t* size) {
  if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
  if (LoadSave_BundleFileExists(name)) return LoadSave_ReadBundleFile(name, size);
  return nullptr;
}

bool LoadSave_SaveFileExists(const char* name) {
  return LoadSave_FileExists(LoadSave_GetSavePath(name));
}

bool LoadSave_BundleFileExists(const char* name) {
  return LoadSave_FileExists(LoadSave_GetBundlePath(name));
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size) {
  const std::string path = LoadSave_GetSavePath(name);
  if (LoadSave_IsProtectedPath(path)) return false;
  File_CreateParentDirectories(path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

bool LoadSave_DeleteSaveFile(const char* name) {
  const std::string path = LoadSave_GetSavePath(name);
  if (LoadSave_IsProtectedPath(path) || Platform_DirectoryExists(path)) return false;
  return std::remove(path.c_str()) == 0;
}

void File_CreateParentDirectories(const std::string& path) {
  const std::string p = Path_Normalise(path);
  const size_t cut = p.find_last_of('/');
  if (cut == std::string::npos || cut == 0) return;
  File_CreateDirectoryTree(p.substr(0, cut));
}

bool File_CreateDirectoryTree(std::string path) {
  path = Path_Normalise(path);
  if (path.empty()) return false;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  // (A folder on the way may be reached through a link: the path was let
  // through only if where it really leads is allowed.)
  if (path.size() < 2 || Platform_DirectoryReached(path)) return true;
  const size_t cut = path.find_last_of('/');
  if (cut != std::string::npos && cut > 0) {
    if (!File_CreateDirectoryTree(path.substr(0, cut))) return false;
  }
  return Platform_CreateDirectory(path) || Platform_DirectoryReached(path);
}

void PathList_AddRead(const std::string& fullPath) { g_readList.insert(g_readList.begin(), {fullPath, false}); }

void PathList_AddWrite(const std::string& fullPath, bool prefix) {
  if (prefix) {
    for (const PathEntry& e : g_writeList) {
      if (e.prefix && fullPath.compare(0, e.text.size(), e.text) == 0) return;
    }
  }
  g_writeList.insert(g_writeList.begin(), {fullPath, prefix});
}

bool PathList_WriteCovers(const std::string& fullPath) { return PathList_Contains(g_writeList, fullPath); }

bool File_Exists(const char* path) { return path && Platform_FileExists(path); }

void File_SetupTempDirectory() {
  if (g_tempDirectory.empty()) g_tempDirectoryAllowed = true;
}

void File_DeleteTempDirectory() {
  g_tempDirectoryAllowed = false;
  if (g_tempDirectory.empty()) return;
  Platform_RemoveTree(g_tempDirectory);
  g_tempDirectory.clear();
}

const std::string& File_GetTempDirectory() {
  if (g_tempDirectoryAllowed) {
    g_tempDirectoryAllowed = false;
    g_tempDirectory = Platform_MakeTempDirectory("qzrt-");
    if (!g_tempDirectory.empty()) g_tempDirectory += "/";
  }
  return g_tempDirectory;
}

const std::string& File_MadeTempDirectory() { return g_tempDirectory; }
