// The setup data of a skeleton: bones, slots, skins with their attachments,
// and animations, read from the skeleton JSON described in formats.md. Every
// reference in it has been checked when it was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skeleton/atlas.h"

namespace skel {

struct BoneData {
  std::string name;
  int32_t parent = -1;  // index into SkeletonData::bones
  float length = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  float rotation = 0.0f;  // degrees
  float scaleX = 1.0f;
  float scaleY = 1.0f;
};

struct Colour {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
};

struct SlotData {
  std::string name;
  int32_t bone = 0;
  Colour colour;
  std::string attachment;  // the setup attachment's name; empty for none
};

enum class AttachmentKind { kRegion, kBoundingBox, kMesh, kSkinnedMesh };

// Region corners, in the order the offsets and texture coordinates keep them.
enum Corner { kBottomLeft = 0, kUpperLeft = 1, kUpperRight = 2, kBottomRight = 3 };

struct Attachment {
  AttachmentKind kind = AttachmentKind::kRegion;
  std::string name;
  std::string path;  // the atlas region's name (regions and meshes)
  // The region and the page it lies on; copied so that an attachment made at
  // run time keeps them without an atlas of the skeleton's.
  AtlasRegion region;
  int64_t texture = -1;
  Colour colour;

  // Region: placement on its bone, and the corners' local positions
  // (x, y per corner) and texture coordinates, both by Corner.
  float x = 0.0f;
  float y = 0.0f;
  float rotation = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float width = 0.0f;
  float height = 0.0f;
  float offset[8] = {};
  float uvs[8] = {};

  // Bounding box and mesh: local (x, y) pairs. Skinned mesh: per vertex its
  // bone count, then per bone the bone index, x, y and weight.
  std::vector<float> vertices;
  // Mesh: the region-relative texture coordinates as read, and the atlas ones.
  std::vector<float> regionUVs;
  std::vector<float> meshUVs;
  std::vector<int32_t> triangles;
  int32_t vertexCount = 0;  // number of (x, y) world vertices it yields

  // Recomputes the region corners from placement and region.
  void UpdateOffset();
  // Recomputes the texture coordinates from the region.
  void UpdateUVs();
};

struct SkinEntry {
  int32_t slot = 0;
  std::shared_ptr<Attachment> attachment;
};

struct Skin {
  std::string name;
  std::vector<SkinEntry> entries;

  // The attachment of that name for the slot, or null.
  Attachment* Get(int32_t slot, const std::string& name) const;
};

enum class TimelineKind { kRotate, kTranslate, kScale, kAttachment, kColour };

// A curve between one key and the next: linear, stepped, or a Bezier of two
// control points.
struct Curve {
  enum Kind : uint8_t { kLinear, kStepped, kBezier } kind = kLinear;
  float cx1 = 0.0f;
  float cy1 = 0.0f;
  float cx2 = 1.0f;
  float cy2 = 1.0f;

  // The eased fraction for a linear fraction t in [0, 1].
  float Apply(float t) const;
};

struct Key {
  float time = 0.0f;
  float values[4] = {};  // angle; x, y; or r, g, b, a
  std::string name;      // attachment keys; empty for none
  Curve curve;
};

struct Timeline {
  TimelineKind kind = TimelineKind::kRotate;
  int32_t target = 0;  // bone or slot index
  std::vector<Key> keys;
};

struct Animation {
  std::string name;
  float duration = 0.0f;  // the time of its last key
  std::vector<Timeline> timelines;
};

struct SkeletonData {
  std::vector<BoneData> bones;
  // Bone indices with every parent before its children.
  std::vector<int32_t> updateOrder;
  int32_t root = 0;
  std::vector<SlotData> slots;
  std::vector<Skin> skins;
  int32_t defaultSkin = -1;
  std::vector<Animation> animations;

  int32_t FindBone(const std::string& name) const;
  int32_t FindSlot(const std::string& name) const;
  int32_t FindSkin(const std::string& name) const;
  const Animation* FindAnimation(const std::string& name) const;
};

// Reads skeleton JSON; attachments find their regions in atlas. False with
// error set when the text or any reference in it is bad.
bool SkeletonJson_Read(const char* text, size_t length, const Atlas& atlas, SkeletonData* out, std::string* error);
// Reads the file at path through the host.
bool SkeletonJson_ReadFile(const std::string& path, const Atlas& atlas, SkeletonData* out, std::string* error);

}  // namespace skel
