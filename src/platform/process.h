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
