// The command line and "options.ini": their parser fills the start-up settings
// (core/startup_settings.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/startup_settings.h"

class IniFile;

// The command line of one pass: the program's arguments, the program path first.
// (The shell has already split and unquoted them; a composed line for a game
// change is built the same way, so no value can ever turn into an option.)
struct CommandLine {
  std::vector<std::string> args;
};

constexpr size_t kCommandLineTokenMax = 4095;   // longer tokens are cut


// Reads the token at position into token, appends a copy to the parameter list
// and returns the position after it. At the end, token is empty and the
// position comes back unchanged.
size_t CommandLine_Tokenize(size_t position, const CommandLine& line, std::string& token);

// Sets the start-up settings from the line. -debug is taken only while no
// game is known: none named by -game before it, and none beside the program
// ("data.win" in its folder, which the pass plays when the line names none).
void Runner_ParseCommandLine(const CommandLine* line);
// Whether the last line parsed named its game with -game.
bool CommandLine_NamedGame();
// Whether the last line parsed asked for the options (-help, --help, -h):
// the program then prints them and ends.
bool CommandLine_HelpAsked();
// Prints a usage line (with the program path's last part) and the options,
// one line each: the rows of README.md's table.
void CommandLine_PrintHelp(std::FILE* out, const std::string& program);
void Options_ReadIni(IniFile& ini);
