// The program folder, the executable path, the working folder and the save
// area: the places every file name is resolved against.
#pragma once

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

// Moves the files of the working folder whose names hold '@' into the folders
// those names spell out.
void Program_MoveAtFiles();
bool Program_MoveAtFile(const std::string& name);
