// Writes the bytecode of a game: code entries assembled from assembler text
// (the disassembler's text; see tools/asm/assembler.h) into a CODE chunk, with
// the VARI and FUNC chunks whose reference chains run through the assembled
// code; and the SCPT chunk of scripts. Both the layout of bytecode version 15
// and later and the older one are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"

struct json_object;

namespace mkgame {

struct CodeEntry {
  std::string name;
  std::string assembly;
  uint16_t arguments = 0;
};

// Assembles every entry and adds the CODE, VARI and FUNC chunks, in that
// order. Throws std::runtime_error naming the entry and line of bad text.
// In JavaScript mode instance variables 0 and 1 are the value slots that the
// script object runtime keeps for itself (a function's "prototype", an
// Array's elements): the game's own names start at 2, and "prototype" names
// slot 0.
void WriteCode(GameWriter& game, const std::vector<CodeEntry>& entries, int version, bool javaScriptMode = false);

struct ScriptEntry {
  bool present = true;  // false: an empty slot
  std::string name;
  uint32_t code = 0;    // index of the script's code entry
};
void WriteScripts(GameWriter& game, const std::vector<ScriptEntry>& scripts);

// Recipe chunks:
//   {"tag": "CODE", "entries": [{"name": "...", "asm": "...", "arguments": 0}, ...]}
//   {"tag": "SCPT", "scripts": [{"name": "...", "code": 3 or "code entry name"}, null, ...]}
// The bytecode version and JavaScript mode (flags bit 0x8000) come from the
// recipe's GEN8 chunk (15 and off when none).
class RecipeCode {
 public:
  explicit RecipeCode(json_object* root);
  ~RecipeCode();
  RecipeCode(const RecipeCode&) = delete;
  RecipeCode& operator=(const RecipeCode&) = delete;
};
void CodeChunkFromRecipe(GameWriter& game, json_object* chunk);
void ScriptChunkFromRecipe(GameWriter& game, json_object* chunk);

}  // namespace mkgame
