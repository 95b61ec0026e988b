// Writes the shaders chunk ("SHDR"): a slot per shader, each with its name,
// kind, eight texts (the vertex and pixel HLSL are the fifth and sixth), its
// vertex attribute names and, when asked, a version block of byte blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"

namespace mkgame {

struct ShaderFields {
  bool present = true;  // false leaves the slot empty (offset 0)
  std::string name;
  uint32_t kind = 1;
  // The eight texts; none writes offset 0.
  std::optional<std::string> texts[8];
  std::vector<std::string> attributes;
  int32_t version = -1;  // -1: no version block
  std::vector<std::vector<uint8_t>> blobs;  // up to six byte blocks
};

void WriteShaders(GameWriter& game, const std::vector<ShaderFields>& shaders);

}  // namespace mkgame
