// Fennel Road: the run-time with the game's native code and its data
// container linked in.
#include "game/fennel.h"
#include "app/runner.h"
#include "app/wiring.h"

int main(int argc, char** argv) {
  App_Wire();
  return Runner_Main(argc, argv, fennel::Fennel_GetLinkRecord);
}
