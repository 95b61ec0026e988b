/*
 * Builds, re-types, copies and disposes of instances, keeping the links to each one (its object's
 * list, the object base table, the pending lists) in step with its fields. A change of object
 * comes in two parts: ChangeObject swaps the object and its defaults at once and queues the
 * instance, and FinishObjectChange later settles the objects' lists and the depth order of the
 * room. Disposal goes through Instance_Delete, which destroys the instance or retires its record,
 * and both ways leave the same lists. The skeleton state belongs to its instance and is made when
 * first asked for.
 */
#include "world/instance.h"

#include <cmath>

#include "core/debug_handles.h"
#include "vm/code.h"
#include "vm/variable_list.h"
#include "vm/variables.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/room.h"
#include "world/run_state.h"
#include "world/skeleton_instance.h"
#include "world/sprite_shape.h"
#include "world/world_hooks.h"

uint64_t g_eventPassStamp = 0;

CInstance::CInstance(float xPos, float yPos, int32_t instanceId, int32_t objectIdx,
                     bool joinObjectList)
    : QZObjectBase(g_instanceVariableCount, VALUE_UNSET) {
  eventPassStamp = g_eventPassStamp;
  // The array has no initial value in the class, so the alarms get theirs here. -1 is a stopped
  // alarm.
  for (int32_t& a : alarm) a = -1;
  SetObjectIndex(objectIdx, joinObjectList);
  x = xPos;
  y = yPos;
  id = instanceId;
  xstart = xprevious = xPos;
  ystart = yprevious = yPos;
  imageIndex = 0.0f;
  bboxDirty = 1;
  kindFlag = kObjectKindInstance;
  // The table and the accessor hook come last, so that both are handed an instance whose fields
  // are already filled.
  tableIndex = ObjectBaseTable_Add(this);
  g_instanceAccessorHook(this);
}

CInstance::~CInstance() {
  SkeletonInstance_Free(skeletonInstance);
  skeletonInstance = nullptr;
  g_worldPhysicsHooks.freeBody(this);
  LeaveObjectLists();
  PendingLists_Forget(this);
  ObjectBaseTable_Remove(this);
}

// Does the destructor's work but leaves the memory in place, so that a value still pointing here
// finds a record marked retired. The changed kind also means that a second Instance_Delete no
// longer retires it but deletes it.
void CInstance::Retire() {
  SkeletonInstance_Free(skeletonInstance);
  skeletonInstance = nullptr;
  g_worldPhysicsHooks.freeBody(this);
  LeaveObjectLists();
  PendingLists_Forget(this);
  DebugHandles_Forget(this);
  Release();
  kindFlag = kObjectKindRetired;
  ObjectBaseTable_Retire(this);
}

void Instance_Delete(CInstance* instance) {
  // Retiring needs a live instance with a place in the object table (index 0 or more); anything
  // else is deleted outright.
  if (!instance) return;
  if ((g_javaScriptMode || instance->namedByValue) && instance->kindFlag == kObjectKindInstance &&
      instance->tableIndex >= 0) {
    instance->Retire();
    return;
  }
  delete instance;
}

// An instance whose object change is still pending sits in its old object's
// list, so both lists are left.
void CInstance::LeaveObjectLists() {
  if (object) object->RemoveInstance(this);
  // A change from A to B and back to A before the finish leaves both pointers on A; the comparison
  // keeps the instance from being removed from that list twice.
  if (pendingOldObject && pendingOldObject != object) pendingOldObject->RemoveInstance(this);
  object = nullptr;
  pendingOldObject = nullptr;
}

void CInstance::TakeObjectDefaults(const CObject* from) {
  maskIndex = from->mask;
  depth = static_cast<float>(from->depth);
  solid = (from->flags & kObjectFlagSolid) ? 1 : 0;
  visible = (from->flags & kObjectFlagVisible) ? 1 : 0;
  persistent = (from->flags & kObjectFlagPersistent) ? 1 : 0;
  // The sprite goes through its setter, not a plain assignment, so that the skeleton state and the
  // image index are fitted to it.
  SetSpriteIndex(from->sprite);
  bboxDirty = 1;
}

// Leaves the old object's list at once, with nothing put off. An index that names no object leaves
// object null and the sprite, mask, depth and flags as they were.
void CInstance::SetObjectIndex(int32_t objectIdx, bool join) {
  if (object) object->RemoveInstance(this);
  object = nullptr;
  objectIndex = objectIdx == -1 ? 0 : objectIdx;
  object = Object_FindByIndex(objectIdx);
  if (!object) return;
  if (join) object->AddInstance(this);
  TakeObjectDefaults(object);
}

void CInstance::ChangeObject(int32_t objectIdx) {
  // Queued before the lookup, so that a change to a missing object is still pending and the old
  // object's list can be left.
  PointerList_AddUnique(g_pendingObjectChanges, this);
  // Later changes keep the first old object, because that is the list the instance still sits in:
  // A to B to C before the finish keeps A.
  if (!pendingOldObject) pendingOldObject = object;
  objectIndex = objectIdx;
  object = Object_FindByIndex(objectIdx);
  if (!object) return;
  TakeObjectDefaults(object);
  PointerList_AddUnique(g_pendingDepthChanges, this);
  bboxDirty = 1;
  // The body follows the new object's physics settings.
  if (physicsObject || object->usesPhysics) g_worldPhysicsHooks.rebuildBody(this);
}

void CInstance::FinishObjectChange() {
  if (pendingOldObject) pendingOldObject->RemoveInstance(this);
  pendingOldObject = nullptr;
  CRoom* room = g_runState.currentRoom;
  const bool linked = Instance_InActiveList(room, this);
  // One woken during the stage joins its object with its activation.
  if (object && (linked || !room)) object->AddInstance(this);
  // The new object's depth may belong elsewhere in the room's order, so the instance is taken out
  // and inserted afresh.
  if (linked) {
    InstanceList_Remove(&room->activeList, this);
    InstanceList_InsertByDepth(&room->activeList, this);
  }
}

void CInstance::SetSpriteIndex(int32_t sprite) {
  spriteIndex = sprite;
  int32_t frames = 0;
  if (const CSpriteShape* s = SpriteShape_Get(sprite)) {
    frames = s->frameCount;
    // GetSkeletonInstance returns an existing state as it is, so the old sprite's state has to go
    // before the new one can be made.
    SkeletonInstance_Free(skeletonInstance);
    skeletonInstance = nullptr;
    GetSkeletonInstance();
  }
  bboxDirty = 1;
  // With 4 frames, an image index of 3.9 truncates to 3 and stays, while 4.0 goes back to 0. A
  // sprite that is not found counts as 0 frames, so an index of 0 or more is reset.
  if (std::trunc(imageIndex) >= static_cast<float>(frames)) imageIndex = 0.0f;
}

int32_t CInstance::GetFrameCount() const {
  const CSpriteShape* s = SpriteShape_Get(spriteIndex);
  if (!s) return 0;
  if (s->kind == kSpriteKindSkeleton) {
    // Made on first use, as every reader of the state does.
    SkeletonInstance* state = const_cast<CInstance*>(this)->GetSkeletonInstance();
    return state ? state->GetFrameCount() : 0;
  }
  return s->frameCount;
}

// Null when the sprite is missing, is not a skeleton or has no set-up. The null is not remembered,
// so a later call tries again.
SkeletonInstance* CInstance::GetSkeletonInstance() {
  if (!skeletonInstance) {
    const CSpriteShape* s = SpriteShape_Get(spriteIndex);
    if (s && s->kind == kSpriteKindSkeleton && s->skeletonSetup) {
      skeletonInstance = new SkeletonInstance(s->skeletonSetup);
    }
  }
  return skeletonInstance;
}

// Takes over the source's id along with its state, but keeps this instance's own table index, room
// list links, layer and physics body.
void CInstance::CopyFrom(const CInstance* source, bool join) {
  if (object) object->RemoveInstance(this);
  object = nullptr;
  carriedIntoRoom = 0;

  id = source->id;
  spriteIndex = source->spriteIndex;
  imageIndex = source->imageIndex;
  imageSpeed = source->imageSpeed;
  imageXScale = source->imageXScale;
  imageYScale = source->imageYScale;
  imageAngle = source->imageAngle;
  imageAlpha = source->imageAlpha;
  imageBlend = source->imageBlend;
  maskIndex = source->maskIndex;
  depth = source->depth;
  preciseShape = source->preciseShape;
  x = source->x;
  y = source->y;
  xstart = source->xstart;
  ystart = source->ystart;
  xprevious = source->xprevious;
  yprevious = source->yprevious;
  direction = source->direction;
  speed = source->speed;
  friction = source->friction;
  gravityDirection = source->gravityDirection;
  gravity = source->gravity;
  hspeed = source->hspeed;
  vspeed = source->vspeed;
  // The flag travels with the box: position, scale, angle and mask are the source's too, so a box
  // that was up to date there is up to date here.
  bboxDirty = source->bboxDirty;
  bboxLeft = source->bboxLeft;
  bboxTop = source->bboxTop;
  bboxRight = source->bboxRight;
  bboxBottom = source->bboxBottom;
  visible = source->visible;
  solid = source->solid;
  persistent = source->persistent;
  objectIndex = source->objectIndex;
  object = source->object;

  if (join && object) object->AddInstance(this);

  if (source->skeletonInstance) {
    SkeletonInstance_Free(skeletonInstance);
    // A separate copy, since each instance frees its own state.
    skeletonInstance = SkeletonInstance::CreateCopy(source->skeletonInstance);
  }

  for (int i = 0; i < kInstanceAlarmCount; ++i) alarm[i] = source->alarm[i];
  properties->CopyFrom(*source->properties);
  // The two may have different numbers of slots, so the smaller count is used: from 12 slots into
  // 8, the first 8 are copied.
  const int32_t n = source->slotCount < slotCount ? source->slotCount : slotCount;
  for (int32_t i = 0; i < n; ++i) {
    RValue_Clear(&slots[i]);
    RValue_Copy(&slots[i], &source->slots[i]);
  }

  markedForDestruction = source->markedForDestruction;
  deactivated = source->deactivated;
  pathIndex = source->pathIndex;
  pathPosition = source->pathPosition;
  pathPositionPrevious = source->pathPositionPrevious;
  pathSpeed = source->pathSpeed;
  pathScale = source->pathScale;
  pathOrientation = source->pathOrientation;
  pathEndAction = source->pathEndAction;
  timelineIndex = source->timelineIndex;
  timelinePrevious = source->timelinePrevious;
  timelinePosition = source->timelinePosition;
  timelineSpeed = source->timelineSpeed;
  timelineRunning = source->timelineRunning;
  timelineLoop = source->timelineLoop;
  creationCode = source->creationCode;
  outsideRoom = source->outsideRoom;
}
