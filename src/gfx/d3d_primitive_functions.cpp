// Handlers of the "3D.." group that draw 3D primitives vertex by vertex and
// the ready-made shapes, and that build, draw, save and load 3D models.
// Numbers are read from the argument's payload without a kind check, as the
// rest of the group does: reals (and bools) by their value, int32 and int64
// by theirs, any other kind as 0. Texture handles alone are checked.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "core/console.h"
#include "gfx/model.h"
#include "gfx/primitives3d.h"
#include "io/load_save.h"

namespace {

// The limit leaves room for a terminator: 1023 characters pass and 1024 are refused, by load and
// save alike.
constexpr size_t kModelPathMax = 1024;

// No bounds check on i: the caller's HandlerArgs<n> must cover it, so a handler that reads index 8
// needs at least HandlerArgs<9>. Missing arguments then read as 0.
double Number(const RValue* a, int i) {
  const RValue& v = a[i];
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return v.real;
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return static_cast<double>(v.v64);
    default: return 0.0;
  }
}

float R(const RValue* a, int i) { return static_cast<float>(Number(a, i)); }

// Rounded to the nearest integer, halves to even; saturates at the int32 range.
int32_t N(const RValue* a, int i) {
  // 2.5 gives 2 and 3.5 gives 4 in the default rounding mode.
  const double r = std::nearbyint(Number(a, i));
  // Only NaN differs from itself. It is caught here because it would fail both range tests below
  // and reach a cast that is undefined for it.
  if (!(r == r)) return INT32_MIN;
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// A flag is on from 0.5 upwards, so 0.4 and negative numbers are off.
bool Q(const RValue* a, int i) { return Number(a, i) >= 0.5; }

// Goes through the argument reader that checks kinds, not through Number. The value is narrowed to
// 32 bits and widened again with its sign, so -1 stays -1.
int64_t P(const RValue* a, int i) { return static_cast<int32_t>(Arg_GetPtrOrInt(a, i)); }

// Passes -1 as the texture, so the same core function serves the untextured and the textured form.
// The primitive kind is rounded, not truncated: 3.6 selects 4.
void F_PrimitiveBegin(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  D3D_PrimitiveBegin(N(a, 0), -1);
}

void F_PrimitiveBeginTexture(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  D3D_PrimitiveBegin(N(a, 0), P(a, 1));
}

// Takes nothing from its arguments; it closes the primitive that an earlier begin call opened.
void F_PrimitiveEnd(RValue*, CInstance*, CInstance*, int, RValue*) { D3D_PrimitiveEnd(); }

// The vertex handlers below follow one layout: position first, then the normal, the texture
// coordinates, and the colour with its alpha, with absent parts simply left out. The indices
// therefore shift from handler to handler.
void F_Vertex(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  D3D_Vertex(R(a, 0), R(a, 1), R(a, 2));
}

// The colour goes through N, so it is rounded and a value above the int32 range saturates to
// 2147483647. The alpha after it stays a float.
void F_VertexColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  D3D_VertexColour(R(a, 0), R(a, 1), R(a, 2), N(a, 3), R(a, 4));
}

void F_VertexTexture(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  D3D_VertexTexture(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4));
}

// Texture coordinates push the colour from index 3 to index 5.
void F_VertexTextureColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  D3D_VertexTextureColour(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), N(a, 5), R(a, 6));
}

void F_VertexNormal(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  D3D_VertexNormal(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5));
}

// The normal's three numbers push the colour to index 6 and its alpha to 7.
void F_VertexNormalColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  D3D_VertexNormalColour(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), N(a, 6), R(a, 7));
}

void F_VertexNormalTexture(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  D3D_VertexNormalTexture(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7));
}

// The longest vertex form: position 0 to 2, normal 3 to 5, texture coordinates 6 and 7, colour 8
// and alpha 9.
void F_VertexNormalTextureColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<10> a(argc, args);
  D3D_VertexNormalTextureColour(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), N(a, 8),
                                R(a, 9));
}

// The shapes take six floats, then the texture handle at index 6, then two more floats. The handle
// is the one argument read with P, so it must not be read with N or R.
void F_DrawBlock(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  D3D_DrawBlock(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), P(a, 6), R(a, 7), R(a, 8));
}

// Follows the block's layout and adds a flag at index 9 and a rounded whole number at index 10,
// which is passed on without a range check here.
void F_DrawCylinder(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<11> a(argc, args);
  D3D_DrawCylinder(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), P(a, 6), R(a, 7), R(a, 8), Q(a, 9),
                   N(a, 10));
}

void F_DrawCone(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<11> a(argc, args);
  D3D_DrawCone(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), P(a, 6), R(a, 7), R(a, 8), Q(a, 9), N(a, 10));
}

// Has no flag, so its whole number sits at index 9, not at 10 as for the cylinder and the cone.
void F_DrawEllipsoid(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<10> a(argc, args);
  D3D_DrawEllipsoid(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), P(a, 6), R(a, 7), R(a, 8), N(a, 9));
}

void F_DrawWall(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  D3D_DrawWall(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), P(a, 6), R(a, 7), R(a, 8));
}

void F_DrawFloor(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  D3D_DrawFloor(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), P(a, 6), R(a, 7), R(a, 8));
}

// The result is the new model's index, which the other model functions take as their first
// argument.
void F_ModelCreate(RValue* result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(result, Model_Create());
}

// The index is rounded and passed on unchecked. A missing argument or one that is not a number
// reads as 0 and so addresses model 0.
void F_ModelDestroy(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Model_Destroy(N(a, 0));
}

void F_ModelClear(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Model_Clear(N(a, 0));
}

// The model and file name of d3d_model_load and d3d_model_save, or false when
// the arguments are not a real and a string.
bool ModelFileArguments(int argc, const RValue* args, int32_t* model, const char** name) {
  // Stricter than the rest of the group: the model must be a real, so an int32 or int64 index is
  // refused although Number would accept it. On false the outputs are left untouched.
  if (argc < 2 || !args || args[0].Kind() != VALUE_REAL || args[1].Kind() != VALUE_STRING) return false;
  *model = N(args, 0);
  *name = args[1].str && args[1].str->text ? args[1].str->text : "";
  return true;
}

// The result has three meanings: -1 for wrong arguments, 0 when no file is found or the path is
// too long, and 1 when a file was found.
void F_ModelLoad(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(result, -1);
  int32_t model = 0;
  const char* name = nullptr;
  if (!ModelFileArguments(argc, args, &model, &name)) return;
  std::string path;
  // The save area is searched first, so a file saved by the game takes the place of a bundled one
  // with the same name. If neither exists, path stays empty, and the test below reports it.
  if (LoadSave_SaveFileExists(name)) {
    path = LoadSave_GetSavePath(name);
  } else if (LoadSave_BundleFileExists(name)) {
    path = LoadSave_GetBundlePath(name);
  }
  if (path.empty() || path.size() >= kModelPathMax) {
    RValue_SetReal(result, 0);
    DebugConsole->Output("d3d_model_load - unable to find file %s\n", name);
    return;
  }
  // Set before the load and not changed after it, so 1 says that a file was found, not that its
  // content was read.
  RValue_SetReal(result, 1);
  Model_Load(model, path.c_str());
}

// The result stays -1 on each path, also after a save. Nothing is printed when the path is
// refused.
void F_ModelSave(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(result, -1);
  int32_t model = 0;
  const char* name = nullptr;
  if (!ModelFileArguments(argc, args, &model, &name)) return;
  // Writes go to the save area only, the place F_ModelLoad looks in first, so a saved model is
  // found again under the same name.
  const std::string path = LoadSave_GetSavePath(name);
  if (path.empty() || path.size() >= kModelPathMax) return;
  // The name may contain folders that do not exist yet; they are created before Model_Save opens
  // the file.
  File_CreateParentDirectories(path);
  Model_Save(model, path.c_str());
}

// The texture is chosen here, at drawing time, and passed with the position. That is why the model
// shape handlers below take no texture handle.
void F_ModelDraw(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  Model_Draw(N(a, 0), R(a, 1), R(a, 2), R(a, 3), P(a, 4));
}

// Both arguments are rounded: the model index first, then the primitive kind.
void F_ModelPrimitiveBegin(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  Model_PrimitiveBegin(N(a, 0), N(a, 1));
}

// Needs the model index, unlike F_PrimitiveEnd, since the primitive belongs to a model and not to
// immediate drawing.
void F_ModelPrimitiveEnd(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Model_PrimitiveEnd(N(a, 0));
}

// The model vertex handlers mirror the immediate ones with the model index put in front, so each
// later index is one higher: the position is at 1 to 3 here, not at 0 to 2.
void F_ModelVertex(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  Model_Vertex(N(a, 0), R(a, 1), R(a, 2), R(a, 3));
}

// The colour is at index 4 and its alpha at 5, against 3 and 4 in F_VertexColour.
void F_ModelVertexColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  Model_VertexColour(N(a, 0), R(a, 1), R(a, 2), R(a, 3), N(a, 4), R(a, 5));
}

void F_ModelVertexTexture(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  Model_VertexTexture(N(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5));
}

void F_ModelVertexTextureColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  Model_VertexTextureColour(N(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), N(a, 6), R(a, 7));
}

void F_ModelVertexNormal(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  Model_VertexNormal(N(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6));
}

// With the model index in front, the normal is at 4 to 6, the colour at 7 and its alpha at 8.
void F_ModelVertexNormalColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  Model_VertexNormalColour(N(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), N(a, 7), R(a, 8));
}

void F_ModelVertexNormalTexture(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  Model_VertexNormalTexture(N(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8));
}

// The same order as F_VertexNormalTextureColour moved up by one, which makes eleven arguments,
// with the colour at 9 and its alpha at 10.
void F_ModelVertexNormalTextureColour(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<11> a(argc, args);
  Model_VertexNormalTextureColour(N(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8),
                                  N(a, 9), R(a, 10));
}

// Also nine arguments, like F_DrawBlock, but in another layout: the model index is added in front
// and the texture handle is dropped, so the two floats after the six coordinates stay at 7 and 8.
void F_ModelBlock(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  Model_Block(N(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8));
}

// The flag and the whole number keep indices 9 and 10 from F_DrawCylinder. The model function is
// given the flag as 1 or 0.
void F_ModelCylinder(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<11> a(argc, args);
  Model_Cylinder(N(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8), Q(a, 9) ? 1 : 0,
                 N(a, 10));
}

void F_ModelCone(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<11> a(argc, args);
  Model_Cone(N(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8), Q(a, 9) ? 1 : 0,
             N(a, 10));
}

// As in the immediate form there is no flag, and the whole number is at index 9.
void F_ModelEllipsoid(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<10> a(argc, args);
  Model_Ellipsoid(N(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8), N(a, 9));
}

void F_ModelWall(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  Model_Wall(N(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8));
}

void F_ModelFloor(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  Model_Floor(N(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8));
}

// The color and colour spellings share a handler, so a change to one name's count must be made to
// both. Each count equals the number in its handler's HandlerArgs.
constexpr FunctionRegistration kPrimitiveFunctions[] = {
    {"d3d_primitive_begin", F_PrimitiveBegin, 1},
    {"d3d_primitive_begin_texture", F_PrimitiveBeginTexture, 2},
    {"d3d_primitive_end", F_PrimitiveEnd, 0},
    {"d3d_vertex", F_Vertex, 3},
    {"d3d_vertex_color", F_VertexColour, 5},
    {"d3d_vertex_colour", F_VertexColour, 5},
    {"d3d_vertex_texture", F_VertexTexture, 5},
    {"d3d_vertex_texture_color", F_VertexTextureColour, 7},
    {"d3d_vertex_texture_colour", F_VertexTextureColour, 7},
    {"d3d_vertex_normal", F_VertexNormal, 6},
    {"d3d_vertex_normal_color", F_VertexNormalColour, 8},
    {"d3d_vertex_normal_colour", F_VertexNormalColour, 8},
    {"d3d_vertex_normal_texture", F_VertexNormalTexture, 8},
    {"d3d_vertex_normal_texture_color", F_VertexNormalTextureColour, 10},
    {"d3d_vertex_normal_texture_colour", F_VertexNormalTextureColour, 10},
    {"d3d_draw_block", F_DrawBlock, 9},
    {"d3d_draw_cylinder", F_DrawCylinder, 11},
    {"d3d_draw_cone", F_DrawCone, 11},
    {"d3d_draw_ellipsoid", F_DrawEllipsoid, 10},
    {"d3d_draw_wall", F_DrawWall, 9},
    {"d3d_draw_floor", F_DrawFloor, 9},
};

// The load and save entries have no HandlerArgs behind them: ModelFileArguments tests argc itself
// and accepts extra arguments.
constexpr FunctionRegistration kModelFunctions[] = {
    {"d3d_model_create", F_ModelCreate, 0},
    {"d3d_model_destroy", F_ModelDestroy, 1},
    {"d3d_model_clear", F_ModelClear, 1},
    {"d3d_model_load", F_ModelLoad, 2},
    {"d3d_model_save", F_ModelSave, 2},
    {"d3d_model_draw", F_ModelDraw, 5},
    {"d3d_model_primitive_begin", F_ModelPrimitiveBegin, 2},
    {"d3d_model_primitive_end", F_ModelPrimitiveEnd, 1},
    {"d3d_model_vertex", F_ModelVertex, 4},
    {"d3d_model_vertex_color", F_ModelVertexColour, 6},
    {"d3d_model_vertex_colour", F_ModelVertexColour, 6},
    {"d3d_model_vertex_texture", F_ModelVertexTexture, 6},
    {"d3d_model_vertex_texture_color", F_ModelVertexTextureColour, 8},
    {"d3d_model_vertex_texture_colour", F_ModelVertexTextureColour, 8},
    {"d3d_model_vertex_normal", F_ModelVertexNormal, 7},
    {"d3d_model_vertex_normal_color", F_ModelVertexNormalColour, 9},
    {"d3d_model_vertex_normal_colour", F_ModelVertexNormalColour, 9},
    {"d3d_model_vertex_normal_texture", F_ModelVertexNormalTexture, 9},
    {"d3d_model_vertex_normal_texture_color", F_ModelVertexNormalTextureColour, 11},
    {"d3d_model_vertex_normal_texture_colour", F_ModelVertexNormalTextureColour, 11},
    {"d3d_model_block", F_ModelBlock, 9},
    {"d3d_model_cylinder", F_ModelCylinder, 11},
    {"d3d_model_cone", F_ModelCone, 11},
    {"d3d_model_ellipsoid", F_ModelEllipsoid, 10},
    {"d3d_model_wall", F_ModelWall, 9},
    {"d3d_model_floor", F_ModelFloor, 9},
};

}  // namespace

// The immediate primitives and shapes are added first, then the models; the order within each
// table is kept as the registration order.
void InitD3DPrimitiveFunctions() {
  Function_AddAll<kPrimitiveFunctions>();
  Function_AddAll<kModelFunctions>();
}
