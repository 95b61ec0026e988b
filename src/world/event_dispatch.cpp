// Collisions, alarms, steps, time lines and the other events of the stages.
#include "world/event_dispatch.h"

#include "core/math.h"
#include "core/section_marks.h"
#include "world/timeline.h"
#include "world/event.h"
#include "world/event_walk.h"
#include "world/instance_bbox.h"
#include "world/instance_collision.h"
#include "world/room.h"
#include "world/run_state.h"
#include "world/timeline_moments.h"

namespace {

// Profiler sections of the stages.
constexpr int kProfileHandleCollision = 0;
constexpr int kProfileHandleStep = 4;
constexpr int kProfileHandleAlarm = 8;
constexpr int kProfileHandleOther = 10;

// Runs the moments of [from, to) upwards, or (to, from] downwards; each
// moment may change the time line, so it is looked up again every time.
void RunMoments(CInstance* inst, int32_t line, int32_t from, int32_t to, bool up) {
  for (int32_t m = from; up ? m < to : m > to; m += up ? 1 : -1) {
    const CTimeLine* t = TimeLine_Get(line);
    if (!t || m < 0 || m >= t->GetCount()) return;
    TimeLine_RunMoment(inst, inst, line, m);
  }
}

void AdvanceTimeLine(CInstance* inst) {
  const int32_t index = inst->timelineIndex;
  const CTimeLine* line = TimeLine_Get(index);
  if (!line || line->GetCount() == 0) return;
  const float p = inst->timelinePosition;
  const double pos = p;
  const double s = inst->timelineSpeed;
  if (s == 0.0) {
    RunMoments(inst, index, line->FindFirstAtOrAfter(inst->timelinePrevious), line->FindFirstAtOrAfter(pos), true);
  } else if (s > 0.0) {
    RunMoments(inst, index, line->FindFirstAtOrAfter(pos), line->FindFirstAtOrAfter(pos + s), true);
  } else {
    // Backwards the moments of (p + s, p] are due. The lower end is the last
    // moment at or before p + s: the first at or after it may lie inside the
    // range and would be skipped.
    RunMoments(inst, index, line->FindLastAtOrBefore(pos), line->FindLastAtOrBefore(pos + s), false);
  }
  if (inst->timelinePosition == p) inst->timelinePosition = static_cast<float>(pos + s);
  inst->timelinePrevious = p;
  if (!inst->timelineLoop) return;
  line = TimeLine_Get(index);
  if (!line || line->GetCount() == 0) return;
  const float last = static_cast<float>(line->GetTime(line->GetCount() - 1));
  if (s >= 0.0) {
    if (inst->timelinePosition > last) inst->timelinePosition = 0.0f;
  } else if (inst->timelinePosition < 0.0f) {
    inst->timelinePosition = last;
  }
}

// The instance's extent for the other events: its position when it has
// neither a sprite nor a mask, else its bounding box.
struct Extent {
  bool point;
  float x, y;
  int32_t left, top, right, bottom;
};

Extent ExtentOf(CInstance* inst) {
  Extent e{};
  e.point = inst->spriteIndex < 0 && inst->maskIndex < 0;
  e.x = inst->x;
  e.y = inst->y;
  if (!e.point) {
    Instance_UpdateBoundingBox(inst);
    e.left = inst->bboxLeft;
    e.top = inst->bboxTop;
    e.right = inst->bboxRight;
    e.bottom = inst->bboxBottom;
  }
  return e;
}

struct Rect {
  double left, top, right, bottom;
};

bool PointIn(const Extent& e, const Rect& r) {
  return e.x >= r.left && e.x <= r.right && e.y >= r.top && e.y <= r.bottom;
}
bool BoxOverlaps(const Extent& e, const Rect& r) {
  return e.right >= r.left && e.left <= r.right && e.bottom >= r.top && e.top <= r.bottom;
}
bool BoxWithin(const Extent& e, const Rect& r) {
  return e.left >= r.left && e.right <= r.right && e.top >= r.top && e.bottom <= r.bottom;
}

Rect ViewRect(const RoomView& v) {
  return Rect{static_cast<double>(Math_RoundToInt32(v.xview)), static_cast<double>(Math_RoundToInt32(v.yview)),
              static_cast<double>(Math_RoundToInt32(static_cast<double>(v.xview) + v.wview)),
              static_cast<double>(Math_RoundToInt32(static_cast<double>(v.yview) + v.hview))};
}

// The view events from firstSubtype for every visible view, each raised for
// the instances that the view does not hold.
void WalkViews(const CRoom& room, int firstSubtype, bool (*boxHeld)(const Extent&, const Rect&)) {
  for (int v = 0; v < kRoomViewCount; ++v) {
    if (!room.views[v].visible) continue;
    const Rect r = ViewRect(room.views[v]);
    const int subtype = firstSubtype + v;
    Event_Walk(EVENT_OTHER, subtype, [&r, subtype, boxHeld](CInstance* inst) {
      const Extent e = ExtentOf(inst);
      if (e.point ? PointIn(e, r) : boxHeld(e, r)) return;
      Event_PerformForInstance(inst, inst, EVENT_OTHER, subtype);
    });
  }
}

}  // namespace

void HandleCollision() {
  ProfileSection section(kProfileHandleCollision);
  const ObjectCollisionPairList& pairs = ObjectCollisionPairs;
  // Read through the table each time: an event may rebuild the pair list.
  for (int32_t k = 0; k < pairs.count; ++k) {
    const ObjectCollisionPair pair = pairs.pairs[k];
    const CObject* a = Object_FindByIndex(pair.object);
    if (!a || a->instances.count == 0) continue;
    const uint64_t before = Event_BeginWalk();
    Event_WalkObjectInstances(a, before, [&](CInstance* self) {
      const CObject* b = Object_FindByIndex(pair.other);
      if (!b) return;
      Event_WalkObjectInstances(b, before, [&](CInstance* other) {
        // The first collision event may have destroyed or deactivated self.
        if (Event_WalkVisits(self, before)) Collision_HandlePair(self, other);
      });
    });
  }
}

void HandleAlarm() {
  ProfileSection section(kProfileHandleAlarm);
  const uint64_t before = Event_BeginWalk();
  for (int i = 0; i < kInstanceAlarmCount; ++i) {
    Event_WalkList(EVENT_ALARM, i, before, [i](CInstance* inst) {
      if (inst->CountDownAlarm(i)) Event_PerformForInstance(inst, inst, EVENT_ALARM, i);
    });
  }
}

void HandleStep(int subtype) {
  ProfileSection section(kProfileHandleStep);
  Event_PerformWalk(EVENT_STEP, subtype);
}

void HandleTimeLine() {
  CRoom* room = g_runState.currentRoom;
  if (!room) return;
  const uint64_t before = Event_BeginWalk();
  for (CInstance* inst = room->activeList.first; inst;) {
    CInstance* next = inst->next;
    if (Event_WalkVisits(inst, before) && inst->timelineRunning && inst->timelineIndex >= 0) AdvanceTimeLine(inst);
    inst = next;
  }
}

void HandleOther() {
  ProfileSection section(kProfileHandleOther);
  const CRoom* room = g_runState.currentRoom;
  if (!room) return;
  const Rect whole{0.0, 0.0, static_cast<double>(room->width), static_cast<double>(room->height)};

  Event_Walk(EVENT_OTHER, OTHER_OUTSIDE_ROOM, [&whole](CInstance* inst) {
    const Extent e = ExtentOf(inst);
    if (e.point ? PointIn(e, whole) : BoxOverlaps(e, whole)) {
      inst->outsideRoom = 0;
      return;
    }
    // Once on leaving: the flag stays set until the instance is back inside.
    if (inst->outsideRoom) return;
    Event_PerformForInstance(inst, inst, EVENT_OTHER, OTHER_OUTSIDE_ROOM);
    inst->outsideRoom = 1;
  });

  Event_Walk(EVENT_OTHER, OTHER_INTERSECT_BOUNDARY, [&whole](CInstance* inst) {
    const Extent e = ExtentOf(inst);
    if (e.point ? PointIn(e, whole) : BoxWithin(e, whole)) return;
    Event_PerformForInstance(inst, inst, EVENT_OTHER, OTHER_INTERSECT_BOUNDARY);
  });

  if (!room->viewsEnabled) return;
  // Outside view: the box is clear of the view; boundary view: the box is
  // not wholly inside it. A point is either inside or not.
  WalkViews(*room, OTHER_OUTSIDE_VIEW0, BoxOverlaps);
  WalkViews(*room, OTHER_BOUNDARY_VIEW0, BoxWithin);
}
