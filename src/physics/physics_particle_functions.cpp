// Script handlers of the particle layer.
#include <cmath>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "core/value.h"
#include "ds/buffer_table.h"
#include "ds/ds_list.h"
#include "ds/ds_tables.h"
#include "physics/physics_args.h"
#include "physics/physics_particles.h"
#include "physics/physics_world.h"

namespace {

// Lets scripts create, group, change, query and draw the particles of the current room's physics
// world. A handler reads its arguments, gets the world through World, which reports when there is
// none, and passes the work to the world's particle system. Lengths are multiplied by the world's
// scale on the way in and divided by it on the way out, and angles change between degrees and
// radians. A group is built over several calls that share the system's pending state: begin, a
// shape, points for a polygon, then end. The table at the bottom ties script names to handlers.
constexpr double kPi = 3.14159265358979323846;

// The world, or the report under the name the function goes by there.
CPhysicsWorld* World(const char* name, RValue* result) {
  CPhysicsWorld* world = Physics_CurrentWorld();
  // Callers must stop on null. Handlers that give nothing back pass a null result, so for them the
  // report is the only sign; the others leave -1 in the result.
  if (!world) {
    Physics_Report((std::string(name) + "() The current room does not have a physics world representation").c_str());
    if (result) RValue_SetReal(result, -1);
  }
  return world;
}

// The script's colour has red in its lowest byte: 0x0000FF is pure red, 0xFF0000 pure blue.
PhysicsParticleColour ColourOf(int32_t colour, double alpha) {
  PhysicsParticleColour c;
  c.r = static_cast<uint8_t>(colour & 0xFF);
  c.g = static_cast<uint8_t>(colour >> 8 & 0xFF);
  c.b = static_cast<uint8_t>(colour >> 16 & 0xFF);
  const double a = alpha * 255.0;
  // Alpha wraps and is not clamped: 1.0 gives 255, but 2.0 gives 510, whose low byte is 254. The
  // range test comes first because converting a non-finite or too large double to an int is
  // undefined; such values give 0.
  c.a = std::isfinite(a) && std::fabs(a) < 2147483648.0 ? static_cast<uint8_t>(static_cast<int32_t>(a) & 0xFF) : 0;
  return c;
}

// Arguments 1 to 4 are scaled to world units; the flags, colour, alpha and last argument are not.
// The script receives what CreateParticle returns, or -1 without a world.
void F_Create(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  CPhysicsWorld* w = World("physics_particle_create", result);
  if (!w) return;
  const float s = w->scale;
  RValue_SetReal(result, w->Particles().CreateParticle(
                             PhysicsArg_Flags(a, 0), PhysicsArg_Float(a, 1) * s, PhysicsArg_Float(a, 2) * s,
                             PhysicsArg_Float(a, 3) * s, PhysicsArg_Float(a, 4) * s,
                             ColourOf(PhysicsArg_Rounded(a, 5), Arg_GetReal(a, 6)), PhysicsArg_Rounded(a, 7)));
}

void F_Delete(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  if (CPhysicsWorld* w = World("physics_particle_delete", nullptr)) w->Particles().DeleteParticle(PhysicsArg_Rounded(a, 0));
}

// The radius is a length like the centre's coordinates, so it takes the same scale.
void F_DeleteCircle(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  CPhysicsWorld* w = World("physics_particle_delete_region_circle", nullptr);
  if (!w) return;
  const float s = w->scale;
  w->Particles().DeleteParticlesInCircle(PhysicsArg_Float(a, 0) * s, PhysicsArg_Float(a, 1) * s,
                                         s * PhysicsArg_Float(a, 2));
}

void F_DeleteBox(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  CPhysicsWorld* w = World("physics_particle_delete_region_box", nullptr);
  if (!w) return;
  const float s = w->scale;
  w->Particles().DeleteParticlesInBox(PhysicsArg_Float(a, 0) * s, PhysicsArg_Float(a, 1) * s,
                                      PhysicsArg_Float(a, 2) * s, PhysicsArg_Float(a, 3) * s);
}

// The polygon comes from a list holding x and y by turns, in pixels. A missing list is reported
// and an empty one does nothing.
void F_DeletePoly(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  CPhysicsWorld* w = World("physics_particle_delete_region_poly", nullptr);
  if (!w) return;
  CDS_List* list = DsList_Lookup(PhysicsArg_Rounded(a, 0));
  if (!list) {
    Physics_Report("Data structure with index does not exist.");
    return;
  }
  const int32_t n = list->Size();
  if (n < 1) return;
  std::vector<PhysicsVec> points;
  // Only whole pairs are read, so a list of 7 values gives 3 points and its last value is ignored.
  // Points past kPhysicsPolygonMaxPoints are dropped without a report.
  for (int32_t i = 0; 2 * i + 1 < n && points.size() < static_cast<size_t>(kPhysicsPolygonMaxPoints); ++i) {
    const float x = static_cast<float>(Value_ToReal(list->Get(2 * i)));
    const float y = static_cast<float>(Value_ToReal(list->Get(2 * i + 1)));
    points.push_back({x * w->scale, y * w->scale});
  }
  w->Particles().DeleteParticlesInPolygon(points);
}

void F_SetFlags(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  if (CPhysicsWorld* w = World("physics_particle_set_flags", nullptr)) {
    w->Particles().SetParticleFlags(PhysicsArg_Rounded(a, 0), PhysicsArg_Flags(a, 1));
  }
}

void F_SetCategoryFlags(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  if (CPhysicsWorld* w = World("physics_particle_set_category_flags", nullptr)) {
    w->Particles().SetCategoryFlags(PhysicsArg_Rounded(a, 0), PhysicsArg_Flags(a, 1));
  }
}

void F_SetGroupFlags(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CPhysicsWorld* w = World("physics_particle_set_group_flags", nullptr);
  if (!w) return;
  w->Particles().SetGroupFlags(PhysicsArg_Rounded(a, 0), PhysicsArg_Flags(a, 1));
}

void F_GetGroupFlags(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  CPhysicsWorld* w = World("physics_particle_get_group_flags", result);
  if (!w) return;
  const PhysicsParticleGroup* g = w->Particles().Group(PhysicsArg_Rounded(a, 0));
  // A bad group reads as 0, which a script cannot tell from a group with no flags set.
  RValue_SetReal(result, g ? g->groupFlags : 0);
}

void F_GroupBegin(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<12> a(argc, args);
  CPhysicsWorld* w = World("physics_particle_group_begin", nullptr);
  if (!w) return;
  const float s = w->scale;
  // Argument 4, in degrees, changes sign as it becomes radians, so 90 turns into about -1.571;
  // argument 7 is converted without the change of sign. The positions and velocities in 2, 3, 5
  // and 6 are scaled, while argument 10 goes through as given.
  w->Particles().BeginParticleGroup(
      PhysicsArg_Flags(a, 0), PhysicsArg_Flags(a, 1), PhysicsArg_Float(a, 2) * s, PhysicsArg_Float(a, 3) * s,
      static_cast<float>(-Arg_GetReal(a, 4) * kPi / 180.0), PhysicsArg_Float(a, 5) * s, PhysicsArg_Float(a, 6) * s,
      static_cast<float>(Arg_GetReal(a, 7) * kPi / 180.0), ColourOf(PhysicsArg_Rounded(a, 8), Arg_GetReal(a, 9)),
      PhysicsArg_Float(a, 10), PhysicsArg_Rounded(a, 11));
}

// Only stores the shape in the pending group; no particles are made here. The whole shape is
// replaced, so of several shape calls before the end, the last one counts.
void F_GroupCircle(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  CPhysicsWorld* w = World("physics_particle_group_circle", nullptr);
  if (!w) return;
  PhysicsParticleShape shape;
  shape.kind = PhysicsParticleShape::kCircle;
  // The absolute value makes a radius of -20 the same as 20.
  shape.radius = std::fabs(w->scale * PhysicsArg_Float(a, 0));
  w->Particles().pending.shape = shape;
}

void F_GroupBox(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CPhysicsWorld* w = World("physics_particle_group_box", nullptr);
  if (!w) return;
  PhysicsParticleShape shape;
  shape.kind = PhysicsParticleShape::kBox;
  // A half size of exactly 0 is taken as 1 pixel.
  const float hx = PhysicsArg_Float(a, 0), hy = PhysicsArg_Float(a, 1);
  // The test for 0 is made in pixels, before scaling. At a scale of 0.1, a half width of 0 becomes
  // 0.1 world units, and -5 becomes 0.5.
  shape.halfWidth = std::fabs(w->scale * (hx == 0.0f ? 1.0f : hx));
  shape.halfHeight = std::fabs(w->scale * (hy == 0.0f ? 1.0f : hy));
  w->Particles().pending.shape = shape;
}

// Puts a fresh polygon shape in the pending group, so it must come before the calls that add
// points: assigning the shape replaces whatever the earlier one held.
void F_GroupPolygon(RValue*, CInstance*, CInstance*, int, RValue*) {
  CPhysicsWorld* w = World("physics_particle_group_polygon", nullptr);
  if (!w) return;
  PhysicsParticleShape shape;
  shape.kind = PhysicsParticleShape::kPolygon;
  w->Particles().pending.shape = shape;
}

void F_GroupAddPoint(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  if (CPhysicsWorld* w = World("physics_particle_group_add_point", nullptr)) {
    // Points are scaled here one at a time, so the particle system receives them in world units,
    // like the circle's radius and the box's half sizes.
    w->Particles().AddGroupPoint(PhysicsArg_Float(a, 0) * w->scale, PhysicsArg_Float(a, 1) * w->scale);
  }
}

void F_GroupEnd(RValue* result, CInstance*, CInstance*, int, RValue*) {
  if (CPhysicsWorld* w = World("physics_particle_group_end", result)) {
    // The script gets EndParticleGroup's return value, the only result among the calls that build
    // a group.
    RValue_SetReal(result, w->Particles().EndParticleGroup());
  }
}

void F_GroupJoin(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  if (CPhysicsWorld* w = World("physics_particle_group_join", nullptr)) {
    w->Particles().JoinParticleGroups(PhysicsArg_Rounded(a, 0), PhysicsArg_Rounded(a, 1));
  }
}

void F_GroupDelete(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  if (CPhysicsWorld* w = World("physics_particle_group_delete", nullptr)) {
    w->Particles().DeleteParticleGroup(PhysicsArg_Rounded(a, 0));
  }
}

void F_Draw(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  CPhysicsWorld* w = World("physics_particles_draw", nullptr);
  if (!w) return;
  // The inverse scale turns particle positions into pixels. It does not touch the sprite, which
  // keeps its own size whatever the world's scale.
  w->Particles().DrawParticles(w->InverseScale(), PhysicsArg_Flags(a, 0), PhysicsArg_Rounded(a, 1),
                               PhysicsArg_Rounded(a, 2), PhysicsArg_Rounded(a, 3));
}

void F_DrawExt(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<9> a(argc, args);
  CPhysicsWorld* w = World("physics_particles_draw", nullptr);
  if (!w) return;
  // DrawParticlesExt takes a negative alpha as the request for the particles' own colours, so
  // alpha is raised to at least 0 here; without that, a script's -0.5 would ignore the colour
  // argument. The angle is converted from degrees and, unlike the one in F_GroupBegin, keeps its
  // sign.
  w->Particles().DrawParticlesExt(w->InverseScale(), PhysicsArg_Flags(a, 0), PhysicsArg_Rounded(a, 1),
                                  PhysicsArg_Rounded(a, 2), PhysicsArg_Rounded(a, 3), PhysicsArg_Float(a, 4),
                                  PhysicsArg_Float(a, 5), static_cast<float>(Arg_GetReal(a, 6) * kPi / 180.0),
                                  static_cast<uint32_t>(PhysicsArg_Rounded(a, 7)),
                                  std::fmax(0.0f, PhysicsArg_Float(a, 8)));
}

void F_Count(RValue* result, CInstance*, CInstance*, int, RValue*) {
  if (CPhysicsWorld* w = World("physics_particle_count", result)) RValue_SetReal(result, w->Particles().Count());
}

// The buffer of the argument, or "Illegal Buffer Index".
IBuffer* BufferOrReport(int32_t id, RValue* result) {
  // Callers must return on null, as the result has then already been set to -1. It is written
  // without a null check, so unlike World this needs a real result.
  IBuffer* buffer = Buffer_Get(id);
  if (!buffer) {
    Physics_Report("Illegal Buffer Index");
    RValue_SetReal(result, -1);
  }
  return buffer;
}

// Writes the chosen fields of every particle. The result is -1 whether or not anything was
// written, so scripts must look at the buffer and not at the return value.
void F_GetData(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CPhysicsWorld* w = World("physics_particle_data", result);
  if (!w) return;
  IBuffer* buffer = BufferOrReport(PhysicsArg_Rounded(a, 0), result);
  if (!buffer) return;
  w->Particles().GetParticleData(buffer, PhysicsArg_Flags(a, 1), 0, w->Particles().Count(), w->scale);
  RValue_SetReal(result, -1);
}

void F_GetDataParticle(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  CPhysicsWorld* w = World("physics_particle_get_data_particle", result);
  if (!w) return;
  IBuffer* buffer = BufferOrReport(PhysicsArg_Rounded(a, 1), result);
  if (!buffer) return;
  const int32_t index = PhysicsArg_Rounded(a, 0);
  // Only the upper bound is tested here; a negative index is turned away by GetParticleData's own
  // range check. Either way nothing is written and the result is still -1.
  if (index < w->Particles().Count()) {
    w->Particles().GetParticleData(buffer, PhysicsArg_Flags(a, 2), index, index + 1, w->scale);
  }
  RValue_SetReal(result, -1);
}

void F_GroupCount(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  CPhysicsWorld* w = World("physics_particle_group_count", result);
  if (!w) return;
  const PhysicsParticleGroup* g = w->Particles().Group(PhysicsArg_Rounded(a, 0));
  // A bad group counts as 0 particles, while a missing world gives -1.
  RValue_SetReal(result, g ? g->count : 0);
}

void F_GroupGetData(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  CPhysicsWorld* w = World("physics_particle_group_get_data", result);
  if (!w) return;
  IBuffer* buffer = BufferOrReport(PhysicsArg_Rounded(a, 1), result);
  if (!buffer) return;
  // This relies on a group's particles lying next to each other in the system's arrays, from first
  // up to first + count. Code that reorders particles must keep groups together and update first.
  // A bad group leaves the buffer as it was.
  if (const PhysicsParticleGroup* g = w->Particles().Group(PhysicsArg_Rounded(a, 0))) {
    w->Particles().GetParticleData(buffer, PhysicsArg_Flags(a, 2), g->first, g->first + g->count, w->scale);
  }
  RValue_SetReal(result, -1);
}

// The group getters: -1 without a world, 0 for a bad group.
enum GroupValue { kMass, kInertia, kCentreX, kCentreY, kVelX, kVelY, kAngVel, kX, kY, kAngle };

// One body serves ten getters, each instantiated with the value it returns. Mass, inertia, centre
// and velocities come from GroupValues; x, y and angle are read from the group itself.
template <GroupValue Which>
void F_GroupValue(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // Indexed by Which, so the names must stay in the order of GroupValue; otherwise a missing world
  // is reported under another function's name.
  static const char* const names[] = {
      "physics_particle_group_get_mass",   "physics_particle_group_get_inertia", "physics_particle_group_get_centre_x",
      "physics_particle_group_get_centre_y", "physics_particle_group_get_vel_x",  "physics_particle_group_get_vel_y",
      "physics_particle_group_get_ang_vel", "physics_particle_group_get_x",       "physics_particle_group_get_y",
      "physics_particle_group_get_angle"};
  const HandlerArgs<1> a(argc, args);
  CPhysicsWorld* w = World(names[Which], result);
  if (!w) return;
  // The slot is read with PhysicsArg_Cut, where the other group handlers use PhysicsArg_Rounded.
  const int32_t slot = PhysicsArg_Cut(a, 0);
  // The group is looked up before GroupValues is called, so that call is made only for a slot that
  // holds a group.
  const PhysicsParticleGroup* g = w->Particles().Group(slot);
  if (!g) {
    RValue_SetReal(result, 0);
    return;
  }
  const PhysicsParticleGroupValues v = w->Particles().GroupValues(slot);
  const float s = w->scale;
  double out = 0.0;
  // Lengths and speeds are divided by the scale and angles turned into degrees: at a scale of 0.1,
  // a centre of 3.2 reads as 32, and an angle of 1.5708 as about 90. Mass and inertia are returned
  // in the solver's own units.
  switch (Which) {
    case kMass: out = v.mass; break;
    case kInertia: out = v.inertia; break;
    case kCentreX: out = v.centreX / s; break;
    case kCentreY: out = v.centreY / s; break;
    case kVelX: out = v.vx / s; break;
    case kVelY: out = v.vy / s; break;
    case kAngVel: out = v.angularVelocity * 180.0 / kPi; break;
    case kX: out = g->x / s; break;
    case kY: out = g->y / s; break;
    case kAngle: out = g->angle * 180.0 / kPi; break;
  }
  // The arithmetic is done in double and then cut to float precision, so scripts see a float's
  // rounding in the last digits.
  RValue_SetReal(result, static_cast<float>(out));
}

// Shared by F_Get and F_Set. A new value needs a name at the same place in both their tables, a
// case in both switches and its own rows in the registration table.
enum SystemValue { kMaxCount, kRadius, kDensity, kDamping, kGravityScale };

// Reads a setting straight from the system's fields. The radius is the only length among the five,
// so it alone is divided by the scale: 0.5 at a scale of 0.1 reads as 5.
template <SystemValue Which>
void F_Get(RValue* result, CInstance*, CInstance*, int, RValue*) {
  static const char* const names[] = {"physics_particle_max_count", "physics_particle_radius",
                                      "physics_particle_density", "physics_particle_damping",
                                      "physics_particle_gravity_scale"};
  CPhysicsWorld* w = World(names[Which], result);
  if (!w) return;
  const CPhysicsParticleSystem& p = w->Particles();
  switch (Which) {
    case kMaxCount: RValue_SetReal(result, p.maxCount); break;
    case kRadius: RValue_SetReal(result, p.radius / w->scale); break;
    case kDensity: RValue_SetReal(result, p.density); break;
    case kDamping: RValue_SetReal(result, p.damping); break;
    case kGravityScale: RValue_SetReal(result, p.gravityScale); break;
  }
}

// The counterpart of F_Get: it assigns the field directly and gives no result, so the new value is
// seen the next time the solver reads that field.
template <SystemValue Which>
void F_Set(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  static const char* const names[] = {"physics_particle_set_max_count", "physics_particle_set_radius",
                                      "physics_particle_set_density", "physics_particle_set_damping",
                                      "physics_particle_set_gravity_scale"};
  const HandlerArgs<1> a(argc, args);
  CPhysicsWorld* w = World(names[Which], nullptr);
  if (!w) return;
  CPhysicsParticleSystem& p = w->Particles();
  switch (Which) {
    case kMaxCount: p.maxCount = PhysicsArg_Rounded(a, 0); break;
    // FindContacts derives its grid cell and contact distance from this at each search. With a
    // radius of 0 or less it finds no contacts at all.
    case kRadius: p.radius = w->scale * PhysicsArg_Float(a, 0); break;
    case kDensity: p.density = PhysicsArg_Float(a, 0); break;
    case kDamping: p.damping = PhysicsArg_Float(a, 0); break;
    case kGravityScale: p.gravityScale = PhysicsArg_Float(a, 0); break;
  }
}

// Each row holds the script name, the handler and the argument count. The count must agree with
// the handler's HandlerArgs size, and is 0 for handlers that read no arguments. For the templated
// handlers, the value in angle brackets decides what the script name returns or sets, so name and
// value must be paired correctly here.
constexpr FunctionRegistration kPhysicsParticleFunctions[] = {
    {"physics_particle_create", F_Create, 8},
    {"physics_particle_delete", F_Delete, 1},
    {"physics_particle_delete_region_circle", F_DeleteCircle, 3},
    {"physics_particle_delete_region_box", F_DeleteBox, 4},
    {"physics_particle_delete_region_poly", F_DeletePoly, 1},
    {"physics_particle_set_flags", F_SetFlags, 2},
    {"physics_particle_set_category_flags", F_SetCategoryFlags, 2},
    {"physics_particle_set_group_flags", F_SetGroupFlags, 2},
    {"physics_particle_get_group_flags", F_GetGroupFlags, 1},
    {"physics_particle_group_begin", F_GroupBegin, 12},
    {"physics_particle_group_circle", F_GroupCircle, 1},
    {"physics_particle_group_box", F_GroupBox, 2},
    {"physics_particle_group_polygon", F_GroupPolygon, 0},
    {"physics_particle_group_add_point", F_GroupAddPoint, 2},
    {"physics_particle_group_end", F_GroupEnd, 0},
    {"physics_particle_group_join", F_GroupJoin, 2},
    {"physics_particle_group_delete", F_GroupDelete, 1},
    {"physics_particle_draw", F_Draw, 4},
    {"physics_particle_draw_ext", F_DrawExt, 9},
    {"physics_particle_count", F_Count, 0},
    {"physics_particle_get_data", F_GetData, 2},
    {"physics_particle_get_data_particle", F_GetDataParticle, 3},
    {"physics_particle_group_count", F_GroupCount, 1},
    {"physics_particle_group_get_data", F_GroupGetData, 3},
    {"physics_particle_group_get_mass", F_GroupValue<kMass>, 1},
    {"physics_particle_group_get_inertia", F_GroupValue<kInertia>, 1},
    {"physics_particle_group_get_centre_x", F_GroupValue<kCentreX>, 1},
    {"physics_particle_group_get_centre_y", F_GroupValue<kCentreY>, 1},
    {"physics_particle_group_get_vel_x", F_GroupValue<kVelX>, 1},
    {"physics_particle_group_get_vel_y", F_GroupValue<kVelY>, 1},
    {"physics_particle_group_get_ang_vel", F_GroupValue<kAngVel>, 1},
    {"physics_particle_group_get_x", F_GroupValue<kX>, 1},
    {"physics_particle_group_get_y", F_GroupValue<kY>, 1},
    {"physics_particle_group_get_angle", F_GroupValue<kAngle>, 1},
    {"physics_particle_get_max_count", F_Get<kMaxCount>, 0},
    {"physics_particle_get_radius", F_Get<kRadius>, 0},
    {"physics_particle_get_density", F_Get<kDensity>, 0},
    {"physics_particle_get_damping", F_Get<kDamping>, 0},
    {"physics_particle_get_gravity_scale", F_Get<kGravityScale>, 0},
    {"physics_particle_set_max_count", F_Set<kMaxCount>, 1},
    {"physics_particle_set_radius", F_Set<kRadius>, 1},
    {"physics_particle_set_density", F_Set<kDensity>, 1},
    {"physics_particle_set_damping", F_Set<kDamping>, 1},
    {"physics_particle_set_gravity_scale", F_Set<kGravityScale>, 1},
};

}  // namespace

// The table is passed as a template argument, which is why it has to be a constant with static
// storage. The handlers themselves stay private to the unnamed namespace; this function is the way
// to them from outside.
void PhysicsParticle_RegisterFunctions() { Function_AddAll<kPhysicsParticleFunctions>(); }
