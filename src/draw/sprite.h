// The sprite table: one record per sprite id.
#pragma once

#include <cstdint>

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

class CSprite {
 public:
  virtual ~CSprite() = default;

  int32_t frameCount = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  // The frames' bounding box, in pixels of a frame (inclusive).
  int32_t bboxLeft = 0;
  int32_t bboxTop = 0;
  int32_t bboxRight = 0;
  int32_t bboxBottom = 0;
  uint8_t precise = 0;  // per-pixel collision masks
  int32_t kind = kSpriteKindBitmap;

  // Precise tests of a shape against the frame's collision mask, placed by the
  // pose; the callers have already found the shape inside the instance's box.
  // Until per-frame masks are read these answer as a sprite without a precise
  // mask does: the box decides (true).
  bool CollisionPoint(const SpriteCollisionPose& pose, int32_t px, int32_t py) const;
  bool CollisionRectangle(const SpriteCollisionPose& pose, const IntRect& rect) const;
  bool CollisionEllipse(const SpriteCollisionPose& pose, const IntRect& bounds) const;
  bool CollisionLine(const SpriteCollisionPose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
};

// Whether set mask pixels of the two posed frames overlap; the callers have
// already found the boxes overlapping. Without masks the boxes decide (true).
bool PreciseCollision(const CSprite* a, const SpriteCollisionPose& poseA, const CSprite* b,
                      const SpriteCollisionPose& poseB);

int32_t Sprite_Count();
CSprite* Sprite_Get(int32_t id);
bool Sprite_Exists(int32_t id);
const char* Sprite_GetName(int32_t id);
// The first id whose record has exactly that name, or -1.
int32_t Sprite_Find(const char* name);
// Appends a new empty sprite named "__newsprite<id>"; returns its id.
int32_t Sprite_New();
void Sprite_DeleteAll();
// A sprite's frame drawn at (x, y): with scale, angle, blend colour and alpha,
// or plainly.
void SpriteDraw(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                uint32_t colour, float alpha);
void SpriteDrawSimple(CSprite* sprite, int32_t frame, float x, float y);
