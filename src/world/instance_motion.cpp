#include <cmath>

#include "world/instance.h"

namespace {

constexpr float kPi = 3.14159265358979f;

float Snap(float v) {
  const float r = std::nearbyint(v);
  return std::fabs(v - r) < 0.0001f ? r : v;
}

float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * kPi / 180.0); }

}  // namespace

void CInstance::ComputeDirectionAndSpeed() {
  if (hspeed == 0.0f) {
    direction = vspeed > 0.0f ? 270.0f : vspeed < 0.0f ? 90.0f : 0.0f;
  } else {
    const float a = static_cast<float>(std::atan2(vspeed, hspeed) * 180.0 / kPi);
    direction = a > 0.0f ? 360.0f - a : -a;
  }
  direction = std::fmod(Snap(direction), 360.0f);
  const float squares = hspeed * hspeed + vspeed * vspeed;
  speed = Snap(std::sqrt(squares));
  bboxDirty = 1;
}

void CInstance::ComputeSpeeds() {
  const double rad = Radians(direction);
  hspeed = Snap(static_cast<float>(std::cos(rad) * speed));
  vspeed = Snap(static_cast<float>(std::sin(rad) * -speed));
  bboxDirty = 1;
}

void CInstance::SetDirection(float value) {
  // Far-off angles are folded first: stepping by 360 would not move them.
  if (std::fabs(value) > 3600.0f && std::isfinite(value)) value = std::fmod(value, 360.0f);
  if (std::isfinite(value)) {
    while (value < 0.0f) value += 360.0f;
    while (value > 360.0f) value -= 360.0f;
  }
  direction = std::fmod(value, 360.0f);
  ComputeSpeeds();
}

void CInstance::SetSpeed(float value) {
  if (value == speed) return;
  speed = value;
  ComputeSpeeds();
}

void CInstance::SetHSpeed(float value) {
  if (value == hspeed) return;
  hspeed = value;
  ComputeDirectionAndSpeed();
}

void CInstance::SetVSpeed(float value) {
  if (value == vspeed) return;
  vspeed = value;
  ComputeDirectionAndSpeed();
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

int32_t CInstance::GetAlarm(int32_t number) const {
  if (static_cast<uint32_t>(number) >= static_cast<uint32_t>(kInstanceAlarmCount)) return -1;
  return alarm[number];
}

void CInstance::SetAlarm(int32_t number, int32_t value) {
  if (static_cast<uint32_t>(number) >= static_cast<uint32_t>(kInstanceAlarmCount)) return;
  alarm[number] = value;
}

void CInstance::SetPathPosition(float value) {
  pathPosition = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

void CInstance::SetPathPositionPrevious(float value) {
  pathPositionPrevious = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

void CInstance::SetPathSpeed(float value) { pathSpeed = value; }
