/*
 * Paces and runs the game frame by frame. Run_Start starts the game once and sets the clocks, then
 * each Runner_Tick waits for the frame's due time, runs the step between the start and end of the
 * frame, and acts on the room code the step left behind. Room changes and restarts therefore
 * happen between frames, not in the middle of a step. The return value is the speed for the next
 * tick, or 60 when the game has stopped.
 */
#include "app/frame_tick.h"

#include <algorithm>

#include "audio/audio_startup.h"
#include "core/console.h"
#include "debug/debug_startup.h"
#include "debug/profiler.h"
#include "draw/draw_startup.h"
#include "ds/ds_startup.h"
#include "gfx/frame.h"
#include "gfx/gfx_startup.h"
#include "gfx/render_state.h"
#include "gfx/window.h"
#include "gfx/virtual_key_draw.h"
#include "io/io_startup.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "core/startup_settings.h"
#include "world/instance_lists.h"
#include "world/object_base.h"
#include "world/room.h"
#include "world/room_table.h"
#include "app/room_start.h"
#include "world/run_state.h"
#include "app/runner.h"
#include "app/step.h"
#include "world/world_startup.h"

bool g_framePacing = true;
FrameEndHook g_frameEndHook = nullptr;

namespace {

// Holds when the last frame was due, not when its wait really ended.
int64_t g_lastFrameTime = 0;
int64_t g_secondStart = 0;
int g_frameCount = 0;


int CurrentRoomSpeed() {
  CRoom* room = g_runState.currentRoom;
  if (!room) return 60;
  // The room itself is corrected, so the speed is at least 1 and the division in Runner_Tick
  // cannot meet 0.
  if (room->speed < 1) room->speed = 1;
  return room->speed;
}

}  // namespace

void MainLoop_Enter() {
  g_lastFrameTime = g_secondStart = Timing_Time();
  Timing_SetFramesPerSecond(0);
  g_frameCount = 0;
  Window_ProcessMessages();
  DebugConsole->Output("**********************************.\n");
  DebugConsole->Output("Entering main loop.\n");
  DebugConsole->Output("**********************************.\n");
  Timing_SetStepStart(Timing_Time());
}

void Run_Start() {
  RunState& s = g_runState;
  if (!s.running) {
    // Set before StartGame, so code that runs during the start already sees a running game.
    s.running = true;
    StartGame();
  }
  // A -headless run ends after its first room's creation code, before any frame.
  if (g_headlessExitRequested) {
    s.running = false;
    return;
  }
  s.running = true;
  s.paused = false;
  MainLoop_Enter();
  if (!g_startupSettings.profileDumpFile.empty()) {
    Profiler_Init(g_startupSettings.profileDumpFile.c_str(), g_startupSettings.profileFrames);
  }
}

int64_t Runner_Tick() {
  RunState& s = g_runState;
  Profiler_BeginFrame();
  int64_t now = Timing_Time();
  // If the clock has stepped back, the elapsed time counts as 0 instead of negative, which would
  // lengthen the wait.
  if (now < g_lastFrameTime) g_lastFrameTime = now;
  const int speed = CurrentRoomSpeed();
  const int64_t elapsed = now - g_lastFrameTime;
  // At speed 60 a frame lasts 16666.7 microseconds; with 10000 already gone, the wait is 6666. A
  // late frame waits 0 and is not made up for later.
  double waitReal = 1000000.0 / speed - static_cast<double>(elapsed);
  if (waitReal < 0) waitReal = 0;
  int64_t wait = static_cast<int64_t>(waitReal);
  if (static_cast<float>(wait) > 1000000.0f) wait = 1000000;
  if (g_framePacing && DebugWaitFlags.frameSync) {
    if (ProfilingFlag) Profiler_Begin(PROFILE_STAGE, 20);
    Timing_Sleep(wait);
    if (ProfilingFlag) Profiler_End();
  }
  if (!s.running) {
    Profiler_EndFrame();
    return 60;
  }
  // Counting from the due time lets the next frame absorb an overlong sleep: waking 500 late makes
  // the next wait 500 shorter.
  const int64_t due = now + wait;
  g_lastFrameTime = due;
  if (due < g_secondStart) g_secondStart = due;
  // Whole seconds are compared, so the count is published at the first frame due in a new second.
  if (due / 1000000 > g_secondStart / 1000000) {
    Timing_SetFramesPerSecond(g_frameCount);
    g_frameCount = 0;
    g_secondStart = due;
  }
  ++g_frameCount;
  SoundTick();

  // While the debugger holds the game the frame's step is skipped; the link
  // is still polled below.
  if (!s.paused && !Debug_IsPaused()) {
    // Size and full-screen requests: the size re-applied, then the device reset.
    Window_TickDisplayChange();
    Start_Frame();
    Profiler_BeginStep();
    DoAStep();
    Profiler_EndStep();
    VirtualKeys_Draw();
    End_Frame(s.pendingRoomCode < 0 && s.drawEnabled);
    if (g_frameEndHook) g_frameEndHook();
    // A requested game change overrides any room code the step has set.
    if (g_gameChangeRequest.pending) s.pendingRoomCode = kRoomCodeStop;
    const int code = s.pendingRoomCode;
    if (code == kRoomCodeEndGame || code == kRoomCodeStop) {
      s.running = false;
      return 60;
    }
    if (code == kRoomCodeRestartGame) {
      Game_Cleanup();
      Gamepad_ReportConnected();
      StartGame();
    } else if (code != kRoomCodeNone) {
      Room_Change(code);
    }
  }
  Profiler_EndFrame();
  Debug_Tick();
  return CurrentRoomSpeed();
}

void Room_Change(int roomIndex) {
  EndRoom(false);
  StartRoom(roomIndex, false);
}

void Game_Cleanup() {
  // A -headless run that ended after its first room's creation code runs no
  // further game code on its way out.
  if (!g_headlessExitRequested) EndRoom(true);
  RunRooms_Free();
  // The rooms have just been freed, so the pointer must not outlive them; CurrentRoomSpeed answers
  // 60 meanwhile.
  g_runState.currentRoom = nullptr;
  if (Extension_RunFinalFunctions()) {
    Window_SetCursor(0);
    Audio_StopAll(true);
    Text_Reset();
    RenderState_Init();
    VertexFormat_Reset();
    GC_Collect(nullptr);
  }
}

