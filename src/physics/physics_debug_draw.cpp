/*
 * Turns physics geometry in metres into lines, triangles and ellipses in pixels. The
 * CPhysicsDebugRender callbacks take shapes from the engine, set the colour and multiply each
 * coordinate by the factor that F() reads from the world. CPhysicsObject::DebugDraw is a separate
 * path: it walks the fixtures and joints of one body, gets the factor from its caller and sets no
 * colour, so it draws in the current one.
 */
#include "physics/physics_debug_draw.h"

#include <cmath>

#include "gfx/primitives.h"
#include "physics/physics_body.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"

namespace {

int Component(float c) {
  const float v = c * 256.0f;
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<int>(v) & 0xFF;
}

void SetColour(const b2Color& c) { Graphics_SetColour(PhysicsDebug_Colour(c)); }

}  // namespace

uint32_t PhysicsDebug_Colour(const b2Color& c) {
  return Graphics_MakeColourRGB(Component(c.r), Component(c.g), Component(c.b));
}

float CPhysicsDebugRender::F() const { return world_->InverseScale(); }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  SetColour(colour);
  const float f = F();
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& a = v[i];
    // The modulo joins the last vertex to the first and closes the outline. With a count of 0 the
    // loop body is not entered, so there is no division by zero.
    const b2Vec2& b = v[(i + 1) % count];
    Graphics_DrawLine(a.x * f, a.y * f, b.x * f, b.y * f);
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  SetColour(colour);
  // The colour is already set here, so it changes even when there are too few vertices to fill.
  if (count < 3) return;
  const float f = F();
  // A fan around vertex 0, which fills convex outlines: four vertices give the triangles 0-1-2 and
  // 0-2-3.
  for (int32 i = 1; i + 1 < count; ++i) {
    Graphics_DrawTriangle(v[0].x * f, v[0].y * f, v[i].x * f, v[i].y * f, v[i + 1].x * f, v[i + 1].y * f, false);
  }
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
  SetColour(colour);
  const float f = F();
  Graphics_DrawEllipse((c.x - radius) * f, (c.y - radius) * f, (c.x + radius) * f, (c.y + radius) * f, true);
}

// The axis is ignored, so the filled circle does not show the body's rotation.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour) {
  SetColour(colour);
  const float f = F();
  Graphics_DrawEllipse((c.x - radius) * f, (c.y - radius) * f, (c.x + radius) * f, (c.y + radius) * f, false);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const uint8_t (*colours)[4],
                                        int32 count) {
  const float f = F();
  for (int32 i = 0; i < count; ++i) {
    // Without a colour array the particles take whatever draw colour is current; the fourth byte
    // of each entry is not read.
    if (colours) Graphics_SetColour(Graphics_MakeColourRGB(colours[i][0], colours[i][1], colours[i][2]));
    const b2Vec2& c = centres[i];
    Graphics_DrawEllipse((c.x - radius) * f, (c.y - radius) * f, (c.x + radius) * f, (c.y + radius) * f, true);
  }
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  SetColour(colour);
  const float f = F();
  Graphics_DrawLine(p1.x * f, p1.y * f, p2.x * f, p2.y * f);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
  const float f = F();
  const b2Vec2 p = xf.p;
  // The 0.4 is in metres and is scaled with the rest: at a factor of 10 each axis is 4 pixels
  // long.
  const b2Vec2 x = p + 0.4f * xf.q.GetXAxis();
  const b2Vec2 y = p + 0.4f * xf.q.GetYAxis();
  Graphics_SetColour(255);
  Graphics_DrawLine(p.x * f, p.y * f, x.x * f, x.y * f);
  Graphics_SetColour(255u * 65536u);
  Graphics_DrawLine(p.x * f, p.y * f, y.x * f, y.y * f);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float, const b2Color& colour) {
  SetColour(colour);
  const float f = F();
  Graphics_DrawPoint(p.x * f, p.y * f);
}

void CPhysicsObject::DebugDraw(float f) const {
  if (!body) return;
  const b2Vec2 pos = body->GetPosition();
  const float a = body->GetAngle();
  // Polygon vertices are in the body's frame, so each is rotated by the angle and then moved by
  // the position: at 90 degrees the vertex (1, 0) lands at pos + (0, 1). Edge and chain fixtures
  // match neither branch below and are not drawn.
  const float c = std::cos(a), s = std::sin(a);
  for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      // Around the body position: the circle's own centre is not used.
      const float r = shape->m_radius;
      Graphics_DrawEllipse((pos.x - r) * f, (pos.y - r) * f, (pos.x + r) * f, (pos.y + r) * f, true);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const auto* p = static_cast<const b2PolygonShape*>(shape);
      for (int32 i = 0; i < p->m_count; ++i) {
        const b2Vec2& u = p->m_vertices[i];
        const b2Vec2& v = p->m_vertices[(i + 1) % p->m_count];
        const float ux = u.x * c - u.y * s + pos.x, uy = u.x * s + u.y * c + pos.y;
        const float vx = v.x * c - v.y * s + pos.x, vy = v.x * s + v.y * c + pos.y;
        Graphics_DrawLine(ux * f, uy * f, vx * f, vy * f);
      }
    }
  }
  for (const b2JointEdge* e = body->GetJointList(); e; e = e->next) {
    b2Joint* j = e->joint;
    const CPhysicsJoint* record = PhysicsJoint_FindByJoint(j);
    const int kind = record ? record->kind : 0;
    const b2Vec2 pa = j->GetAnchorA(), pb = j->GetAnchorB();
    switch (kind) {
      case kJointRevolute: {
        const float x = pa.x * f, y = pa.y * f;
        // The 2 is added after scaling, so the cross stays 4 pixels wide at any world scale.
        Graphics_DrawLine(x - 2.0f, y - 2.0f, x + 2.0f, y + 2.0f);
        Graphics_DrawLine(x - 2.0f, y + 2.0f, x + 2.0f, y - 2.0f);
        break;
      }
      case kJointPrismatic: Graphics_DrawLine(pa.x * f, pa.y * f, pos.x * f, pos.y * f); break;
      case kJointDistance: Graphics_DrawLine(pa.x * f, pa.y * f, pb.x * f, pb.y * f); break;
      case kJointPulley: {
        // The cast relies on the record's kind agreeing with the engine joint's real type. Each
        // body draws the rope on its own side, then the line between the two ground anchors.
        const auto* p = static_cast<const b2PulleyJoint*>(j);
        const b2Vec2 ga = p->GetGroundAnchorA(), gb = p->GetGroundAnchorB();
        if (j->GetBodyA() == body) {
          Graphics_DrawLine(pa.x * f, pa.y * f, ga.x * f, ga.y * f);
        } else {
          Graphics_DrawLine(pb.x * f, pb.y * f, gb.x * f, gb.y * f);
        }
        Graphics_DrawLine(ga.x * f, ga.y * f, gb.x * f, gb.y * f);
        break;
      }
      default: break;
    }
  }
}
