// The particle solver's pieces on small scenes in a world of its own (metres,
// 60 steps a second): zombies, walls, springs and elastic triads, rigid and
// solid groups, viscosity, surface tension, powder, colour mixing, and
// particles and bodies pushing each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/function_table.h"
#include "world/object_event_lists.h"
#include "physics/physics_particles.h"
#include "physics/physics_startup.h"
#include "physics/physics_world.h"
#include "support/function_call.h"
#include "support/world_fixture.h"
#include "vm/builtin_variables.h"

namespace {

// A world of scale 1 (a pixel is a metre) whose boxes all collide with each
// other; a step is 1/60 s.
class ParticleSolverTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Function_FreeTable();
    Physics_RegisterFunctions();
    savedPairs_ = ObjectCollisionPairs;
    pairs_ = {{0, 0, nullptr, nullptr}};
    ObjectCollisionPairs.pairs = pairs_.data();
    ObjectCollisionPairs.count = 1;
    AddObject(0, "obj_box");
    room.speed = 60;
    NewWorld(0.0f);
  }
  void TearDown() override {
    ObjectCollisionPairs = savedPairs_;
    WorldFixture::TearDown();
    delete room.physicsWorld;
    room.physicsWorld = nullptr;
    Function_FreeTable();
  }

  // A fresh world (and no instances) with particles of radius 0.1 m.
  void NewWorld(float gravity) {
    Instance_DeleteAll();
    delete room.physicsWorld;
    room.physicsWorld = new CPhysicsWorld(1.0f, 60);
    room.physicsWorld->SetGravity(0.0f, gravity);
    P().radius = 0.1f;
  }
  CPhysicsParticleSystem& P() { return room.physicsWorld->Particles(); }

  double Real(const char* name, const std::vector<TestValue>& args) {
    return CallFunction(name, args, nullptr, nullptr, -123.0).Real();
  }

  // A box body of half sizes (hx, hy) at (x, y): static at density 0.
  CInstance* Box(float x, float y, float hx, float hy, float density) {
    CInstance* inst = AddInstance(nextId_++, 0, x, y);
    const double f = Real("physics_fixture_create", {});
    Real("physics_fixture_set_box_shape", {f, hx, hy});
    Real("physics_fixture_set_density", {f, density});
    Real("physics_fixture_bind", {f, inst->id});
    Real("physics_fixture_delete", {f});
    return inst;
  }
  double Var(bool (*getter)(CInstance*, int32_t, RValue*), CInstance* inst) {
    RValue out;
    RValue_MarkEmpty(&out);
    return getter(inst, kArrayNoIndex, &out) ? out.real : -999.0;
  }
  void Set(bool (*setter)(CInstance*, int32_t, RValue*), CInstance* inst, double value) {
    RValue v = TestReal(value);
    setter(inst, kArrayNoIndex, &v);
  }

  // A group of the flags in a box of half sizes (hx, hy) at (x, y).
  int32_t Group(uint32_t flags, uint32_t groupFlags, float x, float y, float hx, float hy, float vx = 0.0f,
                float vy = 0.0f, float angularVelocity = 0.0f) {
    P().BeginParticleGroup(flags, groupFlags, x, y, 0.0f, vx, vy, angularVelocity, PhysicsParticleColour{}, 1.0f, 0);
    P().pending.shape = PhysicsParticleShape{};
    P().pending.shape.kind = PhysicsParticleShape::kBox;
    P().pending.shape.halfWidth = hx;
    P().pending.shape.halfHeight = hy;
    return P().EndParticleGroup();
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) room.physicsWorld->Update(60, false);
  }

  float Distance(int32_t a, int32_t b) {
    const PhysicsVec& p = P().positions[a];
    const PhysicsVec& q = P().positions[b];
    return std::hypot(q.x - p.x, q.y - p.y);
  }

 private:
  int32_t nextId_ = 100001;
  std::vector<ObjectCollisionPair> pairs_;
  ObjectCollisionPairList savedPairs_;
};

TEST_F(ParticleSolverTest, ZombiesGoAtTheNextStepAndOnlyFlaggedOnesAreAnnounced) {
  std::vector<int32_t> announced;
  P().onDestroy = [&](int32_t i) { announced.push_back(P().userData[i]); };
  P().CreateParticle(kParticleWater, 0, 0, 0, 0, {}, 1);
  P().CreateParticle(kParticleZombie, 1, 0, 0, 0, {}, 2);
  P().CreateParticle(kParticleZombie | kParticleDestructionListener, 2, 0, 0, 0, {}, 3);
  P().CreateParticle(kParticleDestructionListener, 3, 0, 0, 0, {}, 4);
  P().DeleteParticle(3);  // the game's own deletion: no announcement
  EXPECT_EQ(P().Count(), 3);
  P().SetParticleFlags(0, kParticleZombie);
  EXPECT_EQ(P().Count(), 3);  // still there until the step
  Steps(1);
  EXPECT_EQ(P().Count(), 0);
  EXPECT_EQ(announced, std::vector<int32_t>{3});
}

TEST_F(ParticleSolverTest, WallParticlesHoldStillAndCarryOthers) {
  NewWorld(10.0f);
  const float stride = P().Stride();
  for (int i = 0; i < 9; ++i) P().CreateParticle(kParticleWall, (i - 4) * stride, 1.0f, 0, 0, {}, 0);
  const int32_t drop = P().CreateParticle(kParticleWater, 0.1f * stride, 0.5f, 0, 0, {}, 0);
  Steps(120);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(P().positions[i].x, (i - 4) * stride);
    EXPECT_EQ(P().positions[i].y, 1.0f);
  }
  EXPECT_LT(P().positions[drop].y, 1.0f);
  EXPECT_GT(P().positions[drop].y, 0.5f);
}

// A corner particle pulled out of its group comes back when springs or
// elastic triads bind it; water lets it be.
TEST_F(ParticleSolverTest, SpringsAndElasticTriadsPullAStrayParticleBack) {
  struct Case {
    uint32_t flags;
    bool comesBack;
  };
  for (const Case& c : {Case{kParticleSpring, true}, Case{kParticleElastic, true}, Case{kParticleWater, false}}) {
    NewWorld(0.0f);
    ASSERT_EQ(Group(c.flags, 0, 0, 0, 0.4f, 0.4f), 0);
    // The particle of the lowest x and y, and its neighbour along x.
    const int32_t corner = 0, next = 1;
    const float stride = P().Stride();
    ASSERT_NEAR(P().positions[next].x - P().positions[corner].x, stride, 1e-5f);
    P().positions[corner].x -= 0.6f * stride;
    P().positions[corner].y -= 0.6f * stride;
    Steps(120);
    if (c.comesBack) {
      EXPECT_NEAR(Distance(corner, next), stride, 0.15f * stride) << c.flags;
    } else {
      EXPECT_GT(Distance(corner, next), 1.4f * stride) << c.flags;
    }
  }
}

TEST_F(ParticleSolverTest, ARigidGroupTurnsAndMovesAsOneBody) {
  const int32_t g = Group(kParticleWater, kParticleGroupRigid, 0, 0, 0.5f, 0.2f, 1.0f, 0.0f, 1.0f);
  ASSERT_EQ(g, 0);
  const int32_t n = P().Count();
  ASSERT_GT(n, 20);
  std::vector<float> before;
  for (int32_t i = 1; i < n; ++i) before.push_back(Distance(0, i));
  Steps(60);
  EXPECT_NEAR(P().Group(g)->angle, 1.0f, 0.02f);
  const PhysicsParticleGroupValues v = P().GroupValues(g);
  EXPECT_NEAR(v.angularVelocity, 1.0f, 0.02f);
  EXPECT_NEAR(v.vx, 1.0f, 0.02f);
  EXPECT_NEAR(v.centreX, 1.0f, 0.05f);
  EXPECT_NEAR(v.mass, n * P().ParticleMass(), 1e-4f);
  for (int32_t i = 1; i < n; ++i) EXPECT_NEAR(Distance(0, i), before[i - 1], 1e-3f) << i;
}

TEST_F(ParticleSolverTest, ARigidGroupLandsOnTheGroundWhole) {
  NewWorld(10.0f);
  Box(0, 2.0f, 3.0f, 0.5f, 0.0f);  // top at y = 1.5
  const int32_t g = Group(kParticleWater, kParticleGroupRigid, 0, 0, 0.5f, 0.2f);
  const int32_t n = P().Count();
  std::vector<float> before;
  for (int32_t i = 1; i < n; ++i) before.push_back(Distance(0, i));
  Steps(180);
  const PhysicsParticleGroupValues v = P().GroupValues(g);
  EXPECT_NEAR(v.centreY, 1.5f - 0.2f, 0.12f);
  EXPECT_NEAR(v.vy, 0.0f, 0.05f);
  for (int32_t i = 1; i < n; ++i) EXPECT_NEAR(Distance(0, i), before[i - 1], 1e-3f) << i;
}

// A stream shot at a disc of water: a solid one keeps it out of its inside.
TEST_F(ParticleSolverTest, ASolidGroupKeepsOtherParticlesOut) {
  for (const bool solid : {true, false}) {
    NewWorld(0.0f);
    P().BeginParticleGroup(kParticleWater, solid ? kParticleGroupSolid : 0u, 0, 0, 0, 0, 0, 0, {}, 1.0f, 0);
    P().pending.shape.kind = PhysicsParticleShape::kCircle;
    P().pending.shape.radius = 1.0f;
    ASSERT_EQ(P().EndParticleGroup(), 0);
    const int32_t inGroup = P().Count();
    for (int i = 0; i < 40; ++i) {
      P().CreateParticle(kParticleWater, -1.5f - 0.15f * (i / 5), -0.3f + 0.15f * (i % 5), 6.0f, 0.0f, {}, 0);
    }
    Steps(60);
    const PhysicsParticleGroupValues v = P().GroupValues(0);
    // Deeper than two fill spacings into the disc.
    const float limit = 1.0f - 2.0f * P().Stride();
    int inside = 0;
    for (int32_t i = inGroup; i < P().Count(); ++i) {
      const PhysicsVec q = P().positions[i];
      if (std::hypot(q.x - v.centreX, q.y - v.centreY) < limit) ++inside;
    }
    if (solid) {
      EXPECT_EQ(inside, 0);
    } else {
      EXPECT_GT(inside, 0);
    }
  }
}

// Two rows sliding past each other in contact: viscous rows drag each other
// along, water rows slide on.
TEST_F(ParticleSolverTest, ViscousParticlesShareTheirMotion) {
  for (const uint32_t flags : {kParticleViscous, kParticleWater}) {
    NewWorld(0.0f);
    const float stride = P().Stride();
    for (int i = 0; i < 10; ++i) {
      P().CreateParticle(flags, i * stride, 0, 1.0f, 0, {}, 0);
      P().CreateParticle(flags, i * stride, stride, -1.0f, 0, {}, 0);
    }
    Steps(10);
    float relative = 0.0f;
    for (int i = 0; i < 20; i += 2) relative += (P().velocities[i].x - P().velocities[i + 1].x) / 10.0f;
    if (flags == kParticleViscous) {
      EXPECT_LT(relative, 1.0f);
    } else {
      EXPECT_GT(relative, 1.5f);
    }
  }
}

// A small cluster flung outwards from its centre: tensile particles hold
// together, water ones fly apart.
TEST_F(ParticleSolverTest, TensileParticlesHoldTogether) {
  for (const uint32_t flags : {kParticleTensile, kParticleWater}) {
    NewWorld(0.0f);
    ASSERT_EQ(Group(flags, 0, 0, 0, 0.3f, 0.3f), 0);
    auto reach = [&] {
      float most = 0.0f;
      for (const PhysicsVec& q : P().positions) most = std::max(most, std::hypot(q.x, q.y));
      return most;
    };
    const float before = reach();
    for (int32_t i = 0; i < P().Count(); ++i) {
      P().velocities[i] = {P().positions[i].x * 2.0f, P().positions[i].y * 2.0f};  // 0.6 m/s at the rim
    }
    Steps(60);
    if (flags == kParticleTensile) {
      EXPECT_LT(reach(), 1.5f * before);
    } else {
      EXPECT_GT(reach(), 2.0f * before);
    }
  }
}

// Two grains pressed together part to the fill's spacing; two water
// particles alone carry no pressure (it takes a crowd) and stay.
TEST_F(ParticleSolverTest, PowderGrainsPartWithoutPressure) {
  for (const uint32_t flags : {kParticlePowder, kParticleWater}) {
    NewWorld(0.0f);
    P().damping = 0.0f;
    P().CreateParticle(flags, 0, 0, 0, 0, {}, 0);
    P().CreateParticle(flags, 0.08f, 0, 0, 0, {}, 0);
    Steps(30);
    const float gap = Distance(0, 1);
    if (flags == kParticlePowder) {
      EXPECT_GE(gap, 0.95f * P().Stride());
    } else {
      EXPECT_NEAR(gap, 0.08f, 1e-4f);
    }
  }
}

TEST_F(ParticleSolverTest, ColoursOfTouchingMixingParticlesBlend) {
  P().CreateParticle(kParticleColourMixing, 0, 0, 0, 0, {255, 0, 0, 255}, 0);
  P().CreateParticle(kParticleColourMixing, 0.1f, 0, 0, 0, {0, 0, 255, 255}, 0);
  P().CreateParticle(kParticleWater, 5, 0, 0, 0, {255, 0, 0, 255}, 0);
  P().CreateParticle(kParticleColourMixing, 5.1f, 0, 0, 0, {0, 0, 255, 255}, 0);  // one side only
  Steps(30);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(P().colours[i].r, 128, 8) << i;
    EXPECT_NEAR(P().colours[i].b, 128, 8) << i;
  }
  EXPECT_EQ(P().colours[2].r, 255);
  EXPECT_EQ(P().colours[3].b, 255);
}

// A stream shot at a light box moves it, the more so the denser the
// particles.
TEST_F(ParticleSolverTest, AStreamOfParticlesPushesALightBox) {
  float speeds[2];
  for (int k = 0; k < 2; ++k) {
    NewWorld(0.0f);
    P().radius = 0.05f;
    P().density = k == 0 ? 1.0f : 3.0f;
    CInstance* box = Box(1.0f, 0.0f, 0.3f, 0.3f, 5.0f);
    for (int i = 0; i < 100; ++i) {
      P().CreateParticle(kParticleWater, -0.1f * (i / 10), -0.2f + 0.04f * (i % 10), 5.0f, 0.0f, {}, 0);
    }
    Steps(60);
    speeds[k] = static_cast<float>(Var(IV_GetPhyLinearVelocityX, box));
    EXPECT_GT(speeds[k], 0.05f) << k;
  }
  EXPECT_GT(speeds[1], 1.5f * speeds[0]);
}

TEST_F(ParticleSolverTest, AMovingBodyPushesParticlesInItsWay) {
  CInstance* pusher = Box(-1.0f, 0.0f, 0.3f, 0.3f, 0.0f);
  Set(IV_SetPhyLinearVelocityX, pusher, 2.0);  // a static body set moving turns kinematic
  P().CreateParticle(kParticleWater, 0, 0, 0, 0, {}, 0);
  Steps(60);
  EXPECT_GT(P().positions[0].x, pusher->x + 0.3f);  // ahead of the box's face
  EXPECT_GT(P().velocities[0].x, 1.0f);
}

// A pool in a container: a light box floats at its surface, a heavy one sinks
// to its floor.
TEST_F(ParticleSolverTest, ABoxFloatsOrSinksByItsDensity) {
  struct Case {
    float density;
    bool floats;
  };
  for (const Case& c : {Case{0.3f, true}, Case{4.0f, false}}) {
    NewWorld(10.0f);
    P().radius = 0.05f;
    Box(0, 0.1f, 1.6f, 0.1f, 0);       // floor, top at y = 0
    Box(-1.5f, -1.5f, 0.1f, 1.5f, 0);  // left, inner face at x = -1.4
    Box(1.5f, -1.5f, 0.1f, 1.5f, 0);   // right, inner face at x = 1.4
    ASSERT_GE(Group(kParticleWater, 0, 0, -0.5f, 1.35f, 0.45f), 0);
    Steps(60);
    CInstance* box = Box(0.0f, -1.5f, 0.15f, 0.15f, c.density);
    Steps(300);
    float surface = 0.0f;
    for (const PhysicsVec& q : P().positions) surface = std::min(surface, q.y);
    if (c.floats) {
      EXPECT_LT(box->y, surface + 0.15f) << c.density;  // no more than its half height under the top
    } else {
      EXPECT_GT(box->y, -0.15f - 0.1f) << c.density;  // resting on the floor
    }
  }
}

}  // namespace
