// Writes the options chunk ("OPTN") in either of its layouts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"

namespace mkgame {

// Flag bits in the newer layout's numbering (the older layout has one word per
// flag): 0 full screen, 2 new audio system, 4 show cursor, 7 change display
// mode, 9 Alt+Enter switches full screen, 15 freeze when inactive, 21 every
// error is fatal, 22 reading an unset variable is an error.
struct OptionsConstant {
  std::optional<std::string> name;   // no text: offset 0
  std::optional<std::string> value;
};

struct OptionsFields {
  bool oldLayout = false;
  int32_t layoutVersion = 2;        // newer layout only
  uint32_t flags = 1u << 4 | 1u << 9;
  int32_t oldLayoutTrueWord = 1;    // what a set flag's word holds (older layout)
  int32_t scale = 0;
  uint32_t windowColour = 0xFFFFFF;
  int32_t colourDepth = 0;
  int32_t resolution = 0;
  int32_t frequency = 0;
  std::vector<OptionsConstant> constants;
};

void WriteOptions(GameWriter& game, const OptionsFields& options);

}  // namespace mkgame
