/*
 * Poses a skeleton and turns its attachments into geometry. A Skeleton fills its own bones and
 * slots from the shared setup data; callers change those, UpdateWorldTransform derives every
 * bone's matrix from them, and ComputeWorldVertices puts attachment points through the matrices,
 * so it has to run second. The current skin decides which Attachment a name yields for a slot, and
 * the pointers stored in slots here stay valid because data_ keeps the setup data alive. The
 * Attachment methods prepare corners and texture coordinates beforehand and must run again when
 * the placement or region changes.
 */
#include "skeleton/skeleton.h"

#include <cmath>

namespace skel {

namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

}  // namespace

// The edges are scaled per original pixel, so a region smaller than its original image lands where
// it sat in it. With width 100, originalWidth 50, scaleX 1, offsetX 5 and region.width 40,
// regionScaleX is 2, left is -50 + 10 = -40 and right is -40 + 80 = 40. Rotation follows, and x
// and y are added last.
void Attachment::UpdateOffset() {
  // An original size of 0 gives scale 0 instead of a division by zero; the two edges then
  // coincide.
  const float regionScaleX = region.originalWidth > 0 ? width / static_cast<float>(region.originalWidth) * scaleX : 0.0f;
  const float regionScaleY =
      region.originalHeight > 0 ? height / static_cast<float>(region.originalHeight) * scaleY : 0.0f;
  const float left = -width / 2.0f * scaleX + static_cast<float>(region.offsetX) * regionScaleX;
  const float bottom = -height / 2.0f * scaleY + static_cast<float>(region.offsetY) * regionScaleY;
  const float right = left + static_cast<float>(region.width) * regionScaleX;
  const float top = bottom + static_cast<float>(region.height) * regionScaleY;
  const float c = std::cos(rotation * kDegToRad);
  const float s = std::sin(rotation * kDegToRad);
  auto corner = [&](Corner k, float lx, float ly) {
    offset[k * 2] = lx * c - ly * s + x;
    offset[k * 2 + 1] = lx * s + ly * c + y;
  };
  corner(kBottomLeft, left, bottom);
  corner(kUpperLeft, left, top);
  corner(kUpperRight, right, top);
  corner(kBottomRight, right, bottom);
}

void Attachment::UpdateUVs() {
  const AtlasRegion& r = region;
  if (kind == AttachmentKind::kRegion) {
    // The data's y grows upward, so a region's bottom edge takes the page's
    // lower texture row.
    const float plain[4][2] = {{r.u, r.v2}, {r.u, r.v}, {r.u2, r.v}, {r.u2, r.v2}};
    const float rotated[4][2] = {{r.u, r.v}, {r.u2, r.v}, {r.u2, r.v2}, {r.u, r.v2}};
    const float(&corners)[4][2] = r.rotate ? rotated : plain;
    for (int k = 0; k < 4; ++k) {
      uvs[k * 2] = corners[k][0];
      uvs[k * 2 + 1] = corners[k][1];
    }
    return;
  }
  // The result is rebuilt from regionUVs, which stay as read, so repeated calls do not compound.
  meshUVs.resize(regionUVs.size());
  const float w = r.u2 - r.u;
  const float h = r.v2 - r.v;
  for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
    // For a rotated region the page's u follows the mesh's v and the page's v runs against the
    // mesh's u: (0.25, 0.5) becomes (u + 0.5 * w, v + 0.75 * h).
    if (r.rotate) {
      meshUVs[i] = r.u + regionUVs[i + 1] * w;
      meshUVs[i + 1] = r.v + (1.0f - regionUVs[i]) * h;
    } else {
      meshUVs[i] = r.u + regionUVs[i] * w;
      meshUVs[i + 1] = r.v + regionUVs[i + 1] * h;
    }
  }
}

// Bones and slots keep the positions they have in the data, so one index serves both. The arrays
// need their full size before SetToSetupPose writes into them.
Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
  bones.resize(data_->bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    bones[i].index = static_cast<int32_t>(i);
    bones[i].parent = data_->bones[i].parent;
  }
  slots.resize(data_->slots.size());
  drawOrder.resize(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].index = static_cast<int32_t>(i);
    slots[i].bone = data_->slots[i].bone;
    drawOrder[i] = static_cast<int32_t>(i);
  }
  SetToSetupPose();
}

void Skeleton::SetToSetupPose() {
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

// Only the local values are reset; the world values stay as they were until the next
// UpdateWorldTransform.
void Skeleton::SetBonesToSetupPose() {
  for (Bone& b : bones) {
    const BoneData& d = data_->bones[static_cast<size_t>(b.index)];
    b.x = d.x;
    b.y = d.y;
    b.rotation = d.rotation;
    b.scaleX = d.scaleX;
    b.scaleY = d.scaleY;
  }
}

void Skeleton::SetSlotsToSetupPose() {
  for (size_t i = 0; i < slots.size(); ++i) {
    Slot& s = slots[i];
    const SlotData& d = data_->slots[i];
    s.colour = d.colour;
    // The name is looked up through the current skin, so the same setup pose can show other
    // attachments after SetSkin.
    s.attachment = d.attachment.empty() ? nullptr : GetAttachment(static_cast<int32_t>(i), d.attachment);
    drawOrder[i] = static_cast<int32_t>(i);
  }
}

void Skeleton::UpdateWorldTransform() {
  // The two turns cancel out: with both flipY and yDown set, y keeps its sign.
  const bool flipVertical = flipY != yDown;
  for (const int32_t i : data_->updateOrder) {
    Bone& b = bones[static_cast<size_t>(i)];
    if (b.parent >= 0) {
      const Bone& p = bones[static_cast<size_t>(b.parent)];
      // The parent's matrix already holds the flips, so a child's position needs none of its own.
      b.worldX = b.x * p.m00 + b.y * p.m01 + p.worldX;
      b.worldY = b.x * p.m10 + b.y * p.m11 + p.worldY;
      b.worldScaleX = p.worldScaleX * b.scaleX;
      b.worldScaleY = p.worldScaleY * b.scaleY;
      b.worldRotation = p.worldRotation + b.rotation;
    } else {
      b.worldX = flipX ? -b.x : b.x;
      b.worldY = flipVertical ? -b.y : b.y;
      b.worldScaleX = b.scaleX;
      b.worldScaleY = b.scaleY;
      b.worldRotation = b.rotation;
    }
    const float c = std::cos(b.worldRotation * kDegToRad);
    const float s = std::sin(b.worldRotation * kDegToRad);
    b.m00 = c * b.worldScaleX;
    b.m10 = s * b.worldScaleX;
    b.m01 = -s * b.worldScaleY;
    b.m11 = c * b.worldScaleY;
    // Rotations are summed without the flips, so each bone's matrix is mirrored here, by negating
    // its x row for flipX and its y row for a vertical flip.
    if (flipX) {
      b.m00 = -b.m00;
      b.m01 = -b.m01;
    }
    if (flipVertical) {
      b.m10 = -b.m10;
      b.m11 = -b.m11;
    }
  }
}

// An index past the last skin is ignored. A slot keeps what it shows when the new skin has no
// attachment of that name, and also when a negative index removes the skin.
void Skeleton::SetSkin(int32_t skin) {
  if (skin >= static_cast<int32_t>(data_->skins.size())) return;
  if (skin >= 0) {
    const Skin& next = data_->skins[static_cast<size_t>(skin)];
    if (skin_ >= 0) {
      for (const SkinEntry& e : data_->skins[static_cast<size_t>(skin_)].entries) {
        Slot& slot = slots[static_cast<size_t>(e.slot)];
        // Comparing pointers leaves alone a slot that shows something other than this entry of the
        // old skin.
        if (slot.attachment != e.attachment.get()) continue;
        if (Attachment* a = next.Get(e.slot, e.attachment->name)) slot.attachment = a;
      }
    } else {
      for (size_t i = 0; i < slots.size(); ++i) {
        const std::string& name = data_->slots[i].attachment;
        if (name.empty()) continue;
        if (Attachment* a = next.Get(static_cast<int32_t>(i), name)) slots[i].attachment = a;
      }
    }
  }
  skin_ = skin;
}

bool Skeleton::SetSkinByName(const std::string& name) {
  const int32_t skin = data_->FindSkin(name);
  if (skin < 0) return false;
  SetSkin(skin);
  return true;
}

Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const {
  if (skin_ >= 0) {
    if (Attachment* a = data_->skins[static_cast<size_t>(skin_)].Get(slot, name)) return a;
  }
  if (data_->defaultSkin >= 0) return data_->skins[static_cast<size_t>(data_->defaultSkin)].Get(slot, name);
  return nullptr;
}

Bone* Skeleton::FindBone(const std::string& name) {
  const int32_t i = data_->FindBone(name);
  return i < 0 ? nullptr : &bones[static_cast<size_t>(i)];
}

int32_t Skeleton::FindSlotIndex(const std::string& name) const { return data_->FindSlot(name); }

Slot* Skeleton::FindSlot(const std::string& name) {
  const int32_t i = data_->FindSlot(name);
  return i < 0 ? nullptr : &slots[static_cast<size_t>(i)];
}

void Skeleton::ComputeWorldVertices(const Slot& slot, const Attachment& a, std::vector<float>* out) const {
  const Bone& bone = bones[static_cast<size_t>(slot.bone)];
  out->clear();
  // Adds to the running sums instead of setting them, so the skinned case can blend several bones
  // into one vertex.
  auto place = [&](const Bone& b, float lx, float ly, float weight, float* wx, float* wy) {
    *wx += (lx * b.m00 + ly * b.m01 + b.worldX) * weight;
    *wy += (lx * b.m10 + ly * b.m11 + b.worldY) * weight;
  };
  switch (a.kind) {
    case AttachmentKind::kRegion:
      out->resize(8);
      for (int k = 0; k < 4; ++k) {
        float wx = x;
        float wy = y;
        place(bone, a.offset[k * 2], a.offset[k * 2 + 1], 1.0f, &wx, &wy);
        (*out)[static_cast<size_t>(k) * 2] = wx;
        (*out)[static_cast<size_t>(k) * 2 + 1] = wy;
      }
      break;
    case AttachmentKind::kBoundingBox:
    case AttachmentKind::kMesh:
      out->resize(a.vertices.size());
      for (size_t i = 0; i + 1 < a.vertices.size(); i += 2) {
        float wx = x;
        float wy = y;
        place(bone, a.vertices[i], a.vertices[i + 1], 1.0f, &wx, &wy);
        (*out)[i] = wx;
        (*out)[i + 1] = wy;
      }
      break;
    case AttachmentKind::kSkinnedMesh: {
      // Checked when read: every bone count and index is in range.
      out->reserve(static_cast<size_t>(a.vertexCount) * 2);
      size_t at = 0;
      // Each vertex is a run of 1 + 4 * count floats: a count of 2 is followed by eight, and at
      // then stands on the next vertex's count. The slot's own bone plays no part here.
      while (at < a.vertices.size()) {
        const int32_t count = static_cast<int32_t>(a.vertices[at++]);
        float wx = 0.0f;
        float wy = 0.0f;
        for (int32_t k = 0; k < count; ++k, at += 4) {
          const Bone& b = bones[static_cast<size_t>(a.vertices[at])];
          place(b, a.vertices[at + 1], a.vertices[at + 2], a.vertices[at + 3], &wx, &wy);
        }
        out->push_back(wx + x);
        out->push_back(wy + y);
      }
      break;
    }
  }
}

}  // namespace skel
