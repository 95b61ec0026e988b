// Collision masks: building them from the frames' bitmaps or a shape, and the
// pixel tests that map room pixels into a posed frame and look them up in its
// mask. A sprite without masks is solid over its whole image rectangle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "core/section_marks.h"
#include "draw/sprite.h"
#include "gfx/bitmap.h"

namespace {

constexpr int kPreciseCollisionProfileId = 3;
// Both angle conversions use this value in single precision, so Pose and SingleOf get the same
// sine and cosine for the same angle.
constexpr float kPiSingle = 3.1415927410125732f;
// Below this (as f32) an angle counts as none in the single-shape tests.
constexpr float kNoAngle = 9.999999747378752e-5f;

// The mask bytes of width x height pixels, made when missing.
void EnsureMask(SpriteMask* mask, int32_t width, int32_t height) {
  // Negative sizes count as 0; cast to size_t unclamped they would turn into huge numbers.
  const size_t pixels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
  // A buffer that already has the right size is handed back with its old bytes, so the caller has
  // to clear it.
  if (mask->data && mask->size == pixels) return;
  MemoryManager_Free(mask->data);
  mask->size = static_cast<uint32_t>(pixels);
  mask->data = pixels > 0 ? static_cast<uint8_t*>(QZ_ALLOC_ZERO(pixels)) : nullptr;
}

// One frame posed for a test: where its image lies and how room pixels map
// into it.
struct Posed {
  // Sprite and mask are borrowed, so a pose must not outlive a rebuild of the sprite's masks.
  const CSprite* sprite;
  const uint8_t* mask;  // null: solid over the whole image
  bool none;            // masks that hold nothing
  int32_t x, y;
  float ix, iy;  // inverse scales
  float s, c;    // sine and cosine of the negated angle
};

// Whether (u, v), already inside the image, is solid.
bool SolidAt(const Posed& p, int64_t u, int64_t v) {
  // This goes first because the mask is null here too, and a null mask would otherwise read as
  // solid.
  if (p.none) return false;
  if (!p.mask) return true;
  // One byte per pixel, row by row: in an image 16 wide, pixel (3, 2) is byte 2 * 16 + 3 = 35.
  return p.mask[static_cast<size_t>(v) * static_cast<size_t>(p.sprite->width) + static_cast<size_t>(u)] != 0;
}

// A mapped coordinate truncated toward zero into [0, limit): false outside,
// and for values that are not finite.
bool TruncInside(float value, int32_t limit, int64_t* out) {
  // The range test is negated as a whole so that NaN, which fails both compares, is refused.
  // Values between -1 and 0 pass and truncate to 0: -0.7 lands on column 0.
  if (!(value > -1.0f && value < static_cast<float>(limit))) return false;
  *out = static_cast<int64_t>(value);
  // Above 2^24 a float cannot hold every integer, so the limit may have been rounded up; the
  // integer compare settles it.
  return *out < limit;
}

// The same with floor: [0, limit) holds exactly the values from 0 up to
// below limit.
bool FloorInside(float value, int32_t limit, int64_t* out) {
  if (!(value >= 0.0f && value < static_cast<float>(limit))) return false;
  *out = static_cast<int64_t>(value);
  // The value is not negative here, so the cast equals floor; the compare again covers a limit
  // that was rounded up as a float.
  return *out < limit;
}

// The mask bytes of a frame of a sprite with masks; null when its mask does
// not cover the image (such a mask holds nothing).
const uint8_t* MaskBytes(const CSprite* sprite, int32_t frame) {
  const SpriteMask* mask = sprite->MaskOf(frame);
  // Checking the size once here lets the lookups index by the sprite's width without a check of
  // their own.
  const size_t need = static_cast<size_t>(std::max(sprite->width, 0)) * static_cast<size_t>(std::max(sprite->height, 0));
  if (!mask || !mask->data || mask->size < need) return nullptr;
  return mask->data;
}

// A scale of 0 gives an infinity; products with it are infinite or NaN, and TruncInside refuses
// both.
float InverseOf(float scale) { return static_cast<float>(1.0 / static_cast<double>(scale)); }

// A sprite without masks ends with a null mask and none unset, hence solid; one with masks but no
// usable mask for this frame gets none set, hence empty.
Posed Pose(const CSprite* sprite, const SpriteCollisionPose& pose) {
  Posed p{};
  p.sprite = sprite;
  p.mask = sprite->hasMasks ? MaskBytes(sprite, pose.frame) : nullptr;
  p.none = sprite->hasMasks && !p.mask;
  p.x = pose.x;
  p.y = pose.y;
  p.ix = InverseOf(pose.xscale);
  p.iy = InverseOf(pose.yscale);
  // The negated angle undoes the sprite's rotation, since the tests go from the room back into the
  // image and not the other way.
  const float theta = -pose.angle * kPiSingle / 180.0f;
  p.s = std::sin(theta);
  p.c = std::cos(theta);
  return p;
}

// PreciseCollision picks one mapping for both sprites of a pair. The integer one uses no floats,
// the scaled one leaves out the rotation.
enum class Mapping { kInteger, kScaled, kRotated };

// Maps room pixel (x, y) into the posed frame; true when it lands on a solid
// pixel.
bool Hits(const Posed& p, Mapping mapping, int32_t x, int32_t y) {
  const CSprite* s = p.sprite;
  int64_t u = 0, v = 0;
  if (mapping == Mapping::kInteger) {
    // Widened to 64 bits so that far apart coordinates cannot overflow. With the sprite at 100 and
    // its origin at 8, room x 105 gives column 13.
    u = static_cast<int64_t>(x) - p.x + s->originX;
    v = static_cast<int64_t>(y) - p.y + s->originY;
    if (u < 0 || u >= s->width || v < 0 || v >= s->height) return false;
  } else {
    // The difference is taken as integers before it becomes a float, so two large but close room
    // coordinates keep their exact distance.
    const float dx = static_cast<float>(static_cast<int64_t>(x) - p.x);
    const float dy = static_cast<float>(static_cast<int64_t>(y) - p.y);
    float fu, fv;
    if (mapping == Mapping::kScaled) {
      // At scale 2 the inverse is 0.5: an offset of 5 with origin 8 gives 10.5, which truncates to
      // column 10.
      fu = dx * p.ix + static_cast<float>(s->originX);
      fv = dy * p.iy + static_cast<float>(s->originY);
    } else {
      // At angle 90 the sine is -1 and the cosine about 0, so a room pixel 5 above the origin (dy
      // = -5) maps to 5 columns right of it. The turn comes before the scaling because the scale
      // applies along the image's own axes.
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
  const CSprite* sprite;
  const uint8_t* mask;  // null: masks that hold nothing
  int32_t x, y;
  // The single-shape tests divide by these, while Posed multiplies by rounded inverses; the two
  // can round differently at a pixel's edge.
  float xscale, yscale;
  bool rotated;
  float s, c;
  bool fast;  // unscaled and unrotated: integer offsets
};

// For sprites with masks: the shape tests return before this for the others, so a null mask here
// means nothing is solid, the reverse of its meaning in Posed.
Single SingleOf(const CSprite* sprite, const SpriteCollisionPose& pose) {
  Single t{};
  t.sprite = sprite;
  t.mask = MaskBytes(sprite, pose.frame);
  t.x = pose.x;
  t.y = pose.y;
  t.xscale = pose.xscale;
  t.yscale = pose.yscale;
  // Negated so that a NaN angle counts as rotated. Angles are not wrapped, so 360 counts as
  // rotated too.
  t.rotated = !(std::fabs(pose.angle) < kNoAngle);
  const float theta = -pose.angle * kPiSingle / 180.0f;
  t.s = std::sin(theta);
  t.c = std::cos(theta);
  t.fast = pose.xscale == 1.0f && pose.yscale == 1.0f && !t.rotated;
  return t;
}

// Floor keeps the strip just outside the image out: -0.3 becomes -1 and misses, where Hits would
// truncate it to column 0.
bool SolidMapped(const Single& t, float fu, float fv) {
  int64_t u = 0, v = 0;
  if (!FloorInside(std::floor(fu), t.sprite->width, &u) || !FloorInside(std::floor(fv), t.sprite->height, &v)) {
    return false;
  }
  return t.mask && t.mask[static_cast<size_t>(v) * static_cast<size_t>(t.sprite->width) + static_cast<size_t>(u)] != 0;
}

bool SolidPoint(const Single& t, int32_t px, int32_t py) {
  const CSprite* s = t.sprite;
  if (t.fast) {
    // The same integer offsets as in Hits, in 64 bits, so an unscaled and unrotated sprite is
    // looked up without rounding.
    const int64_t u = static_cast<int64_t>(px) - t.x + s->originX;
    const int64_t v = static_cast<int64_t>(py) - t.y + s->originY;
    if (u < 0 || u >= s->width || v < 0 || v >= s->height) return false;
    return t.mask && t.mask[static_cast<size_t>(v) * static_cast<size_t>(s->width) + static_cast<size_t>(u)] != 0;
  }
  const float dx = static_cast<float>(static_cast<int64_t>(px) - t.x);
  const float dy = static_cast<float>(static_cast<int64_t>(py) - t.y);
  if (!t.rotated) {
    // A division by a scale of 0 gives an infinity or NaN, which FloorInside refuses, so a sprite
    // scaled to nothing is not hit.
    return SolidMapped(t, dx / t.xscale + static_cast<float>(s->originX), dy / t.yscale + static_cast<float>(s->originY));
  }
  return SolidMapped(t, (dy * t.s + dx * t.c) / t.xscale + static_cast<float>(s->originX),
                     (dy * t.c - dx * t.s) / t.yscale + static_cast<float>(s->originY));
}

// All four edges belong to the rectangle. Boxes that do not meet give left > right or top >
// bottom, and loops that run up to and including the far edge then do nothing.
IntRect Overlap(const IntRect& a, const IntRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

}  // namespace

const SpriteMask* CSprite::MaskOf(int32_t frame) const {
  if (!hasMasks || maskCount <= 0 || !masks) return nullptr;
  // Frames wrap in both directions. With 4 masks, frame 5 is mask 1, and frame -1 leaves remainder
  // -1, which becomes mask 3.
  int32_t i = frame % maskCount;
  if (i < 0) i += maskCount;
  return &masks[i];
}

// Fills one frame's mask from the bitmap's alpha or from a shape drawn in the stored bounding box,
// then adds the solid pixels of orWith.
void CSprite::BuildMask(const SpriteMask* orWith, SpriteMask* out, const CBitmap32* bitmap, int32_t shape,
                        int32_t tolerance) const {
  EnsureMask(out, width, height);
  if (!out->data) return;
  // The shapes write only inside the bounding box, and EnsureMask may have returned a used buffer,
  // so the rest must be cleared first.
  std::memset(out->data, 0, out->size);
  const size_t w = static_cast<size_t>(width);
  if (shape == kMaskShapePrecise) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // Alpha is the top byte of a pixel, and a missing bitmap reads as fully transparent. The
        // compare is strict: tolerance 0 takes alpha 1 and up, tolerance 255 takes nothing.
        const int32_t alpha = bitmap ? static_cast<int32_t>(bitmap->At(x, y) >> 24) : 0;
        out->data[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = alpha > tolerance ? 1 : 0;
      }
    }
  } else if (shape >= kMaskShapeRectangle && shape <= kMaskShapeDiamond) {
    const int32_t l = bboxLeft, t = bboxTop, r = bboxRight, b = bboxBottom;
    // For a box from 0 to 8 the centre is 4 and the radius 4.5. The extra half pixel keeps the
    // outermost pixels in: column 0 on the centre row is at -4 / 4.5 = -0.89, inside 1.
    const int64_t cx = (static_cast<int64_t>(l) + r) / 2;
    const int64_t cy = (static_cast<int64_t>(t) + b) / 2;
    const double rx = static_cast<double>(cx - l) + 0.5;
    const double ry = static_cast<double>(cy - t) + 0.5;
    // Only the image's pixels are written, whatever box is stored.
    for (int32_t y = std::max(t, 0); y <= std::min(b, height - 1); ++y) {
      for (int32_t x = std::max(l, 0); x <= std::min(r, width - 1); ++x) {
        bool solid = true;
        if (shape != kMaskShapeRectangle) {
          solid = false;
          if (rx > 0.0 && ry > 0.0) {
            const double dx = static_cast<double>(x - cx) / rx;
            const double dy = static_cast<double>(y - cy) / ry;
            // With both radii 4.5, the offset (3, 3) gives 0.67 each way: the squares add up to
            // 0.89 and the ellipse is solid there, while the plain sum 1.33 leaves the diamond
            // empty.
            solid = shape == kMaskShapeEllipse ? dx * dx + dy * dy < 1.0 : std::fabs(dx) + std::fabs(dy) < 1.0;
          }
        }
        out->data[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = solid ? 1 : 0;
      }
    }
  }
  if (orWith && orWith->data) {
    // The two masks may differ in size, so only the bytes both have are combined.
    const size_t n = std::min<size_t>(out->size, orWith->size);
    for (size_t i = 0; i < n; ++i) {
      if (orWith->data[i]) out->data[i] = 1;
    }
  }
}

// Replaces the masks of a bitmap sprite and, for the modes handled below, its bounding box.
// BuildMask draws shapes from the stored box, so the box has to be set before the loop.
void CSprite::SetCollisionMask(bool separate, int32_t boxMode, const IntRect& box, int32_t shape,
                               int32_t tolerance) {
  if (kind != kSpriteKindBitmap) return;
  FreeMasks();
  // Each frame needs a bitmap slot, as the loop below reads one per frame. The old masks have
  // already been released at this point.
  if (!bitmaps || bitmapCount < frameCount || frameCount <= 0) return;
  switch (boxMode) {
    case kBBoxAutomatic:
    case kBBoxFullImage:
      bboxLeft = 0;
      bboxTop = 0;
      bboxRight = width - 1;
      bboxBottom = height - 1;
      break;
    case kBBoxManual:
      // In an image 32 wide, a right edge of 40 becomes 31. The inner max keeps the upper limit
      // from falling below 0, as std::clamp needs ordered limits.
      bboxLeft = std::clamp(box.left, 0, std::max(width - 1, 0));
      bboxRight = std::clamp(box.right, 0, std::max(width - 1, 0));
      bboxTop = std::clamp(box.top, 0, std::max(height - 1, 0));
      bboxBottom = std::clamp(box.bottom, 0, std::max(height - 1, 0));
      break;
    // Other modes keep the box the sprite already has.
    default: break;
  }
  // Zeroed memory matters: EnsureMask reads data and size before it allocates, and frees the old
  // pointer.
  masks = static_cast<SpriteMask*>(QZ_ALLOC_ZERO(sizeof(SpriteMask) * static_cast<size_t>(frameCount)));
  maskCount = frameCount;
  for (int32_t f = 0; f < frameCount; ++f) {
    // Without separate masks each later frame takes its own solid pixels plus those of frame 0, so
    // frame 0 has to be built first.
    const SpriteMask* orWith = separate || f == 0 ? nullptr : &masks[0];
    BuildMask(orWith, &masks[f], bitmaps[f], shape, tolerance);
  }
  // Set last, because this flag makes the tests look masks up.
  hasMasks = 1;
}

void CSprite::SetPrecise(uint8_t on) {
  // An unchanged setting leaves the masks alone, including those made by SetCollisionMask; a
  // change replaces them through BuildMasksFromBitmaps.
  if (precise == on) return;
  precise = on;
  if (kind == kSpriteKindBitmap) BuildMasksFromBitmaps();
}

void CSprite::BuildMasksFromBitmaps() {
  FreeMasks();
  if (!precise || !transparent || frameCount <= 0 || kind != kSpriteKindBitmap) return;
  // Entries the sprite does not own are shared with another record; such a sprite gets no masks
  // here.
  if (entries && !ownsEntries) return;
  if (!bitmaps || bitmapCount < frameCount) return;
  masks = static_cast<SpriteMask*>(QZ_ALLOC_ZERO(sizeof(SpriteMask) * static_cast<size_t>(frameCount)));
  maskCount = frameCount;
  // Tolerance 0 makes every pixel that is not fully transparent solid.
  for (int32_t f = 0; f < frameCount; ++f) BuildMask(nullptr, &masks[f], bitmaps[f], kMaskShapePrecise, 0);
  hasMasks = 1;
}

bool PreciseCollision(const CSprite* a, const SpriteCollisionPose& poseA, const CSprite* b,
                      const SpriteCollisionPose& poseB) {
  if (!a || !b) return false;
  const ProfileSection section(kPreciseCollisionProfileId);
  if (a->frameCount <= 0 || b->frameCount <= 0) return false;
  // Only room pixels inside both boxes are tried, so each pose's box must cover the posed image or
  // hits outside it are missed.
  const IntRect area = Overlap(poseA.box, poseB.box);
  const Posed pa = Pose(a, poseA);
  const Posed pb = Pose(b, poseB);
  Mapping mapping = Mapping::kRotated;
  // Exactly 0 is asked for here, not kNoAngle: a tiny angle such as 0.00005 still takes the
  // rotated mapping.
  if (poseA.angle == 0.0f && poseB.angle == 0.0f) {
    mapping = pa.ix == 1.0f && pa.iy == 1.0f && pb.ix == 1.0f && pb.iy == 1.0f ? Mapping::kInteger : Mapping::kScaled;
  }
  // The counters are 64 bits wide so that a right edge of INT32_MAX cannot overflow them and loop
  // on.
  for (int64_t x = area.left; x <= area.right; ++x) {
    for (int64_t y = area.top; y <= area.bottom; ++y) {
      // The second sprite is looked up only where the first is solid, and the first shared pixel
      // ends the scan.
      if (Hits(pa, mapping, static_cast<int32_t>(x), static_cast<int32_t>(y)) &&
          Hits(pb, mapping, static_cast<int32_t>(x), static_cast<int32_t>(y))) {
        return true;
      }
    }
  }
  return false;
}

bool CSprite::CollisionPoint(const SpriteCollisionPose& pose, int32_t px, int32_t py) const {
  if (frameCount < 1) return false;
  // Without masks the answer is true wherever the point lies, so the caller has to test the box
  // beforehand.
  if (!hasMasks) return true;
  return SolidPoint(SingleOf(this, pose), px, py);
}

bool CSprite::CollisionRectangle(const SpriteCollisionPose& pose, const IntRect& rect) const {
  if (frameCount < 1) return false;
  if (!hasMasks) return true;
  const IntRect area = Overlap(pose.box, rect);
  // Leaves before SingleOf, which saves the sine and cosine when the boxes do not meet.
  if (area.left > area.right || area.top > area.bottom) return false;
  const Single t = SingleOf(this, pose);
  for (int64_t px = area.left; px <= area.right; ++px) {
    for (int64_t py = area.top; py <= area.bottom; ++py) {
      if (SolidPoint(t, static_cast<int32_t>(px), static_cast<int32_t>(py))) return true;
    }
  }
  return false;
}

bool CSprite::CollisionEllipse(const SpriteCollisionPose& pose, const IntRect& bounds) const {
  if (frameCount < 1) return false;
  if (!hasMasks) return true;
  const IntRect area = Overlap(pose.box, bounds);
  if (area.left > area.right || area.top > area.bottom) return false;
  // Centre and radii are whole numbers cut toward zero: bounds from 0 to 9 give centre 4 and
  // radius 4.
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
      // The outline itself (exactly 1) counts as inside.
      if (dx * dx + dy * dy > 1.0) continue;
      if (SolidPoint(t, static_cast<int32_t>(px), static_cast<int32_t>(py))) return true;
    }
  }
  return false;
}

bool CSprite::CollisionLine(const SpriteCollisionPose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  if (frameCount < 1) return false;
  if (!hasMasks) return true;
  // Straight lines are rectangles one pixel thick. The y ends are put in order but the x ends go
  // in as they come, so a horizontal line needs x1 <= x2.
  if (x1 == x2 || y1 == y2) return CollisionRectangle(pose, {x1, std::min(y1, y2), x2, std::max(y1, y2)});
  const Single t = SingleOf(this, pose);
  const float ox = static_cast<float>(originX), oy = static_cast<float>(originY);
  const int64_t w = static_cast<int64_t>(x2) - x1, h = static_cast<int64_t>(y2) - y1;
  // The walk follows the longer axis, one step per pixel, so the other coordinate moves by at most
  // one pixel a step and the line has no gaps. Neither divisor can be 0, as straight lines have
  // returned above.
  if (std::llabs(w) < std::llabs(h)) {
    const bool firstIsTop = y1 < y2;
    const int32_t xa = firstIsTop ? x1 : x2, ya = firstIsTop ? y1 : y2;
    const int32_t xb = firstIsTop ? x2 : x1, yb = firstIsTop ? y2 : y1;
    // Columns per row: from (10, 0) to (14, 8) it is 0.5, so row 4 crosses at x = 12.
    const float k = static_cast<float>(static_cast<int64_t>(xb) - xa) / static_cast<float>(static_cast<int64_t>(yb) - ya);
    // Only the rows are clipped to the box; a column outside the image is refused by SolidMapped.
    for (int64_t py = std::max(pose.box.top, ya); py <= std::min(pose.box.bottom, yb); ++py) {
      // The crossing stays fractional and is floored only after it has been mapped into the image.
      const float xf = static_cast<float>(py - ya) * k + static_cast<float>(xa) - static_cast<float>(pose.x);
      const float dy = static_cast<float>(py - pose.y);
      // The full rotation is applied even to an unrotated sprite; at angle 0 the sine is 0 and the
      // cosine 1, so it changes nothing.
      if (SolidMapped(t, (dy * t.s + t.c * xf) / t.xscale + ox, (dy * t.c - t.s * xf) / t.yscale + oy)) return true;
    }
    return false;
  }
  // x1 <= x2 as the callers pass it; the other order is taken as well.
  const bool firstIsLeft = x1 < x2;
  const int32_t xa = firstIsLeft ? x1 : x2, ya = firstIsLeft ? y1 : y2;
  const int32_t xb = firstIsLeft ? x2 : x1, yb = firstIsLeft ? y2 : y1;
  // Lines at exactly 45 degrees come here as well, with a slope of 1 or -1.
  const float k = static_cast<float>(static_cast<int64_t>(yb) - ya) / static_cast<float>(static_cast<int64_t>(xb) - xa);
  for (int64_t px = std::max(pose.box.left, xa); px <= std::min(pose.box.right, xb); ++px) {
    const float yf = static_cast<float>(px - xa) * k + static_cast<float>(ya) - static_cast<float>(pose.y);
    const float dx = static_cast<float>(px - pose.x);
    if (SolidMapped(t, (dx * t.c + t.s * yf) / t.xscale + ox, (t.c * yf - dx * t.s) / t.yscale + oy)) return true;
  }
  return false;
}
