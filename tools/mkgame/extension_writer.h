// Writes the extension packages chunk ("EXTN"): packages of files, each file
// with its name, kind (1 a library), init and final function names and the
// functions it exports (name, exported name, id, call kind, result and
// argument types: 1 a text, else a real).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"

namespace mkgame {

struct ExtensionFunctionFields {
  std::string name;          // what the game calls it
  std::string externalName;  // what the library exports
  int32_t id = 0;
  int32_t kind = 12;         // 12 cdecl, else stdcall
  int32_t returnType = 2;    // 1 text, else real
  std::vector<int32_t> argumentTypes;
};

struct ExtensionFileFields {
  bool present = true;       // false leaves a zero offset (an empty file)
  std::string fileName;
  int32_t kind = 1;
  std::string initFunction;  // empty: none
  std::string finalFunction;
  std::vector<ExtensionFunctionFields> functions;
};

struct ExtensionPackageFields {
  bool present = true;       // false leaves the slot empty
  std::string name;
  std::string secondText;
  std::string thirdText;
  std::vector<ExtensionFileFields> files;
};

void WriteExtensions(GameWriter& game, const std::vector<ExtensionPackageFields>& packages);

}  // namespace mkgame
