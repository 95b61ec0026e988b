// A posed skeleton: live bones and slots over shared setup data, world
// transforms, and the world vertices of every attachment kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skeleton/skeleton_data.h"

namespace skel {

struct Bone {
  int32_t index = 0;
  int32_t parent = -1;
  float x = 0.0f;
  float y = 0.0f;
  float rotation = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  // World transform: position, rotation (degrees) and scales, and the
  // matrix that takes bone-local positions to the skeleton's space.
  float worldX = 0.0f;
  float worldY = 0.0f;
  float worldRotation = 0.0f;
  float worldScaleX = 1.0f;
  float worldScaleY = 1.0f;
  float m00 = 1.0f;
  float m01 = 0.0f;
  float m10 = 0.0f;
  float m11 = 1.0f;
};

struct Slot {
  int32_t index = 0;
  int32_t bone = 0;
  Colour colour;
  Attachment* attachment = nullptr;
};

class Skeleton {
 public:
  explicit Skeleton(std::shared_ptr<const SkeletonData> data);

  const SkeletonData& Data() const { return *data_; }
  const std::shared_ptr<const SkeletonData>& SharedData() const { return data_; }

  void SetToSetupPose();
  void SetBonesToSetupPose();
  // Every slot gets its setup colour and attachment.
  void SetSlotsToSetupPose();
  // Parents before children; the root takes the skeleton's flips and, with
  // yDown, turns the data's upward y into the screen's downward y.
  void UpdateWorldTransform();

  // Switches skin: with a skin before, each of its attachments that a slot
  // shows is replaced by the new skin's of the same name; without one, slots
  // take their setup attachments from the new skin. -1 removes the skin.
  void SetSkin(int32_t skin);
  // False (nothing changed) when there is no skin of that name.
  bool SetSkinByName(const std::string& name);
  int32_t SkinIndex() const { return skin_; }
  // The attachment of that name for the slot: from the skin, else the
  // default skin; null when neither has it.
  Attachment* GetAttachment(int32_t slot, const std::string& name) const;

  Bone* FindBone(const std::string& name);
  int32_t FindSlotIndex(const std::string& name) const;
  Slot* FindSlot(const std::string& name);
  Bone& Root() { return bones[static_cast<size_t>(data_->root)]; }
  const Bone& Root() const { return bones[static_cast<size_t>(data_->root)]; }

  // The attachment's world (x, y) pairs when shown on the slot: 4 corners
  // (by Corner) of a region, or one pair per vertex.
  void ComputeWorldVertices(const Slot& slot, const Attachment& attachment, std::vector<float>* out) const;

  std::vector<Bone> bones;
  std::vector<Slot> slots;
  std::vector<int32_t> drawOrder;
  Colour colour;
  float x = 0.0f;
  float y = 0.0f;
  bool flipX = false;
  bool flipY = false;
  bool yDown = false;

 private:
  std::shared_ptr<const SkeletonData> data_;
  int32_t skin_ = -1;
};

}  // namespace skel
