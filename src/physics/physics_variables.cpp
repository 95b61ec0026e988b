// The phy_ built-in variables of an instance: its body's position, rotation,
// velocities, damping, flags, mass and the contact data of the collision event
// being run. Each getter and setter fails without a body record, and those in
// pixels also without a world in the current room.
#include <cmath>

#include "physics/physics_body.h"
#include "physics/physics_world.h"
#include "vm/builtin_variables.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

// Turns the engine's radians into degrees: an angle of kPi / 2 reads as 90.
constexpr double kPi = 3.14159265358979323846;

// Null for a missing instance, a missing record or a record whose body has been destroyed, so one
// test in the callers covers all three.
b2Body* BodyOf(CInstance* self) {
  return self && self->physicsObject ? self->physicsObject->body : nullptr;
}

// The body and the world's scale, for the values in pixels.
bool Scaled(CInstance* self, b2Body** body, float* s) {
  *body = BodyOf(self);
  // The scale is that of the current room's world, and s is written only on success; callers must
  // not read it after a false.
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!*body || !world) return false;
  *s = world->scale;
  return true;
}

// The pixels-per-step variables call this after Scaled has succeeded, so a current room exists by
// then and the 0 is not reached through them.
float RoomSpeed() {
  const CRoom* room = g_runState.currentRoom;
  return room ? static_cast<float>(room->speed) : 0.0f;
}

// Reads the number straight from the value without looking at its type, and narrows it to the
// float the engine works in.
float Written(const RValue* v) { return static_cast<float>(v->real); }

}  // namespace

// The engine does not wrap its angle, so a body that has turned by 3 pi radians reads 540, not
// 180. The sign is the opposite of the image angle, which CPhysicsWorld::SyncInstances negates.
bool IV_GetPhyRotation(CInstance* self, int32_t, RValue* out) {
  b2Body* b = BodyOf(self);
  return b && BuiltinVariable_Real(out, b->GetAngle() * 180.0 / kPi);
}
// The written number is handed to the record as it stands; no conversion from degrees happens
// here.
bool IV_SetPhyRotation(CInstance* self, int32_t, RValue* value) {
  if (!BodyOf(self)) return false;
  self->physicsObject->SetRotation(Written(value));
  return true;
}

bool IV_GetPhyPositionX(CInstance* self, int32_t, RValue* out) {
  b2Body* b;
  float s;
  // Scaled must come first: b and s have no value until it returns true, and the && keeps them
  // from being read otherwise.
  return Scaled(self, &b, &s) && BuiltinVariable_Real(out, b->GetPosition().x / s);
}
bool IV_SetPhyPositionX(CInstance* self, int32_t, RValue* value) {
  b2Body* b;
  float s;
  if (!Scaled(self, &b, &s)) return false;
  // The position is set as a pair, so the other axis is read back from the body and passed
  // unchanged. With a scale of 0.1, writing 250 puts the body at x = 25 metres.
  self->physicsObject->SetPosition(Written(value) * s, b->GetPosition().y);
  return true;
}

bool IV_GetPhyPositionY(CInstance* self, int32_t, RValue* out) {
  b2Body* b;
  float s;
  return Scaled(self, &b, &s) && BuiltinVariable_Real(out, b->GetPosition().y / s);
}
bool IV_SetPhyPositionY(CInstance* self, int32_t, RValue* value) {
  b2Body* b;
  float s;
  if (!Scaled(self, &b, &s)) return false;
  self->physicsObject->SetPosition(b->GetPosition().x, Written(value) * s);
  return true;
}

bool IV_GetPhyAngularVelocity(CInstance* self, int32_t, RValue* out) {
  b2Body* b = BodyOf(self);
  // Radians a second from the engine become degrees a second.
  return b && BuiltinVariable_Real(out, b->GetAngularVelocity() * 180.0 / kPi);
}
bool IV_SetPhyAngularVelocity(CInstance* self, int32_t, RValue* value) {
  if (!BodyOf(self)) return false;
  self->physicsObject->SetAngularVelocity(Written(value));
  return true;
}

bool IV_GetPhyLinearVelocityX(CInstance* self, int32_t, RValue* out) {
  b2Body* b;
  float s;
  // Pixels a second, unlike the speed variables further down, which count pixels a room step.
  return Scaled(self, &b, &s) && BuiltinVariable_Real(out, b->GetLinearVelocity().x / s);
}
bool IV_SetPhyLinearVelocityX(CInstance* self, int32_t, RValue* value) {
  b2Body* b;
  float s;
  if (!Scaled(self, &b, &s)) return false;
  // Only x is replaced; the body's present y velocity goes back in, already in metres and so not
  // scaled again.
  self->physicsObject->SetLinearVelocity(Written(value) * s, b->GetLinearVelocity().y);
  return true;
}

bool IV_GetPhyLinearVelocityY(CInstance* self, int32_t, RValue* out) {
  b2Body* b;
  float s;
  return Scaled(self, &b, &s) && BuiltinVariable_Real(out, b->GetLinearVelocity().y / s);
}
bool IV_SetPhyLinearVelocityY(CInstance* self, int32_t, RValue* value) {
  b2Body* b;
  float s;
  if (!Scaled(self, &b, &s)) return false;
  self->physicsObject->SetLinearVelocity(b->GetLinearVelocity().x, Written(value) * s);
  return true;
}

bool IV_GetPhySpeedX(CInstance* self, int32_t, RValue* out) {
  b2Body* b;
  float s;
  // Pixels a step: a velocity of 3 metres a second at a scale of 0.1 is 30 pixels a second, which
  // at a room speed of 30 reads as 1.
  return Scaled(self, &b, &s) && BuiltinVariable_Real(out, b->GetLinearVelocity().x / s / RoomSpeed());
}
bool IV_SetPhySpeedX(CInstance* self, int32_t, RValue* value) {
  b2Body* b;
  float s;
  if (!Scaled(self, &b, &s)) return false;
  // The reverse of the getter: 1 pixel a step at a scale of 0.1 and a room speed of 30 becomes 3
  // metres a second.
  self->physicsObject->SetLinearVelocity(Written(value) * s * RoomSpeed(), b->GetLinearVelocity().y);
  return true;
}

bool IV_GetPhySpeedY(CInstance* self, int32_t, RValue* out) {
  b2Body* b;
  float s;
  return Scaled(self, &b, &s) && BuiltinVariable_Real(out, b->GetLinearVelocity().y / s / RoomSpeed());
}
bool IV_SetPhySpeedY(CInstance* self, int32_t, RValue* value) {
  b2Body* b;
  float s;
  if (!Scaled(self, &b, &s)) return false;
  self->physicsObject->SetLinearVelocity(b->GetLinearVelocity().x, Written(value) * s * RoomSpeed());
  return true;
}

bool IV_GetPhySpeed(CInstance* self, int32_t, RValue* out) {
  b2Body* b;
  float s;
  if (!Scaled(self, &b, &s)) return false;
  // Both parts are brought to pixels a step before the root is taken, so parts of 3 and 4 give 5.
  const float x = b->GetLinearVelocity().x / s / RoomSpeed(), y = b->GetLinearVelocity().y / s / RoomSpeed();
  return BuiltinVariable_Real(out, std::sqrt(x * x + y * y));
}

bool IV_GetPhyAngularDamping(CInstance* self, int32_t, RValue* out) {
  b2Body* b = BodyOf(self);
  // Damping has no length in it, so neither the scale nor a current world is needed.
  return b && BuiltinVariable_Real(out, b->GetAngularDamping());
}
bool IV_SetPhyAngularDamping(CInstance* self, int32_t, RValue* value) {
  b2Body* b = BodyOf(self);
  if (b) b->SetAngularDamping(Written(value));
  return b != nullptr;
}

bool IV_GetPhyLinearDamping(CInstance* self, int32_t, RValue* out) {
  b2Body* b = BodyOf(self);
  return b && BuiltinVariable_Real(out, b->GetLinearDamping());
}
bool IV_SetPhyLinearDamping(CInstance* self, int32_t, RValue* value) {
  b2Body* b = BodyOf(self);
  if (b) b->SetLinearDamping(Written(value));
  return b != nullptr;
}

bool IV_GetPhyBullet(CInstance* self, int32_t, RValue* out) {
  b2Body* b = BodyOf(self);
  return b && BuiltinVariable_Real(out, b->IsBullet() ? 1 : 0);
}
bool IV_SetPhyBullet(CInstance* self, int32_t, RValue* value) {
  b2Body* b = BodyOf(self);
  // Flags are written as numbers, and anything above 0.5 is on: 1 sets it, 0.5 and 0 clear it.
  if (b) b->SetBullet(value->real > 0.5);
  return b != nullptr;
}

bool IV_GetPhyFixedRotation(CInstance* self, int32_t, RValue* out) {
  b2Body* b = BodyOf(self);
  return b && BuiltinVariable_Real(out, b->IsFixedRotation() ? 1 : 0);
}
bool IV_SetPhyFixedRotation(CInstance* self, int32_t, RValue* value) {
  b2Body* b = BodyOf(self);
  // Refused while the engine is inside a step, since a change of fixed rotation makes it work out
  // the body's mass data again and drop its spin.
  if (!b || !Physics_Check(!b->GetWorld()->IsLocked(), "!world->IsLocked()")) return false;
  b->SetFixedRotation(value->real > 0.5);
  return true;
}

bool IV_GetPhyActive(CInstance* self, int32_t, RValue* out) {
  b2Body* b = BodyOf(self);
  return b && BuiltinVariable_Real(out, b->IsEnabled() ? 1 : 0);
}
bool IV_SetPhyActive(CInstance* self, int32_t, RValue* value) {
  b2Body* b = BodyOf(self);
  // Enabling or disabling a body creates or destroys its broad-phase proxies and its contacts,
  // which the engine forbids during a step.
  if (!b || !Physics_Check(!b->GetWorld()->IsLocked(), "!world->IsLocked()")) return false;
  b->SetEnabled(value->real > 0.5);
  return true;
}

bool IV_GetPhyMass(CInstance* self, int32_t, RValue* out) {
  b2Body* b = BodyOf(self);
  return b && BuiltinVariable_Real(out, b->GetMass());
}

bool IV_GetPhyInertia(CInstance* self, int32_t, RValue* out) {
  b2Body* b = BodyOf(self);
  // The engine answers the inertia about the origin already.
  return b && BuiltinVariable_Real(out, b->GetInertia());
}

bool IV_GetPhyComX(CInstance* self, int32_t, RValue* out) {
  b2Body* b;
  float s;
  // The centre of mass in the room, not relative to the body's origin; the two part when the
  // fixtures are not balanced around the origin.
  return Scaled(self, &b, &s) && BuiltinVariable_Real(out, b->GetWorldCenter().x / s);
}

bool IV_GetPhyComY(CInstance* self, int32_t, RValue* out) {
  b2Body* b;
  float s;
  return Scaled(self, &b, &s) && BuiltinVariable_Real(out, b->GetWorldCenter().y / s);
}

bool IV_GetPhyDynamic(CInstance* self, int32_t, RValue* out) {
  b2Body* b = BodyOf(self);
  // A body is dynamic, kinematic or static, so a static one reads 0 both here and in the kinematic
  // variable.
  return b && BuiltinVariable_Real(out, b->GetType() == b2_dynamicBody ? 1 : 0);
}

bool IV_GetPhyKinematic(CInstance* self, int32_t, RValue* out) {
  b2Body* b = BodyOf(self);
  return b && BuiltinVariable_Real(out, b->GetType() == b2_kinematicBody ? 1 : 0);
}

bool IV_GetPhySleeping(CInstance* self, int32_t, RValue* out) {
  b2Body* b = BodyOf(self);
  // The engine keeps the opposite flag, awake, hence the swapped 0 and 1.
  return b && BuiltinVariable_Real(out, b->IsAwake() ? 0 : 1);
}

bool IV_GetPhyPositionXprevious(CInstance* self, int32_t, RValue* out) {
  b2Body* b;
  float s;
  // CPhysicsWorld::StorePreviousPositions saves the position in metres, so it is scaled on reading
  // like the present one.
  return Scaled(self, &b, &s) && BuiltinVariable_Real(out, self->physicsObject->previousX / s);
}

bool IV_GetPhyPositionYprevious(CInstance* self, int32_t, RValue* out) {
  b2Body* b;
  float s;
  return Scaled(self, &b, &s) && BuiltinVariable_Real(out, self->physicsObject->previousY / s);
}

bool IV_GetPhyCollisionPoints(CInstance* self, int32_t, RValue* out) {
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!BodyOf(self) || !world) return false;
  // Outside a collision event that involves this instance the count is 0 and the read still
  // succeeds, whereas the point and normal variables fail there.
  return BuiltinVariable_Real(out, world->GetContactCount(self));
}

namespace {

// The four contact variables share this body: Normal picks the normal over the point, and Y picks
// which of the two parts is answered. Points come in pixels; normals are directions without a
// scale.
template <bool Normal, bool Y>
bool ContactValue(CInstance* self, int32_t index, RValue* out) {
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!BodyOf(self) || !world) return false;
  const int32_t i = index < 0 ? 0 : index;  // a plain read is element 0
  float x = 0.0f, y = 0.0f;
  // Fails when no contact is being dispatched, when it does not involve this instance or when i is
  // past the last point; out is then not written.
  const bool ok = Normal ? world->GetContactNormal(self, i, &x, &y) : world->GetContactPoint(self, i, &x, &y);
  return ok && BuiltinVariable_Real(out, Y ? y : x);
}

}  // namespace

bool IV_GetPhyCollisionX(CInstance* self, int32_t index, RValue* out) { return ContactValue<false, false>(self, index, out); }
bool IV_GetPhyCollisionY(CInstance* self, int32_t index, RValue* out) { return ContactValue<false, true>(self, index, out); }
bool IV_GetPhyColNormalX(CInstance* self, int32_t index, RValue* out) { return ContactValue<true, false>(self, index, out); }
bool IV_GetPhyColNormalY(CInstance* self, int32_t index, RValue* out) { return ContactValue<true, true>(self, index, out); }
