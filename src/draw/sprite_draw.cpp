#include "draw/sprite_draw.h"

#include <cmath>

#include "core/value_operators.h"
#include "draw/graphic_functions.h"
#include "draw/sprite.h"
#include "gfx/room_draw.h"
#include "world/error_report.h"
#include "world/instance.h"

namespace {

void DrawSelf(CInstance* inst, bool fatal) {
  if (!inst) return;
  CSprite* sprite = Sprite_Get(inst->spriteIndex);
  if (!sprite) {
    Error_ShowAction(kMissingSpriteDrawMessage, fatal);
    return;
  }
  // Skeleton sprites find the instance's own skeleton state through it.
  Sprite_DrawnInstance = inst;
  SpriteDraw(sprite, Compiled_ToInt(std::floor(inst->imageIndex)), inst->x, inst->y, inst->imageXScale,
             inst->imageYScale, inst->imageAngle, inst->imageBlend, inst->imageAlpha);
  Sprite_DrawnInstance = nullptr;
}

}  // namespace

void Sprite_DrawSelf(CInstance* inst) { DrawSelf(inst, true); }

void Sprite_DrawSelfReported(CInstance* inst) { DrawSelf(inst, false); }

int32_t Sprite_DrawExtFrame(const CInstance* inst, int32_t frame) {
  if (frame >= 0) return frame;
  return inst ? Compiled_ToInt(inst->imageIndex) : 0;
}

void Sprite_DrawExt(CInstance* inst, int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                    float angle, int32_t colour, float alpha) {
  CSprite* record = Sprite_Get(sprite);
  if (!record) return;
  SpriteDraw(record, Sprite_DrawExtFrame(inst, frame), x, y, xscale, yscale, angle, static_cast<uint32_t>(colour),
             alpha);
}
