// Handlers of the font, alignment, text-measuring and text-drawing functions
// of the "Graphic.." group, with the texture and uvs of a font and the
// texture sampler settings.
#include "core/args.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "draw/font.h"
#include "draw/graphic_functions.h"
#include "draw/text.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "world/error_report.h"

namespace {

constexpr char kMissingFont[] = "trying to get texture from non-existing font";

// The text of a draw_text form (argument 2) in its text form, freed after
// the call.
class DrawnText {
 public:
  // The object owns the string made here, so it must live until the drawing call has returned; the
  // handlers keep it as a local for that reason.
  explicit DrawnText(const RValue* args) : text_(Graphics_TextArgument(args)) {}
  ~DrawnText() { MemoryManager_Free(text_); }
  // Two copies would free the same string twice.
  DrawnText(const DrawnText&) = delete;
  DrawnText& operator=(const DrawnText&) = delete;
  // The pointer is only lent: it ends with the object and must not be freed by the user.
  const char* get() const { return text_; }

 private:
  char* text_;
};

// Goes through a signed integer, so a negative number keeps its bit pattern.
uint32_t TextColour(const RValue* a, int i) { return static_cast<uint32_t>(Arg_GetInt32(a, i)); }

}  // namespace

// An id without a font raises no error here; Text_SetFont falls back to the built-in font.
QZ_HANDLER(F_DrawSetFont) {
  const HandlerArgs<1> a(argc, args);
  Text_SetFont(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_DrawSetHAlign) {
  const HandlerArgs<1> a(argc, args);
  Text_SetHAlign(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_DrawSetVAlign) {
  const HandlerArgs<1> a(argc, args);
  Text_SetVAlign(Arg_GetInt32(a, 0));
}

// The two -1 values mean the font's own line height and no wrapping, so only breaks in the text
// itself make new lines.
QZ_HANDLER(F_StringWidth) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Text_GetWidth(Arg_GetString(a, 0), -1, -1));
}

QZ_HANDLER(F_StringHeight) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Text_GetHeight(Arg_GetString(a, 0), -1, -1));
}

// The separation is read to keep the argument order, but Text_GetWidth ignores it; only the wrap
// width can change the result.
QZ_HANDLER(F_StringWidthExt) {
  const HandlerArgs<3> a(argc, args);
  const char* text = Arg_GetString(a, 0);
  const int32_t separation = Arg_GetInt32(a, 1), width = Arg_GetInt32(a, 2);
  RValue_SetReal(result, Text_GetWidth(text, separation, width));
}

// Both numbers count here: the wrap width decides how many lines there are, the separation how far
// apart they lie.
QZ_HANDLER(F_StringHeightExt) {
  const HandlerArgs<3> a(argc, args);
  const char* text = Arg_GetString(a, 0);
  const int32_t separation = Arg_GetInt32(a, 1), width = Arg_GetInt32(a, 2);
  RValue_SetReal(result, Text_GetHeight(text, separation, width));
}

// Draws with the current colour and alpha; DrawnText picks the text out of argument 2 itself, so
// it is given the whole argument list.
QZ_HANDLER(F_DrawText) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0), y = Arg_GetFloat(a, 1);
  const DrawnText text(a);
  Text_Draw(x, y, text.get(), -1, -1);
}

QZ_HANDLER(F_DrawTextExt) {
  const HandlerArgs<5> a(argc, args);
  const float x = Arg_GetFloat(a, 0), y = Arg_GetFloat(a, 1);
  const DrawnText text(a);
  // Argument 3 is the separation and 4 the wrap width; a negative value gives the same default as
  // F_DrawText.
  Text_Draw(x, y, text.get(), Arg_GetInt32(a, 3), Arg_GetInt32(a, 4));
}

QZ_HANDLER(F_DrawTextTransformed) {
  const HandlerArgs<6> a(argc, args);
  const float x = Arg_GetFloat(a, 0), y = Arg_GetFloat(a, 1);
  const DrawnText text(a);
  // Arguments 3 and 4 are the scales and 5 the angle in degrees.
  Text_DrawTransformed(x, y, text.get(), -1, -1, Arg_GetFloat(a, 3), Arg_GetFloat(a, 4), Arg_GetFloat(a, 5));
}

QZ_HANDLER(F_DrawTextExtTransformed) {
  const HandlerArgs<8> a(argc, args);
  const float x = Arg_GetFloat(a, 0), y = Arg_GetFloat(a, 1);
  const DrawnText text(a);
  // The separation and wrap width take places 3 and 4, so the scales and the angle move up by two,
  // to 5, 6 and 7.
  Text_DrawTransformed(x, y, text.get(), Arg_GetInt32(a, 3), Arg_GetInt32(a, 4), Arg_GetFloat(a, 5),
                       Arg_GetFloat(a, 6), Arg_GetFloat(a, 7));
}

QZ_HANDLER(F_DrawTextColour) {
  const HandlerArgs<8> a(argc, args);
  const float x = Arg_GetFloat(a, 0), y = Arg_GetFloat(a, 1);
  const DrawnText text(a);
  // Arguments 3 to 6 are the corner colours, clockwise from the top left, and 7 is the alpha,
  // which replaces the current drawing alpha.
  Text_DrawColour(x, y, text.get(), -1, -1, TextColour(a, 3), TextColour(a, 4), TextColour(a, 5), TextColour(a, 6),
                  Arg_GetFloat(a, 7));
}

QZ_HANDLER(F_DrawTextTransformedColour) {
  const HandlerArgs<11> a(argc, args);
  const float x = Arg_GetFloat(a, 0), y = Arg_GetFloat(a, 1);
  const DrawnText text(a);
  // The scales and the angle come before the colours, so the colours are arguments 6 to 9 and the
  // alpha is 10.
  Text_DrawTransformedColour(x, y, text.get(), -1, -1, Arg_GetFloat(a, 3), Arg_GetFloat(a, 4), Arg_GetFloat(a, 5),
                             TextColour(a, 6), TextColour(a, 7), TextColour(a, 8), TextColour(a, 9), Arg_GetFloat(a, 10));
}

QZ_HANDLER(F_DrawTextExtColour) {
  const HandlerArgs<10> a(argc, args);
  const float x = Arg_GetFloat(a, 0), y = Arg_GetFloat(a, 1);
  const DrawnText text(a);
  Text_DrawColour(x, y, text.get(), Arg_GetInt32(a, 3), Arg_GetInt32(a, 4), TextColour(a, 5), TextColour(a, 6), TextColour(a, 7),
                  TextColour(a, 8), Arg_GetFloat(a, 9));
}

// The longest form: position, text, separation, wrap width, two scales, angle, four colours and
// alpha make 13 arguments, with the colours at 8 to 11.
QZ_HANDLER(F_DrawTextExtTransformedColour) {
  const HandlerArgs<13> a(argc, args);
  const float x = Arg_GetFloat(a, 0), y = Arg_GetFloat(a, 1);
  const DrawnText text(a);
  Text_DrawTransformedColour(x, y, text.get(), Arg_GetInt32(a, 3), Arg_GetInt32(a, 4), Arg_GetFloat(a, 5),
                             Arg_GetFloat(a, 6), Arg_GetFloat(a, 7), TextColour(a, 8), TextColour(a, 9), TextColour(a, 10),
                             TextColour(a, 11), Arg_GetFloat(a, 12));
}

QZ_HANDLER(F_FontGetUvs) {
  const HandlerArgs<1> a(argc, args);
  const CFontTW* font = Font_Get(Arg_GetInt32(a, 0));
  // Without the font only the message is shown; result stays as the caller passed it.
  if (!font) {
    Error_ShowAction(kMissingFont, false);
    return;
  }
  TextureUvs_Create(result, font->GetTexture(), 4);
}

QZ_HANDLER(F_FontGetTexture) {
  const HandlerArgs<1> a(argc, args);
  const CFontTW* font = Font_Get(Arg_GetInt32(a, 0));
  if (!font) {
    Error_ShowAction(kMissingFont, false);
    return;
  }
  // Handed out as a texture handle, where F_FontGetUvs passes the same texture to
  // TextureUvs_Create.
  RValue_SetTextureHandle(result, font->GetTexture());
}

QZ_HANDLER(F_TextureSetInterpolation) {
  const HandlerArgs<1> a(argc, args);
  Graphics_SetInterpolation(Arg_GetBool(a, 0));
}

// The stage is argument 0 and the switch argument 1; the form without a stage takes the switch
// alone.
QZ_HANDLER(F_TextureSetInterpolationExt) {
  const HandlerArgs<2> a(argc, args);
  const int32_t stage = Arg_GetInt32(a, 0);
  Graphics_SetInterpolationStage(stage, Arg_GetBool(a, 1));
}

QZ_HANDLER(F_TextureSetBlending) {
  const HandlerArgs<1> a(argc, args);
  Graphics_SetTextureBlending(Arg_GetBool(a, 0));
}

QZ_HANDLER(F_TextureSetRepeat) {
  const HandlerArgs<1> a(argc, args);
  Graphics_SetRepeat(Arg_GetBool(a, 0));
}

// Takes the stage first, like F_TextureSetInterpolationExt, and passes it on as given.
QZ_HANDLER(F_TextureSetRepeatExt) {
  const HandlerArgs<2> a(argc, args);
  const int32_t stage = Arg_GetInt32(a, 0);
  Graphics_SetRepeatStage(stage, Arg_GetBool(a, 1));
}
