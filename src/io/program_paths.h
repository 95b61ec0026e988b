// The program folder, the executable path, the working folder and the save
// area: the places every file name is resolved against.
#pragma once

#include <functional>
#include <string>

// Folder of the game file, with a trailing '/'. Cached until RunState_Free.
const std::string& Program_GetDirectory();
const std::string& Program_GetExecutablePath();
void Program_ForgetDirectory();

// A new text holding the environment variable, or false when it is not set.
bool Environment_GetVariable(const char* name, std::string& value);

// The folder of the game data file, up to and including its last separator;
// set once per pass.
void WorkingDirectory_Init();
const std::string& WorkingDirectory_Get();
void WorkingDirectory_Free();

// The save area with a trailing '/', computed once the game name is known.
void SavePrePend_Init();
const std::string& SavePrePend_Get();
void SavePrePend_Set(const std::string& prefix);
// The game name as a single safe folder name.
std::string SavePrePend_FolderName(const std::string& gameName);

// Files whose names hold '@' are the game's own files packed flat: each part
// before an '@' is a folder ("gfx@ui@icon.png" is "gfx/ui/icon.png"). They
// are moved into place only in the game's folder (never in whatever folder
// the player started from), and only those the game's data names at their
// new place, so a player's own file such as "mail@example.com.txt" is never
// touched.
// The place an '@' name spells out, or empty when it is not one (a part that
// is empty, "." or "..").
std::string Program_AtFileTarget(const std::string& name);
// Moves the file of the folder into the place its name spells out, creating
// the folders on the way; never replaces a file nor follows a link.
bool Program_MoveAtFile(const std::string& folder, const std::string& name);
// Moves every plain, writable, not hidden '@' file of the folder whose place
// named() accepts; the count moved.
int Program_MoveAtFiles(const std::string& folder, const std::function<bool(const std::string&)>& named);
// The '@' files of the game's folder that the game's strings name, once the
// game data's strings are read.
void Program_MoveGameAtFiles();
