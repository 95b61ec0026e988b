// The tests' build of Fennel Road: the same code and container as the shipped
// program, with randomize given a fixed clock reading (so every run deals the
// same houses and enemies) and without frame pacing (steps run back to back).
// FENNEL_SCREENS="<step>:<file.png>,..." saves the screen after those steps.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "game/fennel.h"
#include "app/frame_tick.h"
#include "gfx/read_back.h"
#include "world/game_commands.h"
#include "core/random.h"
#include "world/run_state.h"
#include "app/runner.h"
#include "app/wiring.h"

namespace {

int64_t FixedClock() { return 20261214; }

std::map<int64_t, std::string>& Screens() {
  static std::map<int64_t, std::string> screens;
  return screens;
}

void SaveScreens() {
  // The step just drawn; the counter moves on at the end of each step.
  auto it = Screens().find(static_cast<int64_t>(g_runState.stepCounter));
  if (it != Screens().end()) Screen_Save(it->second.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  App_Wire();
  Random_SetRandomizeClock(FixedClock);
  g_framePacing = false;
  if (const char* list = std::getenv("FENNEL_SCREENS")) {
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
      const size_t colon = item.find(':');
      if (colon == std::string::npos) continue;
      Screens()[std::strtoll(item.c_str(), nullptr, 10)] = item.substr(colon + 1);
    }
    g_frameEndHook = SaveScreens;
  }
  return Runner_Main(argc, argv, fennel::Fennel_GetLinkRecord);
}
