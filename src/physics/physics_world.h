// A room's physics world: the engine world under it, its scale (metres per
// pixel), update speed and solver iterations, the contact stack that becomes
// collision events, the 32 collision category slots, the particle layer and
// the debug drawer. Everything outside is in room pixels and degrees;
// everything inside the engine in metres and radians.
#pragma once

#include <cstdint>
#include <memory>

class b2World;
class b2Body;
class b2Fixture;
class CInstance;
class CPhysicsContactStack;
class CPhysicsDebugRender;
class CPhysicsFixture;
class CPhysicsObject;
class CPhysicsParticleSystem;
class CRunnerContactListener;
class PhysicsContactFilter;
class PhysicsDestructionListener;
struct PhysicsContactRecord;

constexpr int kPhysicsCategorySlots = 32;

struct PhysicsCategorySlot {
  int32_t object = -1;  // -1: free
  uint32_t category = 0;
  uint32_t mask = 0;
};

class CPhysicsWorld {
 public:
  CPhysicsWorld(float scale, int32_t updateSpeed);
  ~CPhysicsWorld();
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
  // A new world with the other's scale, update speed, iterations and gravity;
  // no bodies, joints or particles.
  static CPhysicsWorld* CopyConstruct(const CPhysicsWorld& other);

  // Metres per second squared; a non-zero gravity wakes every dynamic body.
  void SetGravity(float x, float y);
  void GetGravity(float* x, float* y) const;

  // One frame: the path pass, the engine steps with the particle layer after
  // each, the write-back into the instances and the collision events.
  void Update(int32_t roomSpeed, bool movePathInstances);
  void MovePathInstances();
  void StorePreviousPositions();
  void SyncInstances();
  void DispatchCollisions();

  // Collision categories from the collision event pairs of the objects.
  int32_t GetCollisionCategory(int32_t objectIndex);
  int32_t GetCategorySlot(int32_t objectIndex);
  // Gives every bound fixture its slot's category and mask.
  void ApplyCollisionFilters();
  const PhysicsCategorySlot& CategorySlot(int i) const { return categories_[i]; }

  // Binds the fixture to the instance: the fixture's index on the instance's
  // body, or -1.
  int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY);
  // Destroys the engine body of a record (its fixtures, contacts and joints go
  // with it; their records are forgotten through the destruction listener).
  void DestroyBody(CPhysicsObject* body);
  // Gear joints over the joint go first; false when no record has the id.
  bool DeleteJoint(int32_t id);

  // Joints between two bodies, in metres and radians; each wakes both bodies
  // and answers the new joint's id, or -1 when the engine would refuse it.
  int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                              bool collide);
  int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                          float maxLength, bool collide);
  int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                              bool limit, float maxTorque, float speed, bool motor, bool collide);
  int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                               float lower, float upper, bool limit, float maxForce, float speed, bool motor,
                               bool collide);
  int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float g1x, float g1y, float g2x, float g2y,
                            float l1x, float l1y, float l2x, float l2y, float ratio, bool collide);
  int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                           bool motor, float maxTorque, float speed, float frequency, float dampingRatio,
                           bool collide);
  // -1 unless both joints are revolute or prismatic ones.
  int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, int32_t joint1, int32_t joint2, float ratio);
  int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                          float frequency, float dampingRatio, bool collide);
  int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                              float maxTorque, bool collide);

  // The contact records of the frame's steps (the engine's listener pushes).
  CPhysicsContactStack& Contacts() { return *contacts_; }
  PhysicsContactRecord* CurrentContact() const { return currentContact_; }
  void RemoveFixtureFromContacts(b2Fixture* fixture);
  int32_t GetContactCount(const CInstance* instance) const;
  bool GetContactPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
  bool GetContactNormal(const CInstance* instance, int32_t index, float* x, float* y) const;

  // Overlap of A's shapes placed at (x, y) metres and angle radians with B's
  // shapes where they are.
  bool TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle) const;

  // Script debug flags (1 shapes, 2 joints, 4 centres of mass, 8 boxes, 64
  // pairs).
  void DrawDebug(uint32_t flags);

  b2World* Engine() const { return world_; }
  CPhysicsParticleSystem& Particles() { return *particles_; }
  // Pixels per metre, computed in double and used as single precision.
  float InverseScale() const { return static_cast<float>(1.0 / static_cast<double>(scale)); }
  // The engine is stepping: nothing may be created or destroyed in it.
  bool Locked() const;

  float scale = 0.1f;
  int32_t updateSpeed = 30;
  int32_t iterations = 10;
  uint32_t paused = 0;

 private:
  void Init();

  std::unique_ptr<CPhysicsContactStack> contacts_;
  PhysicsContactRecord* currentContact_ = nullptr;
  b2World* world_ = nullptr;
  std::unique_ptr<CPhysicsParticleSystem> particles_;
  std::unique_ptr<CPhysicsDebugRender> debugDraw_;
  std::unique_ptr<CRunnerContactListener> listener_;
  std::unique_ptr<PhysicsContactFilter> filter_;
  std::unique_ptr<PhysicsDestructionListener> destruction_;
  PhysicsCategorySlot categories_[kPhysicsCategorySlots];
  // Slots are taken in order and never given back: those in use come first.
  int32_t categoriesUsed_ = 0;
  // Some bound fixture may differ from its slot: a slot's category or mask
  // changed since the fixtures were last brought in line. A bind applies the
  // slots only then, so binding N bodies does not walk the world N times.
  bool filtersStale_ = false;
};

// The current room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();
