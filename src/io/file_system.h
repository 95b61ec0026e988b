// Whole files and folders as the game sees them (exists, delete, rename, copy,
// folders, listings, attributes), taking file names apart, and starting other
// programs. Names are resolved through load_save.h: tests look in the save
// area and then the program folder; changes happen in the save area only.
#pragma once

#include <cstdint>
#include <string>

// Attribute bits of listings and file_attributes.
constexpr int kFileAttrReadOnly = 0x01;
constexpr int kFileAttrHidden = 0x02;
constexpr int kFileAttrSystem = 0x04;
constexpr int kFileAttrDirectory = 0x10;
constexpr int kFileAttrArchive = 0x20;

bool Directory_Exists(const std::string& path);
// The part before the last separator ('\' or '/'); empty when there is none or
// it is the first character.
std::string File_GetDirectory(const std::string& path);
// The part after the last separator, or the whole path.
std::string File_GetName(const std::string& path);
// From the last '.' of the name part on; empty when it has none.
std::string File_GetExtension(const std::string& path);
// "X:" when the path begins with a drive letter, else empty.
std::string File_GetDrive(const std::string& path);
std::string File_GetCurrentDirectory();
// Deletes a folder with all it holds; a name that is no folder, or a folder
// the run stands on (LoadSave_IsProtectedPath), deletes nothing.
bool Directory_Destroy(const std::string& path);

// The program, then the arguments split as a command line would be; never
// through a shell. With wait, returns once it has ended, the window kept
// responsive meanwhile.
bool File_RunProgram(const char* program, const char* arguments, const std::string& folder, bool wait);
// Opens a file: an executable one is run with the parameters, anything else
// is handed to the desktop's opener.
bool File_ShellExecute(const char* file, const char* parameters, const std::string& folder);

// The save area's path when the file is there, else the program folder's when
// it is there; empty when neither has it.
std::string File_FindReadable(const char* name);

bool File_ExistsForGame(const char* name);
// 1 deleted, 0 failed; -1 (result unset) when the file is not in the save area.
int File_DeleteForGame(const char* name);
// 1 renamed, 0 failed; -1 (result unset) when the old name is not in the save area.
int File_RenameForGame(const char* from, const char* to);
// 0 copied, -1 failed.
int File_CopyForGame(const char* from, const char* to);
bool Directory_ExistsForGame(const char* name);
bool Directory_CreateForGame(const char* name);
void Directory_DestroyForGame(const char* name);

// A listing of the save area's matches, then the program folder's not already
// listed. The first name, or empty when none matched.
std::string File_FindFirst(const char* mask, int attributes);
std::string File_FindNext();
void File_FindClose();
// Attribute bits of the named file, 0 when it is found nowhere.
int File_GetAttributes(const char* name);

// filename_path and filename_dir: the folder of a path, or of where a bare
// name resolves to, with or without a closing '/'.
std::string Filename_Path(const char* path, bool withSeparator);
std::string Filename_ChangeExt(const char* path, const char* extension);
