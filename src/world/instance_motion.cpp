/*
 * Keeps an instance's motion in two forms, hspeed with vspeed and direction with speed, and
 * recomputes one pair when a setter changes the other. Angles run counterclockwise while y grows
 * downwards, hence the sign flips on vspeed. In a step, friction and gravity change the speeds
 * first, a path may then place the instance itself and clear its speed, and what speed remains is
 * added to the position last.
 */
#include "world/instance_motion.h"

#include <cmath>

#include "core/math.h"
#include "world/path.h"
#include "world/event.h"
#include "world/instance.h"
#include "world/perform_event.h"

namespace {

// The difference is taken in single precision; a zero result is +0.
float Snap(float v) {
  // Removes rounding noise near whole numbers: 2.99995 becomes 3, while 2.9998 is 0.0002 away and
  // stays.
  const float r = std::nearbyint(v);
  return std::fabs(v - r) < 0.0001f ? r + 0.0f : v;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

float Sum(float a, float b) { return static_cast<float>(static_cast<double>(a) + b); }

// Into [0, 360]. Far-off angles are folded first (stepping by 360 would not
// move them); infinities and NaN are left alone.
float FoldDegrees(float d) {
  if (!std::isfinite(d)) return d;
  if (std::fabs(d) > 3600.0f) d = std::fmod(d, 360.0f);
  while (d < 0.0f) d += 360.0f;
  while (d > 360.0f) d -= 360.0f;
  return d;
}

constexpr int kPathStop = 0;
constexpr int kPathRestart = 1;
constexpr int kPathContinue = 2;
constexpr int kPathReverse = 3;

}  // namespace

void CInstance::ComputeDirectionAndSpeed() {
  if (hspeed == 0.0f) {
    // Vertical motion gets exact angles. With both speeds zero the direction becomes 0, so the old
    // heading is lost on this route.
    direction = vspeed > 0.0f ? 270.0f : vspeed < 0.0f ? 90.0f : 0.0f;
  } else {
    const float a =
        static_cast<float>(std::atan2(static_cast<double>(vspeed), static_cast<double>(hspeed)) * 180.0 / kMathPiSingle);
    direction = a > 0.0f ? 360.0f - a : -a;
  }
  direction = std::fmod(Snap(direction), 360.0f);
  const double h = hspeed;
  const double v = vspeed;
  const float squares = static_cast<float>(h * h + v * v);
  speed = Snap(std::sqrt(squares));
  bboxDirty = 1;
}

// Leaves direction alone, so an instance stopped through speed keeps its heading; a negative speed
// moves it backwards. At direction 90 and speed 4 the cosine's tiny remainder snaps to 0 and
// vspeed is -4.
void CInstance::ComputeSpeeds() {
  const double rad = Math_DegreesToRadiansSingle(direction);
  hspeed = Snap(static_cast<float>(std::cos(rad) * speed));
  vspeed = Snap(static_cast<float>(std::sin(rad) * -speed));
  bboxDirty = 1;
}

void CInstance::SetDirection(float value) {
  direction = std::fmod(FoldDegrees(value), 360.0f);
  ComputeSpeeds();
}

void CInstance::SetSpeed(float value) {
  if (value == speed) return;
  speed = value;
  ComputeSpeeds();
}

void CInstance::SetHSpeed(float value) {
  // Returning early also protects the heading: writing 0 to a stopped instance would otherwise
  // reset direction to 0.
  if (value == hspeed) return;
  hspeed = value;
  ComputeDirectionAndSpeed();
}

void CInstance::SetVSpeed(float value) {
  if (value == vspeed) return;
  vspeed = value;
  ComputeDirectionAndSpeed();
}

void CInstance::AddMotion(float dir, float sp) {
  const double rad = Math_DegreesToRadiansSingle(dir);
  hspeed = static_cast<float>(hspeed + std::cos(rad) * sp);
  vspeed = static_cast<float>(vspeed - std::sin(rad) * sp);
  ComputeDirectionAndSpeed();
}

void CInstance::ApplyFrictionAndGravity() {
  if (friction != 0.0f && speed != 0.0f) {
    const float n = speed > 0.0f ? speed - friction : speed + friction;
    // Friction stops at zero and does not reverse the motion: speed 0.3 with friction 0.5 gives
    // -0.2, so speed becomes 0. A negative friction speeds the instance up.
    if ((speed > 0.0f && n < 0.0f) || (speed < 0.0f && n > 0.0f)) {
      speed = 0.0f;
      ComputeSpeeds();
    } else if (n != speed) {
      speed = n;
      ComputeSpeeds();
    }
  }
  // Gravity comes after friction and also acts on an instance at rest.
  if (gravity != 0.0f) AddMotion(gravityDirection, gravity);
}

void CInstance::SetPosition(float newX, float newY) {
  if (newX == x && newY == y) return;
  x = newX;
  y = newY;
  bboxDirty = 1;
}

void CInstance::SetImageXScale(float value) {
  if (value == imageXScale) return;
  imageXScale = value;
  bboxDirty = 1;
}

void CInstance::SetImageYScale(float value) {
  if (value == imageYScale) return;
  imageYScale = value;
  bboxDirty = 1;
}

void CInstance::SetImageAngle(float value) {
  if (value == imageAngle) return;
  imageAngle = value;
  bboxDirty = 1;
}

void CInstance::SetMaskIndex(int32_t value) {
  if (value == maskIndex) return;
  maskIndex = value;
  bboxDirty = 1;
}

bool CInstance::CountDownAlarm(int32_t number) {
  if (static_cast<uint32_t>(number) >= static_cast<uint32_t>(kInstanceAlarmCount)) return false;
  if (alarm[number] < 0) return false;
  // An alarm of 1 answers true on reaching 0; the next call takes it to -1, where it rests, so it
  // fires once.
  return --alarm[number] == 0;
}

void CInstance::SetPathPosition(float value) { pathPosition = Clamp01(value); }

void CInstance::SetPathPositionPrevious(float value) { pathPositionPrevious = Clamp01(value); }

void CInstance::SetPathSpeed(float value) { pathSpeed = value; }

void CInstance::StartPath(int32_t path, float pathSpeedValue, float scale, float orientation, bool relative,
                          int32_t endAction) {
  pathIndex = path;
  if (path < 0) return;
  const CPath* p = Path_Get(path);
  if (!p || !(p->GetLength() > 0.0f)) {
    pathIndex = -1;
    return;
  }
  const bool forwards = pathSpeedValue >= 0.0f;
  pathSpeed = pathSpeedValue;
  pathPosition = forwards ? 0.0f : 1.0f;
  pathPositionPrevious = pathPosition;
  pathScale = scale;
  if (scale < 0.0f) {
    pathIndex = -1;
    return;
  }
  pathOrientation = orientation;
  pathEndAction = endAction;
  // A relative start pins the path's point 0 to the instance; an absolute one moves the instance
  // onto the path.
  if (relative) {
    pathStartX = x;
    pathStartY = y;
  } else {
    const float t = forwards ? 0.0f : 1.0f;
    SetPosition(p->GetX(t), p->GetY(t));
    pathStartX = p->GetX(0.0f);
    pathStartY = p->GetY(0.0f);
  }
}

bool CInstance::AdvancePath() {
  if (pathIndex < 0) return false;
  const CPath* p = Path_Get(pathIndex);
  if (!p || !(p->GetLength() > 0.0f)) return false;
  const double o = Math_DegreesToRadiansSingle(pathOrientation);
  const double c = std::cos(o);
  const double s = std::sin(o);
  float px, py, k;
  p->GetPosition(pathPosition, &px, &py, &k);
  // Dividing by the scale keeps the pace on screen independent of it, since offsets are multiplied
  // by it below. With pathSpeed 5, k 50 and scale 2, delta is 1.25, which covers 2.5 after
  // scaling.
  const float delta = static_cast<float>(pathSpeed * (k / (pathScale * 100.0)));
  pathPosition = static_cast<float>(pathPosition + static_cast<double>(delta) / p->GetLength());

  bool ended = false;
  const float t = pathPosition;
  if (t >= 1.0f || t <= 0.0f) {
    ended = pathSpeed != 0.0f;
    // A run backwards that lands exactly on 0 has passed the start, not the
    // end: it wraps and bounces like one that went below 0.
    const bool atStart = t < 0.0f || (t == 0.0f && delta < 0.0f);
    switch (pathEndAction) {
      case kPathStop:
        if (pathSpeed != 0.0f) {
          pathPosition = 1.0f;
          // p still serves to place the instance below; the path stops from the next call on.
          pathIndex = -1;
        }
        break;
      case kPathRestart:
        // The overshoot carries over: 1.03 becomes 0.03 and -0.02 becomes 0.98.
        pathPosition = atStart ? t + 1.0f : t - 1.0f;
        break;
      case kPathContinue: {
        // Moves the anchor by the rotated, scaled vector from the path's start to its end, so the
        // next lap begins where this one finished.
        const double dx0 = static_cast<double>(p->GetX(1.0f)) - p->GetX(0.0f);
        const double dy0 = static_cast<double>(p->GetY(1.0f)) - p->GetY(0.0f);
        const double dx = (c * dx0 + s * dy0) * pathScale;
        const double dy = (c * dy0 - s * dx0) * pathScale;
        const double sign = atStart ? -1.0 : 1.0;
        pathStartX = static_cast<float>(pathStartX + sign * dx);
        pathStartY = static_cast<float>(pathStartY + sign * dy);
        pathPosition = atStart ? t + 1.0f : t - 1.0f;
        break;
      }
      case kPathReverse:
        // Overshoot is reflected: -0.02 becomes 0.02 going forwards, 1.03 becomes 0.97 going
        // backwards.
        if (atStart) {
          pathPosition = -t;
          pathSpeed = std::fabs(pathSpeed);
        } else {
          pathPosition = 2.0f - t;
          pathSpeed = -std::fabs(pathSpeed);
        }
        break;
      default:
        pathPosition = 1.0f;
        pathIndex = -1;
        break;
    }
  }

  p->GetPosition(pathPosition, &px, &py, &k);
  const double rx = static_cast<double>(px) - p->GetX(0.0f);
  const double ry = static_cast<double>(py) - p->GetY(0.0f);
  const float nx = static_cast<float>(pathStartX + (c * rx + s * ry) * pathScale);
  const float ny = static_cast<float>(pathStartY + (c * ry - s * rx) * pathScale);
  // The displacement passes through the speeds to turn direction along the path: from (100, 100)
  // to (103, 96) speed is 5 and direction about 53. Speed is then cleared, or
  // Instance_ApplyMovement would add the same displacement again.
  SetHSpeed(static_cast<float>(static_cast<double>(nx) - x));
  SetVSpeed(static_cast<float>(static_cast<double>(ny) - y));
  if (speed != 0.0f) {
    speed = 0.0f;
    ComputeSpeeds();
  }
  SetPosition(nx, ny);
  return ended;
}

void Instance_ApplyMovement(CInstance* inst, bool raisePathEnd) {
  if (!inst) return;
  inst->ApplyFrictionAndGravity();
  // AdvancePath has to stand first in the condition, as the path must advance even when no event
  // may be raised.
  if (inst->AdvancePath() && raisePathEnd) Event_PerformForInstance(inst, inst, EVENT_OTHER, OTHER_END_OF_PATH);
  inst->SetPosition(Sum(inst->x, inst->hspeed), Sum(inst->y, inst->vspeed));
}
