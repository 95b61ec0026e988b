/*
 * Turns fixture descriptions into engine shapes and carries out physics calls on an instance's
 * engine body. A bind builds its shape, and for a solid chain a reversed second one, in a holder
 * the caller owns; AddFixture files the resulting engine fixtures under one index, which later
 * calls use to reach them. Moving the body, changing its mass or density and removing a fixture
 * first check that the world is not locked, as it is during a step. Teardown goes joints first,
 * then the body, then the record.
 */
#include "physics/physics_body.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_pool.h"
#include "physics/physics_world.h"
#include "world/error_report.h"
#include "world/instance.h"
#include "world/object.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A missing instance, object or name becomes an empty string, so the %s of a report never receives
// null.
const char* ObjectName(const CInstance* instance) {
  return instance && instance->object && instance->object->name ? instance->object->name : "";
}

// The format must take exactly one string. A text longer than 511 characters is cut to fit the
// buffer.
void ReportWithName(const char* format, const CInstance* instance, bool fatal) {
  char text[512];
  std::snprintf(text, sizeof text, format, ObjectName(instance));
  Error_ShowAction(text, fatal);
}

std::vector<b2Vec2> EnginePoints(const CPhysicsFixture& f) {
  std::vector<b2Vec2> out;
  out.reserve(f.points.size());
  for (const PhysicsVec& p : f.points) out.emplace_back(p.x, p.y);
  return out;
}

// The engine's chains collide on one side only (the right of the way their
// points run); a chain that runs the other way covers the other side.
b2ChainShape* ChainOf(const std::vector<b2Vec2>& points, bool loop, PhysicsShapeHolder& into) {
  // Make destroys the shape the holder had before, so a pointer from an earlier build into the
  // same holder ends here.
  auto* chain = into.Make<b2ChainShape>();
  const int n = static_cast<int>(points.size());
  if (loop) {
    chain->CreateLoop(points.data(), n);
  } else {
    // The ghost vertices carry the end segments straight on, so that a body
    // sliding off an end meets no corner there.
    const b2Vec2 before = points[0] + (points[0] - points[1]);
    // With points (0,0) and (10,0), before is (-10,0) and after is (20,0). This needs at least two
    // points, which both callers check first.
    const b2Vec2 after = points[n - 1] + (points[n - 1] - points[n - 2]);
    chain->CreateChain(points.data(), n, before, after);
  }
  return chain;
}

}  // namespace

b2Shape* PhysicsFixture_BuildBackShape(const CPhysicsFixture& f, PhysicsShapeHolder& into) {
  // A sensor only tests for overlap, which has no side, so one chain is enough for it.
  if (f.shape != kPhysicsShapeChain || f.sensor || f.PointCount() < (f.loop ? 3 : 2)) return nullptr;
  std::vector<b2Vec2> points = EnginePoints(f);
  // Fails without a report, because PhysicsFixture_BuildShape runs the same test on the same
  // points and reports it.
  if (!Physics_ChainUsable(points.data(), f.PointCount(), f.loop != 0)) return nullptr;
  std::reverse(points.begin(), points.end());
  return ChainOf(points, f.loop != 0, into);
}

b2Shape* PhysicsFixture_BuildShape(const CPhysicsFixture& f, const CInstance* instance, PhysicsShapeHolder& into) {
  switch (f.shape) {
    case kPhysicsShapeCircle: {
      auto* circle = into.Make<b2CircleShape>();
      circle->m_radius = f.radius;
      return circle;
    }
    case kPhysicsShapeEdge: {
      if (f.PointCount() < 2) return nullptr;
      auto* edge = into.Make<b2EdgeShape>();
      // Points past the second are ignored. The edge is two-sided by itself, so it needs no
      // backward twin.
      edge->SetTwoSided(b2Vec2(f.points[0].x, f.points[0].y), b2Vec2(f.points[1].x, f.points[1].y));
      return edge;
    }
    case kPhysicsShapePolygon: {
      auto* polygon = into.Make<b2PolygonShape>();
      if (f.box) {
        // The absolute values keep the corner order of the box: one negative half size would
        // mirror it and turn its normals inwards.
        polygon->SetAsBox(std::fabs(f.halfWidth), std::fabs(f.halfHeight));
        return polygon;
      }
      if (f.PointCount() <= 2) {
        ReportWithName("Too few vertices in polygon shape fixture for %s", instance, true);
        return nullptr;
      }
      const std::vector<b2Vec2> points = EnginePoints(f);
      // Tested before Set, because the engine asserts on points that make no proper hull, such as
      // three on one line.
      if (!Physics_Check(Physics_PolygonUsable(points.data(), f.PointCount()), "polygon hull of 3 or more points")) {
        return nullptr;
      }
      polygon->Set(points.data(), f.PointCount());
      return polygon;
    }
    case kPhysicsShapeChain: {
      if (f.PointCount() < (f.loop ? 3 : 2)) {
        ReportWithName("Too few vertices in chain shape fixture for %s", instance, false);
        return nullptr;
      }
      const std::vector<b2Vec2> points = EnginePoints(f);
      // Neighbouring points closer than the engine's slop are refused here, since CreateLoop and
      // CreateChain assert on them.
      if (!Physics_Check(Physics_ChainUsable(points.data(), f.PointCount(), f.loop != 0),
                         "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop")) {
        return nullptr;
      }
      return ChainOf(points, f.loop != 0, into);
    }
    default: return nullptr;
  }
}

void* CPhysicsObject::operator new(size_t) { return PhysicsRecordPool<CPhysicsObject>::Take(); }

void CPhysicsObject::operator delete(void* record) { PhysicsRecordPool<CPhysicsObject>::Give(record); }

CPhysicsObject::CPhysicsObject(CPhysicsWorld* w, b2Body* b, int32_t slot, float ox, float oy)
    : world(w), body(b), offsetX(ox), offsetY(oy), categorySlot(slot) {
  // Starts at the body's current position, so a new body shows no movement before its first step.
  previousX = b ? b->GetPosition().x : 0.0f;
  previousY = b ? b->GetPosition().y : 0.0f;
}

int32_t CPhysicsObject::AddFixture(std::initializer_list<b2Fixture*> made) {
  const int32_t index = nextFixtureIndex++;
  PhysicsBoundFixtures own;
  own.index = index;
  for (b2Fixture* f : made) {
    // Null fixtures and those of another body are skipped, and the record has room for two.
    if (f && body && f->GetBody() == body && own.count < 2) own.made[own.count++] = f;
  }
  if (own.count > 0) fixtures.push_back(own);
  return index;
}

const PhysicsBoundFixtures* CPhysicsObject::Bound(int32_t index) const {
  // The binary search relies on ascending order, which appending rising indexes and erasing both
  // keep. With 0, 1 and 2 bound and 1 removed, a search for 1 lands on 2 and gives null. The
  // pointer returned points into the list, so adding or erasing a bind invalidates it.
  auto it = std::lower_bound(fixtures.begin(), fixtures.end(), index,
                             [](const PhysicsBoundFixtures& b, int32_t i) { return b.index < i; });
  return it == fixtures.end() || it->index != index ? nullptr : &*it;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t index) const {
  const PhysicsBoundFixtures* bound = Bound(index);
  return bound ? bound->made[0] : nullptr;
}

bool CPhysicsObject::RemoveFixture(int32_t index) {
  const PhysicsBoundFixtures* bound = Bound(index);
  if (!bound || !body) return false;
  if (!Physics_Check(!world->Locked(), "!world->IsLocked()")) return false;
  // Copied first, because the erase below shifts later binds over the entry that bound points to.
  const PhysicsBoundFixtures made = *bound;
  fixtures.erase(fixtures.begin() + (bound - fixtures.data()));
  // The engine tells the destruction listener about fixtures only when a whole body goes, so the
  // contact stack and the filter data are cleared by hand here. DestroyFixture comes last because
  // it frees the fixture.
  for (b2Fixture* fixture : made) {
    world->RemoveFixtureFromContacts(fixture);
    Physics_ForgetFixture(fixture);
    body->DestroyFixture(fixture);
  }
  return true;
}

void CPhysicsObject::ForgetFixture(const b2Fixture* fixture) {
  for (auto it = fixtures.begin(); it != fixtures.end(); ++it) {
    PhysicsBoundFixtures& bound = *it;
    auto found = std::find(bound.made, bound.made + bound.count, fixture);
    if (found == bound.made + bound.count) continue;
    // Closes the gap so that made[0] stays the first remaining fixture: {A, B} without A becomes
    // {B, null} with a count of 1.
    std::copy(found + 1, bound.made + bound.count, found);
    bound.made[--bound.count] = nullptr;
    if (bound.count == 0) fixtures.erase(it);
    return;
  }
}

void CPhysicsObject::Free() {
  if (body && world) {
    std::vector<int32_t> joints;
    // The ids are collected before anything is deleted, because deleting a joint unlinks its edge
    // from the list being walked.
    for (b2JointEdge* e = body->GetJointList(); e; e = e->next) {
      if (const CPhysicsJoint* record = PhysicsJoint_FindByJoint(e->joint)) joints.push_back(record->id);
    }
    for (int32_t id : joints) world->DeleteJoint(id);
    world->DestroyBody(this);
  }
  fixtures.clear();
}

void PhysicsObject_FreeInstance(CInstance* instance) {
  if (!instance || !instance->physicsObject) return;
  CPhysicsObject* record = instance->physicsObject;
  // Detached before Free, so that the destruction listener, called while the body is destroyed,
  // finds no record on the instance and leaves this one alone; Free then clears the fixture list
  // in one go.
  instance->physicsObject = nullptr;
  record->Free();
  delete record;
}

void CPhysicsObject::Wake() { body->SetAwake(true); }

void CPhysicsObject::SetPosition(float x, float y) {
  if (!body || !Physics_Check(!world->Locked(), "!world->IsLocked()")) return;
  body->SetTransform(b2Vec2(x, y), body->GetAngle());
  // SetTransform does not wake a sleeping body, which would otherwise stay asleep at its new
  // place.
  if (!body->IsAwake()) Wake();
}

void CPhysicsObject::SetRotation(float degrees) {
  if (!body || !Physics_Check(!world->Locked(), "!world->IsLocked()")) return;
  // Degrees become radians: 90 gives about 1.5708.
  body->SetTransform(body->GetPosition(), static_cast<float>(degrees * kPi / 180.0));
  if (!body->IsAwake()) Wake();
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (!body) return;
  const bool moving = vx != 0.0f || vy != 0.0f;
  // A static body cannot carry a velocity, so a non-zero one makes it kinematic first. It stays
  // kinematic when the velocity is later set to zero.
  if (moving && body->GetType() == b2_staticBody) {
    if (!Physics_Check(!world->Locked(), "!world->IsLocked()")) return;
    body->SetType(b2_kinematicBody);
  }
  if (body->GetType() != b2_staticBody) {
    if (moving) Wake();
    body->SetLinearVelocity(b2Vec2(vx, vy));
  }
  Wake();
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
  if (!body) return;
  const float w = static_cast<float>(degreesPerSecond * kPi / 180.0);
  // Unlike the linear case, a static body is not converted, so its angular velocity is left unset.
  if (body->GetType() != b2_staticBody) {
    if (w != 0.0f) Wake();
    body->SetAngularVelocity(w);
  }
  Wake();
}

void CPhysicsObject::ApplyForce(b2Vec2 point, b2Vec2 force) {
  // The engine applies forces to dynamic bodies only. It takes the force before the point, the
  // reverse of the order here; the last argument wakes the body.
  if (body && body->GetType() == b2_dynamicBody) body->ApplyForce(force, point, true);
}

void CPhysicsObject::ApplyImpulse(b2Vec2 point, b2Vec2 impulse) {
  if (body && body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(impulse, point, true);
}

void CPhysicsObject::ApplyLocalForce(b2Vec2 point, b2Vec2 force) {
  if (!body) return;
  // The point is rotated and moved, the force only rotated. For a body at (10,0) turned by 90
  // degrees, local point (1,0) becomes (10,1) and force (1,0) becomes (0,1).
  ApplyForce(body->GetWorldPoint(point), body->GetWorldVector(force));
}

void CPhysicsObject::ApplyLocalImpulse(b2Vec2 point, b2Vec2 impulse) {
  if (!body) return;
  ApplyImpulse(body->GetWorldPoint(point), body->GetWorldVector(impulse));
}

void CPhysicsObject::ApplyTorque(float torque) {
  if (body && body->GetType() == b2_dynamicBody) body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (body && body->GetType() == b2_dynamicBody) body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::SetMassData(float mass, float cx, float cy, float inertia) {
  if (!body || !Physics_Check(!world->Locked(), "!world->IsLocked()")) return;
  // A NaN or infinity let in here would spread to the body's motion.
  if (!Physics_Check(std::isfinite(mass) && std::isfinite(cx) && std::isfinite(cy) && std::isfinite(inertia),
                     "b2IsValid(massData)")) {
    return;
  }
  b2MassData data;
  data.mass = mass;
  data.center.Set(cx, cy);
  data.I = inertia;
  // The engine moves the inertia to the centre of mass; it must stay positive.
  if (body->GetType() == b2_dynamicBody && inertia > 0.0f && !body->IsFixedRotation()) {
    // A mass of zero or less counts as 1, as the engine itself does for a dynamic body.
    const float m = mass > 0.0f ? mass : 1.0f;
    // The inertia is given about the body origin. With mass 2 and centre (1,0), an inertia of 2
    // leaves 2 - 2 = 0 and is refused, while 3 leaves 1 and passes.
    if (!Physics_Check(inertia - m * b2Dot(data.center, data.center) > 0.0f, "m_I > 0.0f")) return;
  }
  body->SetMassData(&data);
}

// Reads the first engine fixture only; the setters write to both twins, which keeps them alike. An
// unknown index gives 0.
float CPhysicsObject::GetFriction(int32_t index) const {
  const b2Fixture* f = FindFixture(index);
  return f ? f->GetFriction() : 0.0f;
}

float CPhysicsObject::GetDensity(int32_t index) const {
  const b2Fixture* f = FindFixture(index);
  return f ? f->GetDensity() : 0.0f;
}

float CPhysicsObject::GetRestitution(int32_t index) const {
  const b2Fixture* f = FindFixture(index);
  return f ? f->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFriction(int32_t index, float value) {
  const PhysicsBoundFixtures* bound = Bound(index);
  if (!bound) return;
  // Contacts that already exist keep the friction they were made with.
  for (b2Fixture* f : *bound) f->SetFriction(value);
}

void CPhysicsObject::SetRestitution(int32_t index, float value) {
  const PhysicsBoundFixtures* bound = Bound(index);
  if (!bound) return;
  for (b2Fixture* f : *bound) f->SetRestitution(value);
}

void CPhysicsObject::SetDensity(int32_t index, float value) {
  b2Fixture* f = FindFixture(index);
  if (!f || !Physics_Check(std::isfinite(value) && value >= 0.0f, "b2IsValid(density) && density >= 0.0f")) return;
  if (!Physics_Check(!world->Locked(), "!world->IsLocked()")) return;
  if (!Physics_ShapeUsable(f->GetShape(), value)) return;
  for (b2Fixture* each : *Bound(index)) each->SetDensity(value);
  // Changing a density does not update the body's mass by itself. The reset works it out from all
  // fixtures and replaces values given through SetMassData.
  body->ResetMassData();
}
