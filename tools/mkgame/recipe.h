// Builds a game data container from a JSON recipe: the command-line front end
// of mkgame and the build of a game's linked data use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkgame {

// Reads the recipe text and builds the container. On a bad recipe, returns
// false with a message naming what is wrong. Files named by the recipe are
// read from the current folder.
bool BuildFromRecipe(const std::string& recipeText, std::vector<uint8_t>& out, std::string& error);

// A file the recipe makes beside the container (the audio group files).
struct RecipeFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The same, with the files the recipe names read from folder, and the files
// it makes besides the container.
bool BuildFromRecipe(const std::string& recipeText, const std::string& folder, std::vector<uint8_t>& out,
                     std::vector<RecipeFile>& files, std::string& error);

}  // namespace mkgame
