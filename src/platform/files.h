// File-system services: paths, folders and directory listing. Paths are UTF-8;
// '/' separates. Names that come from game code may also use '\', which
// Path_Normalise turns into '/'.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The running executable's full path.
std::string Platform_GetExecutablePath();
// The process's current folder, without a trailing separator (except "/").
std::string Platform_GetCurrentDirectory();
// An absolute, lexically normalised form of path ('.' and '..' steps removed),
// relative names taken against the current folder. '\' counts as a separator.
std::string Platform_GetFullPath(const std::string& path);
// The same, relative names taken against the folder given (the current
// folder, read once by a caller that needs it as well).
std::string Platform_GetFullPathFrom(const std::string& path, const std::string& currentDirectory);
// '\' replaced by '/'.
std::string Path_Normalise(std::string path);
// Environment variable, or false when it is not set.
bool Platform_GetEnvironment(const char* name, std::string& value);
// The base folder of the save areas: $XDG_DATA_HOME, else ~/.local/share.
// Empty when neither can be determined.
std::string Platform_GetDataHome();

// The path with every link of its existing part followed: the real path of the
// longest existing prefix, then the steps that do not exist yet. Empty when a
// step is a link that leads nowhere (writing through it would create its target).
// whole, when given, tells whether every step exists.
std::string Platform_ResolveLinks(const std::string& path, bool* whole = nullptr);
// The same for the steps rest (relative, without '.' or '..' steps) below a
// folder that Platform_ResolveLinks found whole, by its real path: the
// folder's own steps are not looked at again.
std::string Platform_ResolveLinksBelow(const std::string& realFolder, const std::string& rest);

bool Platform_FileExists(const std::string& path);       // a file, not a folder
// A file (not a folder) there that this process may read, found without
// opening it: opening a pipe for reading waits for its writer.
bool Platform_FileReadable(const std::string& path);
// A file's bytes, read whole into a block that take gives for its size (a
// file of no bytes gets a block of one): null when it is missing, is a
// folder, or cannot be read whole. *size is the number of bytes.
void* Platform_ReadWholeFile(const std::string& path, size_t* size, void* (*take)(size_t bytes),
                             void (*giveBack)(void* block));
bool Platform_DirectoryExists(const std::string& path);  // a real folder, not a link
// A folder there, itself or through links (as making a folder in it goes).
bool Platform_DirectoryReached(const std::string& path);
bool Platform_IsExecutable(const std::string& path);
bool Platform_CreateDirectory(const std::string& path);  // true when it was made
bool Platform_RemoveTree(const std::string& path);

// Entry of a folder listing with the attributes that matter to the run-time.
struct DirectoryEntry {
  std::string name;
  bool directory = false;
  bool readOnly = false;
  bool hidden = false;   // name begins with '.'
  bool system = false;   // neither a plain file nor a folder (links, devices, ...)
};
// The entries of a folder; with keep, only those whose names it keeps (the
// others are never looked at, which matters in large folders).
std::vector<DirectoryEntry> Platform_ListDirectory(const std::string& path,
                                                   const std::function<bool(const std::string&)>& keep = {});
// The entry a path names (links not followed); false when there is none.
bool Platform_GetEntry(const std::string& path, DirectoryEntry* entry);

// Renames without replacing an existing target; false when it did not happen.
bool Platform_MoveFileNoReplace(const std::string& from, const std::string& to);

// A new empty file of its own beside path (its name is path's and a suffix),
// open for writing; null when none can be made. created holds its path.
std::FILE* Platform_CreateFileBeside(const std::string& path, std::string* created);
// Puts the file in the place of to (replacing a file there) in one step.
bool Platform_ReplaceFile(const std::string& from, const std::string& to);
bool Platform_RemoveFile(const std::string& path);

// The folder that temporary folders are made in (TMPDIR, else /tmp).
std::string Platform_TempDirectoryBase();
// A new empty private folder under the system's temporary folder.
std::string Platform_MakeTempDirectory(const char* prefix);
