/*
 * Moves the game from room to room. EndRoom raises the leaving events, copies the persistent
 * instances into a shared list and either shelves or deletes the room; StartRoom then builds or
 * resumes the next room and empties that list into it. The two run in that order around a switch,
 * with the wanted room held in g_runState.pendingRoomCode. StartGame resets the run state and
 * enters the first room, unless a debugger is awaited, when StartFirstRoomAfterDebugger does so
 * later.
 */
#include "app/room_start.h"

#include "vm/code.h"
#include "vm/code_record.h"
#include "world/game_options.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "vm/variables.h"
#include "core/console.h"
#include "debug/debug_link.h"
#include "debug/debug_startup.h"
#include "draw/draw_startup.h"
#include "gameplay/gameplay_startup.h"
#include "draw/room_draw.h"
#include "gfx/gfx_startup.h"
#include "gfx/window.h"
#include "io/io_startup.h"
#include "physics/physics_startup.h"
#include "world/object_event_lists.h"
#include "core/startup_settings.h"
#include "world/event.h"
#include "world/perform_event.h"
#include "io/game_data.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/layer.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/run_state.h"
#include "app/runner.h"
#include "app/step.h"

bool g_headlessExitRequested = false;

namespace {

// Copies of the persistent instances of the room being left, on their way to
// the next room.
CInstance** g_persistent = nullptr;
int g_persistentCount = 0;
int g_persistentCapacity = 0;

void Persistent_Add(CInstance* copy) {
  if (g_persistentCount + 1 > g_persistentCapacity) {
    // Room for five is made at a time: with 10 entries held and a capacity of 10, the next add
    // raises the capacity to 15.
    g_persistentCapacity = g_persistentCount + 5;
    MemoryManager_Resize(g_persistent, sizeof(CInstance*) * g_persistentCapacity, __FILE__, __LINE__);
  }
  g_persistent[g_persistentCount++] = copy;
}

// Frees the pointer array only, not the instances it points to, so those must have been deleted or
// handed on before this call. A capacity of 0 leaves no array, and Persistent_Add then allocates
// on demand.
void Persistent_Reset(int capacity) {
  MemoryManager_Free(g_persistent);
  g_persistent = nullptr;
  g_persistentCount = 0;
  g_persistentCapacity = 0;
  if (capacity > 0) {
    g_persistent = static_cast<CInstance**>(QZ_ALLOC_ZERO(sizeof(CInstance*) * capacity));
    g_persistentCapacity = capacity;
  }
}

void RemoveDead() {
  if (g_runState.currentRoom) g_runState.currentRoom->RemoveDeadInstances();
}

// Carries the persistent instances of the previous room into this one.
void CarryPersistentInstances(CRoom* room) {
  for (int i = 0; i < g_persistentCount; ++i) {
    CInstance* p = g_persistent[i];
    if (!p) continue;
    CInstance* target = nullptr;
    // An instance with the same id may already stand in the room, as when the game returns to the
    // room where the persistent instance was first placed. That one takes over the carried state,
    // so the id is not present twice.
    for (CInstance* inst = room->activeList.first; inst; inst = inst->next) {
      if (inst->id == p->id) {
        target = inst;
        break;
      }
    }
    if (target) {
      target->CopyFrom(p, true);
      Instance_RebuildPhysicsBody(target);
    } else {
      target = new CInstance(p->x, p->y, p->id, p->objectIndex, true);
      target->CopyFrom(p, true);
      Instance_RebuildPhysicsBody(target);
      InstanceList_InsertByDepth(&room->activeList, target);
      g_instanceIdHash.Insert(target->id, target);
      Layer_AddInstance(target);
    }
    // Tells the creation loop in StartRoom to skip this instance: it had its create event in an
    // earlier room.
    target->carriedIntoRoom = 1;
    delete p;
    g_persistent[i] = nullptr;
  }
  Persistent_Reset(0);
}

void RunRoomCreationCode(CRoom* room) {
  CCode* code = room->creationCode;
  if (!code) return;
  RValue result;
  RValue_MarkEmpty(&result);
  if (g_javaScriptMode && g_globalObject) {
    auto* global = reinterpret_cast<CInstance*>(g_globalObject);
    Code_ExecuteReport(global, global, code, &result, 0);
  } else {
    // Outside JavaScript mode the code needs an instance to run on, so a temporary one serves as
    // both self and other and is deleted afterwards.
    auto* scratch = new CInstance(0.0f, 0.0f, 0, 0, false);
    Code_ExecuteReport(scratch, scratch, code, &result, 0);
    Instance_Delete(scratch);
  }
  RValue_Clear(&result);
}

}  // namespace

void StartGame() {
  DebugConsole->Output("StartGame()\n");
  Object_BuildEventLists();
  RunState& s = g_runState;
  s.score = 0;
  s.lives = -1;
  s.cursorSprite = -1;
  s.stepCounter = 0;
  s.transitionKind = 0;
  // When the extensions' init functions report failure, no room is started.
  if (!Extension_RunInitFunctions()) return;
  Window_SetCursor(g_gameOptions.showCursor ? 0 : -1);
  Graphics_SetInterpolation((g_gameHeader.flags & 0x8) != 0);
  RunRooms_SetLength(Room_Count());
  Persistent_Reset(0);
  if (!Debug_WaitForDebugger()) {
    s.pendingRoomCode = Room_First();
    if (s.pendingRoomCode >= 0) {
      StartRoom(s.pendingRoomCode, true);
      // StartRoom cleared the code on entry, so a value of 0 or more here means that the first
      // room's own events asked for another room. One such switch is followed here; a further
      // request stays in pendingRoomCode.
      if (s.pendingRoomCode >= 0) {
        const int next = s.pendingRoomCode;
        EndRoom(false);
        StartRoom(next, false);
      }
    }
  }
  if (g_headlessExitRequested) return;
  DebugConsole->Output("StartGame() - DONE\n");
  MemoryManager_DumpUsage();
}

void StartRoom(int index, bool gameStart) {
  RunState& s = g_runState;
  s.pendingRoomCode = kRoomCodeNone;
  if (gameStart) IO_Clear();
  Effect_Clear();
  if (index < 0) return;
  if (index >= RunRooms_Length()) RunRooms_SetLength(index + 1);
  s.currentRoomIndex = index;
  CRoom* room = RunRooms_Get(index);
  // A room still in the run table was left as a persistent room. Its instances go back under their
  // objects and into the id table, which undoes what EndRoom took out, and they get no second
  // create event.
  const bool resuming = room != nullptr;
  if (resuming) {
    for (CInstance* inst = room->activeList.first; inst; inst = inst->next) {
      if (CObject* object = Object_FindByIndex(inst->objectIndex)) object->AddInstance(inst);
      g_instanceIdHash.Insert(inst->id, inst);
    }
  } else {
    room = new CRoom;
    RunRooms_Set(index, room);
    s.currentRoom = room;
    if (const CRoom* stored = Room_Get(index)) room->CopyFrom(stored, true);
  }
  s.currentRoom = room;
  Layer_BuildFromRoom(room);
  Window_SizeForRoom();

  CarryPersistentInstances(room);

  // The order on a first visit is create events with instance creation code, game start if asked
  // for, room creation code, then room start. A resumed room skips the creation steps but still
  // gets room start.
  if (!resuming) {
    for (int i = 0; i < room->createdIdCount; ++i) {
      // Looked up by id on each pass, since an earlier create event may have destroyed a later
      // instance in the list.
      CInstance* inst = Instance_FindById(room->createdIds[i]);
      if (!inst) continue;
      if (inst->carriedIntoRoom) {
        inst->carriedIntoRoom = 0;
        continue;
      }
      if (inst->markedForDestruction) continue;
      Event_PerformWithObject(inst, inst, inst->objectIndex, EVENT_CREATE, 0);
      if (CCode* code = inst->creationCode) {
        RValue result;
        RValue_MarkEmpty(&result);
        Code_ExecuteReport(inst, inst, code, &result, 0);
        RValue_Clear(&result);
      }
      inst->created = 1;
    }
    room->FreeCreatedIds();
  }
  RemoveDead();
  if (gameStart) {
    Event_PerformForAll(EVENT_OTHER, OTHER_GAME_START);
    RemoveDead();
  }
  if (!resuming && room->creationCode) {
    RunRoomCreationCode(room);
    if (g_startupSettings.headlessExitAfterCreate) {
      // The run ends here, through the orderly shutdown, with exit code 0.
      g_headlessExitRequested = true;
      s.pendingRoomCode = kRoomCodeEndGame;
      return;
    }
  }
  Event_PerformForAll(EVENT_OTHER, OTHER_ROOM_START);
  RemoveDead();
}

void EndRoom(bool gameEnd) {
  Layer_FreeAll();
  RunState& s = g_runState;
  CRoom* room = s.currentRoom;
  if (!room) return;
  RemoveDead();
  // The requested room is set aside while the leaving events run, then restored. If room 3 is
  // pending and a room end event asks for room 5, room 3 is still the one entered.
  const int pending = s.pendingRoomCode;
  s.pendingRoomCode = kRoomCodeNone;
  Event_PerformForAll(EVENT_OTHER, OTHER_ROOM_END);
  RemoveDead();
  if (gameEnd) {
    Event_PerformForAll(EVENT_OTHER, OTHER_GAME_END);
    RemoveDead();
  }
  s.pendingRoomCode = pending;
  // What those events changed of their instances belongs to this room: once
  // another room is current, the queued instances would be relinked into it.
  UpdateActiveLists();
  IO_DeleteAllVirtualKeys();

  Persistent_Reset(10);
  for (CInstance* inst = room->activeList.first; inst;) {
    // The successor is read before the instance is handled. The original is only marked here, and
    // RemoveDead takes it out after the walk.
    CInstance* next = inst->next;
    if (inst->persistent && !inst->markedForDestruction && !inst->deactivated) {
      auto* copy = new CInstance(inst->x, inst->y, inst->id, inst->objectIndex, false);
      copy->CopyFrom(inst, false);
      Persistent_Add(copy);
      inst->markedForDestruction = 1;
    }
    inst = next;
  }
  RemoveDead();

  // A persistent room stays in the run table with its instances, but they leave their objects,
  // layers and the id table so that lookups made in the next room do not find them.
  if (room->persistent) {
    for (CInstance* inst = room->activeList.first; inst; inst = inst->next) {
      if (inst->markedForDestruction || inst->deactivated || inst->persistent) continue;
      if (CObject* object = Object_FindByIndex(inst->objectIndex)) object->RemoveInstance(inst);
      Layer_RemoveInstance(inst);
      Hash_Remove(g_instanceIdHash, inst->id);
    }
  } else {
    // The emptied slot makes the next visit build the room afresh from its stored form.
    RunRooms_Set(s.currentRoomIndex, nullptr);
    delete room;
    s.currentRoom = nullptr;
  }
  g_activationChanged = false;
  g_pendingActivations.count = 0;
}

void PersistentInstances_FreeAll() {
  // Entries already carried into a room are null, and deleting null does nothing.
  for (int i = 0; i < g_persistentCount; ++i) delete g_persistent[i];
  Persistent_Reset(0);
}

void StartFirstRoomAfterDebugger() {
  RunState& s = g_runState;
  s.pendingRoomCode = Room_First();
  // A negative index means that there is no first room to start.
  if (s.pendingRoomCode < 0) return;
  StartRoom(s.pendingRoomCode, true);
  if (s.pendingRoomCode >= 0) {
    const int next = s.pendingRoomCode;
    EndRoom(false);
    StartRoom(next, false);
  }
}
