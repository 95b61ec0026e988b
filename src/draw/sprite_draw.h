// Drawing an instance's sprite and a sprite frame on an instance's behalf:
// the cores behind draw_self and draw_sprite_ext that the game's compiled code
// also calls directly.
#pragma once

#include <cstdint>

class CInstance;

// Draws the instance's sprite with its own frame (image_index rounded down),
// position, scales, angle, blend and alpha, with the instance marked as the
// one being drawn. Without a sprite: the fatal "Trying to draw non-existing
// sprite." and nothing is drawn.
void Sprite_DrawSelf(CInstance* inst);
// As Sprite_DrawSelf, with the missing sprite reported as a plain error (the
// game goes on): the draw_self script function.
void Sprite_DrawSelfReported(CInstance* inst);
// Draws one frame of the sprite; a negative frame takes the instance's
// image_index. A sprite that does not exist draws nothing.
void Sprite_DrawExt(CInstance* inst, int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                    float angle, int32_t colour, float alpha);
// The frame Sprite_DrawExt draws: frame itself, or when it is negative the
// instance's image_index truncated toward zero (0 without an instance).
int32_t Sprite_DrawExtFrame(const CInstance* inst, int32_t frame);
