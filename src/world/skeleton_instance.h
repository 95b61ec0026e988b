// The per-instance state of a skeleton sprite: its posed skeleton, animation
// tracks, skin, attachments made at run time (from sprites' frames by the
// draw floor, draw/skeleton_sprite.h), and the collision tests against its
// posed bounding polygons.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skeleton/animation_state.h"
#include "skeleton/bounds.h"
#include "skeleton/skeleton.h"
#include "world/sprite_shape.h"

class CInstance;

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

class SkeletonInstance {
 public:
  // The state of a skeleton of that setup data (none without it), in the
  // first animation and the default skin.
  explicit SkeletonInstance(std::shared_ptr<const skel::SkeletonData> setup);
  // A copy for instance_copy: tracks, skin, attachments, mixes and pose.
  static SkeletonInstance* CreateCopy(const SkeletonInstance* source);

  // image_number: the current animation's length in frames of the room's
  // speed (30 without a room); 0 without an animation.
  int32_t GetFrameCount() const;
  void SetAnimation(const char* name);
  void SetAnimationExt(const char* name, int32_t track);
  std::string GetAnimationName(int32_t track) const;
  void ClearTrack(int32_t track);
  void SetMix(const char* from, const char* to, float seconds);
  float GetAnimationDuration(const char* name) const;
  void SetSkin(const char* name);
  std::string GetSkinName() const;
  void SetAttachment(const char* slot, const char* attachment);
  std::string GetAttachmentName(const char* slot) const;
  void CreateAttachment(const char* name, const char* pageName, int32_t texture, int32_t width, int32_t height,
                        float uLeft, float vTop, float uRight, float vBottom, float x, float y, float xscale,
                        float yscale, float rotation);
  bool GetBoneData(const char* bone, int32_t map) const;
  bool SetBoneData(const char* bone, int32_t map);
  bool GetBoneState(const char* bone, int32_t map) const;
  bool SetBoneState(const char* bone, int32_t map);
  // Moves the animation forward from the last posed frame to frame (within
  // one cycle), places the skeleton, runs the instance's Animation Update
  // event when given, and updates world transforms and bounds.
  void Pose(int32_t frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance);

  int32_t lastFrame = 0;
  bool posed = false;  // false until the first pose places the skeleton
  // Set by the changes that move no frame (attachments, skins, bones): the
  // next pose recomputes the world transforms and bounds even in place.
  bool changed = false;
  bool drawCollision = false;
  float baseXScale = 1.0f;
  float baseYScale = 1.0f;
  std::vector<std::shared_ptr<skel::Attachment>> createdAttachments;
  std::unique_ptr<skel::Skeleton> skeleton;
  skel::SkeletonBounds bounds;
  const skel::Animation* currentAnimation = nullptr;
  std::unique_ptr<skel::AnimationStateData> stateData;
  std::unique_ptr<skel::AnimationState> state;
  std::shared_ptr<const skel::SkeletonData> skeletonData;
};

void SkeletonInstance_Free(SkeletonInstance* skeleton);

// Poses the skeleton and writes its rounded bounds; false (box untouched)
// when it had no bounding polygons after its previous pose.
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
bool SkeletonInstance_CollideSpriteMask(SkeletonInstance* skeleton, const SkeletonPose& pose,
                                        const CSpriteShape* sprite, const SpriteCollisionPose& spritePose);
