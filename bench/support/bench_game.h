// A game made in memory for the benches that run bytecode: the run-time set
// up as the runner does for a headless game, then the game's data built from
// code entries and scripts, read and prepared.
#pragma once

#include <vector>

#include "mkgame/code_writer.h"
#include "mkgame/game_writer.h"

// False when the code does not assemble (the reason on stderr) or the game
// does not load. The game's code record i is the entry codes[i].
bool BenchGame_Load(const std::vector<mkgame::CodeEntry>& codes, const std::vector<mkgame::ScriptEntry>& scripts,
                    bool javaScriptMode);
