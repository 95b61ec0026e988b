/*
 * Works out the whole-pixel box around an instance's mask sprite and stores it in the instance,
 * right and bottom being the last pixels inside. Compute_BoundingBox takes one of three ways: a
 * single pixel without a sprite, plain scaling at angle 0, and turned edges otherwise.
 * Instance_UpdateBoundingBox does this work when bboxDirty is set, so code that changes what the
 * box depends on must set that flag.
 */
#include "world/instance_bbox.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "core/math.h"
#include "core/section_marks.h"
#include "world/instance.h"
#include "world/sprite_shape.h"

namespace {

constexpr int kBoundingBoxProfileId = 2;

int32_t RoundEven(double v) { return Math_RoundToInt32(v); }

// The edge before a rounded one; a value that did not fit wraps as the
// processor's integer arithmetic does.
int32_t Before(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) - 1u); }

// Toward zero; NaN and positions beyond 32 bits give INT32_MIN.
int32_t Truncate(float v) {
  // Written as a negated range test so that NaN, which fails both comparisons, is caught before
  // the cast, where it would be undefined.
  if (!(v > -2147483649.0f && v < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void Unrotated(CInstance* inst, const CSpriteShape& s) {
  const double x = inst->x;
  const double y = inst->y;
  int32_t left = RoundEven((s.bboxLeft - s.originX) * static_cast<double>(inst->imageXScale) + x);
  // The width is added to the rounded left edge. With columns 2 to 9, origin 4, scale 2 and x 100,
  // left is 96 and right is 8 * 2 + 96 = 112, stored as 111.
  int32_t right = RoundEven((s.bboxRight - s.bboxLeft + 1) * static_cast<double>(inst->imageXScale) + left);
  // A negative scale mirrors the box and puts the edges in reverse: at scale -1 the same sprite
  // gives 102 and 94, stored as 94 to 101.
  if (left > right) std::swap(left, right);
  int32_t top = RoundEven((s.bboxTop - s.originY) * static_cast<double>(inst->imageYScale) + y);
  int32_t bottom = RoundEven((s.bboxBottom - s.bboxTop + 1) * static_cast<double>(inst->imageYScale) + top);
  if (top > bottom) std::swap(top, bottom);
  inst->bboxLeft = left;
  inst->bboxRight = Before(right);
  inst->bboxTop = top;
  inst->bboxBottom = Before(bottom);
}

void Rotated(CInstance* inst, const CSpriteShape& s) {
  const float xa = static_cast<float>((std::min(s.bboxLeft, s.bboxRight) - s.originX) * static_cast<double>(inst->imageXScale));
  const float xb =
      static_cast<float>((std::max(s.bboxLeft, s.bboxRight) - s.originX + 1) * static_cast<double>(inst->imageXScale));
  const float ya = static_cast<float>((std::min(s.bboxTop, s.bboxBottom) - s.originY) * static_cast<double>(inst->imageYScale));
  const float yb =
      static_cast<float>((std::max(s.bboxTop, s.bboxBottom) - s.originY + 1) * static_cast<double>(inst->imageYScale));
  const double a = inst->imageAngle * M_PI / 180.0;
  const double c = std::cos(a);
  const double sn = std::sin(a);
  const double x = inst->x;
  const double y = inst->y;
  // Each turned coordinate is a sum of one part from xa or xb and one from ya or yb, so adding the
  // extremes of the parts gives the extreme over all four corners. With xa 0, xb 10, ya 0, yb 4,
  // the position at (100, 100) and an angle of 90, the box is 100 to 103 across and 90 to 99 down.
  inst->bboxLeft = RoundEven(x + std::min(c * xa, c * xb) + std::min(sn * ya, sn * yb));
  inst->bboxRight = Before(RoundEven(x + std::max(c * xa, c * xb) + std::max(sn * ya, sn * yb)));
  inst->bboxTop = RoundEven(y + std::min(c * ya, c * yb) - std::max(sn * xa, sn * xb));
  inst->bboxBottom = Before(RoundEven(y + std::max(c * ya, c * yb) - std::min(sn * xa, sn * xb)));
}

}  // namespace

const CSpriteShape* Instance_MaskSprite(const CInstance* inst) {
  return SpriteShape_Get(inst->maskIndex >= 0 ? inst->maskIndex : inst->spriteIndex);
}

void Compute_BoundingBox(CInstance* inst) {
  if (!inst) return;
  // Read once, so that the begin and end calls stay paired even if the flag changes in between.
  const bool profiling = ProfilingFlag;
  if (profiling) Profiler_Begin(PROFILE_STAGE, kBoundingBoxProfileId);
  const CSpriteShape* sprite = Instance_MaskSprite(inst);
  if (!sprite) {
    inst->bboxLeft = inst->bboxRight = Truncate(inst->x);
    inst->bboxTop = inst->bboxBottom = Truncate(inst->y);
    inst->preciseShape = 0;
  } else {
    if (inst->imageAngle == 0.0f) {
      Unrotated(inst, *sprite);
    } else {
      Rotated(inst, *sprite);
    }
    inst->preciseShape = sprite->precise;
  }
  inst->bboxDirty = 0;
  if (profiling) Profiler_End();
}

void Instance_UpdateBoundingBox(CInstance* inst) {
  if (inst && inst->bboxDirty) Compute_BoundingBox(inst);
}
