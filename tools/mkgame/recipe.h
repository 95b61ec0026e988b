// Builds a game data container from a JSON recipe: the command-line front end
// of mkgame and the build of a game's linked data use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkgame {

// Reads the recipe text and builds the container. On a bad recipe, returns
// false with a message naming what is wrong.
bool BuildFromRecipe(const std::string& recipeText, std::vector<uint8_t>& out, std::string& error);

}  // namespace mkgame
