// The sprite table: one record per sprite id.
#pragma once

#include <cstdint>

constexpr int32_t kSpriteKindBitmap = 0;
constexpr int32_t kSpriteKindVector = 1;
constexpr int32_t kSpriteKindSkeleton = 2;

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
};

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
