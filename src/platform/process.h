// Starting other programs: always by argument vector, never through a shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Splits a command-line text into arguments: blanks separate, double quotes
// group (and are dropped), a backslash is an ordinary character.
std::vector<std::string> Platform_SplitArguments(const std::string& text);

// Starts argv[0] (looked up in PATH when it holds no '/') with argv in folder
// (empty: the current one). With wait, returns once it has ended, calling
// idle every 50 ms meanwhile. false when it could not be started.
bool Platform_RunProgram(const std::vector<std::string>& argv, const std::string& folder, bool wait,
                         const std::function<void()>& idle);

// Asks the desktop to open a file or URL with the program meant for it.
bool Platform_OpenWithDesktop(const std::string& target);

// The scheduling priority of the calling thread (the game's) for a level from
// -3 (idle) to 3 (the highest): nice values 19, 10, 5, 0, -5, -10 and -20. A
// level above what the process may take without the privilege to raise it
// gets the highest it may. The scheduling class stays the ordinary one,
// never a real-time class. Levels outside -3..3 are 0. Answers the nice value
// the thread has afterwards.
int Platform_SetProcessPriority(int level);
