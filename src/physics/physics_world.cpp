#include "physics/physics_world.h"

CPhysicsWorld::CPhysicsWorld(float pixelsToMetres, int32_t speed)
    : pixelToMetre(pixelsToMetres), updateSpeed(speed) {}

CPhysicsWorld* CPhysicsWorld::CopyConstruct(const CPhysicsWorld& other) {
  auto* world = new CPhysicsWorld(other.pixelToMetre, other.updateSpeed);
  world->velocityIterations = other.velocityIterations;
  world->positionIterations = other.positionIterations;
  world->SetGravity(other.gravityX, other.gravityY);
  return world;
}

void CPhysicsWorld::SetGravity(float x, float y) {
  gravityX = x;
  gravityY = y;
}
