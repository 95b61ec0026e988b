// Writes the paths chunk ("PATH"): a slot per path, each with its name, its
// kind (0 straight, 1 smooth), whether it is closed, its precision and its
// control points (x, y and speed, 100 being normal speed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"

namespace mkgame {

struct PathPointFields {
  float x = 0.0f;
  float y = 0.0f;
  float speed = 100.0f;
};

struct PathFields {
  bool present = true;  // false leaves the slot empty
  std::string name;
  int32_t kind = 0;
  bool closed = false;
  int32_t precision = 4;
  std::vector<PathPointFields> points;
};

void WritePaths(GameWriter& game, const std::vector<PathFields>& paths);

}  // namespace mkgame
