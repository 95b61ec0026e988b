// Where files are read from and written to: the program folder (the game's own
// files) and the save area (what the game writes). A name that points outside
// the permitted folders resolves to the empty path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Both follow links: a path that leads out of the save area or the program
// folder through a link in it resolves to the empty path.
std::string LoadSave_GetSavePath(const char* name);
std::string LoadSave_GetBundlePath(const char* name);
// Whether path, with every link in it followed, still lies in folder (itself
// followed through links).
bool LoadSave_StaysInside(const std::string& path, const std::string& folder);
// A new memory-manager block holding the whole file, or null.
void* LoadSave_ReadFile(const std::string& path, size_t* size);
bool LoadSave_FileExists(const std::string& path);
void* LoadSave_ReadSaveFile(const char* name, size_t* size);
void* LoadSave_ReadBundleFile(const char* name, size_t* size);
// A file the game reads by name: from the save area when it is there, else
// from the program folder; null when neither has it.
void* LoadSave_ReadSaveOrBundleFile(const char* name, size_t* size);
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size);
// Deletes a file of the save area; never a folder.
bool LoadSave_DeleteSaveFile(const char* name);
// True for a path that no game may delete, move, replace or write over: the
// save area, the program folder, the working folder, the current folder or the
// run's temporary folder itself, any folder holding one of them, and the empty
// path. Links are followed on both sides.
bool LoadSave_IsProtectedPath(const std::string& path);
void File_CreateParentDirectories(const std::string& path);
bool File_CreateDirectoryTree(std::string path);

// Files the player picked in a dialog may be read or written where they are.
void PathList_AddRead(const std::string& fullPath);
void PathList_AddWrite(const std::string& fullPath, bool prefix);
// Whether the write permission list already lets a game write at the path.
bool PathList_WriteCovers(const std::string& fullPath);

// true for an existing file (not a folder).
bool File_Exists(const char* path);

// The run's temporary folder. The set-up only allows it: the folder is made
// when its name is first asked for (most games never ask), and deleted with
// everything in it at the end of the run when it was made.
void File_SetupTempDirectory();
void File_DeleteTempDirectory();
// Its name (ending in a separator), the folder made now if it is not yet;
// empty before the set-up, after the deletion, or when it could not be made.
const std::string& File_GetTempDirectory();
// Its name when it has been made, else empty: nothing lies in a folder not
// yet made (its name is chosen when it is made).
const std::string& File_MadeTempDirectory();
