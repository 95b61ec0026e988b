/*
 * Moves an instance towards a goal one step at a time, and builds whole routes by repeating those
 * steps. The step functions pick a place, ask MP_IsFree about it and move the instance only when
 * it is free. The path functions move the real instance, recording where each step leaves it,
 * while a SavedPlace puts its position and direction back on return. The potential steps share
 * g_mpPotentialSettings, so a change there affects later steps and routes alike.
 */
#include "world/motion_planning.h"

#include <cmath>

#include "core/math.h"
#include "world/path.h"
#include "world/collision_commands.h"
#include "world/instance.h"

MPPotentialSettings g_mpPotentialSettings;

namespace {

constexpr float kPathPointSpeed = 100.0f;
constexpr int kMaxStalledSteps = 100;

float Distance(const CInstance* self, float gx, float gy) {
  const double dx = static_cast<double>(gx) - self->x;
  const double dy = static_cast<double>(gy) - self->y;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// Into [0, 360). Angles too far off for steps of 360 are folded first;
// infinities and NaN are left alone.
float WrapOpen(float d, bool zeroIsFull) {
  if (!std::isfinite(d)) return d;
  // fmod keeps the sign, so a negative angle is still negative here and the loops below finish the
  // job: -3700 becomes -100, then 260.
  if (std::fabs(d) > 3600.0f) d = std::fmod(d, 360.0f);
  if (zeroIsFull) {
    while (d <= 0.0f) d += 360.0f;
  } else {
    while (d < 0.0f) d += 360.0f;
  }
  while (d >= 360.0f) d -= 360.0f;
  return d;
}

// The direction is worked out from the old position, so it must be set before the move.
void TurnAndMove(CInstance* self, float x, float y) {
  self->SetDirection(Motion_PointDirection(self->x, self->y, x, y));
  self->SetPosition(x, y);
}

// Keeps the instance's place and direction while a route is searched.
class SavedPlace {
 public:
  // Restoring in the destructor covers every return of a route search, failures included.
  explicit SavedPlace(CInstance* self) : self_(self), x_(self->x), y_(self->y), direction_(self->direction) {}
  ~SavedPlace() {
    self_->SetPosition(x_, y_);
    self_->SetDirection(direction_);
  }
  SavedPlace(const SavedPlace&) = delete;
  SavedPlace& operator=(const SavedPlace&) = delete;

 private:
  CInstance* self_;
  float x_;
  float y_;
  float direction_;
};

// A route search only ends on finite numbers: a NaN position never stops
// changing and an infinite limit is never passed.
bool Finite(const CInstance* self, float gx, float gy, float step) {
  return std::isfinite(self->x) && std::isfinite(self->y) && std::isfinite(gx) && std::isfinite(gy) &&
         std::isfinite(step);
}

void StartRoute(CPath* path, const CInstance* self) {
  path->Clear();
  path->SetKind(kPathKindStraight);
  path->SetClosed(false);
  path->AddPoint(self->x, self->y, kPathPointSpeed);
}

}  // namespace

bool MP_IsFree(CInstance* self, float x, float y, int32_t target, bool all) {
  if (target == kScopeAll) return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
  return !Command_PlaceMeeting(self, target, x, y);
}

float Motion_PointDirection(float x1, float y1, float x2, float y2) { return Math_PointDirection(x1, y1, x2, y2); }

bool Command_MPLinearStep(CInstance* self, float gx, float gy, float step, int32_t target, bool all) {
  if (!self) return false;
  if (self->x == gx && self->y == gy) return true;
  const float dist = Distance(self, gx, gy);
  // Decided by distance alone, before the place is tested, so a blocked goal within the step still
  // counts as reached.
  const bool reached = step >= dist;
  float nx = gx;
  float ny = gy;
  if (!reached) {
    // From (0, 0) to (30, 40) with step 10 the distance is 50, so the next place is (6, 8).
    nx = static_cast<float>(self->x + (static_cast<double>(gx) - self->x) * step / dist);
    ny = static_cast<float>(self->y + (static_cast<double>(gy) - self->y) * step / dist);
  }
  if (MP_IsFree(self, nx, ny, target, all)) TurnAndMove(self, nx, ny);
  return reached;
}

bool Command_MPLinearPath(CInstance* self, CPath* path, float gx, float gy, float step, int32_t target, bool all) {
  // Written as !(step > 0) so that NaN is refused along with zero and negative steps.
  if (!self || !path || !(step > 0.0f) || !Finite(self, gx, gy, step)) return false;
  const SavedPlace saved(self);
  StartRoute(path, self);
  for (;;) {
    const float beforeX = self->x;
    const float beforeY = self->y;
    if (Command_MPLinearStep(self, gx, gy, step, target, all)) {
      path->AddPoint(gx, gy, kPathPointSpeed);
      return true;
    }
    // A blocked linear step leaves the position untouched, and the next try would be the same, so
    // an unchanged position ends the search. A step too small to change the float coordinates ends
    // it too.
    if (self->x == beforeX && self->y == beforeY) return false;
    path->AddPoint(self->x, self->y, kPathPointSpeed);
  }
}

void Command_MPPotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot) {
  MPPotentialSettings& s = g_mpPotentialSettings;
  s.maxRotation = maxRotation < 1.0f ? 1.0f : maxRotation;
  // A rotation step of at least 1 also guarantees that the direction loop in
  // Command_MPPotentialStep advances and ends.
  s.rotationStep = rotationStep < 1.0f ? 1.0f : rotationStep;
  s.ahead = ahead < 1.0f ? 1.0f : ahead;
  s.onSpot = onSpot;
}

bool MP_TryDirection(float dir, CInstance* self, float step, int32_t target, bool all) {
  if (!self) return false;
  dir = WrapOpen(dir, true);
  const float current = WrapOpen(self->direction, false);
  float turn = std::fabs(current - dir);
  // The shorter way round: from 350 to 10 the plain difference is 340, the turn 20.
  if (turn > 180.0f) turn = 360.0f - turn;
  if (turn > g_mpPotentialSettings.maxRotation) return false;
  const double rad = Math_DegreesToRadiansSingle(dir);
  const double c = std::cos(rad);
  const double s = std::sin(rad);
  // With ahead 3 and step 4, the place 12 units away must be free as well as the one 4 units away.
  // Places in between are not tested.
  const double far = static_cast<double>(g_mpPotentialSettings.ahead) * step;
  if (!MP_IsFree(self, static_cast<float>(self->x + c * far), static_cast<float>(self->y - s * far), target, all)) {
    return false;
  }
  const float nx = static_cast<float>(self->x + c * step);
  // Subtracted because y grows downwards while angles run anticlockwise.
  const float ny = static_cast<float>(self->y - s * step);
  if (!MP_IsFree(self, nx, ny, target, all)) return false;
  self->SetDirection(dir);
  self->SetPosition(nx, ny);
  return true;
}

bool Command_MPPotentialStep(CInstance* self, float gx, float gy, float step, int32_t target, bool all) {
  if (!self) return false;
  if (self->x == gx && self->y == gy) return true;
  if (step >= Distance(self, gx, gy)) {
    if (MP_IsFree(self, gx, gy, target, all)) TurnAndMove(self, gx, gy);
    return true;
  }
  const MPPotentialSettings& s = g_mpPotentialSettings;
  const float d0 = Motion_PointDirection(self->x, self->y, gx, gy);
  // Tries the goal's direction first, then widens to both sides: with a rotation step of 10 the
  // offsets are 0, -10, +10, -20, +20 and so on up to 170. The first that MP_TryDirection accepts
  // has already moved the instance, and the goal is still further off, hence false.
  for (float k = 0.0f; k < 180.0f; k += s.rotationStep) {
    if (MP_TryDirection(d0 - k, self, step, target, all)) return false;
    if (MP_TryDirection(d0 + k, self, step, target, all)) return false;
  }
  // No direction would do. Turning on the spot changes which directions lie within maxRotation at
  // the next step.
  if (s.onSpot) self->SetDirection(self->direction + s.maxRotation);
  return false;
}

bool Command_MPPotentialPath(CInstance* self, CPath* path, float gx, float gy, float step, float factor,
                             int32_t target, bool all) {
  if (!self || !path || factor < 1.0f || !(step > 0.0f)) return false;
  if (!Finite(self, gx, gy, step) || !std::isfinite(factor)) return false;
  const float straight = Distance(self, gx, gy);
  const SavedPlace saved(self);
  StartRoute(path, self);
  if (Command_MPPotentialStep(self, gx, gy, step, target, all)) {
    path->AddPoint(gx, gy, kPathPointSpeed);
    return true;
  }
  float previousLength = 0.0f;
  int stalled = 0;
  for (;;) {
    path->AddPoint(self->x, self->y, kPathPointSpeed);
    const float length = path->GetLength();
    // With a straight distance of 100 and factor 2, the search gives up once the route is longer
    // than 200.
    if (length > straight * factor) return false;
    // An unchanged length means the instance stayed where it was, perhaps turning on the spot. Its
    // direction carries over between steps, so a few such steps may free it; the 101st in a row
    // ends the search.
    if (length == previousLength) {
      if (++stalled > kMaxStalledSteps) return false;
    } else {
      stalled = 0;
    }
    previousLength = length;
    if (Command_MPPotentialStep(self, gx, gy, step, target, all)) {
      path->AddPoint(gx, gy, kPathPointSpeed);
      return true;
    }
  }
}
