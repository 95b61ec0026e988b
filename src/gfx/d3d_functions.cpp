// Handlers of the "3D.." group: 3D mode and its render states, the four
// projections, the world transform and its stack, the lights, alpha blending
// and flushing; InitD3DFunctions registers them with the matrix and frustum
// functions in the group's order.
#include "gfx/d3d_functions.h"

#include <cmath>
#include <cstdint>

#include "core/args.h"
#include "core/function_table.h"
#include "gfx/gfx_startup.h"
#include "gfx/lights.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "world/error_report.h"

// Reads the payload that the kind tag names; a bool is kept in the same double as a real. Strings,
// undefined values and other kinds fall to 0, so D3DArg_Q reads them as off.
double D3DArg_Number(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return v.real;
    case VALUE_INT32:
      return v.v32;
    case VALUE_INT64:
      return static_cast<double>(v.v64);
    default:
      return 0.0;
  }
}

int64_t D3DArg_ToInt64(double d) {
  // Converting a double that does not fit is undefined in C++, so the range is tested first. The
  // test is negated so that NaN, which fails both comparisons, also takes this exit. The upper
  // bound is excluded because 2 to the 63rd is one more than the largest int64_t.
  if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// 2.5 gives 2 and 3.5 gives 4 in the default rounding mode, where D3DArg_Z gives 2 and 3.
int64_t D3DArg_N(const RValue& v) { return D3DArg_ToInt64(std::nearbyint(D3DArg_Number(v))); }

namespace {

constexpr char kLightIndexMessage[] = "Light index out of range - must be between 0 and 7 (inclusive)";

// The light index of the first argument, or -1 after the range message.
int LightIndex(const RValue& v) {
  // Truncation comes before the range test: -0.5 becomes 0 and 7.9 becomes 7, and both pass, while
  // 8 and -1 are refused. NaN arrives as INT64_MIN and is refused as well.
  const int64_t index = D3DArg_Z(v);
  if (index < 0 || index > 7) {
    Error_ShowAction(kLightIndexMessage, false);
    return -1;
  }
  return static_cast<int>(index);
}

// Forces the top byte to 255 whatever the script passed: 255 becomes 0xFF0000FF.
uint32_t LightColour(const RValue& v) { return static_cast<uint32_t>(D3DArg_Z(v)) | 0xFF000000u; }

// The result is what D3D_SetMode reports for the switch, not the mode asked for.
QZ_HANDLER(F_D3DStart) { RValue_SetReal(result, D3D_SetMode(true) ? 1.0 : 0.0); }
QZ_HANDLER(F_D3DEnd) { RValue_SetReal(result, D3D_SetMode(false) ? 1.0 : 0.0); }

// HandlerArgs fills in missing arguments, so a[0] can be read whatever argc is; a call without
// arguments passes false.
QZ_HANDLER(F_D3DSetPerspective) {
  const HandlerArgs<1> a(argc, args);
  D3D_SetPerspective(D3DArg_Q(a[0]));
}

QZ_HANDLER(F_D3DSetHidden) {
  const HandlerArgs<1> a(argc, args);
  D3D_SetHidden(D3DArg_Q(a[0]));
}

// The depth is handed over as a float with no range check here.
QZ_HANDLER(F_D3DSetDepth) {
  const HandlerArgs<1> a(argc, args);
  D3D_SetDepth(D3DArg_R(a[0]));
}

QZ_HANDLER(F_D3DSetLighting) {
  const HandlerArgs<1> a(argc, args);
  const bool on = D3DArg_Q(a[0]);
  // The wish is stored in LightState as well as applied, so the two must be changed together;
  // setting only one would leave the record and the render state apart.
  LightState.lighting = on;
  D3D_SetLighting(on);
}

QZ_HANDLER(F_D3DSetShading) {
  const HandlerArgs<1> a(argc, args);
  D3D_SetShading(D3DArg_Q(a[0]));
}

// Start and end pass only their low 16 bits: 70000 arrives as 4464.
QZ_HANDLER(F_D3DSetFog) {
  // The colour is rounded while start and end are truncated. The mask also folds negative
  // distances: -1 arrives as 65535.
  const HandlerArgs<4> a(argc, args);
  D3D_SetFog(D3DArg_Q(a[0]), static_cast<uint32_t>(D3DArg_N(a[1])), static_cast<int>(D3DArg_Z(a[2]) & 0xFFFF),
             static_cast<int>(D3DArg_Z(a[3]) & 0xFFFF));
}

QZ_HANDLER(F_D3DSetCulling) {
  const HandlerArgs<1> a(argc, args);
  D3D_SetCulling(D3DArg_Q(a[0]));
}

QZ_HANDLER(F_D3DSetZWriteEnable) {
  const HandlerArgs<1> a(argc, args);
  D3D_SetZWriteEnable(D3DArg_Q(a[0]));
}

// The nine numbers go through in script order, each narrowed to a float.
QZ_HANDLER(F_D3DSetProjection) {
  const HandlerArgs<9> a(argc, args);
  D3D_SetProjection(D3DArg_R(a[0]), D3DArg_R(a[1]), D3DArg_R(a[2]), D3DArg_R(a[3]), D3DArg_R(a[4]), D3DArg_R(a[5]),
                    D3DArg_R(a[6]), D3DArg_R(a[7]), D3DArg_R(a[8]));
}

// The same pattern as F_D3DSetProjection with four more numbers; the count in HandlerArgs must
// stay in step with the highest index read and with the table entry.
QZ_HANDLER(F_D3DSetProjectionExt) {
  const HandlerArgs<13> a(argc, args);
  D3D_SetProjectionExt(D3DArg_R(a[0]), D3DArg_R(a[1]), D3DArg_R(a[2]), D3DArg_R(a[3]), D3DArg_R(a[4]),
                       D3DArg_R(a[5]), D3DArg_R(a[6]), D3DArg_R(a[7]), D3DArg_R(a[8]), D3DArg_R(a[9]),
                       D3DArg_R(a[10]), D3DArg_R(a[11]), D3DArg_R(a[12]));
}

QZ_HANDLER(F_D3DSetProjectionOrtho) {
  const HandlerArgs<5> a(argc, args);
  D3D_SetProjectionOrtho(D3DArg_R(a[0]), D3DArg_R(a[1]), D3DArg_R(a[2]), D3DArg_R(a[3]), D3DArg_R(a[4]));
}

QZ_HANDLER(F_D3DSetProjectionPerspective) {
  const HandlerArgs<5> a(argc, args);
  D3D_SetProjectionPerspective(D3DArg_R(a[0]), D3DArg_R(a[1]), D3DArg_R(a[2]), D3DArg_R(a[3]), D3DArg_R(a[4]));
}

QZ_HANDLER(F_D3DTransformSetIdentity) { D3D_TransformSetIdentity(); }

// One handler body serves each transform that takes three floats. The core function is a template
// argument, so each table entry gets its own plain function pointer without a wrapper written by
// hand.
template <void (*Core)(float, float, float)>
QZ_HANDLER(F_D3DTransformXYZ) {
  const HandlerArgs<3> a(argc, args);
  Core(D3DArg_R(a[0]), D3DArg_R(a[1]), D3DArg_R(a[2]));
}

// The angle is passed on unconverted, in the unit the script used.
template <void (*Core)(float)>
QZ_HANDLER(F_D3DTransformAngle) {
  const HandlerArgs<1> a(argc, args);
  Core(D3DArg_R(a[0]));
}

// Four floats go through in script order to the axis rotations.
template <void (*Core)(float, float, float, float)>
QZ_HANDLER(F_D3DTransformAxis) {
  const HandlerArgs<4> a(argc, args);
  Core(D3DArg_R(a[0]), D3DArg_R(a[1]), D3DArg_R(a[2]), D3DArg_R(a[3]));
}

QZ_HANDLER(F_D3DTransformStackClear) { D3D_TransformStackClear(); }

// Turns the bool of a stack operation into 1 or 0 for the script. The operations take no
// arguments, so nothing is read from args.
template <bool (*Core)()>
QZ_HANDLER(F_D3DTransformStack) {
  RValue_SetReal(result, Core() ? 1.0 : 0.0);
}

QZ_HANDLER(F_D3DLightDefineAmbient) {
  // Unlike its neighbours, this handler checks its argument: a missing or non-numeric one leaves
  // the ambient colour as it was, where reading it as 0 would have set black.
  if (argc < 1 || !args || !RValue_IsNumber(args[0])) return;
  // The top byte is passed as given, without the forced 255 of LightColour.
  Light_SetAmbient(static_cast<uint32_t>(D3DArg_Z(args[0])));
}

QZ_HANDLER(F_D3DLightDefineDirection) {
  const HandlerArgs<5> a(argc, args);
  // The result stays -1 even when the light is defined, so it does not tell success from a refused
  // index.
  RValue_SetReal(result, -1.0);
  const int index = LightIndex(a[0]);
  // LightIndex has already shown the message by now; returning here keeps an index outside 0 to 7
  // from reaching the light functions.
  if (index < 0) return;
  Light_DefineDirection(index, D3DArg_R(a[1]), D3DArg_R(a[2]), D3DArg_R(a[3]), LightColour(a[4]));
}

QZ_HANDLER(F_D3DLightDefinePoint) {
  const HandlerArgs<6> a(argc, args);
  RValue_SetReal(result, -1.0);
  const int index = LightIndex(a[0]);
  if (index < 0) return;
  // Three coordinates and one further float come before the colour, which therefore sits at index
  // 5 rather than 4 as for a directional light.
  Light_DefinePoint(index, D3DArg_R(a[1]), D3DArg_R(a[2]), D3DArg_R(a[3]), D3DArg_R(a[4]), LightColour(a[5]));
}

QZ_HANDLER(F_D3DLightEnable) {
  const HandlerArgs<2> a(argc, args);
  RValue_SetReal(result, -1.0);
  const int index = LightIndex(a[0]);
  if (index < 0) return;
  // The flag is on at 0.5 or more, so 0.4 disables the light.
  Light_Enable(index, D3DArg_Q(a[1]));
}

// Any number whose integer part is not 0 switches blending on.
QZ_HANDLER(F_DrawEnableAlphaBlend) {
  RValue_SetReal(result, 0.0);
  // The count must be exactly one; an extra argument is refused too, where the HandlerArgs
  // handlers do not look at it.
  if (argc != 1 || !args) {
    Error_ShowAction("Illegal argument count", false);
    return;
  }
  if (!RValue_IsNumber(args[0])) {
    Error_ShowAction("Illegal argument type: true/false expected", false);
    return;
  }
  // Truncated rather than tested with D3DArg_Q, so 0.9 switches blending off, and -1 switches it
  // on.
  RenderState_Set(RS_ALPHA_BLEND, static_cast<uint32_t>(D3DArg_Z(args[0])));
}

QZ_HANDLER(F_DrawTextureFlush) {
  RValue_SetReal(result, 0.0);
  // Queued vertices may still need their textures, so they are drawn before the textures are
  // flushed.
  GraphicsFlush();
  Texture_FlushAll();
}

QZ_HANDLER(F_DrawFlush) {
  RValue_SetReal(result, 0.0);
  GraphicsFlush();
}

// Each entry gives the script name, the handler and the argument count. The count is written
// separately from the one in the handler's HandlerArgs, so a change to one needs the other.
constexpr FunctionRegistration kStateFunctions[] = {
    {"d3d_start", F_D3DStart, 0},
    {"d3d_end", F_D3DEnd, 0},
    {"d3d_set_perspective", F_D3DSetPerspective, 1},
    {"d3d_set_hidden", F_D3DSetHidden, 1},
    {"d3d_set_depth", F_D3DSetDepth, 1},
    {"d3d_set_lighting", F_D3DSetLighting, 1},
    {"d3d_set_shading", F_D3DSetShading, 1},
    {"d3d_set_fog", F_D3DSetFog, 4},
    {"d3d_set_culling", F_D3DSetCulling, 1},
    {"d3d_set_zwriteenable", F_D3DSetZWriteEnable, 1},
};

// The set and add forms share handler templates and differ only in the core function named here; a
// wrong name with the same signature would still compile.
constexpr FunctionRegistration kProjectionAndTransformFunctions[] = {
    {"d3d_set_projection", F_D3DSetProjection, 9},
    {"d3d_set_projection_ext", F_D3DSetProjectionExt, 13},
    {"d3d_set_projection_ortho", F_D3DSetProjectionOrtho, 5},
    {"d3d_set_projection_perspective", F_D3DSetProjectionPerspective, 5},
    {"d3d_transform_set_identity", F_D3DTransformSetIdentity, 0},
    {"d3d_transform_set_translation", F_D3DTransformXYZ<D3D_TransformSetTranslation>, 3},
    {"d3d_transform_set_scaling", F_D3DTransformXYZ<D3D_TransformSetScaling>, 3},
    {"d3d_transform_set_rotation_x", F_D3DTransformAngle<D3D_TransformSetRotationX>, 1},
    {"d3d_transform_set_rotation_y", F_D3DTransformAngle<D3D_TransformSetRotationY>, 1},
    {"d3d_transform_set_rotation_z", F_D3DTransformAngle<D3D_TransformSetRotationZ>, 1},
    {"d3d_transform_set_rotation_axis", F_D3DTransformAxis<D3D_TransformSetRotationAxis>, 4},
    {"d3d_transform_add_translation", F_D3DTransformXYZ<D3D_TransformAddTranslation>, 3},
    {"d3d_transform_add_scaling", F_D3DTransformXYZ<D3D_TransformAddScaling>, 3},
    {"d3d_transform_add_rotation_x", F_D3DTransformAngle<D3D_TransformAddRotationX>, 1},
    {"d3d_transform_add_rotation_y", F_D3DTransformAngle<D3D_TransformAddRotationY>, 1},
    {"d3d_transform_add_rotation_z", F_D3DTransformAngle<D3D_TransformAddRotationZ>, 1},
    {"d3d_transform_add_rotation_axis", F_D3DTransformAxis<D3D_TransformAddRotationAxis>, 4},
    {"d3d_transform_stack_clear", F_D3DTransformStackClear, 0},
    {"d3d_transform_stack_empty", F_D3DTransformStack<D3D_TransformStackEmpty>, 0},
    {"d3d_transform_stack_push", F_D3DTransformStack<D3D_TransformStackPush>, 0},
    {"d3d_transform_stack_pop", F_D3DTransformStack<D3D_TransformStackPop>, 0},
    {"d3d_transform_stack_top", F_D3DTransformStack<D3D_TransformStackTop>, 0},
    {"d3d_transform_stack_discard", F_D3DTransformStack<D3D_TransformStackDiscard>, 0},
};

constexpr FunctionRegistration kLightFunctions[] = {
    {"d3d_light_define_ambient", F_D3DLightDefineAmbient, 1},
    {"d3d_light_define_direction", F_D3DLightDefineDirection, 5},
    {"d3d_light_define_point", F_D3DLightDefinePoint, 6},
    {"d3d_light_enable", F_D3DLightEnable, 2},
};

// The first two names lead to the same handler and behave alike.
constexpr FunctionRegistration kBlendAndFlushFunctions[] = {
    {"Ombu_EnableAlphaBlend", F_DrawEnableAlphaBlend, 1},
    {"draw_enable_alphablend", F_DrawEnableAlphaBlend, 1},
    {"draw_texture_flush", F_DrawTextureFlush, 0},
    {"draw_flush", F_DrawFlush, 0},
};

}  // namespace

// The primitives, shapes and models of the group register apart
// (InitD3DPrimitiveFunctions), under the same console category.
void InitD3DFunctions() {
  // The order of these calls is the group's order: the matrix functions must come between the
  // transforms and the lights.
  Function_AddAll<kStateFunctions>();
  Function_AddAll<kProjectionAndTransformFunctions>();
  InitMatrixFunctions();
  Function_AddAll<kLightFunctions>();
  Function_AddAll<kBlendAndFlushFunctions>();
}
