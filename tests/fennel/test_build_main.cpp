// The tests' build of Fennel Road: the same code and container as the shipped
// program, with randomize given a fixed clock reading (so every run deals the
// same houses and enemies) and without frame pacing (steps run back to back).
#include "game/fennel.h"
#include "world/frame_tick.h"
#include "world/random.h"
#include "world/runner.h"

namespace {

int64_t FixedClock() { return 20261214; }

}  // namespace

int main(int argc, char** argv) {
  Random_SetRandomizeClock(FixedClock);
  g_framePacing = false;
  return Runner_Main(argc, argv, fennel::Fennel_GetLinkRecord);
}
