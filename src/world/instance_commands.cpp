#include "world/instance_commands.h"

#include <cmath>
#include <cstdio>

#include "draw/sprite.h"
#include "world/error_report.h"
#include "world/event.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/perform_event.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

// One axis of the wrap: the position, its speed, the room's size and the
// instance's size along it.
float WrapAxis(float v, float speed, double roomSize, double size) {
  if (speed < 0.0f && v < 0.0f) return static_cast<float>(roomSize + v + size);
  if (speed > 0.0f && v >= roomSize) return static_cast<float>(v - roomSize - size);
  return v;
}

float SnapTo(float v, float grid) {
  if (!(grid > 0.0f)) return v;
  return static_cast<float>(std::nearbyint(static_cast<double>(v) / grid) * grid);
}

}  // namespace

void Instance_ReportMissingChangeObject(int32_t objectIndex) {
  char text[96];
  std::snprintf(text, sizeof text, "Asking to change into non-existing object: %d", objectIndex);
  Error_ShowAction(text, false);
}

void Instance_Change(CInstance* inst, int32_t objectIndex, bool perform) {
  if (!inst) return;
  if (!Object_Exists(objectIndex)) {
    Instance_ReportMissingChangeObject(objectIndex);
    return;
  }
  if (objectIndex == inst->objectIndex) return;
  if (perform && !inst->destroyEventDone) Event_PerformForInstance(inst, inst, EVENT_DESTROY, 0);
  inst->ChangeObject(objectIndex);
  if (perform) Event_PerformForInstance(inst, inst, EVENT_CREATE, 0);
}

void Instance_MoveSnap(CInstance* inst, float hsnap, float vsnap) {
  if (!inst) return;
  inst->SetPosition(SnapTo(inst->x, hsnap), SnapTo(inst->y, vsnap));
}

void Instance_MoveTowardsPoint(CInstance* inst, float x, float y, float sp) {
  if (!inst) return;
  inst->SetHSpeed(static_cast<float>(static_cast<double>(x) - inst->x));
  inst->SetVSpeed(static_cast<float>(static_cast<double>(y) - inst->y));
  inst->SetSpeed(sp);
}

void Instance_MoveWrap(CInstance* inst, bool horizontal, bool vertical) {
  const CRoom* room = g_runState.currentRoom;
  if (!inst || !room) return;
  const CSprite* sprite = Sprite_Get(inst->spriteIndex);
  const double w = sprite ? sprite->width * static_cast<double>(inst->imageXScale) : 0.0;
  const double h = sprite ? sprite->height * static_cast<double>(inst->imageYScale) : 0.0;
  if (horizontal) inst->SetPosition(WrapAxis(inst->x, inst->hspeed, room->width, w), inst->y);
  if (vertical) inst->SetPosition(inst->x, WrapAxis(inst->y, inst->vspeed, room->height, h));
}
