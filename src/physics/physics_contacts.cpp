#include "physics/physics_contacts.h"

#include "debug/console.h"
#include "physics/physics_body.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "world/instance.h"

bool PhysicsContactRecord::AddManifold(const b2Manifold& manifold, const PhysicsWorldManifold& world) {
  if (manifoldCount >= kContactManifoldMax) {
    DebugConsole->Output("WARNING: Too many manifolds in collision\n");
    return false;
  }
  manifolds[manifoldCount] = manifold;
  worldManifolds[manifoldCount] = world;
  ++manifoldCount;
  return true;
}

int32_t PhysicsContactRecord::PointCount() const {
  int32_t n = 0;
  for (int32_t k = 0; k < manifoldCount; ++k) n += manifolds[k].pointCount;
  return n;
}

CPhysicsContactStack::CPhysicsContactStack() : records_(kContactStackGrowth) {}

uint64_t CPhysicsContactStack::Key(const b2Fixture* a, const b2Fixture* b) {
  // Either order names the same pair.
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  const uint64_t lo = x < y ? x : y, hi = x < y ? y : x;
  return lo * 0x9E3779B97F4A7C15ull ^ (hi + 0x632BE59BD9B4E019ull + (lo << 6) + (lo >> 2));
}

void CPhysicsContactStack::Push(b2Contact* contact) {
  b2WorldManifold wm;
  contact->GetWorldManifold(&wm);
  PhysicsWorldManifold world;
  world.normal = wm.normal;
  for (int i = 0; i < b2_maxManifoldPoints; ++i) world.points[i] = wm.points[i];
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();

  const uint64_t key = Key(a, b);
  auto found = byPair_.find(key);
  if (found != byPair_.end()) {
    PhysicsContactRecord& r = records_[found->second];
    if ((r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a)) {
      r.AddManifold(*contact->GetManifold(), world);
      return;
    }
    // Another pair under the same key: the slow way.
    for (int32_t i = 0; i < count_; ++i) {
      PhysicsContactRecord& s = records_[i];
      if ((s.fixtureA == a && s.fixtureB == b) || (s.fixtureA == b && s.fixtureB == a)) {
        s.AddManifold(*contact->GetManifold(), world);
        return;
      }
    }
  }
  if (count_ == Capacity()) records_.resize(records_.size() + kContactStackGrowth);
  PhysicsContactRecord& r = records_[count_];
  r.manifoldCount = 1;
  r.fixtureA = a;
  r.fixtureB = b;
  r.manifolds[0] = *contact->GetManifold();
  r.worldManifolds[0] = world;
  byPair_[key] = count_;
  ++count_;
}

PhysicsContactRecord* CPhysicsContactStack::Pop() {
  if (count_ == 0) return nullptr;
  // Nothing is pushed while records are popped: the pair index is spent.
  if (!byPair_.empty()) byPair_.clear();
  return &records_[--count_];
}

void CPhysicsContactStack::RemoveFixture(const b2Fixture* fixture) {
  for (int32_t i = 0; i < count_; ++i) {
    if (records_[i].fixtureA == fixture) records_[i].fixtureA = nullptr;
    if (records_[i].fixtureB == fixture) records_[i].fixtureB = nullptr;
  }
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world_->Contacts().Push(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
  world_->Contacts().Push(contact);
}

bool PhysicsContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  const PhysicsFixtureFilter* fa = Physics_FilterOf(a);
  const PhysicsFixtureFilter* fb = Physics_FilterOf(b);
  if (!fa || !fb) return false;
  if (fa->group == fb->group && fa->group != 0) return fa->group > 0;
  return (fa->mask & fb->category) != 0 && (fa->category & fb->mask) != 0;
}

void PhysicsDestructionListener::SayGoodbye(b2Joint* joint) { PhysicsJoint_Forget(joint); }

void PhysicsDestructionListener::SayGoodbye(b2Fixture* fixture) {
  world_->RemoveFixtureFromContacts(fixture);
  if (CInstance* inst = Physics_InstanceOf(fixture->GetBody())) {
    if (inst->physicsObject) inst->physicsObject->ForgetFixture(fixture);
  }
  Physics_ForgetFixture(fixture);
}
