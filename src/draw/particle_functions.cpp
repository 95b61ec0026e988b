// Handlers of the "Particle.." group: each reads its arguments as real
// numbers (whole numbers rounded to nearest, ties to even; flags true from
// 0.5) and calls one operation of the particle engine.
#include <cmath>

#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "draw/draw_startup.h"
#include "draw/particles.h"

namespace {

// Connects script calls to the particle engine. A call reaches its handler through the table at
// the end, the handler wraps its arguments, converts them one by one with the small readers here,
// and passes them to a single engine function. Queries and creators write a real into the result,
// while the other handlers leave it as it came. No state is kept here, and ids are not checked, so
// a bad id travels on to the engine function as a plain integer.
double Real(const RValue* a, int i) { return Arg_GetReal(a, i); }

// Clamps before the cast, because converting a double outside the int32 range is undefined in C++.
// The first test is written as a negation so that NaN, for which every comparison is false, also
// ends up as INT32_MIN. For instance 2.5 gives 2, 3.5 gives 4 and 1e12 gives INT32_MAX. An id that
// was NaN therefore arrives as a negative number and not as a valid-looking small one.
int32_t Int(const RValue* a, int i) {
  const double v = std::nearbyint(Real(a, i));
  if (!(v >= -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Wraps where Int clamps, so that the low 32 bits of a colour survive: 4294967551 gives 255, and
// -1 gives 0xFFFFFFFF. The remainder keeps the sign of its input, and the step through int64 makes
// the negative case well defined, as a direct cast from a negative double to an unsigned type is
// not. Infinity and NaN give 0. The colour_rgb and colour_hsv handlers read their channel bounds
// with it too.
uint32_t ParticleColour(const RValue* a, int i) {
  const double v = std::nearbyint(Real(a, i));
  if (!std::isfinite(v)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(v, 4294967296.0)));
}

// Narrows to float without rounding to a whole number or limiting the range, for positions, sizes,
// angles, speeds and alphas.
float F(const RValue* a, int i) { return static_cast<float>(Real(a, i)); }
// A threshold and not a test against zero: 0.4 and any negative number are false, 0.5 and 1 are
// true, and NaN is false because the comparison fails.
bool Flag(const RValue* a, int i) { return Real(a, i) >= 0.5; }

// Defines one handler whose wrapped arguments are called a. The body sees a and the handler's own
// parameters such as result, and may hold commas only inside parentheses, or the preprocessor
// would split it. The count must be at least one more than the highest index the body reads: a
// body that reads a, 7 needs 8. Handlers without script arguments still use 1, as in
// F_PartTypeCreate.
#define QZ_PART(name, count, body)          \
  QZ_HANDLER(name) {                        \
    const HandlerArgs<count> a(argc, args); \
    body;                                   \
  }

// Yes-or-no answers go back as the reals 1 and 0, and created ids as reals as well, with -1 from
// an emitter create whose system does not exist. Watch the argument order when editing: a region
// takes both x bounds before the y bounds, particle creation takes the type before the number with
// the colour between them, and burst and stream also put the type first. The two effect creators
// differ only in the flag that picks the system below or above.
QZ_PART(F_PartTypeCreate, 1, RValue_SetReal(result, ParticleType_Create()))
QZ_PART(F_PartTypeDestroy, 1, ParticleType_Destroy(Int(a, 0)))
QZ_PART(F_PartTypeExists, 1, RValue_SetReal(result, ParticleType_Exists(Int(a, 0)) ? 1 : 0))
QZ_PART(F_PartTypeClear, 1, ParticleType_Clear(Int(a, 0)))
QZ_PART(F_PartTypeShape, 2, ParticleType_SetShape(Int(a, 0), Int(a, 1)))
QZ_PART(F_PartTypeSprite, 5, ParticleType_SetSprite(Int(a, 0), Int(a, 1), Flag(a, 2), Flag(a, 3), Flag(a, 4)))
QZ_PART(F_PartTypeSize, 5, ParticleType_SetSize(Int(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)))
QZ_PART(F_PartTypeScale, 3, ParticleType_SetScale(Int(a, 0), F(a, 1), F(a, 2)))
QZ_PART(F_PartTypeLife, 3, ParticleType_SetLife(Int(a, 0), Int(a, 1), Int(a, 2)))
QZ_PART(F_PartTypeStep, 3, ParticleType_SetStep(Int(a, 0), Int(a, 1), Int(a, 2)))
QZ_PART(F_PartTypeDeath, 3, ParticleType_SetDeath(Int(a, 0), Int(a, 1), Int(a, 2)))
QZ_PART(F_PartTypeSpeed, 5, ParticleType_SetSpeed(Int(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)))
QZ_PART(F_PartTypeDirection, 5, ParticleType_SetDirection(Int(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)))
QZ_PART(F_PartTypeOrientation, 6,
        ParticleType_SetOrientation(Int(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), Flag(a, 5)))
QZ_PART(F_PartTypeGravity, 3, ParticleType_SetGravity(Int(a, 0), F(a, 1), F(a, 2)))
QZ_PART(F_PartTypeColourMix, 3, ParticleType_SetColourMix(Int(a, 0), ParticleColour(a, 1), ParticleColour(a, 2)))
QZ_PART(F_PartTypeColourRGB, 7,
        ParticleType_SetColourRGB(Int(a, 0), ParticleColour(a, 1), ParticleColour(a, 2), ParticleColour(a, 3), ParticleColour(a, 4), ParticleColour(a, 5),
                                  ParticleColour(a, 6)))
QZ_PART(F_PartTypeColourHSV, 7,
        ParticleType_SetColourHSV(Int(a, 0), ParticleColour(a, 1), ParticleColour(a, 2), ParticleColour(a, 3), ParticleColour(a, 4), ParticleColour(a, 5),
                                  ParticleColour(a, 6)))
QZ_PART(F_PartTypeColour1, 2, ParticleType_SetColour1(Int(a, 0), ParticleColour(a, 1)))
QZ_PART(F_PartTypeColour2, 3, ParticleType_SetColour2(Int(a, 0), ParticleColour(a, 1), ParticleColour(a, 2)))
QZ_PART(F_PartTypeColour3, 4, ParticleType_SetColour3(Int(a, 0), ParticleColour(a, 1), ParticleColour(a, 2), ParticleColour(a, 3)))
QZ_PART(F_PartTypeAlpha1, 2, ParticleType_SetAlpha1(Int(a, 0), F(a, 1)))
QZ_PART(F_PartTypeAlpha2, 3, ParticleType_SetAlpha2(Int(a, 0), F(a, 1), F(a, 2)))
QZ_PART(F_PartTypeAlpha3, 4, ParticleType_SetAlpha3(Int(a, 0), F(a, 1), F(a, 2), F(a, 3)))
QZ_PART(F_PartTypeBlend, 2, ParticleType_SetBlend(Int(a, 0), Flag(a, 1)))
QZ_PART(F_PartSystemCreate, 1, RValue_SetReal(result, ParticleSystem_Create()))
QZ_PART(F_PartSystemDestroy, 1, ParticleSystem_Destroy(Int(a, 0)))
QZ_PART(F_PartSystemExists, 1, RValue_SetReal(result, ParticleSystem_Exists(Int(a, 0)) ? 1 : 0))
QZ_PART(F_PartSystemClear, 1, ParticleSystem_Clear(Int(a, 0)))
QZ_PART(F_PartSystemDrawOrder, 2, ParticleSystem_SetDrawOrder(Int(a, 0), Flag(a, 1)))
QZ_PART(F_PartSystemDepth, 2, ParticleSystem_SetDepth(Int(a, 0), F(a, 1)))
QZ_PART(F_PartSystemPosition, 3, ParticleSystem_SetPosition(Int(a, 0), F(a, 1), F(a, 2)))
QZ_PART(F_PartSystemAutomaticUpdate, 2, ParticleSystem_SetAutomaticUpdate(Int(a, 0), Flag(a, 1)))
QZ_PART(F_PartSystemAutomaticDraw, 2, ParticleSystem_SetAutomaticDraw(Int(a, 0), Flag(a, 1)))
QZ_PART(F_PartSystemUpdate, 1, ParticleSystem_Update(Int(a, 0)))
QZ_PART(F_PartSystemDrawit, 1, ParticleSystem_Draw(Int(a, 0)))
QZ_PART(F_PartParticlesCreate, 5, ParticleSystem_CreateParticles(Int(a, 0), F(a, 1), F(a, 2), Int(a, 3), Int(a, 4)))
QZ_PART(F_PartParticlesCreateColour, 6,
        ParticleSystem_CreateParticlesColour(Int(a, 0), F(a, 1), F(a, 2), Int(a, 3), ParticleColour(a, 4), Int(a, 5)))
QZ_PART(F_PartParticlesClear, 1, ParticleSystem_ClearParticles(Int(a, 0)))
QZ_PART(F_PartParticlesCount, 1,
        RValue_SetReal(result, static_cast<double>(ParticleSystem_ParticleCount(Int(a, 0)))))
QZ_PART(F_PartEmitterCreate, 1, RValue_SetReal(result, ParticleEmitter_Create(Int(a, 0))))
QZ_PART(F_PartEmitterDestroy, 2, ParticleEmitter_Destroy(Int(a, 0), Int(a, 1)))
QZ_PART(F_PartEmitterDestroyAll, 1, ParticleEmitter_DestroyAll(Int(a, 0)))
QZ_PART(F_PartEmitterExists, 2, RValue_SetReal(result, ParticleEmitter_Exists(Int(a, 0), Int(a, 1)) ? 1 : 0))
QZ_PART(F_PartEmitterClear, 2, ParticleEmitter_Clear(Int(a, 0), Int(a, 1)))
QZ_PART(F_PartEmitterRegion, 8,
        ParticleEmitter_SetRegion(Int(a, 0), Int(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Int(a, 6), Int(a, 7)))
QZ_PART(F_PartEmitterBurst, 4, ParticleEmitter_Burst(Int(a, 0), Int(a, 1), Int(a, 2), Int(a, 3)))
QZ_PART(F_PartEmitterStream, 4, ParticleEmitter_SetStream(Int(a, 0), Int(a, 1), Int(a, 2), Int(a, 3)))
QZ_PART(F_EffectCreateBelow, 5, Effect_Create(true, Int(a, 0), F(a, 1), F(a, 2), Int(a, 3), ParticleColour(a, 4)))
QZ_PART(F_EffectCreateAbove, 5, Effect_Create(false, Int(a, 0), F(a, 1), F(a, 2), Int(a, 3), ParticleColour(a, 4)))
QZ_PART(F_EffectClear, 1, Effect_Clear())

#undef QZ_PART

constexpr FunctionRegistration kParticleFunctions[] = {
    {"part_type_create", F_PartTypeCreate, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1},
    {"part_type_exists", F_PartTypeExists, 1},
    {"part_type_clear", F_PartTypeClear, 1},
    {"part_type_shape", F_PartTypeShape, 2},
    {"part_type_sprite", F_PartTypeSprite, 5},
    {"part_type_size", F_PartTypeSize, 5},
    {"part_type_scale", F_PartTypeScale, 3},
    {"part_type_life", F_PartTypeLife, 3},
    {"part_type_step", F_PartTypeStep, 3},
    {"part_type_death", F_PartTypeDeath, 3},
    {"part_type_speed", F_PartTypeSpeed, 5},
    {"part_type_direction", F_PartTypeDirection, 5},
    {"part_type_orientation", F_PartTypeOrientation, 6},
    {"part_type_gravity", F_PartTypeGravity, 3},
    {"part_type_color_mix", F_PartTypeColourMix, 3},
    {"part_type_color_rgb", F_PartTypeColourRGB, 7},
    {"part_type_color_hsv", F_PartTypeColourHSV, 7},
    {"part_type_color1", F_PartTypeColour1, 2},
    {"part_type_color2", F_PartTypeColour2, 3},
    {"part_type_color3", F_PartTypeColour3, 4},
    {"part_type_color", F_PartTypeColour3, 4},
    {"part_type_colour_mix", F_PartTypeColourMix, 3},
    {"part_type_colour_rgb", F_PartTypeColourRGB, 7},
    {"part_type_colour_hsv", F_PartTypeColourHSV, 7},
    {"part_type_colour1", F_PartTypeColour1, 2},
    {"part_type_colour2", F_PartTypeColour2, 3},
    {"part_type_colour3", F_PartTypeColour3, 4},
    {"part_type_colour", F_PartTypeColour3, 4},
    {"part_type_alpha1", F_PartTypeAlpha1, 2},
    {"part_type_alpha2", F_PartTypeAlpha2, 3},
    {"part_type_alpha3", F_PartTypeAlpha3, 4},
    {"part_type_alpha", F_PartTypeAlpha3, 4},
    {"part_type_blend", F_PartTypeBlend, 2},
    {"part_system_create", F_PartSystemCreate, 0},
    {"part_system_destroy", F_PartSystemDestroy, 1},
    {"part_system_exists", F_PartSystemExists, 1},
    {"part_system_clear", F_PartSystemClear, 1},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2},
    {"part_system_depth", F_PartSystemDepth, 2},
    {"part_system_position", F_PartSystemPosition, 3},
    {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2},
    {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2},
    {"part_system_update", F_PartSystemUpdate, 1},
    {"part_system_drawit", F_PartSystemDrawit, 1},
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6},
    {"part_particles_clear", F_PartParticlesClear, 1},
    {"part_particles_count", F_PartParticlesCount, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
    {"part_emitter_exists", F_PartEmitterExists, 2},
    {"part_emitter_clear", F_PartEmitterClear, 2},
    {"part_emitter_region", F_PartEmitterRegion, 8},
    {"part_emitter_burst", F_PartEmitterBurst, 4},
    {"part_emitter_stream", F_PartEmitterStream, 4},
    {"effect_create_below", F_EffectCreateBelow, 5},
    {"effect_create_above", F_EffectCreateAbove, 5},
    {"effect_clear", F_EffectClear, 0},
};

}  // namespace

// Registers the whole table in one call. Several names may lead to one handler: the color and
// colour spellings share theirs, part_type_color and part_type_colour mean the three-colour form,
// and part_type_alpha means the three-value form. The number beside a name equals the count in
// that handler's QZ_PART line, except for part_type_create, part_system_create and effect_clear,
// which have 0 here and 1 there. When a handler gains an argument, change both places, and for an
// aliased handler change the row of every alias.
void InitParticleFunctions() { Function_AddAll<kParticleFunctions>(); }
