// Handlers of the texture queries of the "Graphic.." group: the texture
// behind a sprite frame or a background with the texture coordinates of its
// rectangle, and the queries and settings of a texture by handle.
#include <cmath>

#include "core/args.h"
#include "core/value.h"
#include "draw/background.h"
#include "draw/graphic_functions.h"
#include "draw/sprite.h"
#include "gfx/texture_table.h"
#include "world/error_report.h"
#include "world/instance.h"

namespace {

// The texture id a handle names (an entry's page for an entry handle); -1
// for none or an illegal handle.
int HandleArgument(const RValue* a, int i) { return Texture_HandleToId(static_cast<int32_t>(Arg_GetPtrOrInt(a, i))); }

// Resolves the image argument of the sprite queries. A negative argument 1 means the calling
// instance's current image, rounded down, so an imageIndex of 2.7 gives 2. With no instance it is
// 0. An index of -0.5 rounds to -1, so the result can still be negative.
int32_t ImageArgument(CInstance* self, const RValue* a) {
  int32_t image = Arg_GetInt32(a, 1);
  if (image < 0) {
    const float index = self ? std::floor(self->imageIndex) : 0.0f;
    // Casting a float outside the int32_t range is undefined in C++, so the value is tested first.
    // NaN, infinities and magnitudes from 2147483520 up (the largest float below 2^31) become
    // image 0.
    image = std::isfinite(index) && std::fabs(index) < 2147483520.0f ? static_cast<int32_t>(index) : 0;
  }
  return image;
}

}  // namespace

// Builds an array from the first n of eight values, so n must not exceed 8. A handle that is not a
// page entry keeps the defaults, which describe a whole texture: corners 0,0 and 1,1, no offset,
// full size.
void TextureUvs_Create(RValue* result, int64_t handle, int n) {
  double uv[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  TexturePageEntry* e = nullptr;
  if (Texture_ResolveHandle(handle, nullptr, &e) == TextureHandleKind::kEntry) {
    const TextureSlot* slot = Texture_GetSlot(e->texture);
    // The texel size turns page pixels into texture coordinates: x 64 with a texelWidth of 1/256
    // gives 0.25. Without a slot the factor is 1, which leaves the pixel numbers as they are.
    const float iw = slot ? slot->texelWidth : 1.0f, ih = slot ? slot->texelHeight : 1.0f;
    uv[0] = e->x * iw;
    uv[1] = e->y * ih;
    uv[2] = static_cast<float>(e->x + e->cropWidth) * iw;
    uv[3] = static_cast<float>(e->y + e->cropHeight) * ih;
    uv[4] = e->xoffset;
    uv[5] = e->yoffset;
    // The share of the full image that the entry's width covers: 48 of 64 gives 0.75. A zero image
    // size gives 0 instead of a division by zero.
    uv[6] = e->imageWidth != 0 ? static_cast<double>(static_cast<float>(e->width) / e->imageWidth) : 0.0;
    uv[7] = e->imageHeight != 0 ? static_cast<double>(static_cast<float>(e->height) / e->imageHeight) : 0.0;
  }
  Array_CreateReals(result, n, uv);
}

// Stores the handle as a pointer value, not as a real, which matches how HandleArgument reads it
// back. The old content is cleared before the fields are overwritten.
void RValue_SetTextureHandle(RValue* result, int64_t handle) {
  RValue_Clear(result);
  result->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(handle));
  result->flags = 0;
  result->kind = VALUE_PTR;
}

// Accepts bitmap sprites only. Both error paths return before anything is written to result.
void F_SpriteGetUvs(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int32_t image = ImageArgument(self, a);
  const CSprite* sprite = Sprite_Get(Arg_GetInt32(a, 0));
  if (!sprite) {
    Error_ShowAction("Trying to get texture from non-existing sprite.", false);
    return;
  }
  if (sprite->kind != kSpriteKindBitmap) {
    Error_ShowAction("sprite_get_uvs: not supported for vector sprites", false);
    return;
  }
  TextureUvs_Create(result, sprite->GetFrameTexture(image), 8);
}

// Backgrounds return just the four corner coordinates, without the offsets and size shares that
// sprites add.
void F_BackgroundGetUvs(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const CBackground* background = Background_Get(Arg_GetInt32(a, 0));
  if (!background) {
    Error_ShowAction("Trying to get texture from non-existing background.", false);
    return;
  }
  TextureUvs_Create(result, background->GetTexture(), 4);
}

// Refuses the vector and skeleton kinds by name and lets other kinds through, unlike
// F_SpriteGetUvs. A refused kind returns handle -1, while a missing sprite leaves result
// untouched.
void F_SpriteGetTexture(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int32_t image = ImageArgument(self, a);
  const CSprite* sprite = Sprite_Get(Arg_GetInt32(a, 0));
  if (!sprite) {
    Error_ShowAction("Trying to get texture from non-existing sprite.", false);
    return;
  }
  if (sprite->kind == kSpriteKindVector || sprite->kind == kSpriteKindSkeleton) {
    Error_ShowAction(sprite->kind == kSpriteKindVector ? "sprite_get_texture: not supported for vector sprites"
                                                       : "sprite_get_texture: not supported for skeleton based sprites",
                     false);
    RValue_SetTextureHandle(result, -1);
    return;
  }
  RValue_SetTextureHandle(result, sprite->GetFrameTexture(image));
}

void F_BackgroundGetTexture(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const CBackground* background = Background_Get(Arg_GetInt32(a, 0));
  if (!background) {
    Error_ShowAction("Trying to get texture from non-existing background.", false);
    return;
  }
  RValue_SetTextureHandle(result, background->GetTexture());
}

void F_TextureExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Texture_Exists(HandleArgument(a, 0)) ? 1.0 : 0.0);
}

void F_TextureGetWidth(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Texture_GetWidth(HandleArgument(a, 0)));
}

void F_TextureGetHeight(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Texture_GetHeight(HandleArgument(a, 0)));
}

void F_TexturePreload(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Texture_Preload(HandleArgument(a, 0));
}

void F_TextureSetPriority(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  Texture_SetPriority(HandleArgument(a, 0), Arg_GetInt32(a, 1));
}
