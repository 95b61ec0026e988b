// The particle engine without drawing: ids, the random value by distribution,
// the update's passes, emitters and regions, effects' types and factor, and
// the depth queries of the room drawing.
#include "draw/particles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "draw/draw_startup.h"
#include "support/error_capture.h"
#include "core/random.h"

namespace {

// Types, systems and emitters are global, so the engine is started anew before and after each
// test. That makes the first id handed out 0. The fixed seed makes the statistical checks repeat
// exactly.
class Particles : public ::testing::Test {
 protected:
  void SetUp() override {
    Particle_Init();
    Random_Seed(1234);
  }
  void TearDown() override { Particle_Init(); }
};

TEST_F(Particles, IdsAreReusedLowestFirstAndInvalidIdsAreIgnored) {
  EXPECT_EQ(ParticleType_Create(), 0);
  EXPECT_EQ(ParticleType_Create(), 1);
  ParticleType_Destroy(0);
  EXPECT_FALSE(ParticleType_Exists(0));
  EXPECT_EQ(ParticleType_Create(), 0);
  // Setters given an id that was never handed out must return without touching anything, both
  // below 0 and past the last type.
  ParticleType_SetLife(-1, 5, 5);
  ParticleType_SetLife(99, 5, 5);
  const int32_t ps = ParticleSystem_Create();
  EXPECT_EQ(ParticleSystem_ParticleCount(ps + 7), 0);
  ParticleSystem_Destroy(ps);
  // A destroyed system's id counts as unknown: it gets no emitter, and its particle count is 0.
  EXPECT_EQ(ParticleEmitter_Create(ps), -1);
  EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0);
}

TEST_F(Particles, ClearingKeepsTheAdditiveFlagAndTheLastThreeColourParameters) {
  const int32_t t = ParticleType_Create();
  ParticleType_SetBlend(t, true);
  ParticleType_SetColourRGB(t, 1, 2, 3, 4, 5, 6);
  ParticleType_SetLife(t, 7, 8);
  ParticleType_Clear(t);
  const ParticleType* p = ParticleType_Get(t);
  EXPECT_EQ(p->additive, 1);
  // Clearing resets the first of the six colour parameters to white, while the last three still
  // hold the 4, 5 and 6 set above.
  EXPECT_EQ(p->colour[0], 0xFFFFFFu);
  EXPECT_EQ(p->colour[3], 4u);
  EXPECT_EQ(p->colour[5], 6u);
  EXPECT_EQ(p->lifeMin, 100);
  EXPECT_EQ(p->colourMode, 0);
}

TEST_F(Particles, RandomValuesStayInTheirRange) {
  // With equal bounds, or with the upper one below the lower as in the next line, the first bound
  // is the answer.
  EXPECT_EQ(Particle_RandomValue(5, 5, 1), 5.0f);
  EXPECT_EQ(Particle_RandomValue(5, 3, 2), 5.0f);
  for (int d = 0; d < 3; ++d) {
    double sum = 0, middle = 0;
    for (int i = 0; i < 2000; ++i) {
      const float v = Particle_RandomValue(10, 20, d);
      ASSERT_GE(v, 10.0f);
      ASSERT_LE(v, 20.0f);
      sum += v;
      // The band from 13 to 17 covers 40% of the range, so an even spread would put about 800 of
      // the 2000 values in it. The limits of 1000 and 400 below lie clearly on either side of
      // that.
      if (v > 13.0f && v < 17.0f) middle += 1;
    }
    // All three distributions are symmetric about 15, so they share the same mean.
    EXPECT_NEAR(sum / 2000, 15.0, 0.5) << d;
    // Gaussian values gather in the middle, inverse gaussian ones at the ends.
    if (d == 1) {
      EXPECT_GT(middle, 1000);
    }
    if (d == 2) {
      EXPECT_LT(middle, 400);
    }
  }
}

TEST_F(Particles, LifeZeroDiesInTheFirstPassWithoutMoving) {
  const int32_t ps = ParticleSystem_Create(), t = ParticleType_Create();
  ParticleType_SetLife(t, 0, 0);
  ParticleType_SetSpeed(t, 5, 5, 0, 0);
  ParticleSystem_CreateParticles(ps, 10, 10, t, 4);
  // Creating the particles does not age them, so all four are still there until the first update.
  EXPECT_EQ(ParticleSystem_ParticleCount(ps), 4);
  ParticleSystem_Update(ps);
  EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0);
}

TEST_F(Particles, DeathsAndStepsSpawnAndAreVisitedInTheSamePass) {
  const int32_t ps = ParticleSystem_Create(), parent = ParticleType_Create(), child = ParticleType_Create();
  ParticleType_SetLife(parent, 1, 1);
  ParticleType_SetDeath(parent, 3, child);
  ParticleType_SetLife(child, 5, 5);
  ParticleSystem_CreateParticles(ps, 0, 0, parent, 2);
  ParticleSystem_Update(ps);
  const ParticleSystem* s = ParticleSystem_Get(ps);
  // Both parents reach their life of 1 in this pass and leave 3 children each: 2 * 3 = 6, with no
  // parent remaining.
  ASSERT_EQ(s->particleCount, 6);
  for (int64_t i = 0; i < s->particleCount; ++i) {
    EXPECT_EQ(s->particles[i].type, child);
    EXPECT_EQ(s->particles[i].age, 1);  // aged in the pass that made them
  }
  // -1 spawns one every step.
  ParticleSystem_ClearParticles(ps);
  ParticleType_SetLife(parent, 100, 100);
  // Turns off the death spawning set above, so only the step spawning adds particles from here on.
  ParticleType_SetDeath(parent, 0, 0);
  ParticleType_SetStep(parent, -1, child);
  ParticleSystem_CreateParticles(ps, 0, 0, parent, 1);
  ParticleSystem_Update(ps);
  ParticleSystem_Update(ps);
  // The parent plus one child from each of the two updates. The children live for 5 steps, so none
  // has died yet.
  EXPECT_EQ(ParticleSystem_ParticleCount(ps), 3);
}

TEST_F(Particles, SpawningTheOwnTypeIsReportedAndMutualSpawningIsBounded) {
  ErrorCapture capture;
  const int32_t ps = ParticleSystem_Create(), a = ParticleType_Create(), b = ParticleType_Create();
  // A pass also visits the particles it adds, so a type spawning itself on each step would never
  // let the pass end. The spawn is refused and the count stays at 1.
  ParticleType_SetStep(a, 1, a);
  ParticleSystem_CreateParticles(ps, 0, 0, a, 1);
  ParticleSystem_Update(ps);
  EXPECT_NE(capture.Take().find("Error: a particle cannot spawn another of the same type"), std::string::npos);
  EXPECT_EQ(ParticleSystem_ParticleCount(ps), 1);
  ParticleType_SetStep(a, 1, b);
  // Neither type spawns itself now, so that check does not apply, yet each new a makes a b and
  // each b an a within the same pass. Only the limit per step ends it.
  ParticleType_SetStep(b, 1, a);
  ParticleSystem_Update(ps);
  EXPECT_LE(ParticleSystem_ParticleCount(ps), 1 + kParticleSpawnLimitPerStep);
  const std::string out = capture.Take();
  EXPECT_NE(out.find("one step may add at most"), std::string::npos);
  // Reported once per pass.
  EXPECT_EQ(out.find("one step may add at most"), out.rfind("one step may add at most"));
}

TEST_F(Particles, AlphaAndColourOverLife) {
  const int32_t ps = ParticleSystem_Create(), t = ParticleType_Create();
  ParticleType_SetLife(t, 8, 8);
  ParticleType_SetAlpha3(t, 1.0f, 0.5f, 0.0f);
  ParticleType_SetColour3(t, 0x000000, 0x0000FF, 0x00FF00);
  ParticleSystem_CreateParticles(ps, 0, 0, t, 1);
  ParticleSystem_Update(ps);
  ParticleSystem_Update(ps);  // age 2 = life / 4
  // The reference points into the system's particle array, so it is used only before the next
  // update. Later checks fetch the particle again.
  const Particle& p = ParticleSystem_Get(ps)->particles[0];
  // The first half of the life goes from alpha 1 to 0.5. Age 2 of 8 is halfway through that half,
  // which gives 0.75.
  EXPECT_NEAR(p.alpha, 0.75f, 1e-6);
  EXPECT_EQ(p.colour, 0x000080u);  // colour 1 and 2 merged at 0.5
  ParticleSystem_Update(ps);
  ParticleSystem_Update(ps);  // age 4 = life / 2
  EXPECT_NEAR(ParticleSystem_Get(ps)->particles[0].alpha, 0.5f, 1e-6);
  ParticleType_SetAlpha2(t, 1.0f, 0.0f);
  // Two alphas are stored as three with the midpoint between them, (1 + 0) / 2 = 0.5.
  EXPECT_NEAR(ParticleType_Get(t)->alpha2, 0.5f, 1e-6);
}

TEST_F(Particles, MotionWithAndWithoutGravity) {
  const int32_t ps = ParticleSystem_Create(), t = ParticleType_Create();
  ParticleType_SetSpeed(t, 2, 2, 0, 0);
  ParticleType_SetDirection(t, 350, 350, 20, 0);
  ParticleSystem_CreateParticles(ps, 0, 0, t, 1);
  ParticleSystem_Update(ps);
  const Particle& p = ParticleSystem_Get(ps)->particles[0];
  // The direction's increment is applied before the move: 350 + 20 = 370, and the x below already
  // follows the new angle.
  EXPECT_FLOAT_EQ(p.direction, 370.0f);  // not brought into [0, 360) without gravity
  EXPECT_NEAR(p.x, 2 * std::cos(370.0 * M_PI / 180), 1e-4);
  ParticleSystem_ClearParticles(ps);
  ParticleType_SetDirection(t, 0, 0, 0, 0);
  ParticleType_SetSpeed(t, 0, 0, 0, 0);
  ParticleType_SetGravity(t, 1, 270);
  ParticleSystem_CreateParticles(ps, 0, 0, t, 1);
  ParticleSystem_Update(ps);
  ParticleSystem_Update(ps);
  const Particle& q = ParticleSystem_Get(ps)->particles[0];
  // Gravity is added to the motion as a vector, and speed and direction are worked out again from
  // the sum. A particle at rest therefore takes on gravity's direction.
  EXPECT_NEAR(q.direction, 270.0f, 1e-3);
  EXPECT_NEAR(q.speed, 2.0f, 1e-5);
  // y grows downwards and 270 degrees points down. The speed is 1 in the first step and 2 in the
  // second, so y ends at 3.
  EXPECT_NEAR(q.y, 3.0f, 1e-4);  // falls 1 then 2
}

TEST_F(Particles, EmittersReuseSlotsAndPlaceParticlesInTheirRegions) {
  const int32_t ps = ParticleSystem_Create(), t = ParticleType_Create();
  EXPECT_EQ(ParticleEmitter_Create(ps), 0);
  EXPECT_EQ(ParticleEmitter_Create(ps), 1);
  ParticleEmitter_Destroy(ps, 0);
  EXPECT_FALSE(ParticleEmitter_Exists(ps, 0));
  EXPECT_EQ(ParticleEmitter_Create(ps), 0);
  ParticleEmitter_DestroyAll(ps);
  EXPECT_EQ(ParticleEmitter_Create(ps), 0);

  struct Region {
    int shape;
    int distribution;
  };
  // Shape 0 fills the rectangle, 1 an ellipse, 2 a diamond and 3 the line between two corners. The
  // second number is the distribution, numbered as for Particle_RandomValue.
  for (const Region r : {Region{1, 0}, Region{2, 1}, Region{3, 0}, Region{0, 2}}) {
    ParticleSystem_ClearParticles(ps);
    ParticleEmitter_SetRegion(ps, 0, 0, 100, 0, 50, r.shape, r.distribution);
    ParticleEmitter_Burst(ps, 0, t, 500);
    const ParticleSystem* s = ParticleSystem_Get(ps);
    ASSERT_EQ(s->particleCount, 500);
    for (int64_t i = 0; i < s->particleCount; ++i) {
      // Dividing by the region's width and height brings each shape into the unit square, where
      // the checks are simple.
      const double u = s->particles[i].x / 100.0, v = s->particles[i].y / 50.0;
      ASSERT_GE(u, 0.0);
      ASSERT_LE(u, 1.0);
      if (r.shape == 1) {
        // In the unit square the ellipse is a circle of radius 0.5 about the centre, hence the
        // squared limit of 0.25.
        ASSERT_LE((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5), 0.25 + 1e-6);
      }
      if (r.shape == 2) {
        // The diamond holds the points whose distances from the centre along the two axes add up
        // to at most 0.5.
        ASSERT_LE(std::fabs(u - 0.5) + std::fabs(v - 0.5), 0.5 + 1e-6);
      }
      if (r.shape == 3) {
        // The line runs from (0, 0) to (100, 50), so both fractions are the same all along it.
        ASSERT_NEAR(u, v, 1e-5);
      }
    }
  }
  // -3: nothing or one particle, about one call in three.
  ParticleSystem_ClearParticles(ps);
  for (int i = 0; i < 3000; ++i) ParticleEmitter_Burst(ps, 0, t, -3);
  // 3000 calls at one chance in three give about 1000. The standard deviation is near 26, so 120
  // leaves more than four of them.
  EXPECT_NEAR(static_cast<double>(ParticleSystem_ParticleCount(ps)), 1000.0, 120.0);
  // A stream bursts every update.
  ParticleSystem_ClearParticles(ps);
  ParticleEmitter_SetStream(ps, 0, t, 4);
  ParticleSystem_Update(ps);
  ParticleSystem_Update(ps);
  // Two updates with 4 particles each. The type still has its default life, which is long enough
  // for none to die.
  EXPECT_EQ(ParticleSystem_ParticleCount(ps), 8);
}

TEST_F(Particles, TheFirstEffectMakesTypesZeroToThirtyFour) {
  Effect_Create(false, 1, 10, 10, 5, 0xFF);
  // The next free id is 35 because the effect's types have taken 0 to 34. Effects refer to them by
  // fixed ids, as the check of type 7 below does.
  EXPECT_EQ(ParticleType_Create(), 35);
  // The first argument, false, sends the effect to the system above; true selects the one below.
  EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 1);
  EXPECT_EQ(ParticleSystem_Get(Effect_BelowSystem())->depth, 100000.0f);
  EXPECT_EQ(ParticleSystem_Get(Effect_AboveSystem())->depth, -100000.0f);
  // Size 5 is medium: the ring grows by 0.25 a step at factor 1.
  EXPECT_FLOAT_EQ(ParticleType_Get(7)->sizeIncr, 0.25f);
  Effect_Create(true, 12, 0, 0, 0, 0);  // no such kind
  // An unknown kind adds no particles and is not an error.
  EXPECT_EQ(ParticleSystem_ParticleCount(Effect_BelowSystem()), 0);
  Effect_Clear();
  EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 0);
  // Destroying every type makes them again on the next effect.
  ParticleType_DestroyAll();
  Effect_Create(false, 0, 0, 0, 0, 0);
  // The type created by the check further up was destroyed too, so the effect's types get 0 to 34
  // again.
  EXPECT_EQ(ParticleType_Create(), 35);
}

TEST_F(Particles, DepthQueriesOfTheRoomDrawing) {
  // -1.0e9 is the answer when no system qualifies, so a caller can tell it from a real depth.
  EXPECT_EQ(ParticleSystem_MaxDepth(), -1.0e9f);
  const int32_t a = ParticleSystem_Create(), b = ParticleSystem_Create(), c = ParticleSystem_Create();
  ParticleSystem_SetDepth(a, 5.0f);
  ParticleSystem_SetDepth(b, 5.005f);
  ParticleSystem_SetDepth(c, 40.0f);
  EXPECT_EQ(ParticleSystem_MaxDepth(), 40.0f);
  // The answer is the greatest depth strictly below the one given: 5.005, not 5. Below 5 there is
  // nothing left.
  EXPECT_EQ(ParticleSystem_NextDepthBelow(40.0f), 5.005f);
  EXPECT_EQ(ParticleSystem_NextDepthBelow(5.0f), -1.0e9f);
  ParticleSystem_SetAutomaticDraw(c, false);
  // A system that is not drawn automatically is left out of the queries, so 40 no longer counts.
  EXPECT_EQ(ParticleSystem_MaxDepth(), 5.005f);
}

}  // namespace
