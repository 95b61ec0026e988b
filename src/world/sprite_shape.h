// A sprite's shape: what instances take from their sprite for bounding boxes,
// collisions and frame counts (kind, size, origin, box, frames, collision
// masks, a skeleton's setup data), the pixel tests against its masks, and the
// sprite table's slots. The draw floor's CSprite (draw/sprite.h) extends the
// record with its frames' images and drawing, builds its masks, and makes and
// fills the slots.
#pragma once

#include <cstdint>
#include <memory>

namespace skel {
struct SkeletonData;
}

constexpr int32_t kSpriteKindBitmap = 0;
constexpr int32_t kSpriteKindVector = 1;
constexpr int32_t kSpriteKindSkeleton = 2;

// An integer rectangle, bounds included.
struct IntRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// How an instance holds one frame of its mask sprite for a precise test: the
// frame (image_index truncated), the instance's bounding box, its rounded
// position, scales and angle.
struct SpriteCollisionPose {
  int32_t frame = 0;
  IntRect box;
  int32_t x = 0;
  int32_t y = 0;
  float xscale = 1.0f;
  float yscale = 1.0f;
  float angle = 0.0f;
};

// Shapes of a built collision mask.
constexpr int32_t kMaskShapePrecise = 0;
constexpr int32_t kMaskShapeRectangle = 1;
constexpr int32_t kMaskShapeEllipse = 2;
constexpr int32_t kMaskShapeDiamond = 3;

// Bounding-box modes.
constexpr int32_t kBBoxAutomatic = 0;
constexpr int32_t kBBoxFullImage = 1;
constexpr int32_t kBBoxManual = 2;

// One collision mask: width x height bytes, 1 where the pixel is solid.
struct SpriteMask {
  uint32_t size = 0;
  uint8_t* data = nullptr;
};

class CSpriteShape {
 public:
  CSpriteShape() = default;
  // Frees the masks, which the record owns.
  virtual ~CSpriteShape();
  CSpriteShape(const CSpriteShape&) = delete;
  CSpriteShape& operator=(const CSpriteShape&) = delete;

  // Frees every mask; hasMasks and maskCount become 0.
  void FreeMasks();
  // The mask that frame uses (frame mod maskCount); null without masks.
  const SpriteMask* MaskOf(int32_t frame) const;

  // Precise tests of a shape against the frame's collision mask, placed by the
  // pose; the callers have already found the shape inside the instance's box.
  // A sprite without masks is solid over its whole image (true); one without
  // frames holds nothing (false). A scale of 0, or any mapping that is not a
  // finite position, maps outside the image.
  bool CollisionPoint(const SpriteCollisionPose& pose, int32_t px, int32_t py) const;
  bool CollisionRectangle(const SpriteCollisionPose& pose, const IntRect& rect) const;
  bool CollisionEllipse(const SpriteCollisionPose& pose, const IntRect& bounds) const;
  bool CollisionLine(const SpriteCollisionPose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;

  int32_t bboxMode = 0;
  // The frames' bounding box, in pixels of a frame (inclusive).
  int32_t bboxLeft = 0;
  int32_t bboxTop = 0;
  int32_t bboxRight = 0;
  int32_t bboxBottom = 0;
  int32_t frameCount = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t boundingRadius = 0;
  uint8_t precise = 0;  // per-pixel collision masks
  uint8_t hasMasks = 0;
  uint8_t separateMasks = 1;
  int32_t maskCount = 0;
  SpriteMask* masks = nullptr;
  int32_t kind = kSpriteKindBitmap;
  // The setup data of a skeleton sprite that could be read, which its
  // instances' skeleton states share; null otherwise.
  std::shared_ptr<skel::SkeletonData> skeletonSetup;
};

// Whether some room pixel inside both boxes is solid in both posed frames; a
// sprite without masks is solid over its whole image rectangle.
bool PreciseCollision(const CSpriteShape* a, const SpriteCollisionPose& poseA, const CSpriteShape* b,
                      const SpriteCollisionPose& poseB);

// The sprite table: a record and a name per id; an empty slot holds neither.
struct SpriteTable {
  int32_t count = 0;
  char** names = nullptr;
  CSpriteShape** records = nullptr;
};
extern SpriteTable g_spriteTable;

int32_t Sprite_Count();
// The record, or null outside the table or for an empty slot.
CSpriteShape* SpriteShape_Get(int32_t id);
bool Sprite_Exists(int32_t id);
