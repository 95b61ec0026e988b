// mkgame: writes a game data container from a JSON recipe.
//   mkgame <recipe.json> <output file>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "mkgame/game_writer.h"
#include "mkgame/recipe.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkgame <recipe.json> <output file>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkgame: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!mkgame::BuildFromRecipe(text.str(), bytes, error)) {
    std::fprintf(stderr, "mkgame: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!mkgame::WriteFile(argv[2], bytes)) {
    std::fprintf(stderr, "mkgame: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
