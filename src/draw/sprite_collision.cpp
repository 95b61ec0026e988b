// Precise collision against sprite masks. The per-frame masks come with the
// sprite reader; until then no frame has a mask and the bounding box, which
// every caller has already tested, decides.
#include "draw/sprite.h"

bool CSprite::CollisionPoint(const SpriteCollisionPose&, int32_t, int32_t) const { return true; }

bool CSprite::CollisionRectangle(const SpriteCollisionPose&, const IntRect&) const { return true; }

bool CSprite::CollisionEllipse(const SpriteCollisionPose&, const IntRect&) const { return true; }

bool CSprite::CollisionLine(const SpriteCollisionPose&, int32_t, int32_t, int32_t, int32_t) const { return true; }

bool PreciseCollision(const CSprite*, const SpriteCollisionPose&, const CSprite*, const SpriteCollisionPose&) {
  return true;
}
