// Joints between the bodies of two instances, kept in one table by id for the
// whole run (ids from 1, never reused). The record keeps the kind the game
// sees (a rope is an engine distance joint held between 0 and its length)
// and, for distance, wheel and weld joints, the frequency and damping ratio
// that the engine takes as stiffness and damping.
#pragma once

#include <cstdint>

#include "physics/physics_engine.h"

class CPhysicsWorld;

enum PhysicsJointKind : int32_t {
  kJointRevolute = 1,
  kJointPrismatic = 2,
  kJointDistance = 3,
  kJointPulley = 4,
  kJointGear = 6,
  kJointWheel = 7,
  kJointWeld = 8,
  kJointFriction = 9,
  kJointRope = 10,
};

class CPhysicsJoint {
 public:
  void EnableMotor(bool on);
  float GetValue(int32_t code) const;
  void SetValue(int32_t code, float value);
  // Frequency and damping ratio into the engine joint's stiffness.
  void ApplySpring();

  CPhysicsWorld* world = nullptr;
  b2Joint* joint = nullptr;  // owned by the engine
  int32_t id = 0;
  int32_t kind = 0;
  float frequency = 0.0f;
  float dampingRatio = 0.0f;
  // A gear's two joints.
  const b2Joint* coupled[2] = {nullptr, nullptr};
};

CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// Files a new record for an engine joint.
CPhysicsJoint* PhysicsJoint_Add(CPhysicsWorld* world, b2Joint* joint, int32_t kind);
// Removes and frees a record without touching the engine joint.
void PhysicsJoint_Remove(CPhysicsJoint* record);
// The engine is destroying the joint with a body: its record goes.
void PhysicsJoint_Forget(b2Joint* joint);
// Empties the table (the process end).
void PhysicsJoint_ClearAll();
int32_t PhysicsJoint_Count();
