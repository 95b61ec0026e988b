/*
 * Creates engine joints between two bodies of a world and keeps a record of each, reachable by id
 * and, through the joint's user data, from the engine side. A create call checks the pair, wakes
 * it, fills a definition, makes the engine joint and files the record; later calls find that
 * record by id and read or change the joint by a numeric code. Records and the index of gears
 * share one table for all worlds. Deletion takes the gears first, then the record, then the engine
 * joint, because gears and record still point to that joint.
 */
#include "physics/physics_joint.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "physics/physics_body.h"
#include "physics/physics_world.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// byId owns the records: PhysicsJoint_Add makes them, and PhysicsJoint_Remove or
// PhysicsJoint_ClearAll frees them. The joint pointers that key gearsOver serve for lookup and are
// not dereferenced through the map.
struct JointTable {
  std::unordered_map<int32_t, CPhysicsJoint*> byId;
  // The gears over each joint, by id in the order they were made: deleting a
  // joint takes its gears first without looking through every joint.
  std::unordered_map<const b2Joint*, std::vector<int32_t>> gearsOver;
  // Raised before use, so the first id is 1. PhysicsJoint_ClearAll leaves it alone, so an old id
  // cannot come to mean a newer joint.
  int32_t lastId = 0;
};

JointTable& Table() {
  // Built on the first call, so its users do not depend on the order in which static objects are
  // initialised.
  static JointTable table;
  return table;
}

void WakeBoth(b2Joint* j) {
  j->GetBodyA()->SetAwake(true);
  j->GetBodyB()->SetAwake(true);
}

// The time step the engine's reaction and motor queries are given.
float QueryFactor(const CPhysicsWorld* world) {
  // Without a world the factor is 0, and the queries scaled by it read 0. With updateSpeed 60 it
  // is 1/60, about 0.0167.
  if (!world) return 0.0f;
  return static_cast<float>(1.0 / static_cast<double>(static_cast<float>(world->updateSpeed)));
}

// The fallback of 1 keeps the divisions in GetValue defined and leaves lengths in engine units.
float ScaleOf(const CPhysicsWorld* world) { return world ? world->scale : 1.0f; }

// Holds the joint at exactly this length by closing both limits on it.
void MakeRigid(b2DistanceJoint* j, float length) {
  // The upper limit is opened first because the engine clamps a new minimum to the current
  // maximum. Going from 2 to 5 without this step, the minimum would stay at 2 and the joint would
  // end up loose between 2 and 5.
  j->SetMaxLength(b2_maxFloat);
  j->SetMinLength(length);
  j->SetMaxLength(length);
  j->SetLength(length);
}

}  // namespace

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
  auto it = Table().byId.find(id);
  return it == Table().byId.end() ? nullptr : it->second;
}

CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
  if (!joint) return nullptr;
  // The id is read from the record before the table confirms it, so the user data must be zero or
  // point to a live record. PhysicsJoint_Remove keeps that true by zeroing it.
  auto* record = reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
  return record && PhysicsJoint_Find(record->id) == record ? record : nullptr;
}

// The joint must not be null, and kind must fit its engine type: later calls choose an unchecked
// downcast by kind alone.
CPhysicsJoint* PhysicsJoint_Add(CPhysicsWorld* world, b2Joint* joint, int32_t kind) {
  auto* record = new CPhysicsJoint;
  record->world = world;
  record->joint = joint;
  record->id = ++Table().lastId;
  record->kind = kind;
  joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
  Table().byId[record->id] = record;
  return record;
}

// The engine joint must still exist here if the record names one, since its user data is written
// below. The record is freed, so callers copy what they need from it first.
void PhysicsJoint_Remove(CPhysicsJoint* record) {
  if (!record) return;
  JointTable& table = Table();
  table.byId.erase(record->id);
  if (record->kind == kJointGear) {
    // The coupled pointers are only keys here, so it does not matter if a joint behind them is
    // already gone. When both are the same joint, the second pass finds nothing left to erase.
    for (const b2Joint* coupled : record->coupled) {
      auto gears = table.gearsOver.find(coupled);
      if (gears == table.gearsOver.end()) continue;
      std::erase(gears->second, record->id);
      if (gears->second.empty()) table.gearsOver.erase(gears);
    }
  } else if (record->joint) {
    // A gear left over it (the engine took the joint with a body) no longer
    // couples anything that a later joint at the same address could be.
    table.gearsOver.erase(record->joint);
  }
  if (record->joint) record->joint->GetUserData().pointer = 0;
  delete record;
}

void PhysicsJoint_Forget(b2Joint* joint) { PhysicsJoint_Remove(PhysicsJoint_FindByJoint(joint)); }

// Engine joints keep their user data, so PhysicsJoint_FindByJoint must not be called on them after
// this. Ids go on from the last one.
void PhysicsJoint_ClearAll() {
  for (auto& entry : Table().byId) delete entry.second;
  Table().byId.clear();
  Table().gearsOver.clear();
}

int32_t PhysicsJoint_Count() { return static_cast<int32_t>(Table().byId.size()); }

// Works on the world stored in the record, not on the one it is called for, so a joint of another
// world is removed from its own engine. False means an unknown id or a locked world.
bool CPhysicsWorld::DeleteJoint(int32_t id) {
  CPhysicsJoint* record = PhysicsJoint_Find(id);
  if (!record) return false;
  CPhysicsWorld* owner = record->world;
  // With no world or engine joint there is nothing to destroy, so only the record goes.
  if (!owner || !record->joint) {
    PhysicsJoint_Remove(record);
    return true;
  }
  if (!Physics_Check(!owner->Locked(), "!world->IsLocked()")) return false;
  // A gear over this joint would keep a pointer to it.
  if (auto over = Table().gearsOver.find(record->joint); over != Table().gearsOver.end()) {
    // A copy, because each nested DeleteJoint edits this list through PhysicsJoint_Remove and
    // erases the map entry with the last gear.
    const std::vector<int32_t> gears = over->second;
    for (int32_t gear : gears) DeleteJoint(gear);
  }
  // Saved before the record is freed. The record goes before the engine joint because
  // PhysicsJoint_Remove still writes to that joint.
  b2Joint* joint = record->joint;
  PhysicsJoint_Remove(record);
  owner->Engine()->DestroyJoint(joint);
  return true;
}

namespace {

// Gate for all the create calls, which return -1 when it fails. The lock test matters beyond the
// engine's own rule: a locked world yields no joint, and PhysicsJoint_Add writes through the
// pointer it is given.
bool Usable(const CPhysicsWorld* world, const CPhysicsObject* a, const CPhysicsObject* b) {
  if (!a || !b || !a->body || !b->body) return false;
  if (a->world != world || b->world != world) return false;
  // (The engine stops the process on a joint of a body to itself.)
  return Physics_Check(a->body != b->body, "def->bodyA != def->bodyB") &&
         Physics_Check(!world->Locked(), "!world->IsLocked()");
}

// Creating a joint does not wake its bodies in the engine, so a sleeping pair would otherwise
// ignore the new constraint until something else disturbed it.
void WakeBodies(CPhysicsObject* a, CPhysicsObject* b) {
  a->body->SetAwake(true);
  b->body->SetAwake(true);
}

}  // namespace

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx,
                                           float by, bool collide) {
  if (!Usable(this, a, b)) return -1;
  WakeBodies(a, b);
  b2DistanceJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(ax, ay), b2Vec2(bx, by));
  // Initialize measured the distance between the anchors, for example 5 for (0,0) and (3,4). Equal
  // limits make that length fixed.
  def.minLength = def.maxLength = def.length;
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Add(this, world_->CreateJoint(&def), kJointDistance);
  // A new record has frequency 0, so this takes the rigid branch; a spring appears once code 18
  // sets a frequency.
  record->ApplySpring();
  return record->id;
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       float maxLength, bool collide) {
  if (!Usable(this, a, b)) return -1;
  WakeBodies(a, b);
  b2DistanceJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  // The anchors come in world coordinates and are stored in each body's frame. Initialize is not
  // used because it would take the length from the present distance instead of maxLength.
  def.localAnchorA = a->body->GetLocalPoint(b2Vec2(ax, ay));
  def.localAnchorB = b->body->GetLocalPoint(b2Vec2(bx, by));
  // No spring: only the limits 0 .. length act.
  def.length = maxLength;
  def.minLength = 0.0f;
  def.maxLength = maxLength;
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  return PhysicsJoint_Add(this, world_->CreateJoint(&def), kJointRope)->id;
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                           float upper, bool limit, float maxTorque, float speed, bool motor,
                                           bool collide) {
  if (!Usable(this, a, b)) return -1;
  WakeBodies(a, b);
  b2RevoluteJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x, y));
  // The limits are in radians here; the conversion from degrees is up to the caller.
  def.lowerAngle = lower;
  def.upperAngle = upper;
  def.enableLimit = limit;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  return PhysicsJoint_Add(this, world_->CreateJoint(&def), kJointRevolute)->id;
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lower, float upper, bool limit, float maxForce,
                                            float speed, bool motor, bool collide) {
  if (!Usable(this, a, b)) return -1;
  WakeBodies(a, b);
  b2PrismaticJointDef def;
  // The axis is a world direction. The engine normalises it, so its length has no effect on the
  // limits or the motor.
  def.Initialize(a->body, b->body, b2Vec2(x, y), b2Vec2(axisX, axisY));
  def.lowerTranslation = lower;
  def.upperTranslation = upper;
  def.enableLimit = limit;
  def.maxMotorForce = maxForce;
  def.motorSpeed = speed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  return PhysicsJoint_Add(this, world_->CreateJoint(&def), kJointPrismatic)->id;
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float g1x, float g1y, float g2x,
                                         float g2y, float l1x, float l1y, float l2x, float l2y, float ratio,
                                         bool collide) {
  if (!Usable(this, a, b)) return -1;
  // Tested before the bodies are woken, so a refused ratio leaves them as they were.
  if (!Physics_Check(ratio > b2_epsilon, "ratio > b2_epsilon")) return -1;
  WakeBodies(a, b);
  b2PulleyJointDef def;
  // The body anchors arrive in local coordinates, but Initialize expects world points. It also
  // measures both rope lengths, and the engine then keeps lengthA + ratio * lengthB constant: with
  // ratio 2 and lengths 4 and 3 the sum is 10, so shortening B to 2 lets A reach 6.
  def.Initialize(a->body, b->body, b2Vec2(g1x, g1y), b2Vec2(g2x, g2y), a->body->GetWorldPoint(b2Vec2(l1x, l1y)),
                 b->body->GetWorldPoint(b2Vec2(l2x, l2y)), ratio);
  def.collideConnected = collide;
  return PhysicsJoint_Add(this, world_->CreateJoint(&def), kJointPulley)->id;
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, bool motor, float maxTorque, float speed, float frequency,
                                        float dampingRatio, bool collide) {
  if (!Usable(this, a, b)) return -1;
  WakeBodies(a, b);
  b2WheelJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x, y), b2Vec2(axisX, axisY));
  def.enableMotor = motor;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Add(this, world_->CreateJoint(&def), kJointWheel);
  // The spring is set after creation because ApplySpring reads it from the record and works on the
  // finished joint.
  record->frequency = frequency;
  record->dampingRatio = dampingRatio;
  record->ApplySpring();
  return record->id;
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, int32_t joint1, int32_t joint2,
                                       float ratio) {
  if (!Usable(this, a, b)) return -1;
  const CPhysicsJoint* j1 = PhysicsJoint_Find(joint1);
  const CPhysicsJoint* j2 = PhysicsJoint_Find(joint2);
  // The engine accepts only revolute and prismatic joints in a gear. A null record, from an
  // unknown id, fails here too.
  auto turnsOrSlides = [](const CPhysicsJoint* j) {
    return j && j->joint && (j->kind == kJointRevolute || j->kind == kJointPrismatic);
  };
  if (!turnsOrSlides(j1) || !turnsOrSlides(j2)) return -1;
  if (j1->world != this || j2->world != this) return -1;
  WakeBodies(a, b);
  b2GearJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  def.collideConnected = false;
  def.joint1 = j1->joint;
  def.joint2 = j2->joint;
  // The engine keeps coordinate1 + ratio * coordinate2 constant: with ratio 2, half a radian on
  // the second joint turns the first by one radian the other way.
  def.ratio = ratio;
  CPhysicsJoint* gear = PhysicsJoint_Add(this, world_->CreateJoint(&def), kJointGear);
  // Kept so that PhysicsJoint_Remove can take this gear out of the lists of both joints.
  gear->coupled[0] = j1->joint;
  gear->coupled[1] = j2->joint;
  Table().gearsOver[j1->joint].push_back(gear->id);
  // A joint coupled with itself is filed once, so its list holds no duplicate id.
  if (j2->joint != j1->joint) Table().gearsOver[j2->joint].push_back(gear->id);
  return gear->id;
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y,
                                       float referenceAngle, float frequency, float dampingRatio, bool collide) {
  if (!Usable(this, a, b)) return -1;
  WakeBodies(a, b);
  b2WeldJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x, y));
  // Must follow Initialize, which stores the bodies' present relative angle. The value comes in
  // degrees with the opposite sign: 90 becomes about -1.5708 radians.
  def.referenceAngle = static_cast<float>(-referenceAngle * kPi / 180.0);
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Add(this, world_->CreateJoint(&def), kJointWeld);
  record->frequency = frequency;
  record->dampingRatio = dampingRatio;
  record->ApplySpring();
  return record->id;
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collide) {
  if (!Usable(this, a, b)) return -1;
  if (!Physics_Check(maxForce >= 0.0f && maxTorque >= 0.0f, "force >= 0.0f && torque >= 0.0f")) return -1;
  WakeBodies(a, b);
  b2FrictionJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x, y));
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  return PhysicsJoint_Add(this, world_->CreateJoint(&def), kJointFriction)->id;
}

// Recomputes stiffness and damping from the record and the two bodies, so it has to run after each
// change of frequency or dampingRatio. At frequency 0 both stay 0.
void CPhysicsJoint::ApplySpring() {
  if (!joint) return;
  float stiffness = 0.0f, damping = 0.0f;
  // A rope falls to the default although its engine type is a distance joint; the distance branch
  // would overwrite its limits.
  switch (kind) {
    case kJointDistance: {
      auto* j = static_cast<b2DistanceJoint*>(joint);
      if (frequency > 0.0f) {
        // Uses the pair's effective mass at the time of the call. Masses 2 and 2 give 1; at
        // frequency 1 and ratio 0.5 the stiffness is about 39.5 and the damping about 6.28.
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, j->GetBodyA(), j->GetBodyB());
        // With the limits closed the engine would hold the length rigidly and the spring could not
        // act.
        j->SetMinLength(0.0f);
        j->SetMaxLength(b2_maxFloat);
      } else {
        // The rest length outlives the spring phase, so the joint becomes rigid at that length,
        // not at its momentary stretch.
        MakeRigid(j, j->GetLength());
      }
      j->SetStiffness(stiffness);
      j->SetDamping(damping);
      break;
    }
    case kJointWheel: {
      auto* j = static_cast<b2WheelJoint*>(joint);
      if (frequency > 0.0f) {
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, j->GetBodyA(), j->GetBodyB());
      }
      j->SetStiffness(stiffness);
      j->SetDamping(damping);
      break;
    }
    case kJointWeld: {
      auto* j = static_cast<b2WeldJoint*>(joint);
      if (frequency > 0.0f) {
        // A weld's spring resists rotation, so it is derived from the moments of inertia instead
        // of the masses.
        b2AngularStiffness(stiffness, damping, frequency, dampingRatio, j->GetBodyA(), j->GetBodyB());
      }
      j->SetStiffness(stiffness);
      j->SetDamping(damping);
      break;
    }
    default: break;
  }
}

// Kinds without a motor ignore the call. The bodies are woken even if the state does not change.
void CPhysicsJoint::EnableMotor(bool on) {
  if (!joint) return;
  switch (kind) {
    case kJointRevolute: WakeBoth(joint); static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on); break;
    case kJointPrismatic: WakeBoth(joint); static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on); break;
    case kJointWheel: WakeBoth(joint); static_cast<b2WheelJoint*>(joint)->EnableMotor(on); break;
    default: break;
  }
}

float CPhysicsJoint::GetValue(int32_t code) const {
  if (!joint) return 0.0f;
  const CPhysicsWorld* current = Physics_CurrentWorld();
  // Positions and lengths are divided by the current world's scale, or by the joint's own when
  // there is no current one. At scale 0.1 an engine x of 3.2 reads as 32.
  const float s = ScaleOf(current ? current : world);
  switch (code) {
    case 0: return joint->GetAnchorA().x / s;
    case 1: return joint->GetAnchorA().y / s;
    case 2: return joint->GetAnchorB().x / s;
    case 3: return joint->GetAnchorB().y / s;
    case 4: return joint->GetReactionForce(QueryFactor(current ? current : world)).x;
    case 5: return joint->GetReactionForce(QueryFactor(current ? current : world)).y;
    case 6: return joint->GetReactionTorque(QueryFactor(current ? current : world));
    default: break;
  }
  // Codes from 7 up depend on the kind, and one that the kind lacks reads 0. Gears have none, so
  // they answer only codes 0 to 6.
  switch (kind) {
    case kJointRevolute: {
      const auto* j = static_cast<const b2RevoluteJoint*>(joint);
      switch (code) {
        case 7: return j->GetMotorSpeed();
        case 8: return j->GetJointAngle();
        case 9: return j->GetMotorTorque(QueryFactor(world));
        case 10: return j->GetMaxMotorTorque();
        // Limits are read in degrees, matching SetValue, while the joint angle of code 8 stays in
        // radians.
        case 19: return static_cast<float>(j->GetLowerLimit() * 180.0 / kPi);
        case 20: return static_cast<float>(j->GetUpperLimit() * 180.0 / kPi);
        case 21: return j->IsLimitEnabled() ? 1.0f : 0.0f;
        default: return 0.0f;
      }
    }
    case kJointPrismatic: {
      const auto* j = static_cast<const b2PrismaticJoint*>(joint);
      switch (code) {
        case 7: return j->GetMotorSpeed();
        case 11: return j->GetJointTranslation() / s;
        case 12: return j->GetJointSpeed();
        case 13: return j->GetMotorForce(QueryFactor(world));
        case 14: return j->GetMaxMotorForce();
        default: return 0.0f;
      }
    }
    case kJointWheel: {
      const auto* j = static_cast<const b2WheelJoint*>(joint);
      switch (code) {
        case 7: return j->GetMotorSpeed();
        case 9: return j->GetMotorTorque(QueryFactor(world));
        case 10: return j->GetMaxMotorTorque();
        case 11: return j->GetJointTranslation() / s;
        case 12: return j->GetJointAngularSpeed();
        // Taken from the record, since the engine joint holds only the derived stiffness and
        // damping.
        case 17: return dampingRatio;
        case 18: return frequency;
        default: return 0.0f;
      }
    }
    case kJointDistance: {
      const auto* j = static_cast<const b2DistanceJoint*>(joint);
      switch (code) {
        case 15: return j->GetLength() / s;
        case 17: return dampingRatio;
        case 18: return frequency;
        default: return 0.0f;
      }
    }
    case kJointPulley: {
      const auto* j = static_cast<const b2PulleyJoint*>(joint);
      if (code == 15) return j->GetLengthA() / s;
      if (code == 16) return j->GetLengthB() / s;
      return 0.0f;
    }
    case kJointWeld: {
      const auto* j = static_cast<const b2WeldJoint*>(joint);
      if (code == 8) return j->GetReferenceAngle();
      if (code == 17) return dampingRatio;
      if (code == 18) return frequency;
      return 0.0f;
    }
    case kJointRope:
      if (code == 22) return static_cast<const b2DistanceJoint*>(joint)->GetMaxLength() / s;
      return 0.0f;
    case kJointFriction: {
      const auto* j = static_cast<const b2FrictionJoint*>(joint);
      if (code == 23) return j->GetMaxTorque();
      if (code == 24) return j->GetMaxForce();
      return 0.0f;
    }
    default: return 0.0f;
  }
}

void CPhysicsJoint::SetValue(int32_t code, float value) {
  // Codes 0 to 6 are results of the simulation and cannot be set.
  if (!joint || code < 7 || code > 24) return;
  if (world && !Physics_Check(!world->Locked(), "!world->IsLocked()")) return;
  switch (kind) {
    case kJointRevolute: {
      auto* j = static_cast<b2RevoluteJoint*>(joint);
      // Only the limits of codes 19 and 20 use this; the motor speed is passed on unconverted.
      const float radians = static_cast<float>(value * kPi / 180.0);
      switch (code) {
        case 7: WakeBoth(j); j->SetMotorSpeed(value); break;
        case 10: j->SetMaxMotorTorque(value); break;
        case 19:
          // The engine requires lower <= upper, so a crossing value is refused and the old limits
          // stay. Order matters when moving both: from 0..45 to 60..90 degrees, the upper one has
          // to be set first.
          if (Physics_Check(radians <= j->GetUpperLimit(), "lower <= upper")) j->SetLimits(radians, j->GetUpperLimit());
          break;
        case 20:
          if (Physics_Check(j->GetLowerLimit() <= radians, "lower <= upper")) j->SetLimits(j->GetLowerLimit(), radians);
          break;
        case 21: j->EnableLimit(value > 0.5f); break;
        default: break;
      }
      break;
    }
    case kJointPrismatic: {
      auto* j = static_cast<b2PrismaticJoint*>(joint);
      if (code == 7) {
        WakeBoth(j);
        j->SetMotorSpeed(value);
      } else if (code == 14) {
        j->SetMaxMotorForce(value);
      }
      break;
    }
    case kJointWheel: {
      auto* j = static_cast<b2WheelJoint*>(joint);
      switch (code) {
        case 7: WakeBoth(j); j->SetMotorSpeed(value); break;
        case 10: j->SetMaxMotorTorque(value); break;
        case 17: dampingRatio = value; ApplySpring(); break;
        case 18: frequency = value; ApplySpring(); break;
        default: break;
      }
      break;
    }
    case kJointDistance: {
      auto* j = static_cast<b2DistanceJoint*>(joint);
      if (code == 15) {
        // With a spring only the rest length moves and the limits stay open; without one the
        // limits must move too, or they would hold the old length.
        if (frequency > 0.0f) {
          j->SetLength(value);
        } else {
          MakeRigid(j, value);
        }
      } else if (code == 17) {
        // On a rigid joint the ratio has no effect yet, but it is kept for when a frequency is
        // set.
        dampingRatio = value;
        ApplySpring();
      } else if (code == 18) {
        frequency = value;
        ApplySpring();
      }
      break;
    }
    case kJointWeld:
      if (code == 17) {
        dampingRatio = value;
        ApplySpring();
      } else if (code == 18) {
        frequency = value;
        ApplySpring();
      }
      break;
    case kJointRope:
      if (code == 22) static_cast<b2DistanceJoint*>(joint)->SetMaxLength(value);
      break;
    case kJointFriction: {
      auto* j = static_cast<b2FrictionJoint*>(joint);
      // The engine requires non-negative maxima, so a negative value leaves the old one in force.
      if (code == 23 && Physics_Check(value >= 0.0f, "torque >= 0.0f")) j->SetMaxTorque(value);
      if (code == 24 && Physics_Check(value >= 0.0f, "force >= 0.0f")) j->SetMaxForce(value);
      break;
    }
    default: break;
  }
}
