// Runs one of the native test games through the real start-up:
//   qz_native_games <game> [runner options...]
#include <cstdio>
#include <vector>

#include "support/native_game.h"
#include "app/runner.h"
#include "app/wiring.h"

int main(int argc, char** argv) {
  App_Wire();
  if (argc < 2) {
    std::fprintf(stderr, "usage: qz_native_games <game> [options...]\n");
    return 2;
  }
  native_game::GameFactory factory = native_game::Find(argv[1]);
  if (!factory) {
    std::fprintf(stderr, "qz_native_games: no game named %s\n", argv[1]);
    return 2;
  }
  native_game::Install(factory());
  // The program path stays first; the game's name is not an option.
  std::vector<char*> args{argv[0]};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  return Runner_Main(static_cast<int>(args.size()), args.data(), nullptr);
}
