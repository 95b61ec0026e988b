// Entries whose subjects are not built yet do the least the boot sequence
// needs; each moves to its own file as its subject lands.
#include "world/world_startup.h"

#include "platform/clock.h"
#include "world/run_state.h"

namespace {
int64_t g_lastFrame = 0;
}  // namespace

void Timing_Init() { g_lastFrame = Platform_GetTimeMicros(); }
void ActiveList_Reset() {}
void PersistentInstances_FreeAll() {}
void Run_Start() { g_runState.running = !g_runState.quitReceived; }

// Until rooms run, a frame only keeps the pace of 30 frames a second.
void Runner_Tick() {
  const int64_t due = g_lastFrame + 1000000 / 30;
  Platform_SleepMicros(due - Platform_GetTimeMicros());
  g_lastFrame = Platform_GetTimeMicros();
}

void Game_Cleanup() {}
void Room_Goto(int room) { g_runState.pendingRoomCode = room; }

