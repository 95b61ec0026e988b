// Handlers of the colour and drawing-state functions: the drawing colour and
// alpha, colour values built and taken apart, blend modes, alpha test, colour
// write mask, clearing, and three display flags.
#include <cmath>

#include "core/args.h"
#include "core/value.h"
#include "draw/graphic_functions.h"
#include "gfx/colour.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/textured_quad.h"

uint8_t VectorSprite_AAEnabled = 0;
float VectorSprite_AALevel = 1.0f;

namespace {

void Real(RValue* result, double v) { RValue_SetReal(result, v); }
// Colours and other 32-bit words that may have the top bit set stay positive.
void Unsigned(RValue* result, uint32_t v) { RValue_SetReal(result, static_cast<double>(v)); }
uint32_t Colour(const RValue* args, int i) { return static_cast<uint32_t>(Arg_GetInt32(args, i)); }

}  // namespace

void F_DrawSetColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Graphics_SetColour(Colour(a, 0));
}

void F_DrawSetAlpha(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Graphics_SetAlpha(Arg_GetFloat(a, 0));
}

void F_DrawGetColour(RValue* result, CInstance*, CInstance*, int, RValue*) {
  Real(result, Graphics_GetColour() & 0xFFFFFF);
}

void F_DrawGetAlpha(RValue* result, CInstance*, CInstance*, int, RValue*) { Real(result, Graphics_GetAlpha()); }

// No clamping: a part above 255 spills into the next byte, and the sum wraps
// as a signed 32-bit number.
void F_MakeColourRGB(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const uint32_t r = static_cast<uint32_t>(Arg_GetInt32(a, 0));
  const uint32_t g = static_cast<uint32_t>(Arg_GetInt32(a, 1));
  const uint32_t b = static_cast<uint32_t>(Arg_GetInt32(a, 2));
  Real(result, static_cast<int32_t>((b * 256u + g) * 256u + r));
}

void F_MakeColourHSV(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  ColourTriple hsv;
  for (int i = 0; i < 3; ++i) hsv.b[i] = static_cast<uint8_t>(Arg_GetInt32(a, i));
  Unsigned(result, Colour_FromHSV(hsv));
}

// Truncating division and a remainder with the dividend's sign, so a negative
// colour gives parts in -255..0.
void F_ColourGetRed(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Real(result, Arg_GetInt32(a, 0) % 256);
}

void F_ColourGetGreen(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Real(result, (Arg_GetInt32(a, 0) / 256) % 256);
}

void F_ColourGetBlue(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Real(result, (Arg_GetInt32(a, 0) / 65536) % 256);
}

namespace {

template <int Part>
void HsvPart(RValue* result, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Real(result, Colour_GetHSV(Colour(a, 0)).b[Part]);
}

}  // namespace

void F_ColourGetHue(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { HsvPart<0>(result, argc, args); }
void F_ColourGetSaturation(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  HsvPart<1>(result, argc, args);
}
void F_ColourGetValue(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { HsvPart<2>(result, argc, args); }

void F_MergeColour(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const uint32_t c1 = Colour(a, 0);
  const uint32_t c2 = Colour(a, 1);
  Unsigned(result, Colour_Merge(c1, c2, Arg_GetFloat(a, 2)));
}

void F_DrawSetBlendMode(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Graphics_SetBlendMode(Arg_GetInt32(a, 0));
}

void F_DrawSetBlendModeExt(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const uint32_t src = Colour(a, 0);
  Graphics_SetBlendModeExt(src, Colour(a, 1));
}

void F_DrawSetColourWriteEnable(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  const bool r = Arg_GetBool(a, 0);
  const bool g = Arg_GetBool(a, 1);
  const bool b = Arg_GetBool(a, 2);
  Graphics_SetColourWriteEnable(r, g, b, Arg_GetBool(a, 3));
}

void F_DrawSetAlphaTest(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Graphics_SetAlphaTest(Arg_GetBool(a, 0));
}

void F_DrawSetAlphaTestRefValue(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Graphics_SetAlphaTestRef(Colour(a, 0));
}

void F_DrawGetAlphaTest(RValue* result, CInstance*, CInstance*, int, RValue*) {
  Real(result, Graphics_GetAlphaTest() ? 1.0 : 0.0);
}

void F_DrawGetAlphaTestRefValue(RValue* result, CInstance*, CInstance*, int, RValue*) {
  Unsigned(result, Graphics_GetAlphaTestRef());
}

void F_DrawClear(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Graphics_Clear(Colour(a, 0) | 0xFF000000u);
}

void F_DrawClearAlpha(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const uint32_t colour = Colour(a, 0);
  Graphics_ClearAlpha(colour, Arg_GetFloat(a, 1));
}

void F_ShaderEnableCornerId(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Graphics_CornerIdEnabled = Arg_GetBool(a, 0) ? 1 : 0;
}

void F_DrawEnableSwfAA(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  VectorSprite_AAEnabled = Arg_GetBool(a, 0) ? 1 : 0;
}

// The level is taken without a reader: a real as it is (NaN passes both tests
// and is kept); any other kind through its numeric conversion rather than its
// raw payload bits.
void F_DrawSetSwfAALevel(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1 || !args) return;
  double level = args[0].Kind() == VALUE_REAL ? args[0].real : Value_ToReal(&args[0]);
  if (level < 0.0) {
    level = 0.0;
  } else if (level > 1.0) {
    level = 1.0;
  }
  VectorSprite_AALevel = static_cast<float>(level);
}

void F_DrawGetSwfAALevel(RValue* result, CInstance*, CInstance*, int, RValue*) { Real(result, VectorSprite_AALevel); }
