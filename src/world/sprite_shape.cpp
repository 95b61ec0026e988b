// The sprite table's slots and the sprite shape's pixel tests: room pixels
// mapped into a posed frame and looked up in its mask. A sprite without masks
// is solid over its whole image rectangle.
#include "world/sprite_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/memory_manager.h"
#include "core/section_marks.h"

SpriteTable g_spriteTable;

namespace {

constexpr int kPreciseCollisionProfileId = 3;
constexpr float kPiSingle = 3.1415927410125732f;
// Below this (as f32) an angle counts as none in the single-shape tests.
constexpr float kNoAngle = 9.999999747378752e-5f;

// One frame posed for a test: where its image lies and how room pixels map
// into it.
struct Posed {
  const CSpriteShape* sprite;
  const uint8_t* mask;  // null: solid over the whole image
  bool none;            // masks that hold nothing
  int32_t x, y;
  float ix, iy;  // inverse scales
  float s, c;    // sine and cosine of the negated angle
};

// Whether (u, v), already inside the image, is solid.
bool SolidAt(const Posed& p, int64_t u, int64_t v) {
  if (p.none) return false;
  if (!p.mask) return true;
  return p.mask[static_cast<size_t>(v) * static_cast<size_t>(p.sprite->width) + static_cast<size_t>(u)] != 0;
}

// A mapped coordinate truncated toward zero into [0, limit): false outside,
// and for values that are not finite.
bool TruncInside(float value, int32_t limit, int64_t* out) {
  if (!(value > -1.0f && value < static_cast<float>(limit))) return false;
  *out = static_cast<int64_t>(value);
  return *out < limit;
}

// The same with floor: [0, limit) holds exactly the values from 0 up to
// below limit.
bool FloorInside(float value, int32_t limit, int64_t* out) {
  if (!(value >= 0.0f && value < static_cast<float>(limit))) return false;
  *out = static_cast<int64_t>(value);
  return *out < limit;
}

// The mask bytes of a frame of a sprite with masks; null when its mask does
// not cover the image (such a mask holds nothing).
const uint8_t* MaskBytes(const CSpriteShape* sprite, int32_t frame) {
  const SpriteMask* mask = sprite->MaskOf(frame);
  const size_t need = static_cast<size_t>(std::max(sprite->width, 0)) * static_cast<size_t>(std::max(sprite->height, 0));
  if (!mask || !mask->data || mask->size < need) return nullptr;
  return mask->data;
}

float InverseOf(float scale) { return static_cast<float>(1.0 / static_cast<double>(scale)); }

Posed Pose(const CSpriteShape* sprite, const SpriteCollisionPose& pose) {
  Posed p{};
  p.sprite = sprite;
  p.mask = sprite->hasMasks ? MaskBytes(sprite, pose.frame) : nullptr;
  p.none = sprite->hasMasks && !p.mask;
  p.x = pose.x;
  p.y = pose.y;
  p.ix = InverseOf(pose.xscale);
  p.iy = InverseOf(pose.yscale);
  const float theta = -pose.angle * kPiSingle / 180.0f;
  p.s = std::sin(theta);
  p.c = std::cos(theta);
  return p;
}

enum class Mapping { kInteger, kScaled, kRotated };

// Maps room pixel (x, y) into the posed frame; true when it lands on a solid
// pixel.
bool Hits(const Posed& p, Mapping mapping, int32_t x, int32_t y) {
  const CSpriteShape* s = p.sprite;
  int64_t u = 0, v = 0;
  if (mapping == Mapping::kInteger) {
    u = static_cast<int64_t>(x) - p.x + s->originX;
    v = static_cast<int64_t>(y) - p.y + s->originY;
    if (u < 0 || u >= s->width || v < 0 || v >= s->height) return false;
  } else {
    const float dx = static_cast<float>(static_cast<int64_t>(x) - p.x);
    const float dy = static_cast<float>(static_cast<int64_t>(y) - p.y);
    float fu, fv;
    if (mapping == Mapping::kScaled) {
      fu = dx * p.ix + static_cast<float>(s->originX);
      fv = dy * p.iy + static_cast<float>(s->originY);
    } else {
      fu = (dy * p.s + dx * p.c) * p.ix + static_cast<float>(s->originX);
      fv = (dy * p.c - dx * p.s) * p.iy + static_cast<float>(s->originY);
    }
    if (!TruncInside(fu, s->width, &u) || !TruncInside(fv, s->height, &v)) return false;
  }
  return SolidAt(p, u, v);
}

// The mapping of the single-shape tests: floor of the room offset divided by
// the scale, turned by the angle.
struct Single {
  const CSpriteShape* sprite;
  const uint8_t* mask;  // null: masks that hold nothing
  int32_t x, y;
  float xscale, yscale;
  bool rotated;
  float s, c;
  bool fast;  // unscaled and unrotated: integer offsets
};

Single SingleOf(const CSpriteShape* sprite, const SpriteCollisionPose& pose) {
  Single t{};
  t.sprite = sprite;
  t.mask = MaskBytes(sprite, pose.frame);
  t.x = pose.x;
  t.y = pose.y;
  t.xscale = pose.xscale;
  t.yscale = pose.yscale;
  t.rotated = !(std::fabs(pose.angle) < kNoAngle);
  const float theta = -pose.angle * kPiSingle / 180.0f;
  t.s = std::sin(theta);
  t.c = std::cos(theta);
  t.fast = pose.xscale == 1.0f && pose.yscale == 1.0f && !t.rotated;
  return t;
}

bool SolidMapped(const Single& t, float fu, float fv) {
  int64_t u = 0, v = 0;
  if (!FloorInside(std::floor(fu), t.sprite->width, &u) || !FloorInside(std::floor(fv), t.sprite->height, &v)) {
    return false;
  }
  return t.mask && t.mask[static_cast<size_t>(v) * static_cast<size_t>(t.sprite->width) + static_cast<size_t>(u)] != 0;
}

bool SolidPoint(const Single& t, int32_t px, int32_t py) {
  const CSpriteShape* s = t.sprite;
  if (t.fast) {
    const int64_t u = static_cast<int64_t>(px) - t.x + s->originX;
    const int64_t v = static_cast<int64_t>(py) - t.y + s->originY;
    if (u < 0 || u >= s->width || v < 0 || v >= s->height) return false;
    return t.mask && t.mask[static_cast<size_t>(v) * static_cast<size_t>(s->width) + static_cast<size_t>(u)] != 0;
  }
  const float dx = static_cast<float>(static_cast<int64_t>(px) - t.x);
  const float dy = static_cast<float>(static_cast<int64_t>(py) - t.y);
  if (!t.rotated) {
    return SolidMapped(t, dx / t.xscale + static_cast<float>(s->originX), dy / t.yscale + static_cast<float>(s->originY));
  }
  return SolidMapped(t, (dy * t.s + dx * t.c) / t.xscale + static_cast<float>(s->originX),
                     (dy * t.c - dx * t.s) / t.yscale + static_cast<float>(s->originY));
}

IntRect Overlap(const IntRect& a, const IntRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

}  // namespace

int32_t Sprite_Count() { return g_spriteTable.count; }

CSpriteShape* SpriteShape_Get(int32_t id) {
  if (id < 0 || id >= g_spriteTable.count) return nullptr;
  return g_spriteTable.records[id];
}

bool Sprite_Exists(int32_t id) { return SpriteShape_Get(id) != nullptr; }

CSpriteShape::~CSpriteShape() { FreeMasks(); }

void CSpriteShape::FreeMasks() {
  for (int32_t i = 0; i < maskCount; ++i) MemoryManager_Free(masks[i].data);
  MemoryManager_Free(masks);
  masks = nullptr;
  maskCount = 0;
  hasMasks = 0;
}

const SpriteMask* CSpriteShape::MaskOf(int32_t frame) const {
  if (!hasMasks || maskCount <= 0 || !masks) return nullptr;
  int32_t i = frame % maskCount;
  if (i < 0) i += maskCount;
  return &masks[i];
}

bool PreciseCollision(const CSpriteShape* a, const SpriteCollisionPose& poseA, const CSpriteShape* b,
                      const SpriteCollisionPose& poseB) {
  if (!a || !b) return false;
  const ProfileSection section(kPreciseCollisionProfileId);
  if (a->frameCount <= 0 || b->frameCount <= 0) return false;
  const IntRect area = Overlap(poseA.box, poseB.box);
  const Posed pa = Pose(a, poseA);
  const Posed pb = Pose(b, poseB);
  Mapping mapping = Mapping::kRotated;
  if (poseA.angle == 0.0f && poseB.angle == 0.0f) {
    mapping = pa.ix == 1.0f && pa.iy == 1.0f && pb.ix == 1.0f && pb.iy == 1.0f ? Mapping::kInteger : Mapping::kScaled;
  }
  for (int64_t x = area.left; x <= area.right; ++x) {
    for (int64_t y = area.top; y <= area.bottom; ++y) {
      if (Hits(pa, mapping, static_cast<int32_t>(x), static_cast<int32_t>(y)) &&
          Hits(pb, mapping, static_cast<int32_t>(x), static_cast<int32_t>(y))) {
        return true;
      }
    }
  }
  return false;
}

bool CSpriteShape::CollisionPoint(const SpriteCollisionPose& pose, int32_t px, int32_t py) const {
  if (frameCount < 1) return false;
  if (!hasMasks) return true;
  return SolidPoint(SingleOf(this, pose), px, py);
}

bool CSpriteShape::CollisionRectangle(const SpriteCollisionPose& pose, const IntRect& rect) const {
  if (frameCount < 1) return false;
  if (!hasMasks) return true;
  const IntRect area = Overlap(pose.box, rect);
  if (area.left > area.right || area.top > area.bottom) return false;
  const Single t = SingleOf(this, pose);
  for (int64_t px = area.left; px <= area.right; ++px) {
    for (int64_t py = area.top; py <= area.bottom; ++py) {
      if (SolidPoint(t, static_cast<int32_t>(px), static_cast<int32_t>(py))) return true;
    }
  }
  return false;
}

bool CSpriteShape::CollisionEllipse(const SpriteCollisionPose& pose, const IntRect& bounds) const {
  if (frameCount < 1) return false;
  if (!hasMasks) return true;
  const IntRect area = Overlap(pose.box, bounds);
  if (area.left > area.right || area.top > area.bottom) return false;
  const int64_t cx = (static_cast<int64_t>(bounds.left) + bounds.right) / 2;
  const int64_t cy = (static_cast<int64_t>(bounds.top) + bounds.bottom) / 2;
  const double rx = static_cast<float>((static_cast<int64_t>(bounds.right) - bounds.left) / 2);
  const double ry = static_cast<float>((static_cast<int64_t>(bounds.bottom) - bounds.top) / 2);
  const Single t = SingleOf(this, pose);
  for (int64_t px = area.left; px <= area.right; ++px) {
    for (int64_t py = area.top; py <= area.bottom; ++py) {
      // A radius of 0 keeps only the centre line (0 / 0 compares false).
      const double dx = static_cast<double>(px - cx) / rx;
      const double dy = static_cast<double>(py - cy) / ry;
      if (dx * dx + dy * dy > 1.0) continue;
      if (SolidPoint(t, static_cast<int32_t>(px), static_cast<int32_t>(py))) return true;
    }
  }
  return false;
}

bool CSpriteShape::CollisionLine(const SpriteCollisionPose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  if (frameCount < 1) return false;
  if (!hasMasks) return true;
  if (x1 == x2 || y1 == y2) return CollisionRectangle(pose, {x1, std::min(y1, y2), x2, std::max(y1, y2)});
  const Single t = SingleOf(this, pose);
  const float ox = static_cast<float>(originX), oy = static_cast<float>(originY);
  const int64_t w = static_cast<int64_t>(x2) - x1, h = static_cast<int64_t>(y2) - y1;
  if (std::llabs(w) < std::llabs(h)) {
    const bool firstIsTop = y1 < y2;
    const int32_t xa = firstIsTop ? x1 : x2, ya = firstIsTop ? y1 : y2;
    const int32_t xb = firstIsTop ? x2 : x1, yb = firstIsTop ? y2 : y1;
    const float k = static_cast<float>(static_cast<int64_t>(xb) - xa) / static_cast<float>(static_cast<int64_t>(yb) - ya);
    for (int64_t py = std::max(pose.box.top, ya); py <= std::min(pose.box.bottom, yb); ++py) {
      const float xf = static_cast<float>(py - ya) * k + static_cast<float>(xa) - static_cast<float>(pose.x);
      const float dy = static_cast<float>(py - pose.y);
      if (SolidMapped(t, (dy * t.s + t.c * xf) / t.xscale + ox, (dy * t.c - t.s * xf) / t.yscale + oy)) return true;
    }
    return false;
  }
  // x1 <= x2 as the callers pass it; the other order is taken as well.
  const bool firstIsLeft = x1 < x2;
  const int32_t xa = firstIsLeft ? x1 : x2, ya = firstIsLeft ? y1 : y2;
  const int32_t xb = firstIsLeft ? x2 : x1, yb = firstIsLeft ? y2 : y1;
  const float k = static_cast<float>(static_cast<int64_t>(yb) - ya) / static_cast<float>(static_cast<int64_t>(xb) - xa);
  for (int64_t px = std::max(pose.box.left, xa); px <= std::min(pose.box.right, xb); ++px) {
    const float yf = static_cast<float>(px - xa) * k + static_cast<float>(ya) - static_cast<float>(pose.y);
    const float dx = static_cast<float>(px - pose.x);
    if (SolidMapped(t, (dx * t.c + t.s * yf) / t.xscale + ox, (t.c * yf - dx * t.s) / t.yscale + oy)) return true;
  }
  return false;
}
