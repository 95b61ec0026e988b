// Script handlers of the physics world, fixtures, binding, bodies, overlap
// tests and debug drawing.
#include <cmath>
#include <cstdio>

#include "core/function_table.h"
#include "core/value.h"
#include "physics/physics_args.h"
#include "physics/physics_body.h"
#include "physics/physics_fixture.h"
#include "physics/physics_world.h"
#include "world/error_report.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/room.h"
#include "world/run_state.h"
#include "world/instance_self.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";

// The current room's world, or the report for a setting function.
CPhysicsWorld* SettingWorld() {
  // A missing room and a missing world get different reports. Null means that the report has
  // already been made, so callers simply do nothing.
  CRoom* room = g_runState.currentRoom;
  if (!room) {
    Physics_Report(kNoRoom);
    return nullptr;
  }
  if (!room->physicsWorld) Physics_Report(kPhysicsNoWorld);
  return room->physicsWorld;
}

// Used by handlers that need the scale or the world itself, where a missing room is not told apart
// from a missing world. The report is made here, so callers only test for null.
CPhysicsWorld* WorldOrReport() {
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) Physics_Report(kPhysicsNoWorld);
  return world;
}

CPhysicsFixture* FixtureOrReport(const RValue* a) {
  // The fixture id is argument 0 in each handler that uses this helper, so only the arguments
  // after it differ.
  CPhysicsFixture* f = PhysicsFixture_Find(PhysicsArg_Rounded(a, 0));
  if (!f) Physics_Report(kPhysicsNoFixture);
  return f;
}

// The caller's body record, or the report.
CPhysicsObject* BodyOrReport(CInstance* self) {
  // No caller, no record and a record without a body are treated alike, so code that gets a record
  // back can use its body without another test.
  CPhysicsObject* record = self ? self->physicsObject : nullptr;
  if (!record || !record->body) {
    Physics_Report(kPhysicsNoBody);
    return nullptr;
  }
  return record;
}

void F_PhysicsWorldCreate(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  CRoom* room = g_runState.currentRoom;
  if (!room) {
    Physics_Report(kNoRoom);
    return;
  }
  const float scale = PhysicsArg_Float(a, 0);
  if (room->physicsWorld) {
    // Bodies keep their metres: their pixels change with the scale.
    room->physicsWorld->scale = scale;
    // A second call keeps the world and its bodies, but puts the update speed back to the room's
    // speed, replacing a value set through physics_world_update_speed. Gravity, iterations and the
    // pause flag are not touched.
    room->physicsWorld->updateSpeed = room->speed;
    return;
  }
  room->physicsWorld = new CPhysicsWorld(scale, room->speed);
}

void F_PhysicsWorldGravity(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  if (CPhysicsWorld* world = SettingWorld()) world->SetGravity(PhysicsArg_Float(a, 0), PhysicsArg_Float(a, 1));
}

void F_PhysicsWorldUpdateSpeed(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The update speed set here lasts until the next physics_world_create in this room, which writes
  // the room's speed over it.
  if (CPhysicsWorld* world = SettingWorld()) world->updateSpeed = PhysicsArg_Rounded(a, 0);
}

void F_PhysicsWorldUpdateIterations(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  if (CPhysicsWorld* world = SettingWorld()) world->iterations = PhysicsArg_Rounded(a, 0);
}

void F_PhysicsPauseEnable(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // Looks the world up directly instead of through WorldOrReport, because this function has a
  // report text of its own.
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) {
    Physics_Report("physics_pause_enable() The current room does not have a physics world representation");
    return;
  }
  world->paused = PhysicsArg_Flag(a, 0) ? 1 : 0;
}

void F_PhysicsFixtureCreate(RValue* result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(result, PhysicsFixture_Create()->id);
}

void F_PhysicsFixtureSetKinematic(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // There is no flag argument: the call can only switch this on, and no handler in the table below
  // switches it off again.
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->kinematic = 1;
}

void F_PhysicsFixtureSetAwake(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->awake = PhysicsArg_Flag(a, 1) ? 1 : 0;
}

// One handler body for the plain float settings. The field is a template argument, so each table
// entry becomes a function of its own with the common handler signature. Values are stored as
// given, without a range check or the world's scale.
template <float CPhysicsFixture::*Field>
void SetFixtureReal(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->*Field = PhysicsArg_Float(a, 1);
}

void F_PhysicsFixtureSetCollisionGroup(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  // The cast keeps the low 16 bits, so a group outside -32768 to 32767 wraps: 65537 becomes 1.
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->group = static_cast<int16_t>(PhysicsArg_Rounded(a, 1));
}

void F_PhysicsFixtureSetSensor(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->sensor = PhysicsArg_Flag(a, 1) ? 1 : 0;
}

void F_PhysicsFixtureSetCircleShape(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CPhysicsFixture* f = FixtureOrReport(a);
  // The world is looked up only when the fixture exists, so a call with both missing makes one
  // report, not two. The shape setters that take lengths, and the point adder, follow the same
  // pattern.
  CPhysicsWorld* world = f ? WorldOrReport() : nullptr;
  // Pixels become metres at the moment of the call: a radius of 16 at a scale of 0.1 is stored as
  // 1.6. Changing the world's scale later does not convert descriptions already stored.
  if (world) f->SetCircleShape(PhysicsArg_Float(a, 1) * world->scale);
}

void F_PhysicsFixtureSetBoxShape(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  CPhysicsFixture* f = FixtureOrReport(a);
  CPhysicsWorld* world = f ? WorldOrReport() : nullptr;
  // The two sizes are half extents, so 16 and 8 describe a box of 32 by 16 pixels.
  if (world) f->SetBoxShape(PhysicsArg_Float(a, 1) * world->scale, PhysicsArg_Float(a, 2) * world->scale);
}

void F_PhysicsFixtureSetEdgeShape(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  CPhysicsFixture* f = FixtureOrReport(a);
  CPhysicsWorld* world = f ? WorldOrReport() : nullptr;
  if (!world) return;
  const float s = world->scale;
  // Both end points are given at once and replace the point list; an edge accepts no further
  // points through physics_fixture_add_point.
  f->SetEdgeShape(PhysicsArg_Float(a, 1) * s, PhysicsArg_Float(a, 2) * s, PhysicsArg_Float(a, 3) * s,
                  PhysicsArg_Float(a, 4) * s);
}

void F_PhysicsFixtureSetPolygonShape(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // No world is needed because no length is converted yet; that happens as each point is added.
  // Calling this again empties the list, so it has to come before the points.
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->SetPolygonShape();
}

void F_PhysicsFixtureSetChainShape(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  // Starts an empty chain, so the points must follow this call. The flag only records whether the
  // chain is closed; the first point need not be added a second time to store it.
  if (CPhysicsFixture* f = FixtureOrReport(a)) f->SetChainShape(PhysicsArg_Flag(a, 1));
}

void F_PhysicsFixtureAddPoint(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  CPhysicsFixture* f = FixtureOrReport(a);
  CPhysicsWorld* world = f ? WorldOrReport() : nullptr;
  if (!world) return;
  // One report covers several refusals: a ninth polygon point, a failed convexity test, and a
  // circle, edge, box or unset shape. After a failed convexity test the user sees two reports,
  // since that test makes its own first, and the point stays in the list.
  if (!f->AddPoint(PhysicsArg_Float(a, 1) * world->scale, PhysicsArg_Float(a, 2) * world->scale)) {
    Physics_Report("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
  }
}

void F_PhysicsFixtureDelete(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The answer is dropped, so deleting an unknown id passes without a report, unlike the setters.
  PhysicsFixture_Delete(PhysicsArg_Rounded(a, 0));
}

// Shared by both bind handlers. The fixture is checked before the world, and either failure
// reports and gives -1; a target that matches no instance also gives -1, but without a report from
// here.
int32_t PhysicsFixture_BindToTarget(int32_t id, int32_t target, CInstance* self, float ox, float oy) {
  CPhysicsFixture* fixture = PhysicsFixture_Find(id);
  if (!fixture) {
    Physics_Report(kPhysicsNoFixture);
    return -1;
  }
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) {
    Physics_Report(kNoBindWorld);
    return -1;
  }
  int32_t result = -1;
  Physics_ForTarget(target, self, "", [&](CInstance* inst) {
    // The result is overwritten for each instance visited, so when the target stands for several,
    // the caller gets the answer of the last one.
    result = world->BindFixture(fixture, inst, ox, oy);
    return true;
  });
  return result;
}

void F_PhysicsFixtureBind(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  // The plain bind is the extended one with a zero offset.
  RValue_SetReal(result, PhysicsFixture_BindToTarget(PhysicsArg_Rounded(a, 0), PhysicsArg_Rounded(a, 1), self, 0, 0));
}

void F_PhysicsFixtureBindExt(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  // The offset is handed on as the script gave it; no scale is applied at this level, unlike the
  // lengths in the shape setters.
  RValue_SetReal(result, PhysicsFixture_BindToTarget(PhysicsArg_Rounded(a, 0), PhysicsArg_Rounded(a, 1), self,
                                                     PhysicsArg_Float(a, 2), PhysicsArg_Float(a, 3)));
}

void F_PhysicsRemoveFixture(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  // Set before the world check so that the early return still leaves an answer.
  RValue_SetReal(result, -1);
  if (!Physics_CurrentWorld()) {
    Physics_Report(kNoBindWorld);
    return;
  }
  const int32_t index = PhysicsArg_Rounded(a, 1);
  // Three answers are possible: 1 when the fixture was removed, 0 when RemoveFixture refused the
  // index, and -1 when no visited instance had a physics record. With several targets, the last
  // one that has a record decides.
  double answer = -1;
  Physics_ForTarget(PhysicsArg_Rounded(a, 0), self, "", [&](CInstance* inst) {
    if (inst->physicsObject) answer = inst->physicsObject->RemoveFixture(index) ? 1 : 0;
    return true;
  });
  RValue_SetReal(result, answer);
}

// The body functions that need the world besides the body.
CPhysicsObject* BodyInWorld(CInstance* self, CPhysicsWorld** world) {
  // The body is checked first and the world only after it, so at most one report is made. The
  // world pointer is written only once a body is found, which is why callers start it at null.
  CPhysicsObject* record = BodyOrReport(self);
  if (!record) return nullptr;
  *world = WorldOrReport();
  return *world ? record : nullptr;
}

// The two flags choose one of four record methods at compile time; argument reading and checks are
// common to the force and impulse functions, local or not.
template <bool Local, bool Impulse>
void ApplyVector(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  CPhysicsWorld* world = nullptr;
  CPhysicsObject* record = BodyInWorld(self, &world);
  if (!record) return;
  const float s = world->scale;
  // Only the point is a position and is converted to metres: x = 100 at a scale of 0.1 becomes 10.
  // The vector goes through unscaled, so the same force values act alike at any scale.
  const b2Vec2 point(PhysicsArg_Float(a, 0) * s, PhysicsArg_Float(a, 1) * s);
  const b2Vec2 vector(PhysicsArg_Float(a, 2), PhysicsArg_Float(a, 3));
  if (Local) {
    Impulse ? record->ApplyLocalImpulse(point, vector) : record->ApplyLocalForce(point, vector);
  } else {
    Impulse ? record->ApplyImpulse(point, vector) : record->ApplyForce(point, vector);
  }
}

void F_PhysicsApplyTorque(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // Needs no scale, so only the body is checked.
  if (CPhysicsObject* record = BodyOrReport(self)) record->ApplyTorque(PhysicsArg_Float(a, 0));
}

void F_PhysicsApplyAngularImpulse(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  CPhysicsWorld* world = nullptr;
  // The world is not used for the value, but going through BodyInWorld means that a missing world
  // is reported and nothing is applied.
  if (CPhysicsObject* record = BodyInWorld(self, &world)) record->ApplyAngularImpulse(PhysicsArg_Float(a, 0));
}

void F_PhysicsMassProperties(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  CPhysicsWorld* world = nullptr;
  CPhysicsObject* record = BodyInWorld(self, &world);
  if (!record) return;
  // Only arguments 1 and 2 are lengths and take the scale; the first and last go through
  // unchanged.
  record->SetMassData(PhysicsArg_Float(a, 0), PhysicsArg_Float(a, 1) * world->scale,
                      PhysicsArg_Float(a, 2) * world->scale, PhysicsArg_Float(a, 3));
}

// The getter is a template argument, so friction, density and restitution share this body. The -1
// stored first is the answer when the caller has no body.
template <float (CPhysicsObject::*Get)(int32_t) const>
void GetMaterial(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, -1);
  CPhysicsObject* record = BodyOrReport(self);
  if (record) RValue_SetReal(result, (record->*Get)(PhysicsArg_Rounded(a, 0)));
}

template <void (CPhysicsObject::*Set)(int32_t, float)>
void SetMaterial(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  // The answer is 0 whether or not the value was set; a missing body shows only through the
  // report.
  RValue_SetReal(result, 0);
  if (CPhysicsObject* record = BodyOrReport(self)) (record->*Set)(PhysicsArg_Rounded(a, 0), PhysicsArg_Float(a, 1));
}

void F_PhysicsTestOverlap(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  RValue_SetReal(result, 0);
  CPhysicsWorld* world = nullptr;
  if (!BodyInWorld(self, &world)) return;
  const float s = world->scale;
  const float x = PhysicsArg_Float(a, 0) * s, y = PhysicsArg_Float(a, 1) * s;
  // Degrees to radians, worked out in double and narrowed at the end: 90 becomes about 1.5708. The
  // position is scaled to metres, the angle is not.
  const float angle = static_cast<float>(Arg_GetReal(a, 2) * kPi / 180.0);
  bool overlap = false;
  Physics_ForTarget(PhysicsArg_Rounded(a, 3), self, "physics_test_overlap: ", [&](CInstance* inst) {
    overlap = world->TestOverlap(self, inst, x, y, angle);
    // Returning false on a hit ends the walk. Going on would let a later instance that does not
    // overlap overwrite the hit.
    return !overlap;
  });
  RValue_SetReal(result, overlap ? 1 : 0);
}

void F_PhysicsWorldDrawDebug(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // Only the low 8 bits of the argument reach the world, so 256 acts like 0.
  if (CPhysicsWorld* world = WorldOrReport()) world->DrawDebug(static_cast<uint32_t>(PhysicsArg_Cut(a, 0)) & 0xFF);
}

void F_PhysicsDrawDebug(RValue*, CInstance* self, CInstance*, int, RValue*) {
  CPhysicsWorld* world = WorldOrReport();
  // A missing world is reported, but an instance without a physics record just draws nothing. The
  // factor passed is the inverse scale, the same one that the world's debug renderer uses.
  if (world && self && self->physicsObject) self->physicsObject->DebugDraw(world->InverseScale());
}

// Script name, handler and argument count. The count must agree with the HandlerArgs size in the
// handler, so change both together. Handlers that work on the calling instance are wrapped in
// OnInstance or IfInstance; those that touch only the world or a fixture description are entered
// bare.
constexpr FunctionRegistration kPhysicsWorldFunctions[] = {
    {"physics_world_create", F_PhysicsWorldCreate, 1},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1},
    {"physics_fixture_create", F_PhysicsFixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2},
    {"physics_fixture_set_density", SetFixtureReal<&CPhysicsFixture::density>, 2},
    {"physics_fixture_set_restitution", SetFixtureReal<&CPhysicsFixture::restitution>, 2},
    {"physics_fixture_set_friction", SetFixtureReal<&CPhysicsFixture::friction>, 2},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", SetFixtureReal<&CPhysicsFixture::linearDamping>, 2},
    {"physics_fixture_set_angular_damping", SetFixtureReal<&CPhysicsFixture::angularDamping>, 2},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3},
    {"physics_fixture_bind", IfInstance<F_PhysicsFixtureBind>, 2},
    {"physics_fixture_bind_ext", IfInstance<F_PhysicsFixtureBindExt>, 4},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1},
    {"physics_remove_fixture", IfInstance<F_PhysicsRemoveFixture>, 2},
    {"physics_apply_force", OnInstance<ApplyVector<false, false>>, 4},
    {"physics_apply_impulse", OnInstance<ApplyVector<false, true>>, 4},
    {"physics_apply_local_force", OnInstance<ApplyVector<true, false>>, 4},
    {"physics_apply_local_impulse", OnInstance<ApplyVector<true, true>>, 4},
    {"physics_apply_torque", OnInstance<F_PhysicsApplyTorque>, 1},
    {"physics_apply_angular_impulse", OnInstance<F_PhysicsApplyAngularImpulse>, 1},
    {"physics_mass_properties", OnInstance<F_PhysicsMassProperties>, 4},
    {"physics_get_friction", OnInstance<GetMaterial<&CPhysicsObject::GetFriction>>, 1},
    {"physics_get_density", OnInstance<GetMaterial<&CPhysicsObject::GetDensity>>, 1},
    {"physics_get_restitution", OnInstance<GetMaterial<&CPhysicsObject::GetRestitution>>, 1},
    {"physics_set_friction", OnInstance<SetMaterial<&CPhysicsObject::SetFriction>>, 2},
    {"physics_set_density", OnInstance<SetMaterial<&CPhysicsObject::SetDensity>>, 2},
    {"physics_set_restitution", OnInstance<SetMaterial<&CPhysicsObject::SetRestitution>>, 2},
    {"physics_test_overlap", OnInstance<F_PhysicsTestOverlap>, 4},
    {"physics_draw_debug", OnInstance<F_PhysicsDrawDebug>, 0},
};

}  // namespace

// The false makes the error non-fatal, so control comes back to the handler, which must still
// return or skip its work itself.
void Physics_Report(const char* text) { Error_ShowAction(text, false); }

// The order of the tests matters: -1 and -2 are taken first, then 100000 and above are instance
// ids, and what is left is an object index. An object, say 5, yields only the first instance in
// its list, descendants included, or null when the list is empty.
CInstance* Physics_FindInstance(int32_t target, CInstance* self, CInstance* other) {
  if (target == -1) return self;
  if (target == -2) return other;
  if (target >= 100000) return Instance_FindById(target);
  CObject* object = Object_FindByIndex(target);
  if (!object || !object->instancesWithDescendants.first) return nullptr;
  return object->instancesWithDescendants.first->value;
}

// The table is passed as a template argument, so it needs static storage and cannot become an
// ordinary local array.
void PhysicsWorld_RegisterFunctions() { Function_AddAll<kPhysicsWorldFunctions>(); }
