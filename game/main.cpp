// Fennel Road: the run-time with the game's native code and its data
// container linked in.
#include "game/fennel.h"
#include "app/runner.h"

int main(int argc, char** argv) { return Runner_Main(argc, argv, fennel::Fennel_GetLinkRecord); }
