// The per-instance state of a skeleton sprite and the tests against its posed
// bounding polygons. Skeleton sprites come with the skeleton kit; until then
// no instance has a skeleton state, and these answer as a skeleton without
// bounding polygons would.
#pragma once

#include <cstdint>

#include "draw/sprite.h"

class SkeletonInstance;

// Where an instance poses its skeleton: frame (image_index truncated),
// position, scales and angle.
struct SkeletonPose {
  int32_t frame = 0;
  float x = 0.0f;
  float y = 0.0f;
  float xscale = 1.0f;
  float yscale = 1.0f;
  float angle = 0.0f;
};

// Poses the skeleton and writes its rounded bounds; false (box untouched)
// when it has no bounding polygons.
bool SkeletonInstance_GetBoundingBox(SkeletonInstance* skeleton, IntRect* box, const SkeletonPose& pose);
bool SkeletonInstance_CollidePoint(SkeletonInstance* skeleton, const SkeletonPose& pose, float px, float py);
bool SkeletonInstance_CollideRectangle(SkeletonInstance* skeleton, const SkeletonPose& pose, float x1, float y1,
                                       float x2, float y2);
// The pose's position is rounded by the caller here.
bool SkeletonInstance_CollideEllipse(SkeletonInstance* skeleton, const SkeletonPose& pose, const IntRect& bounds);
bool SkeletonInstance_CollideLine(SkeletonInstance* skeleton, const SkeletonPose& pose, float x1, float y1, float x2,
                                  float y2);
bool SkeletonInstance_CollideSkeleton(SkeletonInstance* a, const SkeletonPose& poseA, SkeletonInstance* b,
                                      const SkeletonPose& poseB);
// The skeleton against a bitmap sprite's mask.
bool SkeletonInstance_CollideSpriteMask(SkeletonInstance* skeleton, const SkeletonPose& pose, const CSprite* sprite,
                                        const SpriteCollisionPose& spritePose);
