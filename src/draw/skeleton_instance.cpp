// Without bounding polygons a skeleton has no box of its own and its shape
// tests leave the answer to the bounding box the caller has already tested.
#include "draw/skeleton_instance.h"

bool SkeletonInstance_GetBoundingBox(SkeletonInstance*, IntRect*, const SkeletonPose&) { return false; }

bool SkeletonInstance_CollidePoint(SkeletonInstance*, const SkeletonPose&, float, float) { return true; }

bool SkeletonInstance_CollideRectangle(SkeletonInstance*, const SkeletonPose&, float, float, float, float) {
  return true;
}

bool SkeletonInstance_CollideEllipse(SkeletonInstance*, const SkeletonPose&, const IntRect&) { return true; }

bool SkeletonInstance_CollideLine(SkeletonInstance*, const SkeletonPose&, float, float, float, float) { return true; }

bool SkeletonInstance_CollideSkeleton(SkeletonInstance*, const SkeletonPose&, SkeletonInstance*,
                                      const SkeletonPose&) {
  return true;
}

bool SkeletonInstance_CollideSpriteMask(SkeletonInstance*, const SkeletonPose&, const CSprite*,
                                        const SpriteCollisionPose&) {
  return true;
}
