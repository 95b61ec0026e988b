// The generic run-time: its link record is empty, so it plays a game whose
// code is bytecode, "data.win" beside the executable or the file of -game.
#include "app/runner.h"
#include "app/wiring.h"

int main(int argc, char** argv) {
  App_Wire();
  return Runner_Main(argc, argv, nullptr);
}
