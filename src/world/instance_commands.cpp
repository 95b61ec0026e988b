#include "world/instance_commands.h"

#include <cmath>
#include <cstdio>

#include "world/error_report.h"
#include "world/event.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/perform_event.h"

namespace {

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
