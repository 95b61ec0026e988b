// Handlers of the background_* functions of the "Resource.." group, over the
// cores of draw/background.h.
#include <cstring>
#include <memory>

#include "core/args.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "core/console.h"
#include "draw/background.h"
#include "gameplay/resource_functions.h"
#include "gfx/bitmap.h"
#include "gfx/read_back.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/view.h"
#include "world/error_report.h"

namespace {

// Implements the background_* script functions as thin handlers that read their arguments, look a
// background up by index, call the core code and write a real or string result. The creating
// handlers reserve an index with Background_New, then fill that background with a colour, a
// gradient or captured pixels. Captures from the screen or a surface pass through a raw pixel
// block, which becomes an IBitmap and is then copied into the background. Several handlers take an
// optional last argument and use argc to tell the forms apart. The table at the end binds the
// names, and InitBackgroundResourceFunctions registers them.
bool Flag(const RValue* a, int i) { return Arg_GetInt32(a, i) > 0; }

void SetReal(RValue* result, double v) { RValue_SetReal(result, v); }

// Takes over the pixel block and frees it whether or not a loader could be made, so callers must
// not use or free it afterwards. The returned bitmap belongs to the caller; null means there was
// no block, no loader or no bitmap.
std::unique_ptr<IBitmap> BlockBitmap(uint8_t* block, int w, int h) {
  if (!block) return nullptr;
  std::unique_ptr<IBitmapLoader> loader(BitmapLoader_Create(block, w, h));
  MemoryManager_Free(block);
  return std::unique_ptr<IBitmap>(loader ? loader->GetBitmap(0) : nullptr);
}

std::unique_ptr<IBitmap> ScreenBitmap(int x, int y, int w, int h) {
  int screenWidth = 0, screenHeight = 0;
  Graphics_GetScreenSize(&screenWidth, &screenHeight);
  // Width and height go in by address and may come back changed, so BlockBitmap has to be given
  // the values as they stand after this call, not the ones the script asked for.
  uint8_t* block = Graphics_ReadScreenPixels(screenWidth, screenHeight, x, y, &w, &h);
  return BlockBitmap(block, w, h);
}

std::unique_ptr<IBitmap> SurfaceBitmap(int surface, int x, int y, int w, int h) {
  // The surface is checked before its texture is looked up, and a zero or negative size is turned
  // away before any pixels are read.
  if (!Surface_Exists(surface) || w <= 0 || h <= 0) return nullptr;
  void* block = Graphics_ReadTexturePixels(Texture_GetTexture(Surface_GetTexture(surface)), x, y, w, h);
  return BlockBitmap(static_cast<uint8_t*>(block), w, h);
}

void F_BackgroundExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  SetReal(result, Background_Exists(Arg_GetInt32(a, 0)) ? 1 : 0);
}

void F_BackgroundName(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetString(result, Background_GetName(Arg_GetInt32(a, 0)));
}

// One handler body for all the simple properties, with the accessor as template argument. A
// missing background gives -1, which a script can tell from a flag that is off: Getter<GetSmooth>
// answers 1, 0 or -1.
template <int32_t (*Get)(const CBackground*)>
void Getter(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const CBackground* b = Background_Get(Arg_GetInt32(a, 0));
  SetReal(result, b ? Get(b) : -1);
}

int32_t GetWidth(const CBackground* b) { return b->width; }
int32_t GetHeight(const CBackground* b) { return b->height; }
// The three flag accessors return 1 or 0 so that they fit the int32_t signature Getter expects.
int32_t GetTransparent(const CBackground* b) { return b->transparent ? 1 : 0; }
int32_t GetSmooth(const CBackground* b) { return b->smooth ? 1 : 0; }
int32_t GetPreload(const CBackground* b) { return b->preload ? 1 : 0; }

// Does nothing, and reports nothing, unless both the target and the source exist.
void F_BackgroundSetAlphaFromBackground(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CBackground* b = Background_Get(Arg_GetInt32(a, 0));
  const CBackground* source = Background_Get(Arg_GetInt32(a, 1));
  if (b && source) b->SetAlphaFromBackground(source);
}

void F_BackgroundAdd(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  // The fourth argument is optional and preload is on without it. The count is tested first so
  // that a missing argument is not mistaken for false.
  const bool preload = argc == 4 ? Arg_GetBool(a, 3) : true;
  SetReal(result, Background_Add(Arg_GetString(a, 0), Arg_GetBool(a, 1), Arg_GetBool(a, 2), preload));
}

void F_BackgroundReplace(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  const int32_t index = Arg_GetInt32(a, 0);
  // The index must already exist, as this changes a background in place. A missing one is reported
  // and gives 0, the same result as a failed replacement.
  if (!Background_Exists(index)) {
    Error_ShowAction("Trying to replace non-existing background.", false);
    SetReal(result, 0);
    return;
  }
  const bool preload = argc == 5 ? Arg_GetBool(a, 4) : true;
  SetReal(result,
          Background_Replace(index, Arg_GetString(a, 1), Arg_GetBool(a, 2), Arg_GetBool(a, 3), preload) ? 1 : 0);
}

// Makes a new background of one colour from width, height and colour, and returns its index. It
// relies on Background_Get finding the index that Background_New has just handed out.
void F_BackgroundCreateColour(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  const int32_t index = Background_New();
  const bool preload = argc == 4 ? Arg_GetBool(a, 3) : true;
  Background_Get(index)->CreateColour(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1),
                                      static_cast<uint32_t>(Arg_GetInt32(a, 2)), preload);
  SetReal(result, index);
}

void F_BackgroundCreateGradient(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  const int32_t index = Background_New();
  // The sixth argument is the optional preload flag; argument 4 comes before it and is passed on
  // as a plain number.
  const bool preload = argc == 6 ? Arg_GetBool(a, 5) : true;
  Background_Get(index)->CreateGradient(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1),
                                        static_cast<uint32_t>(Arg_GetInt32(a, 2)),
                                        static_cast<uint32_t>(Arg_GetInt32(a, 3)), Arg_GetInt32(a, 4), preload);
  SetReal(result, index);
}

void F_BackgroundCreateFromScreen(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  const int32_t index = Background_New();
  // The result is set before anything can go wrong, so the script gets the new index even when no
  // image could be captured; the background then has no picture from this call.
  SetReal(result, index);
  bool transparent, smooth, preload;
  int copyMode;
  // The long form names all three flags and uses copy mode 0. The short form has no preload flag,
  // turns preload off, and picks the mode from transparency: with argument 4 at 0 the mode is 1,
  // otherwise, when it is above 0, the mode is 0.
  if (argc == 7) {
    transparent = Flag(a, 4);
    smooth = Flag(a, 5);
    preload = Flag(a, 6);
    copyMode = 0;
  } else if (argc == 6) {
    transparent = Flag(a, 4);
    smooth = Flag(a, 5);
    preload = false;
    copyMode = transparent ? 0 : 1;
  } else {
    return;
  }
  const auto image = ScreenBitmap(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), Arg_GetInt32(a, 3));
  if (image) Background_Get(index)->CreateFromBitmap(image.get(), transparent, smooth, preload, copyMode);
}

void F_BackgroundCreateFromSurface(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  const int32_t index = Background_New();
  SetReal(result, index);
  const bool transparent = Arg_GetBool(a, 5), smooth = Arg_GetBool(a, 6);
  // Without the eighth argument preload is on here, whereas the short form of the screen version
  // turns it off. The copy mode follows the same rule in both: 1 just for the short form without
  // transparency.
  const bool preload = argc == 8 ? Arg_GetBool(a, 7) : true;
  const int copyMode = argc == 8 ? 0 : (transparent ? 0 : 1);
  const auto image = SurfaceBitmap(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), Arg_GetInt32(a, 3),
                                   Arg_GetInt32(a, 4));
  // A missing surface or an empty area gives no image, and the new background is left as
  // Background_New made it.
  if (image) Background_Get(index)->CreateFromBitmap(image.get(), transparent, smooth, preload, copyMode);
}

void F_BackgroundDelete(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t index = Arg_GetInt32(a, 0);
  // Reports an index that does not exist and answers 0; otherwise the result tells whether
  // Background_Delete succeeded.
  if (!Background_Exists(index)) {
    Error_ShowAction("Trying to delete non-existing background.", false);
    SetReal(result, 0);
    return;
  }
  SetReal(result, Background_Delete(index) ? 1 : 0);
}

void F_BackgroundDuplicate(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t index = Arg_GetInt32(a, 0);
  if (!Background_Exists(index)) {
    Error_ShowAction("Trying to duplicate non-existing background.", false);
    // Failure is -1 here but 0 for delete and replace, because this function returns an index
    // while those return a success flag.
    SetReal(result, -1);
    return;
  }
  SetReal(result, Background_Duplicate(index));
}

void F_BackgroundAssign(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  // No check is made beforehand; Background_Assign judges both indices itself and a failure is
  // reported here. The script gets no result value.
  if (!Background_Assign(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1))) {
    Error_ShowAction("Error assigning a background.", false);
  }
}

void F_BackgroundSave(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const CBackground* b = Background_Get(Arg_GetInt32(a, 0));
  const char* name = Arg_GetString(a, 1);
  // A missing background and a missing file name share one message.
  if (!b || !name) {
    Error_ShowAction("Trying to save non-existing background bitmap.", false);
    return;
  }
  // A background can exist without usable pixels. That case goes to the debug console and not to
  // the error report, and no file is written.
  if (!b->bitmap || !b->bitmap->IsValid()) {
    DebugConsole->Output("background_save() failed - no bitmap data available\n");
    return;
  }
  const CBitmap32& bitmap = *b->bitmap;
  const size_t bytes = bitmap.GetSize();
  // The pixels are copied because Pixels_SwapRedBlue works in place; swapping the background's own
  // bitmap would change its colours for later use.
  auto* block = static_cast<uint8_t*>(QZ_ALLOC(bytes));
  std::memcpy(block, bitmap.GetPixels(), bytes);
  Pixels_SwapRedBlue(block, bitmap.GetWidth(), bitmap.GetHeight());
  write_png_file(name, block, bitmap.GetWidth(), bitmap.GetHeight());
  MemoryManager_Free(block);
}

void F_BackgroundPrefetch(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t index = Arg_GetInt32(a, 0);
  // The texture handle is turned into a texture id before preloading. A missing background is
  // noted on the console, and the result is 0 either way.
  if (const CBackground* b = Background_Get(index)) {
    Texture_Preload(Texture_HandleToId(b->GetTexture()));
  } else {
    DebugConsole->Output("background_prefetch: Background id %d not found\n", index);
  }
  SetReal(result, 0);
}

void F_BackgroundPrefetchMulti(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // Runs the same preload for each index that Resource_ForEachIndex takes from the argument. The
  // callback returns true for a missing background too, which is just noted on the console.
  const bool walked = Resource_ForEachIndex("background_prefetch_multi", a[0], [](int32_t index) {
    if (const CBackground* b = Background_Get(index)) {
      Texture_Preload(Texture_HandleToId(b->GetTexture()));
    } else {
      DebugConsole->Output("background_prefetch_multi: Background id %d not found\n", index);
    }
    return true;
  });
  // The -1 stands for a walk that reported failure, not for single backgrounds that were missing.
  SetReal(result, walked ? 0 : -1);
}

// Keeps the names bound to it callable: a script that uses one gets a console line and -1.
void F_Unsupported(RValue* result, CInstance*, CInstance*, int, RValue*) {
  DebugConsole->Output("unsupported function\n");
  SetReal(result, -1);
}

// A count of -1 marks the functions whose number of arguments varies, and their handlers test argc
// themselves. Some names are aliases, such as background_name with background_get_name and the two
// spellings of colour, so a change to such a handler affects both.
constexpr FunctionRegistration kBackgroundFunctions[] = {
    {"background_exists", F_BackgroundExists, 1},
    {"background_name", F_BackgroundName, 1},
    {"background_get_name", F_BackgroundName, 1},
    {"background_get_width", Getter<GetWidth>, 1},
    {"background_get_height", Getter<GetHeight>, 1},
    {"background_get_transparent", Getter<GetTransparent>, 1},
    {"background_get_smooth", Getter<GetSmooth>, 1},
    {"background_get_preload", Getter<GetPreload>, 1},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2},
    {"background_add", F_BackgroundAdd, -1},
    {"background_replace", F_BackgroundReplace, -1},
    {"background_create_color", F_BackgroundCreateColour, -1},
    {"background_create_colour", F_BackgroundCreateColour, -1},
    {"background_create_gradient", F_BackgroundCreateGradient, -1},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, -1},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, -1},
    {"background_delete", F_BackgroundDelete, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1},
    {"background_assign", F_BackgroundAssign, 2},
    {"background_save", F_BackgroundSave, 2},
    {"background_prefetch", F_BackgroundPrefetch, 1},
    {"background_prefetch_multi", F_BackgroundPrefetchMulti, 1},
    {"background_add_background", F_Unsupported, 1},
    {"background_replace_background", F_Unsupported, 2},
};

}  // namespace

void InitBackgroundResourceFunctions() { Function_AddAll<kBackgroundFunctions>(); }
