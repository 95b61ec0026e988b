// Handlers of the sprite and background drawing functions of the "Graphic.."
// group.
#include <string>

#include "core/args.h"
#include "draw/background.h"
#include "draw/graphic_functions.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "gfx/primitives.h"
#include "world/error_report.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// Without a current room the size is zero, which gives the tiled handlers an empty area instead of
// a null access.
float SpriteDrawRoomWidth() { return g_runState.currentRoom ? static_cast<float>(g_runState.currentRoom->width) : 0.0f; }
float SpriteDrawRoomHeight() { return g_runState.currentRoom ? static_cast<float>(g_runState.currentRoom->height) : 0.0f; }

// The argument is read as signed and its bits are kept, so -1 becomes 0xFFFFFFFF.
uint32_t SpriteDrawColour(const RValue* a, int i) { return static_cast<uint32_t>(Arg_GetInt32(a, i)); }

// The part, general and four-corner forms draw bitmap sprites only.
bool BitmapOnly(const CSprite* sprite, const char* function) {
  // The CSprite methods behind these forms ignore other kinds silently, so this check is what
  // tells the script. The report is not fatal, and the caller must return when the result is
  // false. The text starts with the script name, as in "draw_sprite_part: not supported for vector
  // sprites".
  if (sprite->kind == kSpriteKindVector) {
    Error_ShowAction((std::string(function) + ": not supported for vector sprites").c_str(), false);
    return false;
  }
  if (sprite->kind == kSpriteKindSkeleton) {
    Error_ShowAction((std::string(function) + ": not supported for skeleton based sprites").c_str(), false);
    return false;
  }
  return true;
}

// A missing background is reported here, so a handler just skips its draw on null and adds no
// message of its own.
CBackground* FindBackground(const RValue* a) {
  CBackground* background = Background_Get(Arg_GetInt32(a, 0));
  if (!background) Error_ShowAction("Trying to draw non-existing background.", false);
  return background;
}

}  // namespace

// A null self is harmless, as DrawSelf returns on it before any lookup.
void F_DrawSelf(RValue*, CInstance* self, CInstance*, int, RValue*) { Sprite_DrawSelfReported(self); }

void F_DrawSprite(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  // The template count matches the argument slots the handler uses, here 0 to 3. A handler that
  // starts reading a further index needs a larger count.
  const HandlerArgs<4> a(argc, args);
  int32_t sprite = -1, image = 0;
  // This call deals with arguments 0 and 1, sprite and image, and a false result ends the handler.
  // The rest are read from index 2 onwards.
  if (!Sprite_ReadDrawArgs(self, a, &sprite, &image)) return;
  SpriteDrawSimple(Sprite_Get(sprite), image, Arg_GetFloat(a, 2), Arg_GetFloat(a, 3));
}

void F_DrawSpriteExt(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  int32_t sprite = -1, image = 0;
  if (!Sprite_ReadDrawArgs(self, a, &sprite, &image)) return;
  // Separate locals fix the order in which the arguments are converted. Inside a single call that
  // order would be unspecified.
  const float x = Arg_GetFloat(a, 2);
  const float y = Arg_GetFloat(a, 3);
  const float xscale = Arg_GetFloat(a, 4);
  const float yscale = Arg_GetFloat(a, 5);
  const float angle = Arg_GetFloat(a, 6);
  const uint32_t colour = SpriteDrawColour(a, 7);
  const float alpha = Arg_GetFloat(a, 8);
  // The angle is handed over in degrees, as SpriteDraw converts it where a renderer wants radians.
  SpriteDraw(Sprite_Get(sprite), image, x, y, xscale, yscale, angle, colour, alpha);
}

// The image is passed on as read: no instance frame for a negative one.
void F_DrawSpritePos(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<11> a(argc, args);
  CSprite* sprite = Sprite_Get(Arg_GetInt32(a, 0));
  const int32_t image = Arg_GetInt32(a, 1);
  // Sprite_ReadDrawArgs is not used here, so the missing sprite has to be caught before BitmapOnly
  // reads its kind.
  if (!sprite) {
    Error_ShowAction(kMissingSpriteDrawMessage, false);
    return;
  }
  if (!BitmapOnly(sprite, "draw_sprite_pos")) return;
  float p[8];
  // Arguments 2 to 9 are four x, y pairs, one for each corner in the order DrawPos takes them.
  for (int i = 0; i < 8; ++i) p[i] = Arg_GetFloat(a, 2 + i);
  sprite->DrawPos(image, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 0xFFFFFFFF, Arg_GetFloat(a, 10));
}

void F_DrawSpriteStretched(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  int32_t sprite = -1, image = 0;
  if (!Sprite_ReadDrawArgs(self, a, &sprite, &image)) return;
  // The pointer is used without a null test, so this relies on Sprite_ReadDrawArgs returning true
  // only when the sprite exists. The other handlers that call a method straight on Sprite_Get rely
  // on it too. With no colour or alpha argument, the sprite is drawn white with the current draw
  // alpha.
  Sprite_Get(sprite)->DrawStretched(image, Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4),
                                    Arg_GetFloat(a, 5), kWhite, Graphics_GetAlpha());
}

void F_DrawSpriteStretchedExt(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  int32_t sprite = -1, image = 0;
  if (!Sprite_ReadDrawArgs(self, a, &sprite, &image)) return;
  // Colour and alpha come from arguments 6 and 7, and the alpha replaces the current draw alpha
  // rather than being multiplied with it here.
  Sprite_Get(sprite)->DrawStretched(image, Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4),
                                    Arg_GetFloat(a, 5), SpriteDrawColour(a, 6), Arg_GetFloat(a, 7));
}

void F_DrawSpritePart(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  int32_t sprite = -1, image = 0;
  if (!Sprite_ReadDrawArgs(self, a, &sprite, &image)) return;
  CSprite* s = Sprite_Get(sprite);
  // This must follow Sprite_ReadDrawArgs, because BitmapOnly reads the sprite's kind without a
  // null test.
  if (!BitmapOnly(s, "draw_sprite_part")) return;
  float p[6];
  // Arguments 2 to 7 are left, top, width and height within the frame, then the x and y to draw
  // at.
  for (int i = 0; i < 6; ++i) p[i] = Arg_GetFloat(a, 2 + i);
  s->DrawPart(image, p[0], p[1], p[2], p[3], p[4], p[5], 1.0f, 1.0f, kWhite, Graphics_GetAlpha());
}

void F_DrawSpritePartExt(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<12> a(argc, args);
  int32_t sprite = -1, image = 0;
  if (!Sprite_ReadDrawArgs(self, a, &sprite, &image)) return;
  CSprite* s = Sprite_Get(sprite);
  if (!BitmapOnly(s, "draw_sprite_part_ext")) return;
  float p[8];
  // The first six values are laid out as in draw_sprite_part, and arguments 8 and 9 add the two
  // scales. That moves colour to 10 and alpha to 11.
  for (int i = 0; i < 8; ++i) p[i] = Arg_GetFloat(a, 2 + i);
  const uint32_t colour = SpriteDrawColour(a, 10);
  s->DrawPart(image, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], colour, Arg_GetFloat(a, 11));
}

void F_DrawSpriteGeneral(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<16> a(argc, args);
  int32_t sprite = -1, image = 0;
  if (!Sprite_ReadDrawArgs(self, a, &sprite, &image)) return;
  CSprite* s = Sprite_Get(sprite);
  if (!BitmapOnly(s, "draw_sprite_general")) return;
  float p[9];
  // Arguments 2 to 10 end with the angle in p[8], still in degrees, which DrawGeneral turns into
  // radians.
  for (int i = 0; i < 9; ++i) p[i] = Arg_GetFloat(a, 2 + i);
  // The four colours keep their argument order all the way to the quad routine, so swapping two
  // here would move the tints to other corners.
  const uint32_t c1 = SpriteDrawColour(a, 11), c2 = SpriteDrawColour(a, 12), c3 = SpriteDrawColour(a, 13), c4 = SpriteDrawColour(a, 14);
  s->DrawGeneral(image, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], c1, c2, c3, c4, Arg_GetFloat(a, 15));
}

void F_DrawSpriteTiled(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  int32_t sprite = -1, image = 0;
  if (!Sprite_ReadDrawArgs(self, a, &sprite, &image)) return;
  // The area to fill starts at (0, 0) and has the size of the room, not of the view. The x and y
  // arguments position the pattern within it.
  Sprite_Get(sprite)->DrawTiled(image, Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), 1.0f, 1.0f, true, true, 0.0f, 0.0f,
                                SpriteDrawRoomWidth(), SpriteDrawRoomHeight(), kWhite, Graphics_GetAlpha());
}

void F_DrawSpriteTiledExt(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  int32_t sprite = -1, image = 0;
  if (!Sprite_ReadDrawArgs(self, a, &sprite, &image)) return;
  // Arguments 4 and 5 scale the tile itself, while the filled area stays the size of the room.
  Sprite_Get(sprite)->DrawTiled(image, Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4), Arg_GetFloat(a, 5),
                                true, true, 0.0f, 0.0f, SpriteDrawRoomWidth(), SpriteDrawRoomHeight(), SpriteDrawColour(a, 6), Arg_GetFloat(a, 7));
}

void F_DrawBackground(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  // Backgrounds have no image argument, so the position starts at index 1 and each later value
  // sits one place lower than in the matching sprite handler.
  if (CBackground* b = FindBackground(a)) b->Draw(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2));
}

void F_DrawBackgroundExt(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  if (CBackground* b = FindBackground(a)) {
    // The order is x, y, the two scales, angle, colour and alpha, as in draw_sprite_ext but
    // shifted down by one.
    b->DrawExt(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4), Arg_GetFloat(a, 5),
               SpriteDrawColour(a, 6), Arg_GetFloat(a, 7));
  }
}

void F_DrawBackgroundStretched(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  if (CBackground* b = FindBackground(a)) {
    // Arguments 3 and 4 are the target width and height, not scales. Colour and alpha fall back to
    // white and the current draw alpha.
    b->DrawStretched(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4), kWhite,
                     Graphics_GetAlpha());
  }
}

void F_DrawBackgroundStretchedExt(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  if (CBackground* b = FindBackground(a)) {
    // The script supplies its own alpha in argument 6, so the current draw alpha is not read here.
    b->DrawStretched(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4), SpriteDrawColour(a, 5),
                     Arg_GetFloat(a, 6));
  }
}

void F_DrawBackgroundPart(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  if (CBackground* b = FindBackground(a)) {
    float p[6];
    // Arguments 1 to 6 give the source rectangle and then the position. The scales are fixed at 1,
    // so the part keeps its size.
    for (int i = 0; i < 6; ++i) p[i] = Arg_GetFloat(a, 1 + i);
    b->DrawPart(p[0], p[1], p[2], p[3], p[4], p[5], 1.0f, 1.0f, kWhite, Graphics_GetAlpha());
  }
}

void F_DrawBackgroundPartExt(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<11> a(argc, args);
  if (CBackground* b = FindBackground(a)) {
    float p[8];
    // The loop also takes the scales from arguments 7 and 8, which leaves 9 for colour and 10 for
    // alpha.
    for (int i = 0; i < 8; ++i) p[i] = Arg_GetFloat(a, 1 + i);
    b->DrawPart(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], SpriteDrawColour(a, 9), Arg_GetFloat(a, 10));
  }
}

void F_DrawBackgroundGeneral(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<15> a(argc, args);
  if (CBackground* b = FindBackground(a)) {
    float p[9];
    // Arguments 1 to 9 run from the source rectangle to the angle. The four corner colours follow
    // in 10 to 13 and the shared alpha is last, in 14.
    for (int i = 0; i < 9; ++i) p[i] = Arg_GetFloat(a, 1 + i);
    b->DrawGeneral(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], SpriteDrawColour(a, 10), SpriteDrawColour(a, 11), SpriteDrawColour(a, 12),
                   SpriteDrawColour(a, 13), Arg_GetFloat(a, 14));
  }
}

void F_DrawBackgroundTiled(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  if (CBackground* b = FindBackground(a)) {
    // Both directions repeat over the whole room. With no current room the width and height passed
    // are zero.
    b->DrawTiled(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, SpriteDrawRoomWidth(),
                 SpriteDrawRoomHeight(), kWhite, Graphics_GetAlpha());
  }
}

void F_DrawBackgroundTiledExt(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  if (CBackground* b = FindBackground(a)) {
    // The scales come from arguments 3 and 4, so colour is at 5 and alpha at 6.
    b->DrawTiled(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4), true, true, 0.0f,
                 0.0f, SpriteDrawRoomWidth(), SpriteDrawRoomHeight(), SpriteDrawColour(a, 5), Arg_GetFloat(a, 6));
  }
}
