// An instance's body record: the engine body (its user data is the instance),
// the pixel offset of the instance from the body origin, the body's position
// before the last step, its collision category slot, and its fixtures by the
// index that binding gave them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "physics/physics_engine.h"

class CPhysicsFixture;
class CPhysicsWorld;

// The engine shape of a fixture for a bind to the instance: the collected
// points become a polygon or chain. Null when the fixture has no shape, or the
// points cannot make one (reported; too few polygon points is fatal).
std::unique_ptr<b2Shape> PhysicsFixture_BuildShape(const CPhysicsFixture& fixture, const CInstance* instance);
// The second engine shape a bind makes beside the first: for a solid chain,
// the chain run backwards, so that bodies meet it from either side. Null for
// every other fixture.
std::unique_ptr<b2Shape> PhysicsFixture_BuildBackShape(const CPhysicsFixture& fixture);

// The engine fixtures of one bind: the fixture and, for a solid chain, its
// backward twin.
struct PhysicsBoundFixtures {
  int32_t index = 0;
  int32_t count = 0;
  b2Fixture* made[2] = {nullptr, nullptr};
  b2Fixture* const* begin() const { return made; }
  b2Fixture* const* end() const { return made + count; }
};

class CPhysicsObject {
 public:
  CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t categorySlot, float offsetX, float offsetY);

  // Takes the next index; files the engine fixtures of one bind under it
  // (those that belong to the body; the index is consumed either way).
  int32_t AddFixture(std::initializer_list<b2Fixture*> made);
  // The first engine fixture of the index, or null.
  b2Fixture* FindFixture(int32_t index) const;
  bool RemoveFixture(int32_t index);
  // The engine fixture is going away with the body: forget it.
  void ForgetFixture(const b2Fixture* fixture);
  // Deletes the records of the body's joints, then destroys the body in its
  // own world. The caller deletes the record.
  void Free();

  void SetPosition(float x, float y);
  void SetRotation(float degrees);
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float degreesPerSecond);
  void ApplyForce(b2Vec2 point, b2Vec2 force);
  void ApplyImpulse(b2Vec2 point, b2Vec2 impulse);
  void ApplyLocalForce(b2Vec2 point, b2Vec2 force);
  void ApplyLocalImpulse(b2Vec2 point, b2Vec2 impulse);
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);
  void SetMassData(float mass, float centreX, float centreY, float inertia);
  float GetFriction(int32_t index) const;
  float GetDensity(int32_t index) const;
  float GetRestitution(int32_t index) const;
  void SetFriction(int32_t index, float value);
  void SetDensity(int32_t index, float value);
  void SetRestitution(int32_t index, float value);
  // Shapes and joints of the body, pixels = metres x f.
  void DebugDraw(float f) const;

  CPhysicsWorld* world;  // the world whose engine holds the body
  b2Body* body;          // null once destroyed
  float offsetX;
  float offsetY;
  float previousX;
  float previousY;
  int32_t categorySlot;
  int32_t nextFixtureIndex = 0;
  // By index, ascending (indexes are handed out in order).
  std::vector<PhysicsBoundFixtures> fixtures;

 private:
  void Wake();
  // The fixtures of the index, or null.
  const PhysicsBoundFixtures* Bound(int32_t index) const;
};

// Destroys an instance's body in its world and deletes the record.
void PhysicsObject_FreeInstance(CInstance* instance);
