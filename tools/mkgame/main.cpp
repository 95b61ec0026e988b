// mkgame: writes a game data container from a JSON recipe.
//   mkgame <recipe.json> <output file>
// Files the recipe names are read beside it; the audio group files it makes
// are written beside the output.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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
  const std::string recipe = argv[1];
  const size_t slash = recipe.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : recipe.substr(0, slash);
  const std::string output = argv[2];
  const size_t outSlash = output.find_last_of('/');
  const std::string outFolder = outSlash == std::string::npos ? "." : output.substr(0, outSlash);
  std::vector<uint8_t> bytes;
  std::vector<mkgame::RecipeFile> files;
  std::string error;
  if (!mkgame::BuildFromRecipe(text.str(), folder, bytes, files, error)) {
    std::fprintf(stderr, "mkgame: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!mkgame::WriteFile(argv[2], bytes)) {
    std::fprintf(stderr, "mkgame: cannot write %s\n", argv[2]);
    return 1;
  }
  for (const mkgame::RecipeFile& file : files) {
    const std::string path = outFolder + "/" + file.name;
    if (!mkgame::WriteFile(path, file.bytes)) {
      std::fprintf(stderr, "mkgame: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
