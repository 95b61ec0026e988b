// The engine's debug drawing in room pixels, through the ordinary 2D
// primitives in the engine's colours (each colour set stays the game's draw
// colour afterwards).
#pragma once

#include "physics/physics_engine.h"

class CPhysicsWorld;

class CPhysicsDebugRender : public b2Draw {
 public:
  explicit CPhysicsDebugRender(CPhysicsWorld* world) : world_(world) {}
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawParticles(const b2Vec2* centres, float radius, const uint8_t (*colours)[4], int32 count);
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  void DrawTransform(const b2Transform& xf) override;
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

 private:
  float F() const;
  CPhysicsWorld* world_;
};

// The script colour of an engine colour: each component x 256, cut, low 8 bits.
uint32_t PhysicsDebug_Colour(const b2Color& colour);
