/*
 * Changes an instance's object, heading or position, and tests whether it sits on a grid. The
 * helpers at the top do the arithmetic for one axis, and the commands apply them to x and y.
 * Wrapping and random placement take their limits from the current room, and a random place counts
 * only when Command_PlaceFree accepts it. Positions are written through SetPosition, not straight
 * to the fields.
 */
#include "world/instance_commands.h"

#include <cmath>
#include <cstdio>

#include "core/math.h"
#include "world/collision_commands.h"
#include "world/error_report.h"
#include "world/event.h"
#include "world/instance.h"
#include "world/instance_bbox.h"
#include "world/object.h"
#include "world/perform_event.h"
#include "core/random.h"
#include "world/room.h"
#include "world/run_state.h"
#include "world/sprite_shape.h"

namespace {

// One axis of the wrap: the position, its speed, the room's size and the
// instance's size along it.
float WrapAxis(float v, float speed, double roomSize, double size) {
  // The speed's sign must match the side that was left, so an instance outside but moving inwards
  // is not wrapped. In a room 640 wide with a size of 32, -5 moving left becomes 667, and 650
  // moving right becomes -22.
  if (speed < 0.0f && v < 0.0f) return static_cast<float>(roomSize + v + size);
  if (speed > 0.0f && v >= roomSize) return static_cast<float>(v - roomSize - size);
  return v;
}

float SnapTo(float v, float grid) {
  // The negated test also catches a NaN grid, which leaves the value alone as 0 does.
  if (!(grid > 0.0f)) return v;
  return static_cast<float>(std::nearbyint(static_cast<double>(v) / grid) * grid);
}

// floor(n / snap) * snap in whole numbers.
int32_t SnapDown(int32_t n, int32_t snap) {
  if (snap <= 0) return n;
  // Division truncates towards zero, so a negative n with a remainder goes one step lower: -5 with
  // a snap of 16 gives 0, then -1, hence -16.
  const int64_t q = n / snap - ((n % snap != 0 && n < 0) ? 1 : 0);
  return static_cast<int32_t>(q * snap);
}

int32_t Span(int32_t lo, int32_t hi) { return static_cast<int32_t>(static_cast<int64_t>(hi) - lo); }

bool Snapped(float v, double snap) {
  if (!(snap > 0.0)) return true;
  return std::fabs(v - Math_RoundToInt32(v / snap) * snap) < 0.001;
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
  // Comes before ChangeObject, so the event runs ahead of the switch. Instance_Destroy sets
  // destroyEventDone before its own event, so a change made inside that event does not start it
  // again.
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
  const CSpriteShape* sprite = SpriteShape_Get(inst->spriteIndex);
  const double w = sprite ? sprite->width * static_cast<double>(inst->imageXScale) : 0.0;
  const double h = sprite ? sprite->height * static_cast<double>(inst->imageYScale) : 0.0;
  if (horizontal) inst->SetPosition(WrapAxis(inst->x, inst->hspeed, room->width, w), inst->y);
  if (vertical) inst->SetPosition(inst->x, WrapAxis(inst->y, inst->vspeed, room->height, h));
}

void Instance_MoveRandom(CInstance* inst, int32_t hsnap, int32_t vsnap, int tries) {
  if (!inst) return;
  const CRoom* room = g_runState.currentRoom;
  const int32_t width = room ? room->width : 0;
  const int32_t height = room ? room->height : 0;
  int32_t xmin = 0, ymin = 0, xmax = width, ymax = height;
  if (Sprite_Exists(inst->spriteIndex) || Sprite_Exists(inst->maskIndex)) {
    Instance_UpdateBoundingBox(inst);
    // The limits are for the instance's position, not its box, so they need the box just updated.
    // With x 100, a box from 84 to 115 and a width of 640, xmin is 16 and xmax 625.
    xmin = Math_RoundToInt32(static_cast<double>(inst->x) - inst->bboxLeft);
    xmax = Math_RoundToInt32(static_cast<double>(width) + inst->x - inst->bboxRight);
    ymin = Math_RoundToInt32(static_cast<double>(inst->y) - inst->bboxTop);
    ymax = Math_RoundToInt32(static_cast<double>(height) + inst->y - inst->bboxBottom);
  }
  for (int i = 0; i < tries; ++i) {
    int32_t nx = static_cast<int32_t>(static_cast<int64_t>(xmin) + Random_Int(Span(xmin, xmax)));
    int32_t ny = static_cast<int32_t>(static_cast<int64_t>(ymin) + Random_Int(Span(ymin, ymax)));
    nx = SnapDown(nx, hsnap);
    ny = SnapDown(ny, vsnap);
    if (Command_PlaceFree(inst, static_cast<float>(nx), static_cast<float>(ny))) {
      inst->SetPosition(static_cast<float>(nx), static_cast<float>(ny));
      return;
    }
  }
}

bool Instance_PlaceSnapped(const CInstance* inst, double hsnap, double vsnap) {
  return inst && Snapped(inst->x, hsnap) && Snapped(inst->y, vsnap);
}
