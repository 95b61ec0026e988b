/*
 * Draws sprite frames, either for an instance or from explicit values, by choosing a renderer from
 * the sprite's kind: skeleton, vector or bitmap. The instance entry points look up the sprite,
 * settle the frame and go on to SpriteDraw, while the other draw methods work on a sprite already
 * found. A bitmap frame goes to the texture page routines when it has a page entry and otherwise
 * to the plain texture routines, except in DrawPos, which needs an entry. A quad routine that
 * returns false leads to a console line and no retry. SpriteDraw, SpriteDrawSimple and DrawGeneral
 * first drop sprites that lie outside the view bounds.
 */
#include "draw/sprite_draw.h"

#include <algorithm>
#include <cmath>

#include "core/value_operators.h"
#include "core/console.h"
#include "core/section_marks.h"
#include "draw/graphic_functions.h"
#include "draw/skeleton_sprite.h"
#include "draw/sprite.h"
#include "gfx/matrix.h"
#include "draw/room_draw.h"
#include "gfx/surface.h"
#include "gfx/textured_quad.h"
#include "gfx/view.h"
#include "world/error_report.h"
#include "world/instance.h"

namespace {

// The fatal flag goes no further than the error report. With either value a missing sprite ends
// the call before Sprite_DrawnInstance is set.
void DrawSelf(CInstance* inst, bool fatal) {
  if (!inst) return;
  CSprite* sprite = Sprite_Get(inst->spriteIndex);
  if (!sprite) {
    Error_ShowAction(kMissingSpriteDrawMessage, fatal);
    return;
  }
  // Skeleton sprites find the instance's own skeleton state through it.
  Sprite_DrawnInstance = inst;
  // Rounding down matters below zero: an image index of -0.5 becomes frame -1, where a cast would
  // give 0. The frame may still be out of range here, as SpriteDraw wraps it.
  SpriteDraw(sprite, Compiled_ToInt(std::floor(inst->imageIndex)), inst->x, inst->y, inst->imageXScale,
             inst->imageYScale, inst->imageAngle, inst->imageBlend, inst->imageAlpha);
  // The mark covers this one draw. Left set, it would tie skeleton sprites drawn later through
  // SpriteDraw to this instance.
  Sprite_DrawnInstance = nullptr;
}

}  // namespace

void Sprite_DrawSelf(CInstance* inst) { DrawSelf(inst, true); }

void Sprite_DrawSelfReported(CInstance* inst) { DrawSelf(inst, false); }

int32_t Sprite_DrawExtFrame(const CInstance* inst, int32_t frame) {
  if (frame >= 0) return frame;
  // Truncation differs from DrawSelf below zero: -0.5 gives 0 here and -1 there. An image index of
  // -2.5 still returns a negative frame, which SpriteDraw then wraps.
  return inst ? Compiled_ToInt(inst->imageIndex) : 0;
}

// The instance serves only to supply a frame, so it may be null. Sprite_DrawnInstance is not set
// on this path.
void Sprite_DrawExt(CInstance* inst, int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                    float angle, int32_t colour, float alpha) {
  CSprite* record = Sprite_Get(sprite);
  if (!record) return;
  SpriteDraw(record, Sprite_DrawExtFrame(inst, frame), x, y, xscale, yscale, angle, static_cast<uint32_t>(colour),
             alpha);
}

// ---------------------------------------------------------------------------
// Drawing a frame through the textured quads.

namespace {

// The division is done in double and rounded once to float. An angle of 90 becomes about 1.5708.
constexpr float kSpriteDrawDegreesToRadians = static_cast<float>(3.1415927410125732 / 180.0);
constexpr int kProfileSpriteDraw = 15;
constexpr int kProfileSpriteDrawSimple = 16;

// The name can be null, and passing null to %s is undefined, hence the substitute text.
void ReportFailedDraw(const CSprite* sprite) {
  DebugConsole->Output("Error attempting to draw sprite %s\n", sprite->name ? sprite->name : "<undefined>");
}

// Whether a circle of radius r round (x, y) lies wholly outside the culling
// bounds.
bool Outside(float r, float x, float y) {
  Graphics_UpdateViewBounds();
  const ViewBounds& b = Graphics_CullBounds();
  // Each axis is tested on its own with strict comparisons, so a circle that just touches an edge
  // counts as visible. With left 0 and r 10, x = -10 is kept and x = -11 is outside. A circle just
  // off a corner can pass too, which costs a draw but loses nothing on screen.
  return r < static_cast<float>(b.top) - y || r < y - static_cast<float>(b.bottom) ||
         r < static_cast<float>(b.left) - x || r < x - static_cast<float>(b.right);
}

bool IsBitmap(const CSprite* s) { return s->kind == kSpriteKindBitmap; }

}  // namespace

void SpriteDraw(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                uint32_t colour, float alpha) {
  if (!sprite || sprite->frameCount <= 0) return;
  const ProfileSection profile(kProfileSpriteDraw);
  // The frame count was checked above, so WrapFrame is not asked to wrap into zero frames.
  const int32_t i = sprite->WrapFrame(frame);
  // The larger scaled radius is used on both axes because rotation can turn the longer side any
  // way. The absolute value covers mirrored sprites: radius 20 with scales -3 and 1 gives 60.
  const float r = std::max(std::fabs(sprite->boundingRadius * xscale), std::fabs(sprite->boundingRadius * yscale));
  if (!Graphics_3DMode && !Graphics_SkipViewCulling && sprite->kind != kSpriteKindSkeleton && Outside(r, x, y)) {
    return;
  }
  if (sprite->kind == kSpriteKindSkeleton) {
    // The skeleton receives the frame as passed in, not the wrapped index. A skeleton sprite
    // without skeleton data draws nothing and reports nothing.
    if (sprite->skeleton) sprite->skeleton->DrawForSprite(frame, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  if (sprite->kind == kSpriteKindVector) {
    // The angle stays in degrees for vector frames, while the bitmap calls below convert it to
    // radians.
    sprite->DrawVectorFrame(i, static_cast<float>(sprite->originX), static_cast<float>(sprite->originY), x, y, xscale,
                            yscale, angle, colour, alpha);
    return;
  }
  if (!IsBitmap(sprite)) return;
  bool drawn;
  if (TexturePageEntry* e = sprite->GetFrameEntry(i)) {
    drawn = TexturePageEntry_DrawExt(e, static_cast<float>(sprite->originX), static_cast<float>(sprite->originY), x, y,
                                     xscale, yscale, angle * kSpriteDrawDegreesToRadians, colour, alpha);
  } else {
    drawn = Texture_DrawExt(static_cast<int>(sprite->GetFrameTexture(i)), static_cast<float>(sprite->originX),
                            static_cast<float>(sprite->originY), x, y, xscale, yscale, angle * kSpriteDrawDegreesToRadians,
                            colour, alpha);
  }
  if (!drawn) ReportFailedDraw(sprite);
}

void SpriteDrawSimple(CSprite* sprite, int32_t frame, float x, float y) {
  if (!sprite || sprite->frameCount <= 0) return;
  const ProfileSection profile(kProfileSpriteDrawSimple);
  const int32_t i = sprite->WrapFrame(frame);
  // Culling here depends on the current surface target being -1, where SpriteDraw looks at
  // Graphics_3DMode instead. The radius needs no scaling as the sprite is drawn at its own size.
  if (Surface_CurrentTarget(0) == -1 && !Graphics_SkipViewCulling && sprite->kind != kSpriteKindSkeleton &&
      Outside(static_cast<float>(sprite->boundingRadius), x, y)) {
    return;
  }
  if (sprite->kind == kSpriteKindSkeleton) {
    if (sprite->skeleton) sprite->skeleton->DrawForSprite(frame, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    return;
  }
  if (sprite->kind == kSpriteKindVector) {
    sprite->DrawVectorFrame(i, static_cast<float>(sprite->originX), static_cast<float>(sprite->originY), x, y, 1.0f,
                            1.0f, 0.0f, 0xFFFFFFFF, 1.0f);
    return;
  }
  if (!IsBitmap(sprite)) return;
  // The simple quad routines take no origin, so it is subtracted here: x = 100 with originX 16
  // puts the left edge at 84.
  const float left = x - static_cast<float>(sprite->originX), top = y - static_cast<float>(sprite->originY);
  bool drawn;
  if (TexturePageEntry* e = sprite->GetFrameEntry(i)) {
    drawn = TexturePageEntry_DrawSimple(e, left, top);
  } else {
    drawn = Texture_DrawSimple(static_cast<int>(sprite->GetFrameTexture(i)), left, top);
  }
  if (!drawn) ReportFailedDraw(sprite);
}

// The four corners are absolute positions, so the origin plays no part. The frame goes to
// GetFrameEntry without wrapping, and a frame that has no entry is skipped silently.
void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
  if (frameCount <= 0 || !IsBitmap(this)) return;
  TexturePageEntry* e = GetFrameEntry(frame);
  if (!e) return;
  if (!TexturePageEntry_DrawPos(e, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) ReportFailedDraw(this);
}

// The source rectangle is placed at (x, y) without applying the sprite's origin. There is no view
// test, and the rotation is fixed at zero.
void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) {
  if (frameCount <= 0 || !IsBitmap(this)) return;
  const int32_t i = WrapFrame(frame);
  bool drawn;
  if (TexturePageEntry* e = GetFrameEntry(i)) {
    drawn = TexturePageEntry_DrawPart(e, left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
  } else {
    drawn = Texture_DrawPart(static_cast<int>(GetFrameTexture(i)), left, top, w, h, x, y, xscale, yscale, 0.0f,
                             colour, alpha);
  }
  if (!drawn) ReportFailedDraw(this);
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  if (frameCount <= 0 || !IsBitmap(this)) return;
  const int32_t i = WrapFrame(frame);
  if (Surface_CurrentTarget(0) == -1 && !Graphics_SkipViewCulling) {
    Graphics_UpdateViewBounds();
    const ViewBounds& b = Graphics_CullBounds();
    const float ry = std::fabs(boundingRadius * yscale), rx = std::fabs(boundingRadius * xscale);
    if (ry < static_cast<float>(b.top) - y || ry < y - static_cast<float>(b.bottom) ||
        rx < static_cast<float>(b.left) - x || rx < x - static_cast<float>(b.right)) {
      return;
    }
  }
  const float radians = angle * kSpriteDrawDegreesToRadians;
  bool drawn;
  if (TexturePageEntry* e = GetFrameEntry(i)) {
    drawn = TexturePageEntry_DrawGeneral(e, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
  } else {
    drawn = Texture_DrawGeneral(static_cast<int>(GetFrameTexture(i)), left, top, w, h, x, y, xscale, yscale, radians,
                                c1, c2, c3, c4, alpha);
  }
  if (!drawn) ReportFailedDraw(this);
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) {
  // Written as !(w > 0.0f), the test also rejects NaN, which w <= 0.0f would let through. The
  // width and height checks protect the divisions below.
  if (frameCount <= 0 || !(w > 0.0f) || !(h > 0.0f) || width <= 0 || height <= 0) return;
  const int32_t i = WrapFrame(frame);
  // The scales come from the requested size: a sprite 32 wide drawn at w = 96 gets sx = 3. The
  // origin is passed as zero below, so (x, y) is the top left corner.
  const float sx = w / static_cast<float>(width), sy = h / static_cast<float>(height);
  if (kind == kSpriteKindVector) {
    DrawVectorFrame(i, 0.0f, 0.0f, x, y, sx, sy, 0.0f, colour, alpha);
    return;
  }
  if (!IsBitmap(this)) return;
  bool drawn;
  if (TexturePageEntry* e = GetFrameEntry(i)) {
    drawn = TexturePageEntry_DrawExt(e, 0.0f, 0.0f, x, y, sx, sy, 0.0f, colour, alpha);
  } else {
    drawn = Texture_DrawExt(static_cast<int>(GetFrameTexture(i)), 0.0f, 0.0f, x, y, sx, sy, 0.0f, colour, alpha);
  }
  if (!drawn) ReportFailedDraw(this);
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha) {
  if (frameCount <= 0) return;
  if (kind == kSpriteKindVector) {
    // The vector path takes neither the tileH and tileV flags nor the origin, so these affect
    // bitmaps only.
    DrawVectorTiled(WrapFrame(frame), x, y, xscale, yscale, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
    return;
  }
  if (!IsBitmap(this)) return;
  const int32_t i = WrapFrame(frame);
  const float ox = static_cast<float>(originX), oy = static_cast<float>(originY);
  bool drawn;
  if (TexturePageEntry* e = GetFrameEntry(i)) {
    drawn = TexturePageEntry_DrawTiled(e, ox, oy, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth,
                                       areaHeight, colour, alpha);
  } else {
    drawn = Texture_DrawTiled(static_cast<int>(GetFrameTexture(i)), ox, oy, x, y, xscale, yscale, tileH, tileV,
                              areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
  }
  if (!drawn) ReportFailedDraw(this);
}
