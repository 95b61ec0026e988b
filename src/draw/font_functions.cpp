// Handlers of the font names of the "Resource.." group: queries of a font's
// fields, and fonts added, replaced and deleted at run time (TrueType files
// and sprite fonts).
#include "draw/font_functions.h"

#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "draw/font.h"
#include "draw/graphic_functions.h"
#include "draw/sprite.h"
#include "world/error_report.h"

namespace {

// Shared body of the numeric getters: it looks the font up from argument 0 and passes it to the
// field lambda, whose int result becomes the script's real number. A null from Font_Get selects
// missing instead, so a lambda may dereference its font without a test. Each getter picks its own
// missing value.
template <typename Field>
void Query(RValue* result, int argc, RValue* args, double missing, Field field) {
  const HandlerArgs<1> a(argc, args);
  const CFontTW* font = Font_Get(Arg_GetInt32(a, 0));
  RValue_SetReal(result, font ? field(*font) : missing);
}

}  // namespace

QZ_HANDLER(F_FontExists) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Font_Exists(Arg_GetInt32(a, 0)) ? 1.0 : 0.0);
}

// Goes by the table slot, not the record, so a bad id still yields a string, "<undefined>".
// Scripts can't tell that from a font bearing this name; font_exists can.
QZ_HANDLER(F_FontGetName) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetString(result, Font_GetName(Arg_GetInt32(a, 0)));
}

// Reads the name held in the font record itself. Unlike F_FontGetName it answers a missing font
// with an empty string, and does the same for a record whose name is still null, its initial
// value.
QZ_HANDLER(F_FontGetFontName) {
  const HandlerArgs<1> a(argc, args);
  const CFontTW* font = Font_Get(Arg_GetInt32(a, 0));
  RValue_SetString(result, font && font->GetName() ? font->GetName() : "");
}

QZ_HANDLER(F_FontGetSize) {
  Query(result, argc, args, 0.0, [](const CFontTW& f) { return f.GetSize(); });
}

// A missing font reads as 0, the same as a font that isn't bold.
QZ_HANDLER(F_FontGetBold) {
  Query(result, argc, args, 0.0, [](const CFontTW& f) { return f.GetBold() ? 1 : 0; });
}

QZ_HANDLER(F_FontGetItalic) {
  Query(result, argc, args, 0.0, [](const CFontTW& f) { return f.GetItalic() ? 1 : 0; });
}

// Missing is -1 here rather than 0, because 0 could be a real character code.
QZ_HANDLER(F_FontGetFirst) {
  Query(result, argc, args, -1.0, [](const CFontTW& f) { return f.GetFirst(); });
}

QZ_HANDLER(F_FontGetLast) {
  Query(result, argc, args, -1.0, [](const CFontTW& f) { return f.GetLast(); });
}

// There is no check of the file here: a TrueType file that can't be read leaves a font without
// glyphs, so the returned id alone doesn't prove that the file loaded.
QZ_HANDLER(F_FontAdd) {
  const HandlerArgs<6> a(argc, args);
  const char* name = Arg_GetString(a, 0);
  const int32_t size = Arg_GetInt32(a, 1);
  const bool bold = Arg_GetBool(a, 2), italic = Arg_GetBool(a, 3);
  const int32_t first = Arg_GetInt32(a, 4), last = Arg_GetInt32(a, 5);
  RValue_SetReal(result, Font_Add(name, size, bold, italic, first, last));
}

QZ_HANDLER(F_FontAddSprite) {
  const HandlerArgs<4> a(argc, args);
  const int32_t sprite = Arg_GetInt32(a, 0), first = Arg_GetInt32(a, 1);
  const bool proportional = Arg_GetBool(a, 2);
  const int32_t separation = Arg_GetInt32(a, 3);
  // Tested before the table is touched, since a sprite that doesn't exist would otherwise append
  // an empty font and use up an id. The script gets -1, which is no valid index.
  if (!Sprite_Exists(sprite)) {
    Error_ShowAction("Trying to create font from non-existing sprite.", false);
    RValue_SetReal(result, -1.0);
    return;
  }
  // first indexes the character table: with first 65 and a sprite of 3 frames, the frames stand
  // for table entries 65, 66 and 67.
  RValue_SetReal(result, Font_AddSprite(sprite, first, proportional, separation));
}

QZ_HANDLER(F_FontAddSpriteExt) {
  const HandlerArgs<4> a(argc, args);
  const int32_t sprite = Arg_GetInt32(a, 0);
  const char* characters = Arg_GetString(a, 1);
  const bool proportional = Arg_GetBool(a, 2);
  const int32_t separation = Arg_GetInt32(a, 3);
  if (!Sprite_Exists(sprite)) {
    Error_ShowAction("Trying to create font from non-existing sprite.", false);
    RValue_SetReal(result, -1.0);
    return;
  }
  RValue_SetReal(result, Font_AddSpriteExt(sprite, characters, proportional, separation));
}

QZ_HANDLER(F_FontReplace) {
  const HandlerArgs<7> a(argc, args);
  const int32_t font = Arg_GetInt32(a, 0);
  const char* name = Arg_GetString(a, 1);
  const int32_t size = Arg_GetInt32(a, 2);
  const bool bold = Arg_GetBool(a, 3), italic = Arg_GetBool(a, 4);
  const int32_t first = Arg_GetInt32(a, 5), last = Arg_GetInt32(a, 6);
  // Replacing needs an existing font and never appends one; the id stays the same, so scripts
  // holding it see the new font.
  if (!Font_Exists(font)) {
    Error_ShowAction("Trying to replace non-existing font.", false);
    RValue_SetReal(result, 0.0);
    return;
  }
  RValue_SetReal(result, Font_Replace(font, name, size, bold, italic, first, last) ? 1.0 : 0.0);
}

QZ_HANDLER(F_FontReplaceSprite) {
  const HandlerArgs<5> a(argc, args);
  const int32_t font = Arg_GetInt32(a, 0), sprite = Arg_GetInt32(a, 1), first = Arg_GetInt32(a, 2);
  const bool proportional = Arg_GetBool(a, 3);
  const int32_t separation = Arg_GetInt32(a, 4);
  // Preset to failure so that both error branches below can just report; only the last branch
  // overwrites it.
  RValue_SetReal(result, 0.0);
  // The font is tested before the sprite, so when both are missing only the font's message is
  // shown.
  if (!Font_Exists(font)) {
    Error_ShowAction("Trying to replace non-existing font.", false);
  } else if (!Sprite_Exists(sprite)) {
    Error_ShowAction("Trying to replace font from non-existing sprite.", false);
  } else {
    // Here first is a character code itself, not an index into the character table as in
    // F_FontAddSprite. The two agree only where the table maps a code to itself.
    RValue_SetReal(result, Font_ReplaceSprite(font, sprite, first, proportional, separation) ? 1.0 : 0.0);
  }
}

QZ_HANDLER(F_FontReplaceSpriteExt) {
  const HandlerArgs<5> a(argc, args);
  const int32_t font = Arg_GetInt32(a, 0), sprite = Arg_GetInt32(a, 1);
  const char* characters = Arg_GetString(a, 2);
  const bool proportional = Arg_GetBool(a, 3);
  const int32_t separation = Arg_GetInt32(a, 4);
  RValue_SetReal(result, 0.0);
  if (!Font_Exists(font)) {
    Error_ShowAction("Trying to replace non-existing font.", false);
  } else if (!Sprite_Exists(sprite)) {
    Error_ShowAction("Trying to replace font from non-existing sprite.", false);
  } else {
    RValue_SetReal(result, Font_ReplaceSpriteExt(font, sprite, characters, proportional, separation) ? 1.0 : 0.0);
  }
}

QZ_HANDLER(F_FontDelete) {
  const HandlerArgs<1> a(argc, args);
  const int32_t font = Arg_GetInt32(a, 0);
  if (!Font_Exists(font)) {
    Error_ShowAction("Trying to delete non-existing font.", false);
    RValue_SetReal(result, 0.0);
    return;
  }
  RValue_SetReal(result, Font_Delete(font) ? 1.0 : 0.0);
}

namespace {

// Script name, handler and argument count. The count must equal the N of the handler's
// HandlerArgs<N>, so change both together. Two names share F_FontGetName. The array is constexpr
// with static storage because it is passed below as a template argument.
constexpr FunctionRegistration kFontFunctions[] = {
    {"font_exists", F_FontExists, 1},
    {"font_name", F_FontGetName, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add", F_FontAdd, 6},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace", F_FontReplace, 7},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
};

}  // namespace

void InitFontResourceFunctions() { Function_AddAll<kFontFunctions>(); }
