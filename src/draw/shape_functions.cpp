// Handlers of the shape and primitive drawing functions: each reads its
// arguments in order and hands them to a core of the 2D primitives. None sets
// a result.
#include <array>

#include "core/args.h"
#include "core/value.h"
#include "draw/graphic_functions.h"
#include "draw/path_draw.h"
#include "world/path.h"
#include "gfx/colour.h"
#include "gfx/primitives.h"
#include "world/error_report.h"

namespace {

// The corner radius on both axes for the two round rectangle handlers that take no radii; the two
// Ext handlers read theirs from the arguments instead.
constexpr float kRoundRectRadius = 10.0f;

// The first N arguments as floats, read in order so that a report names the
// first bad one.
template <int N>
std::array<float, N> Floats(const RValue* args) {
  // Left uninitialised on purpose of speed or not, every element is written by the loop before the
  // array is returned. N must not exceed the length of the argument view the caller made.
  std::array<float, N> v;
  for (int i = 0; i < N; ++i) v[i] = Arg_GetFloat(args, i);
  return v;
}

// Reads the colour as a signed 32-bit integer and keeps its bits, so -1 becomes 0xFFFFFFFF rather
// than an error or a clamped value.
uint32_t ShapeColour(const RValue* args, int i) { return static_cast<uint32_t>(Arg_GetInt32(args, i)); }

}  // namespace

// The pattern all the handlers here follow: the HandlerArgs count is one more than the highest
// index read below it, so a new argument means raising that count too.
void F_DrawPoint(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const auto p = Floats<2>(a);
  Graphics_DrawPoint(p[0], p[1]);
}

void F_DrawLine(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  const auto p = Floats<4>(a);
  Graphics_DrawLine(p[0], p[1], p[2], p[3]);
}

void F_DrawLineWidth(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  const auto p = Floats<5>(a);
  Graphics_DrawLineWidth(p[0], p[1], p[2], p[3], p[4]);
}

// The view holds five arguments but only four go through Floats: the fifth is a boolean, read with
// Arg_GetBool after the coordinates, so the reports still come in argument order.
void F_DrawRectangle(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  const auto p = Floats<4>(a);
  Graphics_DrawRectangle(p[0], p[1], p[2], p[3], Arg_GetBool(a, 4));
}

// The same fixed radius goes in for both axes, which makes the corners round; here the last
// argument is a true boolean, unlike in F_DrawRoundRectExt.
void F_DrawRoundRect(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  const auto p = Floats<4>(a);
  Graphics_DrawRoundRect(p[0], p[1], p[2], p[3], kRoundRectRadius, kRoundRectRadius, Arg_GetBool(a, 4));
}

// Registered with 5 arguments, reads 7; the outline is a float compared with 0.
void F_DrawRoundRectExt(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  // Indices 4 and 5 are the two radii. The last value goes through Floats as well, so 0 and any
  // negative number such as -1 count as false.
  const HandlerArgs<7> a(argc, args);
  const auto p = Floats<7>(a);
  Graphics_DrawRoundRect(p[0], p[1], p[2], p[3], p[4], p[5], p[6] > 0.0f);
}

// The outline is a float compared with 0, so 0.3 draws an outline.
void F_DrawTriangle(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  // Three corner points as x, y pairs fill indices 0 to 5, and index 6 is the outline.
  const HandlerArgs<7> a(argc, args);
  const auto p = Floats<7>(a);
  Graphics_DrawTriangle(p[0], p[1], p[2], p[3], p[4], p[5], p[6] > 0.0f);
}

void F_DrawCircle(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  // Centre and radius make three floats, so the flag sits at index 3 here and not at 4 as in the
  // rectangle handlers.
  const auto p = Floats<3>(a);
  Graphics_DrawCircle(p[0], p[1], p[2], Arg_GetBool(a, 3));
}

void F_DrawEllipse(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  const auto p = Floats<4>(a);
  Graphics_DrawEllipse(p[0], p[1], p[2], p[3], Arg_GetBool(a, 4));
}

void F_DrawArrow(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  const auto p = Floats<5>(a);
  Graphics_DrawArrow(p[0], p[1], p[2], p[3], p[4]);
}

void F_DrawButton(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  const auto p = Floats<4>(a);
  Graphics_DrawButton(p[0], p[1], p[2], p[3], Arg_GetBool(a, 4));
}

// The core gets a middle colour between min and max: their even merge.
void F_DrawHealthbar(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  // Eleven arguments in three groups: floats at 0 to 4, colours at 5 to 7, then the direction and
  // two flags at 8 to 10. Each goes into a local first, because C++ leaves the order in which call
  // arguments are evaluated open.
  const HandlerArgs<11> a(argc, args);
  const auto p = Floats<5>(a);
  const uint32_t back = ShapeColour(a, 5);
  const uint32_t min = ShapeColour(a, 6);
  const uint32_t max = ShapeColour(a, 7);
  const int direction = Arg_GetInt32(a, 8);
  const bool showBack = Arg_GetBool(a, 9);
  const bool showBorder = Arg_GetBool(a, 10);
  // The merged colour stands between min and max in the core's parameter list, so the four colours
  // go in as back, min, middle, max.
  Graphics_DrawHealthbar(p[0], p[1], p[2], p[3], p[4], back, min, Colour_Merge(min, max, 0.5f), max, direction,
                         showBack, showBorder);
}

void F_DrawPath(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  // All four arguments are read before the path is looked up, so a bad argument is reported ahead
  // of a missing path.
  const HandlerArgs<4> a(argc, args);
  const int path = Arg_GetInt32(a, 0);
  const float x = Arg_GetFloat(a, 1);
  const float y = Arg_GetFloat(a, 2);
  const bool absolute = Arg_GetBool(a, 3);
  // A missing path is reported and nothing is drawn.
  if (!Path_Exists(path)) {
    Error_ShowAction("Trying to drawn non-existing path.", false);
    return;
  }
  // An absolute path is drawn at its own coordinates: x and y have been read and checked but zeros
  // are passed in their place.
  if (absolute) {
    Path_Draw(path, 0.0f, 0.0f, true);
  } else {
    Path_Draw(path, x, y, false);
  }
}

void F_DrawPointColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const auto p = Floats<2>(a);
  Graphics_DrawPointColour(p[0], p[1], ShapeColour(a, 2));
}

void F_DrawLineColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  const auto p = Floats<4>(a);
  // The first colour is taken into a local before the call, so that it is read before the second
  // one; written as two reads inside the call, their order would be up to the compiler.
  const uint32_t c1 = ShapeColour(a, 4);
  Graphics_DrawLineColour(p[0], p[1], p[2], p[3], c1, ShapeColour(a, 5));
}

void F_DrawLineWidthColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  const auto p = Floats<5>(a);
  const uint32_t c1 = ShapeColour(a, 5);
  Graphics_DrawLineWidthColour(p[0], p[1], p[2], p[3], p[4], c1, ShapeColour(a, 6));
}

void F_DrawRectangleColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  const auto p = Floats<4>(a);
  // The four corner colours are passed on in argument order, and the flag after them is at index
  // 8.
  const uint32_t c1 = ShapeColour(a, 4);
  const uint32_t c2 = ShapeColour(a, 5);
  const uint32_t c3 = ShapeColour(a, 6);
  const uint32_t c4 = ShapeColour(a, 7);
  Graphics_DrawRectangleColour(p[0], p[1], p[2], p[3], c1, c2, c3, c4, Arg_GetBool(a, 8));
}

// Two colours instead of four: the first is for the centre and the second for the edge, the same
// order the circle and ellipse handlers use.
void F_DrawRoundRectColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  const auto p = Floats<4>(a);
  const uint32_t centre = ShapeColour(a, 4);
  const uint32_t edge = ShapeColour(a, 5);
  Graphics_DrawRoundRectColour(p[0], p[1], p[2], p[3], kRoundRectRadius, kRoundRectRadius, centre, edge,
                               Arg_GetBool(a, 6));
}

// Registered with 7 arguments, reads 9.
void F_DrawRoundRectColourExt(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  // Six floats here, the rectangle and then the two radii, which moves the colours to 6 and 7 and
  // the flag to 8.
  const auto p = Floats<6>(a);
  const uint32_t centre = ShapeColour(a, 6);
  const uint32_t edge = ShapeColour(a, 7);
  Graphics_DrawRoundRectColour(p[0], p[1], p[2], p[3], p[4], p[5], centre, edge, Arg_GetBool(a, 8));
}

void F_DrawTriangleColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<10> a(argc, args);
  // One colour for each corner, in the order of the corner points: the colour at index 6 belongs
  // to the point at 0 and 1.
  const auto p = Floats<6>(a);
  const uint32_t c1 = ShapeColour(a, 6);
  const uint32_t c2 = ShapeColour(a, 7);
  const uint32_t c3 = ShapeColour(a, 8);
  Graphics_DrawTriangleColour(p[0], p[1], p[2], p[3], p[4], p[5], c1, c2, c3, Arg_GetBool(a, 9));
}

void F_DrawCircleColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  const auto p = Floats<3>(a);
  const uint32_t centre = ShapeColour(a, 3);
  const uint32_t edge = ShapeColour(a, 4);
  Graphics_DrawCircleColour(p[0], p[1], p[2], centre, edge, Arg_GetBool(a, 5));
}

void F_DrawEllipseColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  const auto p = Floats<4>(a);
  const uint32_t centre = ShapeColour(a, 4);
  const uint32_t edge = ShapeColour(a, 5);
  Graphics_DrawEllipseColour(p[0], p[1], p[2], p[3], centre, edge, Arg_GetBool(a, 6));
}

void F_DrawSetCirclePrecision(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Graphics_SetCirclePrecision(Arg_GetInt32(a, 0));
}

// Begins a primitive that the vertex handlers below add to and F_DrawPrimitiveEnd finishes. The -1
// stands for no texture.
void F_DrawPrimitiveBegin(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Graphics_PrimitiveBegin(Arg_GetInt32(a, 0), -1);
}

// The handle is a 32-bit word: read as signed, so -1 stays "no texture".
void F_DrawPrimitiveBeginTexture(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int kind = Arg_GetInt32(a, 0);
  // The cast keeps the low 32 bits: 0xFFFFFFFF turns into -1, the same value F_DrawPrimitiveBegin
  // passes.
  Graphics_PrimitiveBegin(kind, static_cast<int32_t>(Arg_GetPtrOrInt(a, 1)));
}

// Takes no arguments, so argc and args are not looked at.
void F_DrawPrimitiveEnd(RValue*, CInstance*, CInstance*, int, RValue*) { Graphics_PrimitiveEnd(); }

void F_DrawVertex(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const auto p = Floats<2>(a);
  Graphics_PrimitiveVertex(p[0], p[1]);
}

void F_DrawVertexColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  const auto p = Floats<2>(a);
  // The colour is read before the alpha at index 3, which is a float and can therefore be the
  // single read left inside the call.
  const uint32_t colour = ShapeColour(a, 2);
  Graphics_PrimitiveVertexColour(p[0], p[1], colour, Arg_GetFloat(a, 3));
}

void F_DrawVertexTexture(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  const auto p = Floats<4>(a);
  Graphics_PrimitiveVertexTexture(p[0], p[1], p[2], p[3]);
}

void F_DrawVertexTextureColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  // Position first, then the texture coordinates, all four as floats; colour and alpha follow at 4
  // and 5.
  const auto p = Floats<4>(a);
  const uint32_t colour = ShapeColour(a, 4);
  Graphics_PrimitiveVertexTextureColour(p[0], p[1], p[2], p[3], colour, Arg_GetFloat(a, 5));
}
