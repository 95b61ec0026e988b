// Handlers of the sprite drawing functions of the "Graphic.." group.
#include "core/args.h"
#include "draw/graphic_functions.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"

void F_DrawSelf(RValue*, CInstance* self, CInstance*, int, RValue*) { Sprite_DrawSelfReported(self); }

void F_DrawSpriteExt(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  int32_t sprite = -1;
  int32_t image = 0;
  if (!Sprite_ReadDrawArgs(self, a, &sprite, &image)) return;
  const float x = Arg_GetFloat(a, 2);
  const float y = Arg_GetFloat(a, 3);
  const float xscale = Arg_GetFloat(a, 4);
  const float yscale = Arg_GetFloat(a, 5);
  const float angle = Arg_GetFloat(a, 6);
  const uint32_t colour = static_cast<uint32_t>(Arg_GetInt32(a, 7));
  const float alpha = Arg_GetFloat(a, 8);
  SpriteDraw(Sprite_Get(sprite), image, x, y, xscale, yscale, angle, colour, alpha);
}
