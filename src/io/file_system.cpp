/*
 * Carries out file and folder requests by turning the game's names into real paths, in the save
 * area or the program folder, and passing those to the platform layer. Lookups accept either
 * place, while deleting, renaming, copying and creating folders have their target in the save
 * area. Listings share one global state: File_FindFirst fills it, File_FindNext steps through it,
 * and File_FindClose empties it, so only one listing can be under way at a time. The functions
 * that take names apart work on the text, except that Filename_Path may look a bare name up on
 * disk.
 */
#include "io/file_system.h"

#include <fnmatch.h>

#include <cstdio>
#include <vector>

#include "core/memory_manager.h"
#include "core/console.h"
#include "io/load_save.h"
#include "platform/files.h"
#include "platform/process.h"
#include "io/message_pump.h"

namespace {

// The names are gathered in full when a listing starts, so files made or deleted during the walk
// do not change it. The index is that of the name last returned.
struct FindList {
  std::vector<std::string> names;
  size_t index = 0;
  bool active = false;
};
FindList g_find;

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

int AttributesOf(const DirectoryEntry& e) {
  int bits = 0;
  if (e.readOnly) bits |= kFileAttrReadOnly;
  if (e.hidden) bits |= kFileAttrHidden;
  if (e.system) bits |= kFileAttrSystem;
  // Each entry gets one of these two bits, so the result is never 0: a read-only file gives 0x21,
  // a plain folder 0x10.
  bits |= e.directory ? kFileAttrDirectory : kFileAttrArchive;
  return bits;
}

bool Wanted(const DirectoryEntry& e, int attributes) {
  if (e.directory) return (attributes & kFileAttrDirectory) != 0;
  // Asking for no file attribute means all files: 0 lists files alone, 0x10 files and folders.
  if ((attributes & ~kFileAttrDirectory) == 0) return true;
  // One shared bit is enough. 0x01 lists only read-only files, while 0x20 lists all of them, since
  // AttributesOf gives each file the archive bit. 0x37 is the five attribute bits together.
  return (attributes & AttributesOf(e) & 0x37) != 0;
}

// Appends the names that a resolved mask matches, each name once.
void Collect(const std::string& resolvedMask, int attributes) {
  if (resolvedMask.empty()) return;
  const size_t cut = resolvedMask.find_last_of('/');
  const std::string folder = cut == std::string::npos ? std::string(".") : resolvedMask.substr(0, cut + 1);
  std::string pattern = cut == std::string::npos ? resolvedMask : resolvedMask.substr(cut + 1);
  if (pattern == "*.*") pattern.resize(1);  // every name, with a dot or without
  // Without flags, fnmatch lets a wildcard match a leading dot, and letter case counts.
  const auto matches = [&pattern](const std::string& name) { return fnmatch(pattern.c_str(), name.c_str(), 0) == 0; };
  for (const DirectoryEntry& e : Platform_ListDirectory(folder, matches)) {
    if (!Wanted(e, attributes)) continue;
    bool listed = false;
    // Compares with what earlier calls added too, so a name found in both the save area and the
    // program folder is returned once.
    for (const std::string& n : g_find.names) listed = listed || n == e.name;
    if (!listed) g_find.names.push_back(e.name);
  }
}

}  // namespace

bool Directory_Exists(const std::string& path) { return Platform_DirectoryExists(path); }

std::string File_GetDirectory(const std::string& path) {
  const size_t cut = LastSeparator(path);
  if (cut == std::string::npos || cut == 0) return std::string();
  return path.substr(0, cut);
}

std::string File_GetName(const std::string& path) {
  const size_t cut = LastSeparator(path);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string File_GetExtension(const std::string& path) {
  // The name is cut off first so that a dot in a folder does not count: "dir.old/readme" has no
  // extension, and "a.tar.gz" gives ".gz".
  const std::string name = File_GetName(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string File_GetDrive(const std::string& path) {
  const bool letter = path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return letter && path[1] == ':' ? path.substr(0, 2) : std::string();
}

std::string File_GetCurrentDirectory() { return Platform_GetCurrentDirectory(); }

bool Directory_Destroy(const std::string& path) {
  // "", "." or "sub/.." name the save area itself, which is never the game's to delete.
  if (LoadSave_IsProtectedPath(path) || !Platform_DirectoryExists(path)) return false;
  return Platform_RemoveTree(path);
}

bool File_RunProgram(const char* program, const char* arguments, const std::string& folder, bool wait) {
  if (!program || !*program) return false;
  std::vector<std::string> argv{program};
  // Each argument stays an element of its own, so one that holds spaces reaches the program whole.
  for (std::string& a : Platform_SplitArguments(arguments ? arguments : "")) argv.push_back(std::move(a));
  return Platform_RunProgram(argv, folder, wait, [] { Window_ProcessMessages(); });
}

bool File_ShellExecute(const char* file, const char* parameters, const std::string& folder) {
  if (!file || !*file) return false;
  const std::string path = Path_Normalise(file);
  // Anything missing or not executable goes to the desktop's opener below, which is given the path
  // without the parameters.
  if (Platform_FileExists(path) && Platform_IsExecutable(path)) {
    return File_RunProgram(path.c_str(), parameters, folder, false);
  }
  return Platform_OpenWithDesktop(path);
}

std::string File_FindReadable(const char* name) {
  if (!name) return std::string();
  // The save area comes first, so a file saved there hides the program folder's file of the same
  // name.
  std::string save = LoadSave_GetSavePath(name);
  if (LoadSave_FileExists(save)) return save;
  std::string bundle = LoadSave_GetBundlePath(name);
  if (LoadSave_FileExists(bundle)) return bundle;
  return std::string();
}

bool File_ExistsForGame(const char* name) {
  return name && (LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name));
}

int File_DeleteForGame(const char* name) {
  // Only the save area is asked, so a file that exists just in the program folder gives -1 and is
  // left alone.
  if (!name || !LoadSave_SaveFileExists(name)) return -1;
  return LoadSave_DeleteSaveFile(name) ? 1 : 0;
}

int File_RenameForGame(const char* from, const char* to) {
  if (!from || !LoadSave_SaveFileExists(from)) return -1;
  const std::string source = LoadSave_GetSavePath(from);
  // A null new name becomes an empty path, which counts as protected below, so the call returns 0
  // and moves nothing.
  const std::string dest = to ? LoadSave_GetSavePath(to) : std::string();
  // A file moved onto a folder the run stands on would replace it.
  if (LoadSave_IsProtectedPath(source) || LoadSave_IsProtectedPath(dest)) return 0;
  // On POSIX systems, rename replaces a file that already has the new name.
  return std::rename(source.c_str(), dest.c_str()) == 0 ? 1 : 0;
}

int File_CopyForGame(const char* from, const char* to) {
  const std::string source = File_FindReadable(from);
  size_t size = 0;
  // Read whole before the destination is opened, so a copy onto itself keeps its bytes.
  void* bytes = source.empty() ? nullptr : LoadSave_ReadFile(source, &size);
  // Covers a null name, a file found in neither place and a failed read alike.
  if (!bytes) {
    DebugConsole->Output("Unable to open source file %s\n", from ? from : "");
    return -1;
  }
  const std::string dest = to ? LoadSave_GetSavePath(to) : std::string();
  bool written = false;
  if (!dest.empty()) written = LoadSave_WriteSaveFile(dest.c_str(), bytes, size);
  // The bytes belong to this function and are freed before the result is looked at, so both ways
  // out release them.
  MemoryManager_Free(bytes);
  if (!written) {
    DebugConsole->Output("Unable to open destination file %s\n", to ? to : "");
    return -1;
  }
  return 0;
}

bool Directory_ExistsForGame(const char* name) {
  if (!name) return false;
  return Directory_Exists(LoadSave_GetSavePath(name)) || Directory_Exists(LoadSave_GetBundlePath(name));
}

bool Directory_CreateForGame(const char* name) {
  return name && File_CreateDirectoryTree(LoadSave_GetSavePath(name));
}

void Directory_DestroyForGame(const char* name) {
  if (name) Directory_Destroy(LoadSave_GetSavePath(name));
}

std::string File_FindFirst(const char* mask, int attributes) {
  // A new search drops the previous one even when the mask is null or matches nothing;
  // File_FindNext then returns an empty string.
  File_FindClose();
  if (!mask) return std::string();
  // This order puts the save area's names ahead of those found only in the program folder.
  Collect(LoadSave_GetSavePath(mask), attributes);
  Collect(LoadSave_GetBundlePath(mask), attributes);
  if (g_find.names.empty()) return std::string();
  g_find.active = true;
  return g_find.names[0];
}

std::string File_FindNext() {
  if (!g_find.active) return std::string();
  // With "a" and "b" listed, File_FindFirst gives "a", the first call here "b", and later calls an
  // empty string until a new search starts.
  ++g_find.index;
  return g_find.index < g_find.names.size() ? g_find.names[g_find.index] : std::string();
}

void File_FindClose() { g_find = FindList{}; }

int File_GetAttributes(const char* name) {
  // When both places have the file, the attributes are those of the save area's copy.
  const std::string path = File_FindReadable(name);
  DirectoryEntry e;
  if (path.empty() || !Platform_GetEntry(path, &e)) return 0;
  return AttributesOf(e) & 0x37;
}

std::string Filename_Path(const char* path, bool withSeparator) {
  if (!path) return std::string();
  std::string folder = File_GetDirectory(path);
  // A path with a folder is answered from its text, whether or not it exists: "maps/a.txt" gives
  // "maps". A bare "a.txt" must be found on disk, else the result is empty.
  if (folder.empty()) {
    const std::string resolved = File_FindReadable(path);
    if (resolved.empty()) return std::string();
    folder = File_GetDirectory(resolved);
  }
  if (folder.empty()) return std::string();
  if (withSeparator) return folder + "/";
  // A doubled separator leaves one behind: "a//b.txt" gives "a/" at first, and "a" after this.
  if (folder.back() == '/' || folder.back() == '\\') folder.pop_back();
  return folder;
}

std::string Filename_ChangeExt(const char* path, const char* extension) {
  if (!path) return std::string();
  const std::string p = path;
  const std::string ext = extension ? extension : "";
  // Only a dot of the name part starts an extension, not one in a folder name.
  const size_t separator = LastSeparator(p);
  const size_t dot = p.find_last_of('.');
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) {
    return p.substr(0, dot) + ext;
  }
  // Reached when the name has no extension yet. "a" becomes "a.txt" with either "txt" or ".txt",
  // and an empty extension leaves it unchanged.
  if (ext.empty() || ext[0] == '.') return p + ext;
  return p + "." + ext;
}
