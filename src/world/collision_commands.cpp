/*
 * Answers which instance is at a point, shape or place, and builds free-place tests, stepwise
 * moves and bounces on those answers. Target queries go through FindCandidate, which walks the
 * room's active list, looks up one id, or walks an object's list, and hands live instances to a
 * small test. Counting and distance searches reuse that walk with a test that never answers true.
 * Questions about self at another place move it there with AtPlace and put it back, so self's
 * position is shared state while a test runs.
 */
#include "world/collision_commands.h"

#include <cfloat>
#include <cmath>

#include "core/math.h"
#include "world/event.h"
#include "world/instance.h"
#include "world/instance_collision.h"
#include "world/instance_commands.h"
#include "world/instance_life.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/perform_event.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

bool Live(const CInstance* inst) { return inst && !inst->markedForDestruction && !inst->deactivated; }

// Null without a current room, so loops that start here run zero times.
CInstance* FirstActive() {
  const CRoom* room = g_runState.currentRoom;
  return room ? room->activeList.first : nullptr;
}

// Calls test on each live candidate of the target in order until it answers
// true; that candidate is the result. The next link is read before the test,
// which may run events.
template <typename Test>
CInstance* FindCandidate(int32_t target, Test&& test) {
  if (target == kScopeAll) {
    for (CInstance* inst = FirstActive(); inst;) {
      CInstance* next = inst->next;
      if (Live(inst) && test(inst)) return inst;
      inst = next;
    }
    return nullptr;
  }
  if (target >= kInstanceIdBase) {
    CInstance* inst = Instance_FindById(target);
    // Live also rejects null, so a failed lookup never reaches the test.
    return Live(inst) && test(inst) ? inst : nullptr;
  }
  const CObject* object = Object_FindByIndex(target);
  if (!object) return nullptr;
  for (auto* node = object->instancesWithDescendants.first; node;) {
    auto* next = node->next;
    if (Live(node->value) && test(node->value)) return node->value;
    node = next;
  }
  return nullptr;
}

// The collision finders: notme skips self, and an id target naming self
// finds nothing.
template <typename Test>
CInstance* FindOther(CInstance* self, int32_t target, bool notme, Test&& test) {
  if (notme && self && target >= kInstanceIdBase && target == self->id) return nullptr;
  // Candidates are never null, so with a null self nothing is skipped, even when notme is set.
  return FindCandidate(target, [&](CInstance* inst) { return !(notme && inst == self) && test(inst); });
}

// Self at (x, y) for the test, then back where it was.
template <typename Test>
auto AtPlace(CInstance* self, float x, float y, Test&& test) {
  // The answer is kept in a local so that self can go back before it is returned. Its type follows
  // the test: bool for the free tests, an instance pointer for Command_InstancePlace. A position
  // the test itself gives self is overwritten here.
  const float oldX = self->x;
  const float oldY = self->y;
  self->SetPosition(x, y);
  auto answer = test();
  self->SetPosition(oldX, oldY);
  return answer;
}

bool NoCollisionInRoom(CInstance* self, float x, float y, bool solidOnly) {
  return AtPlace(self, x, y, [&] {
    for (CInstance* inst = FirstActive(); inst; inst = inst->next) {
      // Checked first, so instances that are not solid cost no collision test.
      if (solidOnly && !inst->solid) continue;
      if (Collision_Instance(inst, self, true)) return false;
    }
    return true;
  });
}

bool IsFree(CInstance* self, float x, float y, bool all) {
  return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

// Adds in double and rounds to float once. Taking b as a double lets Command_MoveBounce pass its
// product of direction and speed unrounded.
float Plus(float a, double b) { return static_cast<float>(a + b); }

struct UnitStep {
  int32_t count;
  float dx;
  float dy;
};

// Screen y grows downward, hence the minus on the sine: dir 90 with maxdist 4 gives count 4, dx
// about 0 and dy -1. A small positive maxdist such as 0.3 rounds to a count of 0, which the
// callers must handle before stepping.
UnitStep StepsAlong(float dir, float maxdist) {
  const double rad = Math_DegreesToRadiansSingle(dir);
  return {maxdist > 0.0f ? Math_RoundToInt32(maxdist) : 1000, static_cast<float>(std::cos(rad)),
          static_cast<float>(-std::sin(rad))};
}

// start must lose to any real squared distance under better, or the first candidate would be
// missed. Both callers compare strictly, which is what keeps the earlier of two equals.
template <typename Better>
CInstance* FindByDistance(float x, float y, int32_t target, double start, Better&& better) {
  if (target >= kInstanceIdBase) return nullptr;
  CInstance* best = nullptr;
  double bestDistance = start;
  // An object's candidates compare in single precision, the room's in double.
  const bool single = target != kScopeAll;
  FindCandidate(target, [&](CInstance* inst) {
    const double dx = static_cast<double>(inst->x) - x;
    const double dy = static_cast<double>(inst->y) - y;
    double d = dx * dx + dy * dy;
    // Rounding can create ties. Seen from (0, 0), instances at (4096, 0) and (4096, 1) have
    // squares 16777216 and 16777217, which are the same float, so for an object target the earlier
    // in the list wins; for all they stay distinct.
    if (single) d = static_cast<float>(d);
    if (better(d, bestDistance)) {
      best = inst;
      bestDistance = d;
    }
    // Answering false keeps the walk going to the end; the result is gathered in best.
    return false;
  });
  return best;
}

}  // namespace

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme) {
  return FindOther(self, target, notme, [&](CInstance* inst) { return inst->CollisionPoint(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme) {
  return FindOther(self, target, notme,
                   [&](CInstance* inst) { return inst->CollisionRectangle(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme) {
  return FindOther(self, target, notme,
                   [&](CInstance* inst) { return inst->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notme) {
  return FindOther(self, target, notme, [&](CInstance* inst) { return inst->CollisionLine(x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t target) {
  return Command_CollisionPoint(nullptr, x, y, target, true, false);
}

int32_t Command_InstanceNumber(int32_t target) {
  int32_t count = 0;
  FindCandidate(target, [&](CInstance*) {
    ++count;
    return false;
  });
  // Only an object target depends on an object's list, so only there can pending changes be absent
  // from the count above.
  if (target == kScopeAll || target >= kInstanceIdBase || !Object_FindByIndex(target)) return count;
  for (int32_t i = 0; i < g_pendingObjectChanges.count; ++i) {
    const CInstance* inst = g_pendingObjectChanges.items[i];
    // The index must match exactly: a pending change into a descendant is not counted for its
    // parent here.
    if (Live(inst) && inst->objectIndex == target) ++count;
  }
  return count;
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target) {
  return FindByDistance(x, y, target, FLT_MAX, [](double d, double best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target) {
  // Below any square, so a candidate exactly at (x, y), with distance 0, can still be chosen.
  return FindByDistance(x, y, target, -1.0, [](double d, double best) { return d > best; });
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target) {
  if (!self) return nullptr;
  // Self is moved once for the whole walk, not once per candidate.
  return AtPlace(self, x, y,
                 [&] { return FindCandidate(target, [&](CInstance* c) { return Collision_Instance(c, self, true); }); });
}

bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y) {
  return Command_InstancePlace(self, x, y, target) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y) {
  // Without a self there is nothing to collide, so the place counts as empty.
  return !self || NoCollisionInRoom(self, x, y, false);
}

bool Command_PlaceFree(CInstance* self, float x, float y) { return !self || NoCollisionInRoom(self, x, y, true); }

bool Command_PositionMeeting(float x, float y, int32_t target) {
  return Command_InstancePosition(x, y, target) != nullptr;
}

void Command_PositionDestroy(float x, float y) {
  for (CInstance* inst = FirstActive(); inst;) {
    // Read before the destroy, whose event may alter the list.
    CInstance* next = inst->next;
    if (!inst->destroyEventDone && inst->CollisionPoint(x, y, true)) Instance_Destroy(inst);
    inst = next;
  }
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool perform) {
  // Checked once ahead of the walk, so a missing object is reported a single time and no instance
  // is touched.
  if (!Object_Exists(objectIndex)) {
    Instance_ReportMissingChangeObject(objectIndex);
    return;
  }
  for (CInstance* inst = FirstActive(); inst;) {
    CInstance* next = inst->next;
    if (inst->CollisionPoint(x, y, true)) Instance_Change(inst, objectIndex, perform);
    inst = next;
  }
}

bool Command_MoveContact(CInstance* self, float dir, float maxdist, bool all) {
  if (!self) return false;
  const UnitStep step = StepsAlong(dir, maxdist);
  bool free = IsFree(self, self->x, self->y, all);
  if (!free || step.count < 1) return free;
  // Tests first and moves after, so self stays on the last free place. From x 10 with dir 0, if 11
  // and 12 are free and 13 is not, self ends at 12 and the answer is false; with maxdist 2 it also
  // ends at 12, but the answer is true.
  for (int32_t i = 0; i < step.count; ++i) {
    const float nx = Plus(self->x, step.dx);
    const float ny = Plus(self->y, step.dy);
    free = IsFree(self, nx, ny, all);
    if (!free) break;
    self->SetPosition(nx, ny);
  }
  return free;
}

bool Command_MoveOutside(CInstance* self, float dir, float maxdist, bool all) {
  if (!self) return false;
  const UnitStep step = StepsAlong(dir, maxdist);
  bool free = IsFree(self, self->x, self->y, all);
  if (free || step.count < 1) return free;
  // Moves first and tests after, since the current place is known to be taken. If the steps run
  // out, self stays at the last place tried and the answer is false.
  for (int32_t i = 0; i < step.count && !free; ++i) {
    self->SetPosition(Plus(self->x, step.dx), Plus(self->y, step.dy));
    free = IsFree(self, self->x, self->y, all);
  }
  return free;
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all) {
  if (!self) return;
  bool collided = false;
  if (!IsFree(self, self->x, self->y, all)) {
    self->SetPosition(self->xprevious, self->yprevious);
    collided = true;
  }
  const float x = self->x;
  const float y = self->y;
  if (!advanced) {
    const bool h = IsFree(self, Plus(x, self->hspeed), y, all);
    const bool v = IsFree(self, x, Plus(y, self->vspeed), all);
    const bool hv = IsFree(self, Plus(x, self->hspeed), Plus(y, self->vspeed), all);
    // Each axis is free alone, so only the diagonal move can be blocked, as at an outer corner;
    // then both speeds turn round.
    if (h && v) {
      if (hv) return;
      self->SetHSpeed(-self->hspeed);
      self->SetVSpeed(-self->vspeed);
    } else if (!h) {
      self->SetHSpeed(-self->hspeed);
      if (!v) self->SetVSpeed(-self->vspeed);
    } else {
      self->SetVSpeed(-self->vspeed);
    }
    return;
  }
  constexpr int kTries = 35;
  // Rounded to the nearest ten: 47 becomes 50.
  const float d0 = static_cast<float>(Math_RoundToInt32(self->direction / 10.0) * 10);
  const float sp = self->speed;
  // Whether a move of the instance's speed along angle a is free.
  auto freeAlong = [&](float a) {
    const double rad = Math_DegreesToRadiansSingle(a);
    const float c = static_cast<float>(std::cos(rad));
    const float s = static_cast<float>(std::sin(rad));
    return IsFree(self, Plus(x, static_cast<double>(c) * sp), Plus(y, -(static_cast<double>(s) * sp)), all);
  };
  float a1 = d0;
  // 35 tries of 10 degrees reach 350 degrees from d0, so each search covers the whole circle in
  // tens except d0 itself.
  for (int k = 1; k <= kTries; ++k) {
    a1 = d0 - 10.0f * k;
    if (freeAlong(a1)) break;
    collided = true;
  }
  float a2 = d0;
  bool found = false;
  for (int k = 1; k <= kTries; ++k) {
    a2 = d0 + 10.0f * k;
    if (freeAlong(a2)) {
      found = true;
      break;
    }
    collided = true;
  }
  // a1 and a2 bound the blocked arc, and the new direction mirrors the motion about its middle.
  // Moving at 30 into a wall on the right, the searches may stop at -90 and 90, giving -90 + 90 +
  // 180 - 30 = 150. If both first tries were free and self was not moved back, the direction
  // stays.
  if (!found || collided) self->SetDirection(a1 + a2 + 180.0f - d0);
}
