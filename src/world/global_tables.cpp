#include "world/global_tables.h"

#include <cstdlib>
#include <iterator>

#include "core/memory_manager.h"
#include "vm/variables.h"
#include "world/instance_lists.h"
#include "world/object_base.h"
#include "world/layer.h"
#include "core/random.h"
#include "world/room_table.h"
#include "world/save_game.h"

namespace {

struct Step {
  GlobalTableStep setup;
  GlobalTableStep teardown;
};

// In order of set-up; exit steps run from the last to the first.
const Step kSteps[] = {
    // A fatal error ends the process from inside the game: the names must not
    // outlive the tables that hold them.
    {nullptr, CodeVariable_Shutdown},
    {nullptr, Variable_FreeFlags},
    {InstanceIdHash_Create, InstanceIdHash_Free},
    {ObjectBaseTable_Create, ObjectBaseTable_Free},
    {nullptr, RunRooms_Free},
    // A load still queued when the process ends holds a buffer of its own.
    {nullptr, Game_ClearQueuedLoad},
    {PendingLists_Create, PendingLists_Free},
    {Random_StaticInit, nullptr},
    {nullptr, Rooms_Free},
    {nullptr, RoomNames_Free},
    {nullptr, RoomOrder_Free},
    {nullptr, Layer_FreePools},
};

bool g_started = false;
bool g_finished = false;

void RunExitSteps() {
  if (!g_started || g_finished) return;
  g_finished = true;
  for (int i = static_cast<int>(std::size(kSteps)) - 1; i >= 0; --i) {
    if (kSteps[i].teardown) kSteps[i].teardown();
  }
  Memory_Shutdown();
}

}  // namespace

void GlobalTables_Startup() {
  if (g_started) return;
  g_started = true;
  for (const Step& step : kSteps) {
    if (step.setup) step.setup();
  }
  // The steps run at exit as a local object's end, which goes on the same
  // list as std::atexit's: that one function of the C library is linked into
  // the program itself, on a page of its own the start would touch for it.
  struct ExitSteps {
    ~ExitSteps() { RunExitSteps(); }
  };
  static ExitSteps exitSteps;
}

void GlobalTables_Shutdown() { RunExitSteps(); }
