#include "app/step.h"

#include <cmath>

#include "world/game_options.h"
#include "core/section_marks.h"
#include "core/game_clock.h"
#include "draw/draw_startup.h"
#include "draw/room_draw.h"
#include "gfx/gui.h"
#include "gfx/window.h"
#include "io/io_startup.h"
#include "physics/physics_startup.h"
#include "services/platform_services.h"
#include "world/event.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/instance_motion.h"
#include "world/perform_event.h"
#include "world/room.h"
#include "world/run_state.h"
#include "world/world_startup.h"


namespace {

constexpr int kProfileHandleInstanceMovement = 5;
constexpr int kProfilePhysicsWorldUpdate = 6;
constexpr int kProfileUpdateActiveLists = 7;
constexpr int kProfileParticleSystemUpdateAll = 11;

bool RoomChangePending() { return g_runState.pendingRoomCode != kRoomCodeNone; }

struct StepNotes {
  bool anyTimeLine = false;
  bool anyPath = false;
};

// Previous positions, image animation with Animation End, and what the later
// stages need to know.
StepNotes AnimateImages(CRoom* room) {
  StepNotes notes;
  if (!room) return notes;
  for (CInstance* inst = room->activeList.first; inst;) {
    CInstance* next = inst->next;
    inst->xprevious = inst->x;
    inst->yprevious = inst->y;
    inst->pathPositionPrevious = inst->pathPosition;
    inst->imageIndex = static_cast<float>(static_cast<double>(inst->imageIndex) + inst->imageSpeed);
    const int32_t n = inst->GetFrameCount();
    bool wrapped = false;
    if (std::trunc(inst->imageIndex) >= static_cast<float>(n)) {
      inst->imageIndex = static_cast<float>(static_cast<double>(inst->imageIndex) - n);
      wrapped = true;
    } else if (inst->imageIndex < 0.0f) {
      inst->imageIndex = static_cast<float>(static_cast<double>(inst->imageIndex) + n);
      wrapped = true;
    }
    // Destroyed and deactivated instances still animate but get no events.
    if (wrapped && !inst->markedForDestruction && !inst->deactivated) {
      Event_PerformForInstance(inst, inst, EVENT_OTHER, OTHER_ANIMATION_END);
    }
    if (inst->timelineRunning) notes.anyTimeLine = true;
    if (inst->pathIndex >= 0) notes.anyPath = true;
    inst = next;
  }
  return notes;
}

// A stage, then the changes its events queued; false when a room change is
// pending, which ends the step.
template <typename Run>
bool Stage(Run&& run) {
  run();
  UpdateActiveLists();
  return !RoomChangePending();
}

// The stages from the begin step to the end step; false when a room change
// stopped the step.
bool RunStages(const StepNotes& notes) {
  bool physics = false;
  return Stage([] { HandleStep(STEP_BEGIN); }) &&
         Stage([] {
           Network_Process();
           Steam_Tick();
         }) &&
         Stage([&notes] {
           if (notes.anyTimeLine) HandleTimeLine();
         }) &&
         Stage(HandleAlarm) && Stage(HandleKeyboard) && Stage(HandleJoystick) &&
         Stage([] {
           Mouse_SetStagePosition(static_cast<float>(Mouse_GetRoomX(0)), static_cast<float>(Mouse_GetRoomY(0)));
           HandleMouse();
         }) &&
         Stage([] { HandleStep(STEP_NORMAL); }) &&
         Stage([&notes, &physics] { physics = HandleInstanceMovement(notes.anyPath); }) && Stage(HandleOther) &&
         Stage([] {
           // The services' purchases, events and callbacks come in first:
           // what they raise runs in the same asynchronous stage.
           IAP_ProcessEvents();
           PlatformEvents_Poll();
           Ombu_ProcessCallbacks();
           HandleAsync();
         }) &&
         // A physics world reports its own collisions.
         (physics || Stage(HandleCollision)) && Stage([] { HandleStep(STEP_END); });
}

}  // namespace

void ActiveList_Reset() {
  g_pendingObjectChanges.count = 0;
  g_pendingDepthChanges.count = 0;
}

void UpdateActiveLists() {
  const ProfileSection section(kProfileUpdateActiveLists);
  if (g_pendingObjectChanges.count > 0) ObjectChanges_Apply();
  if (g_pendingDepthChanges.count > 0) DepthChanges_Apply();
  if (g_activationChanged) {
    if (CRoom* room = g_runState.currentRoom) room->UpdateActivation();
    // The activated instances are in the active list now.
    g_pendingActivations.count = 0;
    g_activationChanged = false;
  }
}

bool HandleInstanceMovement(bool anyPath) {
  const ProfileSection section(kProfileHandleInstanceMovement);
  CRoom* room = g_runState.currentRoom;
  if (room && room->physicsWorld) {
    const ProfileSection world(kProfilePhysicsWorldUpdate);
    PhysicsWorldUpdate(room->physicsWorld, room->speed, anyPath);
    return true;
  }
  const uint64_t before = g_eventPassStamp++;
  for (CInstance* inst = room ? room->activeList.first : nullptr; inst;) {
    CInstance* next = inst->next;
    // Instances made during this stage move but get no End of Path in it.
    Instance_ApplyMovement(inst, inst->eventPassStamp <= before);
    inst = next;
  }
  return false;
}

void DoAStep() {
  RunState& s = g_runState;
  const int64_t now = Timing_Time();
  g_deltaTime = now - Timing_StepStart();
  Timing_SetStepStart(now);
  GC_Collect(nullptr);
  // A loaded game's room sizes the window as a room start would.
  if (Game_ProcessQueuedLoad()) Window_SizeForRoom();

  TimingBar_Begin(0xFF00FF00, "IO&Ombu");
  IO_Update();
  Ombu_Tick();
  TimingBar_End();

  // Without a window there is none to lose the focus.
  if (g_gameOptions.freezeWhenInactive && Window_Exists() && !Window_HasFocus()) return;

  TimingBar_Begin(0xFF0000FF, "Update");
  const StepNotes notes = AnimateImages(s.currentRoom);
  if (!RunStages(notes)) {
    TimingBar_End();
    return;
  }
  {
    const ProfileSection section(kProfileParticleSystemUpdateAll);
    ParticleSystem_UpdateAll();
  }
  TimingBar_End();

  TimingBar_Begin(0xFF00FFFF, "Draw");
  if (s.currentRoom) s.currentRoom->RemoveDeadInstances();
  if (s.drawEnabled) {
    DrawRoom();
    UpdateActiveLists();
  }
  TimingBar_End();

  TimingBar_Begin(0xFF008080, "Scroll");
  if (s.currentRoom) s.currentRoom->ScrollBackgrounds();
  UpdateActiveLists();
  ++s.stepCounter;
  TimingBar_End();
}
