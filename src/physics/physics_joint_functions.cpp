// Script handlers of the joints.
#include <cstdio>
#include <string>

#include "core/function_table.h"
#include "core/value.h"
#include "physics/physics_args.h"
#include "physics/physics_body.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "world/instance.h"
#include "world/instance_self.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// What ResolveBodies hands to a create handler. The world can be null even after success, so
// handlers call WorldOrReport before using it.
struct JointBodies {
  CPhysicsWorld* world = nullptr;
  CPhysicsObject* a = nullptr;
  CPhysicsObject* b = nullptr;
};

// The common steps: both instances found, both with bodies, and a world.
bool ResolveBodies(const char* name, const RValue* args, CInstance* self, CInstance* other, JointBodies* out) {
  // Both instances are looked up before either body is tested, so a missing second instance is
  // reported ahead of a first one without a body.
  CInstance* inst[2];
  for (int i = 0; i < 2; ++i) {
    const int32_t target = PhysicsArg_Rounded(args, i);
    inst[i] = Physics_FindInstance(target, self, other);
    if (!inst[i]) {
      // The text needs at most 37 bytes: 25 for the words, 11 for the longest 32-bit number and
      // the terminator.
      char text[64];
      std::snprintf(text, sizeof text, "Unable to find instance: %d", target);
      Physics_Report(text);
      return false;
    }
  }
  // A null world is not an error yet. It picks the message below and is otherwise left to the
  // caller, which lets F_GearCreate check its joints first.
  out->world = Physics_CurrentWorld();
  for (int i = 0; i < 2; ++i) {
    if (inst[i]->physicsObject && inst[i]->physicsObject->body) continue;
    // Without a world the missing body is only a consequence, so the missing world is what gets
    // reported.
    if (out->world) {
      Physics_Report((std::string(name) + ": An instance does not have an associated physics representation").c_str());
    } else {
      Physics_Report(kPhysicsNoWorld);
    }
    return false;
  }
  out->a = inst[0]->physicsObject;
  out->b = inst[1]->physicsObject;
  return true;
}

// Kept apart from ResolveBodies so that each handler decides when the world is tested.
bool WorldOrReport(const JointBodies& j) {
  if (!j.world) Physics_Report(kPhysicsNoWorld);
  return j.world != nullptr;
}

// Turns degrees into radians without changing the sign: 90 gives about 1.5708.
float Radians(const RValue* a, int i) { return static_cast<float>(Arg_GetReal(a, i) * kPi / 180.0); }

void F_DistanceCreate(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  // Written first so that each early return leaves -1, the same value the create methods return on
  // failure.
  RValue_SetReal(result, -1);
  JointBodies j;
  if (!ResolveBodies("physics_joint_distance_create", a, self, other, &j) || !WorldOrReport(j)) return;
  // Script lengths are multiplied by the world's scale to get engine units: at scale 0.1 a
  // coordinate of 320 becomes 32. GetValue divides by a scale on the way back.
  const float s = j.world->scale;
  RValue_SetReal(result, j.world->CreateDistanceJoint(j.a, j.b, PhysicsArg_Float(a, 2) * s, PhysicsArg_Float(a, 3) * s,
                                                      PhysicsArg_Float(a, 4) * s, PhysicsArg_Float(a, 5) * s,
                                                      PhysicsArg_Flag(a, 6)));
}

void F_RopeCreate(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  RValue_SetReal(result, -1);
  JointBodies j;
  if (!ResolveBodies("physics_rope_distance_create", a, self, other, &j) || !WorldOrReport(j)) return;
  const float s = j.world->scale;
  // The maximum length is a distance like the anchors, so it is scaled as well.
  RValue_SetReal(result, j.world->CreateRopeJoint(j.a, j.b, PhysicsArg_Float(a, 2) * s, PhysicsArg_Float(a, 3) * s,
                                                  PhysicsArg_Float(a, 4) * s, PhysicsArg_Float(a, 5) * s,
                                                  PhysicsArg_Float(a, 6) * s, PhysicsArg_Flag(a, 7)));
}

void F_RevoluteCreate(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<11> a(argc, args);
  RValue_SetReal(result, -1);
  JointBodies j;
  if (!ResolveBodies("physics_joint_revolute_create", a, self, other, &j) || !WorldOrReport(j)) return;
  const float s = j.world->scale;
  // The limits go in as degrees and are converted here because CreateRevoluteJoint expects
  // radians. Torque and motor speed pass through unchanged.
  RValue_SetReal(result, j.world->CreateRevoluteJoint(j.a, j.b, PhysicsArg_Float(a, 2) * s, PhysicsArg_Float(a, 3) * s,
                                                      Radians(a, 4), Radians(a, 5), PhysicsArg_Flag(a, 6),
                                                      PhysicsArg_Float(a, 7), PhysicsArg_Float(a, 8),
                                                      PhysicsArg_Flag(a, 9), PhysicsArg_Flag(a, 10)));
}

void F_PrismaticCreate(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<13> a(argc, args);
  RValue_SetReal(result, -1);
  JointBodies j;
  if (!ResolveBodies("physics_joint_prismatic_create", a, self, other, &j) || !WorldOrReport(j)) return;
  const float s = j.world->scale;
  // Arguments 4 and 5 give a direction, so they are not scaled; the travel limits in 6 and 7 are
  // distances and are. Force and motor speed go through as given.
  RValue_SetReal(result, j.world->CreatePrismaticJoint(
                             j.a, j.b, PhysicsArg_Float(a, 2) * s, PhysicsArg_Float(a, 3) * s, PhysicsArg_Float(a, 4),
                             PhysicsArg_Float(a, 5), PhysicsArg_Float(a, 6) * s, PhysicsArg_Float(a, 7) * s,
                             PhysicsArg_Flag(a, 8), PhysicsArg_Float(a, 9), PhysicsArg_Float(a, 10),
                             PhysicsArg_Flag(a, 11), PhysicsArg_Flag(a, 12)));
}

void F_PulleyCreate(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<12> a(argc, args);
  RValue_SetReal(result, -1);
  JointBodies j;
  if (!ResolveBodies("physics_joint_pulley_create", a, self, other, &j) || !WorldOrReport(j)) return;
  // Applies to the two ground anchors only. The ratio is a plain number, and CreatePulleyJoint
  // returns -1 if it is not above the engine's epsilon.
  const float s = j.world->scale;
  // The local anchors are metres in the body's frame already.
  RValue_SetReal(result, j.world->CreatePulleyJoint(
                             j.a, j.b, PhysicsArg_Float(a, 2) * s, PhysicsArg_Float(a, 3) * s,
                             PhysicsArg_Float(a, 4) * s, PhysicsArg_Float(a, 5) * s, PhysicsArg_Float(a, 6),
                             PhysicsArg_Float(a, 7), PhysicsArg_Float(a, 8), PhysicsArg_Float(a, 9),
                             PhysicsArg_Float(a, 10), PhysicsArg_Flag(a, 11)));
}

void F_WheelCreate(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<12> a(argc, args);
  RValue_SetReal(result, -1);
  JointBodies j;
  if (!ResolveBodies("physics_joint_wheel_create", a, self, other, &j) || !WorldOrReport(j)) return;
  const float s = j.world->scale;
  // Only the anchor is scaled. The axis is a direction, and frequency and damping ratio are kept
  // on the record, where ApplySpring turns them into stiffness and damping.
  RValue_SetReal(result, j.world->CreateWheelJoint(j.a, j.b, PhysicsArg_Float(a, 2) * s, PhysicsArg_Float(a, 3) * s,
                                                   PhysicsArg_Float(a, 4), PhysicsArg_Float(a, 5),
                                                   PhysicsArg_Flag(a, 6), PhysicsArg_Float(a, 7),
                                                   PhysicsArg_Float(a, 8), PhysicsArg_Float(a, 9),
                                                   PhysicsArg_Float(a, 10), PhysicsArg_Flag(a, 11)));
}

void F_GearCreate(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  RValue_SetReal(result, -1);
  JointBodies j;
  // Unlike the other create handlers, the world test waits until after the joint ids, so an
  // unknown joint is reported even when there is no current world.
  if (!ResolveBodies("physics_joint_gear_create", a, self, other, &j)) return;
  const int32_t j1 = PhysicsArg_Rounded(a, 2), j2 = PhysicsArg_Rounded(a, 3);
  // Covers unknown ids only. A joint of the wrong kind or of another world is turned down by
  // CreateGearJoint, and the result is then -1.
  if (!PhysicsJoint_Find(j1) || !PhysicsJoint_Find(j2)) {
    Physics_Report(kPhysicsNoJoint);
    return;
  }
  if (!WorldOrReport(j)) return;
  RValue_SetReal(result, j.world->CreateGearJoint(j.a, j.b, j1, j2, PhysicsArg_Float(a, 4)));
}

void F_WeldCreate(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<8> a(argc, args);
  RValue_SetReal(result, -1);
  JointBodies j;
  if (!ResolveBodies("physics_joint_weld_create", a, self, other, &j) || !WorldOrReport(j)) return;
  const float s = j.world->scale;
  // The angle stays in degrees because CreateWeldJoint converts and negates it. Passing it through
  // Radians as well would turn 90 into about -0.027 instead of -1.5708.
  RValue_SetReal(result, j.world->CreateWeldJoint(j.a, j.b, PhysicsArg_Float(a, 2) * s, PhysicsArg_Float(a, 3) * s,
                                                  PhysicsArg_Float(a, 4), PhysicsArg_Float(a, 5),
                                                  PhysicsArg_Float(a, 6), PhysicsArg_Flag(a, 7)));
}

void F_FrictionCreate(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  RValue_SetReal(result, -1);
  JointBodies j;
  if (!ResolveBodies("physics_joint_friction_create", a, self, other, &j) || !WorldOrReport(j)) return;
  const float s = j.world->scale;
  // Maximum force and torque are not scaled; CreateFrictionJoint returns -1 if either is negative.
  RValue_SetReal(result, j.world->CreateFrictionJoint(j.a, j.b, PhysicsArg_Float(a, 2) * s,
                                                      PhysicsArg_Float(a, 3) * s, PhysicsArg_Float(a, 4),
                                                      PhysicsArg_Float(a, 5), PhysicsArg_Flag(a, 6)));
}

// Null means the error has already been reported, so callers just skip their work. The record
// stays owned by the table and must not be kept across a deletion.
CPhysicsJoint* JointOrReport(const RValue* a) {
  CPhysicsJoint* j = PhysicsJoint_Find(PhysicsArg_Rounded(a, 0));
  if (!j) Physics_Report(kPhysicsNoJoint);
  return j;
}

void F_EnableMotor(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  // The flag is rounded to an integer first, so 1 switches the motor on while 0 and negative
  // values switch it off.
  if (CPhysicsJoint* j = JointOrReport(a)) j->EnableMotor(PhysicsArg_Rounded(a, 1) > 0);
}

void F_GetValue(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  // With an unknown id the handler does not write to result.
  if (CPhysicsJoint* j = JointOrReport(a)) RValue_SetReal(result, j->GetValue(PhysicsArg_Rounded(a, 1)));
}

void F_SetValue(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  // The value is passed on as given. SetValue does any conversion itself, depending on code and
  // kind, such as degrees to radians for revolute limits.
  if (CPhysicsJoint* j = JointOrReport(a)) j->SetValue(PhysicsArg_Rounded(a, 1), PhysicsArg_Float(a, 2));
}

void F_Delete(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The current world only serves as the object to call: DeleteJoint finds the joint by id and
  // works on the world in its record.
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) {
    Physics_Report(kPhysicsNoWorld);
    return;
  }
  // The outcome is dropped, so an unknown id is passed over without a report from here, unlike in
  // the handlers that use JointOrReport.
  world->DeleteJoint(PhysicsArg_Rounded(a, 0));
}

// The number in each row equals the HandlerArgs size in its handler, so the two must change
// together. The create handlers use self and other to find instances and are wrapped in
// IfInstance; the rest ignore both and are registered directly.
constexpr FunctionRegistration kPhysicsJointFunctions[] = {
    {"physics_joint_distance_create", IfInstance<F_DistanceCreate>, 7},
    {"physics_joint_rope_create", IfInstance<F_RopeCreate>, 8},
    {"physics_joint_revolute_create", IfInstance<F_RevoluteCreate>, 11},
    {"physics_joint_prismatic_create", IfInstance<F_PrismaticCreate>, 13},
    {"physics_joint_pulley_create", IfInstance<F_PulleyCreate>, 12},
    {"physics_joint_wheel_create", IfInstance<F_WheelCreate>, 12},
    {"physics_joint_gear_create", IfInstance<F_GearCreate>, 5},
    {"physics_joint_weld_create", IfInstance<F_WeldCreate>, 8},
    {"physics_joint_friction_create", IfInstance<F_FrictionCreate>, 7},
    {"physics_joint_enable_motor", F_EnableMotor, 2},
    {"physics_joint_get_value", F_GetValue, 2},
    {"physics_joint_set_value", F_SetValue, 3},
    {"physics_joint_delete", F_Delete, 1},
};

}  // namespace

// The handlers have internal linkage, so scripts reach them only through this registration.
void PhysicsJoint_RegisterFunctions() { Function_AddAll<kPhysicsJointFunctions>(); }
