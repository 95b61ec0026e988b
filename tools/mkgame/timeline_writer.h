// Writes the time lines chunk ("TMLN"): a slot per time line, each with its
// name and its moments in the order given; a moment's event is an action list
// of one action naming a code index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"

namespace mkgame {

struct TimeLineMoment {
  int32_t time = 0;
  std::optional<int32_t> code;  // none: no event data
};

struct TimeLineFields {
  bool present = true;  // false leaves the slot empty
  std::string name;
  std::vector<TimeLineMoment> moments;
};

void WriteTimeLines(GameWriter& game, const std::vector<TimeLineFields>& timeLines);

}  // namespace mkgame
