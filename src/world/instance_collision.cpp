/*
 * Decides whether an instance touches a point, a rectangle, an ellipse, a line or another
 * instance, and plays out the collision of a pair. The tests first bring the box up to date and
 * reject on it, and go on to the skeleton or the sprite's mask when a precise answer is asked for.
 * Boxes hold whole pixels with the last one included, so the right and bottom edges are taken one
 * further. Collision_Instance hands pairs with a skeleton to CollideWithSkeleton, and
 * Collision_HandlePair uses its answer to step solid pairs back, raise the events and try the move
 * again.
 */
#include "world/instance_collision.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/math.h"
#include "core/section_marks.h"
#include "world/event.h"
#include "world/instance.h"
#include "world/instance_bbox.h"
#include "world/perform_event.h"
#include "world/skeleton_instance.h"

namespace {

constexpr int kCollisionProfileId = 1;

int32_t Round(double v) { return Math_RoundToInt32(v); }

// Toward zero; NaN and frames beyond 32 bits give INT32_MIN.
int32_t Frame(float imageIndex) {
  if (!(imageIndex > -2147483649.0f && imageIndex < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(imageIndex);
}

IntRect Box(const CInstance* inst) { return {inst->bboxLeft, inst->bboxTop, inst->bboxRight, inst->bboxBottom}; }

// Copies the stored box as it stands, so the box must be refreshed before this is called. The
// position is rounded to whole pixels; scale and angle are not.
SpriteCollisionPose SpritePose(const CInstance* inst) {
  SpriteCollisionPose pose;
  pose.frame = Frame(inst->imageIndex);
  pose.box = Box(inst);
  pose.x = Round(inst->x);
  pose.y = Round(inst->y);
  pose.xscale = inst->imageXScale;
  pose.yscale = inst->imageYScale;
  pose.angle = inst->imageAngle;
  return pose;
}

// Unlike SpritePose, this keeps the fractions of the position.
SkeletonPose PoseOfSkeleton(const CInstance* inst) {
  return {Frame(inst->imageIndex), inst->x, inst->y, inst->imageXScale, inst->imageYScale, inst->imageAngle};
}

// A skeleton's own bounds replace the sprite's box when it has any.
void RefreshSkeletonBox(CInstance* inst) {
  // Runs whether or not the box is dirty, because the skeleton's pose also depends on the current
  // frame.
  if (!inst->skeletonInstance) return;
  IntRect box;
  if (!SkeletonInstance_GetBoundingBox(inst->skeletonInstance, &box, PoseOfSkeleton(inst))) return;
  inst->bboxLeft = box.left;
  inst->bboxTop = box.top;
  inst->bboxRight = box.right;
  inst->bboxBottom = box.bottom;
  // With the flag cleared, the Instance_UpdateBoundingBox that follows does not put the sprite's
  // box over this one. It would also have set preciseShape, so that is set here.
  inst->bboxDirty = 0;
  inst->preciseShape = 1;
}

// First step of every test.
void RefreshBox(CInstance* inst) {
  RefreshSkeletonBox(inst);
  Instance_UpdateBoundingBox(inst);
}

bool HasFrames(const CSpriteShape* sprite) { return sprite && sprite->frameCount > 0; }

// In 64 bits: a box may end at the edge of the 32-bit range.
bool MissesPoint(const CInstance* inst, double px, double py) {
  // With a right edge of 9, a point at 9.99 is inside and one at 10 is not; a point exactly on the
  // left edge is inside.
  return px >= static_cast<double>(inst->bboxRight) + 1.0 || px < inst->bboxLeft ||
         py >= static_cast<double>(inst->bboxBottom) + 1.0 || py < inst->bboxTop;
}

struct Span {
  float left, top, right, bottom;
};

// Callers may give the two corners in any order.
Span Normalised(float x1, float y1, float x2, float y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

bool MissesRectangle(const CInstance* inst, const Span& r) {
  // For a box from 0 to 9, a rectangle that starts at 10 misses, while one that ends exactly at 0
  // still touches.
  return r.left >= static_cast<double>(inst->bboxRight) + 1.0 || inst->bboxLeft > r.right ||
         r.top >= static_cast<double>(inst->bboxBottom) + 1.0 || inst->bboxTop > r.bottom;
}

bool BoxesOverlap(const CInstance* a, const CInstance* b) {
  // Widened before the 1 is added, which could overflow 32 bits. Boxes 0 to 9 and 10 to 19 lie
  // side by side without overlapping; 0 to 9 and 9 to 19 share a column.
  const int64_t aRight = static_cast<int64_t>(a->bboxRight) + 1;
  const int64_t aBottom = static_cast<int64_t>(a->bboxBottom) + 1;
  const int64_t bRight = static_cast<int64_t>(b->bboxRight) + 1;
  const int64_t bBottom = static_cast<int64_t>(b->bboxBottom) + 1;
  return b->bboxLeft < aRight && bRight > a->bboxLeft && b->bboxTop < aBottom && bBottom > a->bboxTop;
}

IntRect Rounded(const Span& r) { return {Round(r.left), Round(r.top), Round(r.right), Round(r.bottom)}; }

void GoBack(CInstance* inst) {
  inst->SetPosition(inst->xprevious, inst->yprevious);
  // The place on the path goes back along with the position, so that the next path step starts
  // from where the instance now stands.
  inst->SetPathPosition(inst->pathPositionPrevious);
}

void MoveBySpeeds(CInstance* inst) {
  inst->SetPosition(static_cast<float>(static_cast<double>(inst->x) + inst->hspeed),
                    static_cast<float>(static_cast<double>(inst->y) + inst->vspeed));
}

}  // namespace

bool PointInEllipse(const IntRect& rect, int px, int py) {
  // The sums are taken in 64 bits, as two 32-bit edges can overflow. Halves are dropped: edges 0
  // and 9 give centre 4 and radius 4, so 8 is on the rim and 9 is outside.
  const int64_t cx = (static_cast<int64_t>(rect.left) + rect.right) / 2;
  const int64_t rx = (static_cast<int64_t>(rect.right) - rect.left) / 2;
  const int64_t cy = (static_cast<int64_t>(rect.top) + rect.bottom) / 2;
  const int64_t ry = (static_cast<int64_t>(rect.bottom) - rect.top) / 2;
  // A radius of 0 divides to an infinity or NaN: such an ellipse holds no
  // point.
  const double dx = static_cast<double>(px - cx) / static_cast<double>(rx);
  const double dy = static_cast<double>(py - cy) / static_cast<double>(ry);
  return dx * dx + dy * dy <= 1.0;
}

bool CInstance::CollisionPoint(float px, float py, bool precise) {
  RefreshBox(this);
  if (MissesPoint(this, px, py)) return false;
  if (markedForDestruction) return false;
  const CSpriteShape* sprite = Instance_MaskSprite(this);
  // A sprite with frames is needed even for a plain box answer here, whereas the rectangle,
  // ellipse and line tests can answer from the box alone.
  if (!HasFrames(sprite)) return false;
  if (!precise || !sprite->precise) return true;
  if (skeletonInstance) return SkeletonInstance_CollidePoint(skeletonInstance, PoseOfSkeleton(this), px, py);
  return sprite->CollisionPoint(SpritePose(this), Round(px), Round(py));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
  RefreshBox(this);
  const Span r = Normalised(x1, y1, x2, y2);
  if (MissesRectangle(this, r)) return false;
  if (markedForDestruction) return false;
  // RefreshBox has just settled preciseShape: the mask sprite's own setting, or 1 for a skeleton
  // that has bounds.
  if (!precise || !preciseShape) return true;
  const CSpriteShape* sprite = Instance_MaskSprite(this);
  if (!HasFrames(sprite)) return false;
  if (skeletonInstance) {
    return SkeletonInstance_CollideRectangle(skeletonInstance, PoseOfSkeleton(this), r.left, r.top, r.right,
                                             r.bottom);
  }
  return sprite->CollisionRectangle(SpritePose(this), Rounded(r));
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
  RefreshBox(this);
  const Span r = Normalised(x1, y1, x2, y2);
  if (MissesRectangle(this, r)) return false;
  if (markedForDestruction) return false;
  // PointInEllipse finds no point in an ellipse without width or height, so one that rounds to a
  // line or a dot is tested as a rectangle.
  if (Round(x1) == Round(x2) || Round(y1) == Round(y2)) return CollisionRectangle(x1, y1, x2, y2, precise);
  const IntRect bounds = Rounded(r);
  const double cx = (static_cast<double>(x1) + x2) / 2.0;
  const double cy = (static_cast<double>(y1) + y2) / 2.0;
  const bool centreInColumn = cx >= bboxLeft && cx <= bboxRight;
  const bool centreInRow = cy >= bboxTop && cy <= bboxBottom;
  // When the centre is level with the box in either direction, the overlap of the bounds already
  // settles it. Otherwise a corner decides: for bounds 0 to 10 both ways, a box starting at (9, 9)
  // gives 0.64 + 0.64 = 1.28 and misses, while one starting at (7, 7) gives 0.32 and touches.
  if (!centreInColumn && !centreInRow) {
    // The box lies off a corner of the ellipse: one of its corners must be in.
    if (!PointInEllipse(bounds, bboxLeft, bboxTop) && !PointInEllipse(bounds, bboxLeft, bboxBottom) &&
        !PointInEllipse(bounds, bboxRight, bboxTop) && !PointInEllipse(bounds, bboxRight, bboxBottom)) {
      return false;
    }
  }
  if (!precise || !preciseShape) return true;
  if (skeletonInstance) {
    SkeletonPose pose = PoseOfSkeleton(this);
    // The bounds are whole pixels, so the skeleton is placed on whole pixels as well for this
    // test.
    pose.x = static_cast<float>(Round(x));
    pose.y = static_cast<float>(Round(y));
    return SkeletonInstance_CollideEllipse(skeletonInstance, pose, bounds);
  }
  const CSpriteShape* sprite = Instance_MaskSprite(this);
  if (!HasFrames(sprite)) return false;
  return sprite->CollisionEllipse(SpritePose(this), bounds);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
  RefreshBox(this);
  if (MissesRectangle(this, Normalised(x1, y1, x2, y2))) return false;
  if (markedForDestruction) return false;
  // Puts the left end first, which the clipping below relies on; the y values go along so that it
  // stays the same segment.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // Clip the segment to the box's columns; the box test above keeps x2 - x1
  // from being 0 wherever a clip happens.
  if (x1 < bboxLeft) {
    y1 = static_cast<float>((bboxLeft - static_cast<double>(x1)) * (static_cast<double>(y2) - y1) /
                                (static_cast<double>(x2) - x1) +
                            y1);
    x1 = static_cast<float>(bboxLeft);
  }
  const double rightEdge = static_cast<double>(bboxRight) + 1.0;
  // Works from the left end as already clipped, which lies on the same line: the right end of the
  // example becomes (15, 7.5).
  if (x2 > rightEdge) {
    y2 = static_cast<float>((rightEdge - x2) * (static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1) + y2);
    x2 = static_cast<float>(rightEdge);
  }
  const double bottomEdge = static_cast<double>(bboxBottom) + 1.0;
  // The clipped ends can both lie above or below the box although the line's bounds met it. In the
  // example, a box whose top is 8 is missed, since 5 and 7.5 are both above it.
  if ((y1 < bboxTop && y2 < bboxTop) || (y1 >= bottomEdge && y2 >= bottomEdge)) return false;
  if (!precise || !preciseShape) return true;
  const CSpriteShape* sprite = Instance_MaskSprite(this);
  if (!HasFrames(sprite)) return false;
  if (skeletonInstance) return SkeletonInstance_CollideLine(skeletonInstance, PoseOfSkeleton(this), x1, y1, x2, y2);
  return sprite->CollisionLine(SpritePose(this), Round(x1), Round(y1), Round(x2), Round(y2));
}

// Relies on Collision_Instance having turned away instances marked for destruction. Both boxes are
// refreshed before they are compared, skeleton bounds first.
bool CInstance::CollideWithSkeleton(CInstance* other, bool precise) {
  RefreshSkeletonBox(this);
  if (other->skeletonInstance) RefreshSkeletonBox(other);
  Instance_UpdateBoundingBox(this);
  Instance_UpdateBoundingBox(other);
  if (!BoxesOverlap(this, other)) return false;
  const CSpriteShape* otherSprite = Instance_MaskSprite(other);
  if (!HasFrames(otherSprite)) return false;
  if (!precise) return true;
  // This side is judged by sprite_index, not the mask, because its skeleton state is made from
  // that sprite. One precise sprite of the two is enough to go past the boxes.
  const CSpriteShape* ownSprite = SpriteShape_Get(spriteIndex);
  if (!(ownSprite && ownSprite->precise) && !otherSprite->precise) return true;
  if (!other->skeletonInstance) {
    return SkeletonInstance_CollideSpriteMask(skeletonInstance, PoseOfSkeleton(this), otherSprite, SpritePose(other));
  }
  return SkeletonInstance_CollideSkeleton(skeletonInstance, PoseOfSkeleton(this), other->skeletonInstance,
                                          PoseOfSkeleton(other));
}

bool Collision_Instance(CInstance* a, CInstance* b, bool precise) {
  if (!a || !b) return false;
  const ProfileSection section(kCollisionProfileId);
  if (a == b || a->markedForDestruction || b->markedForDestruction) return false;
  if (a->skeletonInstance) return a->CollideWithSkeleton(b, precise);
  // The sides are swapped so that the instance with the skeleton is the one the method is called
  // on; whether two shapes touch does not depend on their order.
  if (b->skeletonInstance) return b->CollideWithSkeleton(a, precise);
  Instance_UpdateBoundingBox(b);
  Instance_UpdateBoundingBox(a);
  if (!BoxesOverlap(a, b)) return false;
  const CSpriteShape* spriteA = Instance_MaskSprite(a);
  const CSpriteShape* spriteB = Instance_MaskSprite(b);
  if (!HasFrames(spriteA) || !HasFrames(spriteB)) return false;
  if (!precise) return true;
  // The boxes settle it when neither sprite has precise masks; with one precise sprite, the masks
  // are compared.
  if (!spriteA->precise && !spriteB->precise) return true;
  return PreciseCollision(spriteA, SpritePose(a), spriteB, SpritePose(b));
}

// True means that the pair touched on entry and its events were raised, even if the two end up
// apart.
bool Collision_HandlePair(CInstance* a, CInstance* b) {
  if (!Collision_Instance(a, b, true)) return false;
  // Solid pairs are stepped back before the events, so the event code finds them where they were
  // before the move.
  if (a->solid || b->solid) {
    GoBack(a);
    GoBack(b);
  }
  Event_PerformForInstance(a, b, EVENT_COLLISION, b->objectIndex);
  // The index of a is read after its own event has run, so an object change made there shows in
  // the subtype raised for b.
  Event_PerformForInstance(b, a, EVENT_COLLISION, a->objectIndex);
  // Solid is read again because the events may have changed it. The move is then retried with the
  // speeds they left.
  if (a->solid || b->solid) {
    a->AdvancePath();
    b->AdvancePath();
    MoveBySpeeds(a);
    MoveBySpeeds(b);
    // Say a stood at 100 and met b at 104 with hspeed 4. If its event turned hspeed to -4, the
    // retry takes it to 96 and it is clear; if hspeed is still 4, it is back at 104, overlaps
    // again and returns to 100.
    if (Collision_Instance(a, b, true)) {
      GoBack(a);
      GoBack(b);
    }
  }
  return true;
}
