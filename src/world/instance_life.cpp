/*
 * Creates and destroys instances around their events, and switches them between active and
 * deactivated. Destruction and activation only set flags here; an activation change is also queued
 * in g_pendingActivations and announced by g_activationChanged, so the room's lists are not
 * touched.
 */
#include "world/instance_life.h"

#include "world/error_report.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/perform_event.h"
#include "world/room.h"
#include "world/run_state.h"
#include "world/sprite_shape.h"

CInstance* Instance_Create(int32_t objectIndex, float x, float y) {
  CRoom* room = g_runState.currentRoom;
  if (!Object_Exists(objectIndex)) {
    Error_ShowAction(Common_TextWithNumber("Creating instance for non-existing object: ", objectIndex), false);
    return nullptr;
  }
  if (!room) return nullptr;
  CInstance* inst = room->CreateInstance(x, y, objectIndex);
  if (!inst) return nullptr;
  Event_PerformForInstance(inst, inst, EVENT_CREATE, 0);
  inst->created = 1;
  return inst;
}

void Instance_Destroy(CInstance* inst) {
  if (!inst || inst->destroyEventDone) return;
  // Set before the event, so a destroy event that destroys its own instance returns at the guard
  // instead of recursing. The mark comes after it, so this call does not make Instance_IsLive
  // false while the event runs.
  inst->destroyEventDone = 1;
  Event_PerformForInstance(inst, inst, EVENT_DESTROY, 0);
  inst->markedForDestruction = 1;
}

void Instance_SetSprite(CInstance* inst, int32_t sprite) {
  if (!Sprite_Exists(sprite)) {
    Error_ShowAction(Common_TextWithNumber("Setting instance to non-existing sprite: ", sprite), false);
    return;
  }
  if (inst) inst->SetSpriteIndex(sprite);
}

int32_t Instance_CreateDirect(float x, float y, int32_t objectIndex) {
  const CInstance* inst = Instance_Create(objectIndex, x, y);
  return inst ? inst->id : -1;
}

void Instance_DestroyDirect(CInstance* inst) { Instance_Destroy(inst); }

void Game_EndDirect() { Game_End(); }

bool Instance_IsLive(const CInstance* inst) { return inst && !inst->markedForDestruction && !inst->deactivated; }

void Instance_Deactivate(CInstance* inst) {
  if (!inst) return;
  // Instance_InActiveList looks at the actual list of a queued instance, because its flag may
  // already disagree. Deactivating and activating in turn keeps one entry, and the last flag
  // counts.
  PointerList_AddUnique(g_pendingActivations, inst);
  inst->deactivated = 1;
  g_activationChanged = true;
}

void Instance_Activate(CInstance* inst) {
  if (!inst) return;
  PointerList_AddUnique(g_pendingActivations, inst);
  inst->deactivated = 0;
  g_activationChanged = true;
}
