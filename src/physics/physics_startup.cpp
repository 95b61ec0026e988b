/*
 * Carries an object's physics settings over to its instances in the room's world. A body is made
 * by filling a temporary fixture from the settings and binding it to the instance; a rebuild frees
 * the old body before it binds a new one. Registration, error display and the emptying of the
 * tables are passed on to the modules that do the work.
 */
#include "physics/physics_startup.h"

#include "draw/sprite.h"
#include "physics/physics_body.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "world/error_report.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_physics.h"
#include "world/room.h"
#include "world/run_state.h"

void PhysicsWorld_RegisterFunctions();
void PhysicsJoint_RegisterFunctions();
void PhysicsParticle_RegisterFunctions();

namespace {

bool g_assertHandlerInstalled = false;

}  // namespace

void Physics_RegisterFunctions() {
  PhysicsWorld_RegisterFunctions();
  PhysicsJoint_RegisterFunctions();
  PhysicsParticle_RegisterFunctions();
}

void Physics_InstallAssertHandler() { g_assertHandlerInstalled = true; }

void Physics_AssertHandler(bool condition, const char* test) {
  // A condition that holds is silent, and so is a failed one until Physics_InstallAssertHandler
  // has run.
  if (condition || !g_assertHandlerInstalled) return;
  Error_ShowAction(test ? test : "", false);
}

void Physics_CreateInstanceBody(CInstance* inst, CRoom* room) {
  if (!inst || !room || !room->physicsWorld) return;
  const CObject* object = inst->object;
  if (!object || !object->usesPhysics || !Sprite_Get(inst->spriteIndex)) return;
  CPhysicsWorld* world = room->physicsWorld;
  const PhysicsFixtureShape shape = Object_PhysicsShape(*object, *inst, world->scale);
  if (!shape.made) return;
  CPhysicsFixture* fixture = PhysicsFixture_Create();
  if (shape.circle) {
    fixture->SetCircleShape(shape.radius);
  } else {
    fixture->SetPolygonShape();
    for (const PhysicsPoint& p : shape.points) fixture->AddPoint(p.x, p.y);
  }
  fixture->linearDamping = object->linearDamping;
  fixture->angularDamping = object->angularDamping;
  fixture->sensor = object->sensor;
  fixture->group = static_cast<int16_t>(object->collisionGroup);
  fixture->density = object->density;
  fixture->restitution = object->restitution;
  fixture->friction = object->friction;
  fixture->awake = object->awake;
  fixture->kinematic = object->kinematic;
  world->BindFixture(fixture, inst, shape.offsetX, shape.offsetY);
  // The fixture just carried the settings into BindFixture, which builds the engine's own fixtures
  // from them, so it goes at once, after a refused bind too.
  PhysicsFixture_Delete(fixture->id);
}

void Physics_FreeInstanceBody(CInstance* instance) { PhysicsObject_FreeInstance(instance); }

void Instance_RebuildPhysicsBody(CInstance* instance) {
  if (!instance) return;
  PhysicsObject_FreeInstance(instance);
  // Comes after the free, since BindFixture adds to a body that is still there instead of making
  // one. If creation stops early, the instance is left without a body.
  Physics_CreateInstanceBody(instance, g_runState.currentRoom);
}

void Physics_Shutdown() {
  PhysicsFixture_ClearAll();
  PhysicsJoint_ClearAll();
}
