// A room's physics world: its scale, update speed, solver iterations and
// gravity. The rigid-body engine comes under it with the physics wrapper;
// until then a world only keeps its settings, so that rooms can carry one.
#pragma once

#include <cstdint>

class CPhysicsWorld {
 public:
  CPhysicsWorld(float pixelsToMetres, int32_t updateSpeed);
  // A new world with the other's scale, update speed, iterations and gravity.
  static CPhysicsWorld* CopyConstruct(const CPhysicsWorld& other);

  void SetGravity(float x, float y);

  float pixelToMetre = 0.1f;
  int32_t updateSpeed = 30;
  int32_t velocityIterations = 10;
  int32_t positionIterations = 10;
  float gravityX = 0.0f;
  float gravityY = 0.0f;
};
