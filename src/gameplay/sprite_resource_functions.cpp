// Handlers of the sprite_* functions of the "Resource.." group: getters,
// sprites made from files, the screen and surfaces, duplicates, merges, PNG
// saving and texture prefetching, over the cores of draw/sprite.h.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/args.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "core/console.h"
#include "draw/sprite.h"
#include "gameplay/resource_functions.h"
#include "gfx/bitmap.h"
#include "gfx/read_back.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/view.h"
#include "world/error_report.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

// Script calls arrive here as argument arrays, and the usual handler wraps them in HandlerArgs,
// looks up the sprite behind the first argument, checks its kind and passes the work to the sprite
// core. Pixels travel two ways: screen and surface reads become an IBitmap that fills or extends a
// sprite, and saving copies a frame's pixels out to a PNG. Handlers that change the origin, the
// box or precision finish by marking the instances that show the sprite, because those hold a box
// of their own. Script flags count as set when their integer value is above zero, so 0 and
// negative numbers are false.
bool SpriteResourceFlag(const RValue* a, int i) { return Arg_GetInt32(a, i) > 0; }

void SpriteResourceSetReal(RValue* result, double v) { RValue_SetReal(result, v); }

// Vector and skeleton sprites both fail this test, so handlers that use it refuse both kinds with
// a single message.
bool IsBitmapSprite(const CSprite* s) { return s->kind == kSpriteKindBitmap; }

// Every instance (active or deactivated) showing the sprite gets a new box.
void MarkInstancesOfSprite(int32_t sprite) {
  // Only the current room is walked; without one there are no lists to visit and the call does
  // nothing.
  CRoom* room = g_runState.currentRoom;
  if (!room) return;
  // Both lists are needed: a deactivated instance left unmarked would keep a box that no longer
  // fits the sprite.
  for (InstanceList* list : {&room->activeList, &room->deactivatedList}) {
    for (CInstance* inst = list->first; inst; inst = inst->next) {
      if (inst->spriteIndex == sprite) inst->bboxDirty = 1;
    }
  }
}

// The rectangle of the screen as a 32-bit bitmap; null when it cannot be read.
std::unique_ptr<IBitmap> SpriteResourceScreenBitmap(int x, int y, int w, int h) {
  int screenWidth = 0, screenHeight = 0;
  Graphics_GetScreenSize(&screenWidth, &screenHeight);
  // The width and height go in by address, so the read may change them. The loader below has to
  // use the values as they stand after this call, not the size the script asked for.
  uint8_t* block = Graphics_ReadScreenPixels(screenWidth, screenHeight, x, y, &w, &h);
  if (!block) return nullptr;
  // The loader is built straight from the raw block, which is freed on the next line, so nothing
  // further down may touch the block. The loader itself is destroyed on return, while the bitmap
  // passes to the caller.
  std::unique_ptr<IBitmapLoader> loader(BitmapLoader_Create(block, w, h));
  MemoryManager_Free(block);
  return std::unique_ptr<IBitmap>(loader ? loader->GetBitmap(0) : nullptr);
}

// Works like the screen version, but the rectangle comes from a surface's texture and its size is
// passed by value, so the loader gets exactly the size that was asked for. The caller owns the
// bitmap and must expect null.
std::unique_ptr<IBitmap> SpriteResourceSurfaceBitmap(int surface, int x, int y, int w, int h) {
  // An unknown surface or an empty or negative size ends here, before a texture is looked up or
  // memory is read.
  if (!Surface_Exists(surface) || w <= 0 || h <= 0) return nullptr;
  // Two lookups lead to the pixels: the surface id gives a texture id, and that gives the texture
  // to read.
  void* block = Graphics_ReadTexturePixels(Texture_GetTexture(Surface_GetTexture(surface)), x, y, w, h);
  if (!block) return nullptr;
  std::unique_ptr<IBitmapLoader> loader(BitmapLoader_Create(block, w, h));
  MemoryManager_Free(block);
  return std::unique_ptr<IBitmap>(loader ? loader->GetBitmap(0) : nullptr);
}

// Writes 32-bit pixels (0xAARRGGBB words) as a PNG in the save area.
bool SavePixels(const char* name, const uint32_t* pixels, int w, int h) {
  // Both factors are widened before multiplying, so the product is not formed in int. With a
  // 64-bit size_t, 40000 by 30000 pixels gives 4,800,000,000 bytes, which an int could not hold.
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  auto* block = static_cast<uint8_t*>(QZ_ALLOC(bytes));
  // The red and blue swap works in place, so it is done on a copy; the source pixels may belong to
  // a live sprite and have to keep their order.
  std::memcpy(block, pixels, bytes);
  Pixels_SwapRedBlue(block, w, h);
  const bool ok = write_png_file(name, block, w, h);
  MemoryManager_Free(block);
  return ok;
}

// The getters: -1 for a missing sprite.
template <int32_t (*Get)(const CSprite*)>
void SpriteResourceGetter(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // The field reader is a template argument, so every instantiation is a plain function with the
  // handler signature and can stand in the table directly. A new getter needs only a small reader
  // and a table row.
  const HandlerArgs<1> a(argc, args);
  const CSprite* s = Sprite_Get(Arg_GetInt32(a, 0));
  SpriteResourceSetReal(result, s ? Get(s) : -1);
}

// These readers may use the pointer unchecked, because SpriteResourceGetter calls them only for a
// sprite that was found.
int32_t GetNumber(const CSprite* s) { return s->frameCount; }
int32_t GetWidth(const CSprite* s) { return s->width; }
int32_t GetHeight(const CSprite* s) { return s->height; }
int32_t GetXOffset(const CSprite* s) { return s->originX; }
int32_t GetYOffset(const CSprite* s) { return s->originY; }
int32_t GetBBoxMode(const CSprite* s) { return s->bboxMode; }
int32_t GetBBoxLeft(const CSprite* s) { return s->bboxLeft; }
int32_t GetBBoxRight(const CSprite* s) { return s->bboxRight; }
int32_t GetBBoxTop(const CSprite* s) { return s->bboxTop; }
int32_t GetBBoxBottom(const CSprite* s) { return s->bboxBottom; }
// The flag readers turn a field into exactly 1 or 0, whatever nonzero value it may hold.
int32_t GetTransparent(const CSprite* s) { return s->transparent ? 1 : 0; }
int32_t GetSmooth(const CSprite* s) { return s->smooth ? 1 : 0; }
int32_t GetPreload(const CSprite* s) { return s->preload ? 1 : 0; }
int32_t GetPrecise(const CSprite* s) { return s->precise ? 1 : 0; }

void F_SpriteExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  SpriteResourceSetReal(result, Sprite_Exists(Arg_GetInt32(a, 0)) ? 1 : 0);
}

void F_SpriteName(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // There is no existence check here; what a missing sprite is called is left to Sprite_GetName.
  RValue_SetString(result, Sprite_GetName(Arg_GetInt32(a, 0)));
}

void F_SpriteAdd(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // The argument count picks the form. The long form supplies four flags, and any other count is
  // read as the six-argument form.
  if (argc == 8) {
    const HandlerArgs<8> a(argc, args);
    SpriteResourceSetReal(result, Sprite_Add(Arg_GetString(a, 0), Arg_GetInt32(a, 1), SpriteResourceFlag(a, 2), SpriteResourceFlag(a, 3), SpriteResourceFlag(a, 4),
                               SpriteResourceFlag(a, 5), Arg_GetInt32(a, 6), Arg_GetInt32(a, 7)));
    return;
  }
  // The short form carries only the two middle flags and fixes the outer two to false. For
  // example, the arguments (name, 4, 1, 0, 8, 8) become Sprite_Add(name, 4, false, true, false,
  // false, 8, 8).
  const HandlerArgs<6> a(argc, args);
  SpriteResourceSetReal(result, Sprite_Add(Arg_GetString(a, 0), Arg_GetInt32(a, 1), false, SpriteResourceFlag(a, 2), SpriteResourceFlag(a, 3), false,
                             Arg_GetInt32(a, 4), Arg_GetInt32(a, 5)));
}

void F_SpriteReplace(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // Answers -1 for a wrong argument count or a missing sprite, 0 when the replacement fails and 1
  // when it succeeds.
  if (argc != 7 && argc != 9) {
    SpriteResourceSetReal(result, -1);
    return;
  }
  // One wrapper of nine serves both forms; the seven-argument branch below reads no index above 6.
  const HandlerArgs<9> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  if (!Sprite_Exists(id)) {
    SpriteResourceSetReal(result, -1);
    return;
  }
  bool ok;
  if (argc == 9) {
    ok = Sprite_Replace(id, Arg_GetString(a, 1), Arg_GetInt32(a, 2), SpriteResourceFlag(a, 3), SpriteResourceFlag(a, 4), SpriteResourceFlag(a, 5), SpriteResourceFlag(a, 6),
                        Arg_GetInt32(a, 7), Arg_GetInt32(a, 8));
  } else {
    // The short form fixes the outer two flags to true, whereas the short form of sprite_add fixes
    // them to false. Keep the two apart when changing either.
    ok = Sprite_Replace(id, Arg_GetString(a, 1), Arg_GetInt32(a, 2), true, SpriteResourceFlag(a, 3), SpriteResourceFlag(a, 4), true,
                        Arg_GetInt32(a, 5), Arg_GetInt32(a, 6));
  }
  SpriteResourceSetReal(result, ok ? 1 : 0);
}

void F_SpriteCreateFromScreen(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<10> a(argc, args);
  // The sprite is made and its id stored as the result before any pixels are read. If the read
  // gives no image, the script still receives this id, and the sprite stays as Sprite_New left it.
  const int32_t id = Sprite_New();
  SpriteResourceSetReal(result, id);
  bool precise = true, transparent, smooth, preload = true, keepAlpha;
  int32_t xorig, yorig;
  // The ten-argument form states precise and preload itself and never keeps alpha. In the shorter
  // form both are true, the remaining arguments move down by two, and alpha is kept exactly when
  // transparent is off.
  if (argc == 10) {
    precise = SpriteResourceFlag(a, 4);
    transparent = SpriteResourceFlag(a, 5);
    smooth = SpriteResourceFlag(a, 6);
    preload = SpriteResourceFlag(a, 7);
    xorig = Arg_GetInt32(a, 8);
    yorig = Arg_GetInt32(a, 9);
    keepAlpha = false;
  } else {
    transparent = SpriteResourceFlag(a, 4);
    smooth = SpriteResourceFlag(a, 5);
    xorig = Arg_GetInt32(a, 6);
    yorig = Arg_GetInt32(a, 7);
    keepAlpha = !transparent;
  }
  const auto image = SpriteResourceScreenBitmap(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), Arg_GetInt32(a, 3));
  // The image is only lent to CreateFromSurface; the unique_ptr frees it when the handler ends.
  if (image) {
    Sprite_Get(id)->CreateFromSurface(image.get(), precise, transparent, smooth, preload, xorig, yorig, keepAlpha);
  }
}

void F_SpriteCreateFromSurface(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<11> a(argc, args);
  const int32_t id = Sprite_New();
  SpriteResourceSetReal(result, id);
  // Preload starts as false here, while the screen version starts it as true; this shows only in
  // the short form, since the long form overwrites it.
  bool precise = true, transparent, smooth, preload = false, keepAlpha;
  int32_t xorig, yorig;
  // The layout matches the screen version moved up by one place, because the surface id comes
  // first. The rectangle is therefore in arguments 1 to 4 and the options start at 5.
  if (argc == 11) {
    precise = SpriteResourceFlag(a, 5);
    transparent = SpriteResourceFlag(a, 6);
    smooth = SpriteResourceFlag(a, 7);
    preload = SpriteResourceFlag(a, 8);
    xorig = Arg_GetInt32(a, 9);
    yorig = Arg_GetInt32(a, 10);
    keepAlpha = false;
  } else {
    transparent = SpriteResourceFlag(a, 5);
    smooth = SpriteResourceFlag(a, 6);
    xorig = Arg_GetInt32(a, 7);
    yorig = Arg_GetInt32(a, 8);
    keepAlpha = !transparent;
  }
  const auto image = SpriteResourceSurfaceBitmap(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), Arg_GetInt32(a, 3),
                                   Arg_GetInt32(a, 4));
  if (image) {
    Sprite_Get(id)->CreateFromSurface(image.get(), precise, transparent, smooth, preload, xorig, yorig, keepAlpha);
  }
}

// The shared last step of both sprite_add_from handlers. A null image, meaning the pixels could
// not be read, is passed over silently; a refusal by AddFromSurface is reported under the script
// function's name. Alpha is kept exactly when transparent is off, as in the short create forms.
void AddFrame(CSprite* s, const IBitmap* image, bool transparent, bool smooth, const char* function) {
  if (!image) return;
  if (!s->AddFromSurface(image, transparent, smooth, !transparent)) {
    Error_ShowAction((std::string(function) + "() requires the destination sprite to have been duplicated").c_str(),
                     false);
  }
}

void F_SpriteAddFromScreen(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  CSprite* s = Sprite_Get(Arg_GetInt32(a, 0));
  if (!s) return;
  // The kind is checked before the screen is read, so a refused sprite costs no read-back.
  if (!IsBitmapSprite(s)) {
    Error_ShowAction("sprite_add_from_screen: not supported with vector sprites", false);
    return;
  }
  const auto image = SpriteResourceScreenBitmap(Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), Arg_GetInt32(a, 3), Arg_GetInt32(a, 4));
  AddFrame(s, image.get(), SpriteResourceFlag(a, 5), SpriteResourceFlag(a, 6), "sprite_add_from_screen");
}

void F_SpriteAddFromSurface(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  CSprite* s = Sprite_Get(Arg_GetInt32(a, 0));
  if (!s) return;
  if (!IsBitmapSprite(s)) {
    Error_ShowAction("sprite_add_from_surface: not supported with vector sprites", false);
    return;
  }
  // Argument 0 is the destination sprite and argument 1 the surface, so the rectangle starts at
  // argument 2.
  const auto image = SpriteResourceSurfaceBitmap(Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), Arg_GetInt32(a, 3), Arg_GetInt32(a, 4),
                                   Arg_GetInt32(a, 5));
  AddFrame(s, image.get(), SpriteResourceFlag(a, 6), SpriteResourceFlag(a, 7), "sprite_add_from_surface");
}

void F_SpriteDelete(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  // Separates a missing sprite, answered with -1, from a deletion that was tried and failed,
  // answered with 0.
  if (!Sprite_Exists(id)) {
    SpriteResourceSetReal(result, -1);
    return;
  }
  SpriteResourceSetReal(result, Sprite_Delete(id) ? 1 : 0);
}

void F_SpriteDuplicate(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  const CSprite* s = Sprite_Get(id);
  if (!s) {
    SpriteResourceSetReal(result, -1);
    return;
  }
  // Both unsupported kinds are turned away before the core is called, each with its own message;
  // otherwise the result is whatever id Sprite_Duplicate returns.
  if (s->kind == kSpriteKindVector) {
    Error_ShowAction("sprite_duplicate: not supported for vector sprites", false);
    return;
  }
  if (s->kind == kSpriteKindSkeleton) {
    Error_ShowAction("sprite_duplicate: not supported for skeleton based sprites", false);
    return;
  }
  SpriteResourceSetReal(result, Sprite_Duplicate(id));
}

// The four kind checks of sprite_assign and sprite_merge, in their order.
bool KindsAllowed(const CSprite* destination, const CSprite* source, const char* function) {
  // A std::string is needed so that + can join the texts. Each joined temporary lives until the
  // end of its full expression, so its c_str() stays valid throughout the error call.
  const std::string f = function;
  // The order decides which message appears when both sprites are unsuitable. With a skeleton
  // destination and a vector source, the vector test on the source comes first, so the source is
  // reported.
  if (destination->kind == kSpriteKindVector) {
    Error_ShowAction((f + ": not supported for vector sprites - destination sprite is a vector sprite").c_str(), false);
    return false;
  }
  if (source->kind == kSpriteKindVector) {
    Error_ShowAction((f + ": not supported for vector sprites - source sprite is a vector sprite").c_str(), false);
    return false;
  }
  if (destination->kind == kSpriteKindSkeleton) {
    Error_ShowAction(
        (f + ": not supported for skeleton based sprites - destination sprite is a skeleton sprite").c_str(), false);
    return false;
  }
  if (source->kind == kSpriteKindSkeleton) {
    Error_ShowAction((f + ": not supported for skeleton based sprites - source sprite is a skeleton sprite").c_str(),
                     false);
    return false;
  }
  return true;
}

void F_SpriteAssign(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int32_t destination = Arg_GetInt32(a, 0), source = Arg_GetInt32(a, 1);
  // The pointers serve only the existence and kind checks; the assignment itself works on the two
  // ids.
  const CSprite* d = Sprite_Get(destination);
  const CSprite* s = Sprite_Get(source);
  if (!d || !s) {
    Error_ShowAction("Cannot assign to or from non-existing sprite", false);
    return;
  }
  if (!KindsAllowed(d, s, "sprite_assign")) return;
  if (!Sprite_Assign(destination, source)) Error_ShowAction("Error assigning a sprite.", false);
}

void F_SpriteMerge(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CSprite* d = Sprite_Get(Arg_GetInt32(a, 0));
  const CSprite* s = Sprite_Get(Arg_GetInt32(a, 1));
  if (!d || !s) {
    Error_ShowAction("Cannot merge to or from non-existing sprite", false);
    return;
  }
  if (!KindsAllowed(d, s, "sprite_merge")) return;
  // Only the destination is changed; the source is read through a const pointer.
  d->Merge(s);
}

void F_SpriteSetAlphaFromSprite(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CSprite* d = Sprite_Get(Arg_GetInt32(a, 0));
  const CSprite* s = Sprite_Get(Arg_GetInt32(a, 1));
  // A missing sprite ends the call silently here, whereas sprite_assign and sprite_merge report
  // it.
  if (!d || !s) return;
  if (!IsBitmapSprite(d)) {
    Error_ShowAction("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector "
                     "sprite",
                     false);
    return;
  }
  if (!IsBitmapSprite(s)) {
    Error_ShowAction("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                     "transparency from is a vector sprite",
                     false);
    return;
  }
  d->SetAlphaFromSprite(s);
}

void F_SpriteSave(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const CSprite* s = Sprite_Get(Arg_GetInt32(a, 0));
  if (!s) return;
  if (!IsBitmapSprite(s)) {
    Error_ShowAction("sprite_save: not supported for vector sprites", false);
    return;
  }
  // The frame number is wrapped into the sprite's range. A sprite with no frames skips WrapFrame
  // and asks for frame 0, and a null answer is then caught below.
  const CBitmap32* b = s->GetBitmap(s->frameCount > 0 ? s->WrapFrame(Arg_GetInt32(a, 1)) : 0);
  const char* name = Arg_GetString(a, 2);
  if (!b) {
    DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  if (name) SavePixels(name, b->GetPixels(), b->GetWidth(), b->GetHeight());
}

void F_SpriteSaveStrip(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const CSprite* s = Sprite_Get(Arg_GetInt32(a, 0));
  if (!s) return;
  if (!IsBitmapSprite(s)) {
    Error_ShowAction("sprite_save_strip: not supported for vector sprites", false);
    return;
  }
  const char* name = Arg_GetString(a, 1);
  // The product is formed in 64 bits so the limit test sees the true width. For instance, 70000
  // frames of width 40000 make 2,800,000,000, which is above INT32_MAX, and nothing is saved.
  const int64_t stripWidth = static_cast<int64_t>(s->frameCount) * s->width;
  if (!name || s->frameCount <= 0 || s->height <= 0 || stripWidth <= 0 || stripWidth > INT32_MAX) return;
  CBitmap32 strip(static_cast<int32_t>(stripWidth), s->height, 0);  // opaque black
  if (!strip.IsValid()) return;
  for (int32_t i = 0; i < s->frameCount; ++i) {
    const CBitmap32* b = s->GetBitmap(i);
    // One missing frame abandons the whole strip. The file is written only after the loop, so no
    // partial picture is left behind.
    if (!b) {
      DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
    // The copy is cut to the smaller of frame and cell: a larger frame cannot spill into its
    // neighbour, and a smaller one leaves the background visible.
    const int32_t w = std::min(b->GetWidth(), s->width), h = std::min(b->GetHeight(), s->height);
    for (int32_t y = 0; y < h; ++y) {
      // Offsets count pixels, while the copy length counts bytes. With three frames of width 16
      // the strip is 48 wide, so row 1 of frame 2 starts at 1 * 48 + 2 * 16 = 80.
      std::memcpy(strip.GetPixels() + static_cast<size_t>(y) * stripWidth + static_cast<size_t>(i) * s->width,
                  b->GetPixels() + static_cast<size_t>(y) * b->GetWidth(), static_cast<size_t>(w) * 4);
    }
  }
  SavePixels(name, strip.GetPixels(), strip.GetWidth(), strip.GetHeight());
}

void F_SpriteCollisionMask(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  CSprite* s = Sprite_Get(id);
  if (!s) return;
  if (!IsBitmapSprite(s)) {
    Error_ShowAction("sprite_collision_mask: not supported for vector sprites", false);
    return;
  }
  // Precise collision is switched on whatever the arguments say; sprite_set_precise can switch it
  // off again.
  s->precise = 1;
  s->separateMasks = SpriteResourceFlag(a, 1);
  s->bboxMode = Arg_GetInt32(a, 2);
  // Mode 2 takes the edges from the script in the order left, top, right, bottom. Mode 1 covers
  // the full frame, and any other value has the box computed.
  if (s->bboxMode == 2) {
    s->bboxLeft = Arg_GetInt32(a, 3);
    s->bboxTop = Arg_GetInt32(a, 4);
    s->bboxRight = Arg_GetInt32(a, 5);
    s->bboxBottom = Arg_GetInt32(a, 6);
  } else if (s->bboxMode == 1) {
    s->bboxLeft = s->bboxTop = 0;
    // The edges are inclusive, so a sprite 32 pixels wide gets left 0 and right 31.
    s->bboxRight = s->width - 1;
    s->bboxBottom = s->height - 1;
  } else {
    s->ComputeBoundingBox();
  }
  MarkInstancesOfSprite(id);
}

void F_SpriteSetOffset(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  CSprite* s = Sprite_Get(id);
  if (!s) return;
  s->originX = Arg_GetInt32(a, 1);
  s->originY = Arg_GetInt32(a, 2);
  // Instance boxes depend on the origin, so the marking has to follow the change.
  MarkInstancesOfSprite(id);
}

void F_SpriteSetBBoxMode(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  CSprite* s = Sprite_Get(id);
  if (!s) return;
  s->bboxMode = Arg_GetInt32(a, 1);
  // Mode 1 takes the full frame and mode 0 has the box computed. Any other value, 2 included,
  // stores the mode but keeps the present edges.
  if (s->bboxMode == 1) {
    s->bboxLeft = s->bboxTop = 0;
    s->bboxRight = s->width - 1;
    s->bboxBottom = s->height - 1;
  } else if (s->bboxMode == 0) {
    s->ComputeBoundingBox();
  }
  MarkInstancesOfSprite(id);
}

void F_SpriteSetBBox(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  CSprite* s = Sprite_Get(id);
  if (!s) return;
  // Storing edges by hand also sets mode 2, the same pairing sprite_collision_mask uses for edges
  // given by the script.
  s->bboxMode = 2;
  s->bboxLeft = Arg_GetInt32(a, 1);
  s->bboxTop = Arg_GetInt32(a, 2);
  s->bboxRight = Arg_GetInt32(a, 3);
  s->bboxBottom = Arg_GetInt32(a, 4);
  MarkInstancesOfSprite(id);
}

void F_SpriteSetPrecise(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  CSprite* s = Sprite_Get(id);
  if (!s) return;
  const bool precise = Arg_GetInt32(a, 1) > 0;
  // A sprite that is not a bitmap can be made precise only if it already has masks. Switching
  // precision off is allowed for every kind. A refusal returns before the flag or any instance is
  // touched.
  if (precise && !IsBitmapSprite(s) && !s->hasMasks) {
    Error_ShowAction("sprite_set_precise: can't set precise collision on vector sprite with no collision masks "
                     "generated",
                     false);
    return;
  }
  s->precise = precise;
  MarkInstancesOfSprite(id);
}

// 0 done; -1 for a sprite that is not a bitmap sprite; 1 for a missing one.
int Prefetch(int32_t id) {
  CSprite* s = Sprite_Get(id);
  if (!s) return 1;
  if (!IsBitmapSprite(s)) return -1;
  // Every frame's texture handle is turned into an id and preloaded. A sprite without frames
  // passes straight through and counts as done.
  for (int32_t i = 0; i < s->frameCount; ++i) Texture_Preload(Texture_HandleToId(s->GetFrameTexture(i)));
  return 0;
}

void F_SpritePrefetch(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t id = Arg_GetInt32(a, 0);
  const int r = Prefetch(id);
  // A missing sprite is logged but still answers 0, like success; only an unsupported kind gives
  // -1.
  if (r == 1) {
    DebugConsole->Output("sprite_prefetch: Sprite id %d not found\n", id);
    SpriteResourceSetReal(result, 0);
  } else if (r == -1) {
    DebugConsole->Output("sprite_prefetch: not supported for vector sprites (sprite id %d)\n", id);
    SpriteResourceSetReal(result, -1);
  } else {
    SpriteResourceSetReal(result, 0);
  }
}

void F_SpritePrefetchMulti(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The raw argument is passed on, and Resource_ForEachIndex calls back with sprite ids. The
  // callback answers true for a prefetched or missing sprite and false for one of an unsupported
  // kind. For a bitmap sprite, a missing id and a vector sprite the answers are true, true and
  // false.
  const bool walked = Resource_ForEachIndex("sprite_prefetch_multi", a[0], [](int32_t id) {
    const int r = Prefetch(id);
    if (r == 1) DebugConsole->Output("sprite_prefetch_multi: Sprite id %d not found\n", id);
    if (r != -1) return true;
    DebugConsole->Output("sprite_prefetch_multi: not supported for vector sprites (sprite id %d)\n", id);
    return false;
  });
  SpriteResourceSetReal(result, walked ? 0 : -1);
}

// Accepts the call, ignores its arguments and answers 0, so scripts using the cache size functions
// keep running without effect.
void F_Zero(RValue* result, CInstance*, CInstance*, int, RValue*) { SpriteResourceSetReal(result, 0); }

// Unlike F_Zero, this leaves a console line and answers -1.
void SpriteResourceF_Unsupported(RValue* result, CInstance*, CInstance*, int, RValue*) {
  DebugConsole->Output("unsupported function\n");
  SpriteResourceSetReal(result, -1);
}

// Each row ties a script name to its handler and argument count. The rows with -1 are those whose
// handlers look at argc themselves to choose between forms. Several names may share one handler.
constexpr FunctionRegistration kSpriteFunctions[] = {
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_name", F_SpriteName, 1},
    {"sprite_get_name", F_SpriteName, 1},
    {"sprite_get_number", SpriteResourceGetter<GetNumber>, 1},
    {"sprite_get_width", SpriteResourceGetter<GetWidth>, 1},
    {"sprite_get_height", SpriteResourceGetter<GetHeight>, 1},
    {"sprite_get_xoffset", SpriteResourceGetter<GetXOffset>, 1},
    {"sprite_get_yoffset", SpriteResourceGetter<GetYOffset>, 1},
    {"sprite_get_bbox_mode", SpriteResourceGetter<GetBBoxMode>, 1},
    {"sprite_get_bbox_left", SpriteResourceGetter<GetBBoxLeft>, 1},
    {"sprite_get_bbox_right", SpriteResourceGetter<GetBBoxRight>, 1},
    {"sprite_get_bbox_top", SpriteResourceGetter<GetBBoxTop>, 1},
    {"sprite_get_bbox_bottom", SpriteResourceGetter<GetBBoxBottom>, 1},
    {"sprite_get_transparent", SpriteResourceGetter<GetTransparent>, 1},
    {"sprite_get_smooth", SpriteResourceGetter<GetSmooth>, 1},
    {"sprite_get_preload", SpriteResourceGetter<GetPreload>, 1},
    {"sprite_get_precise", SpriteResourceGetter<GetPrecise>, 1},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBBox, 5},
    {"sprite_set_precise", F_SpriteSetPrecise, 2},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_add", F_SpriteAdd, -1},
    {"sprite_replace", F_SpriteReplace, -1},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, -1},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, -1},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_save", F_SpriteSave, 3},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_prefetch", F_SpritePrefetch, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1},
    {"sprite_set_cache_size", F_Zero, 2},
    {"sprite_set_cache_size_ext", F_Zero, 3},
    {"font_set_cache_size", F_Zero, 2},
    {"sprite_get_tpe", F_Zero, 2},
    {"sprite_add_sprite", SpriteResourceF_Unsupported, 1},
    {"sprite_replace_sprite", SpriteResourceF_Unsupported, 2},
};

}  // namespace

// The table is a template argument, which is why it must be a constexpr array at namespace scope.
// This is the only function here visible to other source files.
void InitSpriteResourceFunctions() { Function_AddAll<kSpriteFunctions>(); }
