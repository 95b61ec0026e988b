// Coupled motion (direction and speed against hspeed and vspeed), snapping,
// friction and gravity, alarms and the movement stage's entry.
#include "world/instance_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "world/path.h"
#include "support/native_events.h"
#include "support/world_fixture.h"

namespace {

class InstanceMotionTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    AddObject(0, "obj");
    inst = AddInstance(100001, 0, 50.0f, 60.0f);
  }
  void TearDown() override {
    // Paths outlive a test unless they are freed here, and the end-of-path test counts on its
    // first path getting index 0.
    Path_FreeAll();
    g_runState.pendingRoomCode = kRoomCodeNone;
    WorldFixture::TearDown();
  }
  CInstance* inst = nullptr;
};

TEST_F(InstanceMotionTest, ComponentsGiveDirectionAndSpeed) {
  struct Case {
    float h, v, direction, speed;
  };
  // Positive vspeed points down the screen while angles run counter-clockwise, so (0, 2) gives 270
  // and (3, -4) gives 53.13 with speed 5.
  const Case cases[] = {
      {3.0f, 0.0f, 0.0f, 3.0f},
      {0.0f, 2.0f, 270.0f, 2.0f},
      {0.0f, -2.0f, 90.0f, 2.0f},
      {0.0f, 0.0f, 0.0f, 0.0f},
      {-1.0f, -1.0f, 135.0f, 1.4142135f},  // not within 0.0001 of a whole number
      {3.0f, -4.0f, 53.130100f, 5.0f},
      {-5.0f, 0.0f, 180.0f, 5.0f},
  };
  for (const Case& c : cases) {
    inst->hspeed = c.h;
    inst->vspeed = c.v;
    inst->ComputeDirectionAndSpeed();
    EXPECT_FLOAT_EQ(inst->direction, c.direction) << c.h << "," << c.v;
    EXPECT_EQ(inst->speed, c.speed) << c.h << "," << c.v;
  }
}

TEST_F(InstanceMotionTest, SetDirectionWrapsAndRecomputesTheComponents) {
  struct Case {
    float set, stored;
  };
  // Stored directions lie from 0 up to but not including 360: -90 becomes 270, and 360 becomes 0.
  // The value of 1e9 shows that large input is reduced as well.
  const Case cases[] = {{-90.0f, 270.0f}, {720.0f, 0.0f}, {360.0f, 0.0f}, {45.5f, 45.5f}, {-720.0f, 0.0f},
                        {1.0e9f, std::fmod(1.0e9f, 360.0f)}};
  inst->SetSpeed(2.0f);
  for (const Case& c : cases) {
    inst->SetDirection(c.set);
    EXPECT_EQ(inst->direction, c.stored) << c.set;
  }
  inst->SetDirection(90.0f);
  inst->SetSpeed(4.0f);
  // The cosine of 90 degrees is tiny, not 0: the snap makes it +0.
  EXPECT_EQ(inst->hspeed, 0.0f);
  EXPECT_FALSE(std::signbit(inst->hspeed));
  EXPECT_EQ(inst->vspeed, -4.0f);
  inst->SetDirection(180.0f);
  EXPECT_EQ(inst->hspeed, -4.0f);
  EXPECT_EQ(inst->vspeed, 0.0f);
}

TEST_F(InstanceMotionTest, RecomputedValuesSnapWithinOneTenThousandth) {
  // 2.99995 is 0.00005 away from 3, so the speed snaps; 2.9998 is 0.0002 away and stays as it is.
  inst->SetHSpeed(2.99995f);
  EXPECT_EQ(inst->speed, 3.0f);
  EXPECT_EQ(inst->hspeed, 2.99995f);  // the value set is kept
  inst->SetHSpeed(2.9998f);
  EXPECT_EQ(inst->speed, 2.9998f);
  inst->SetHSpeed(0.0f);
  // The direction comes from the raw components, so a speed too small to survive the snap still
  // gives 90 degrees.
  inst->SetVSpeed(-0.00004f);
  EXPECT_EQ(inst->direction, 90.0f);
  EXPECT_EQ(inst->speed, 0.0f);
}

TEST_F(InstanceMotionTest, UnchangedSpeedsAreNotRecomputed) {
  inst->SetDirection(0.0f);
  inst->SetSpeed(3.0f);
  // Writing the field skips the recomputation, leaving hspeed at 7 and speed at 3. Setting either
  // to the value it already has returns early and keeps the mismatch, while SetDirection rebuilds
  // hspeed from speed and brings back 3.
  inst->hspeed = 7.0f;  // out of step on purpose
  inst->SetSpeed(3.0f);
  EXPECT_EQ(inst->hspeed, 7.0f);
  inst->SetHSpeed(7.0f);
  EXPECT_EQ(inst->speed, 3.0f);
  inst->SetDirection(0.0f);  // the direction applies even when unchanged
  EXPECT_EQ(inst->hspeed, 3.0f);
}

TEST_F(InstanceMotionTest, AddMotionAddsAVector) {
  inst->SetDirection(0.0f);
  inst->SetSpeed(3.0f);
  // Adds (0, -4) to (3, 0), and the resulting components then give speed 5 and the direction.
  inst->AddMotion(90.0f, 4.0f);
  // The components are not snapped: the cosine of 90 degrees is tiny.
  EXPECT_FLOAT_EQ(inst->hspeed, 3.0f);
  EXPECT_EQ(inst->vspeed, -4.0f);
  EXPECT_EQ(inst->speed, 5.0f);
  EXPECT_FLOAT_EQ(inst->direction, 53.130100f);
}

TEST_F(InstanceMotionTest, FrictionStopsAtZeroWithoutPassingIt) {
  struct Case {
    float speed, friction;
    std::vector<float> speeds;
  };
  // Friction works against the sign of the speed, so -2 climbs to -1.5. When less than one step of
  // friction is left the speed becomes 0: 0.2 goes to 0, not to -0.3. An instance at rest stays at
  // rest.
  const Case cases[] = {
      {0.3f, 0.5f, {0.0f, 0.0f}},
      {-2.0f, 0.5f, {-1.5f, -1.0f, -0.5f, 0.0f}},
      {1.2f, 0.5f, {0.7f, 0.2f, 0.0f}},
  };
  for (const Case& c : cases) {
    inst->SetDirection(0.0f);
    inst->SetSpeed(c.speed);
    inst->friction = c.friction;
    for (float expected : c.speeds) {
      inst->ApplyFrictionAndGravity();
      EXPECT_FLOAT_EQ(inst->speed, expected) << c.speed;
    }
    EXPECT_EQ(inst->hspeed, 0.0f);
  }
}

TEST_F(InstanceMotionTest, GravityAddsAfterFrictionInTheSameStep) {
  inst->SetDirection(0.0f);
  inst->SetSpeed(0.5f);
  // Friction is larger than the speed on purpose. Taken first, it stops the instance and gravity
  // then leaves 0.5 downwards. The other way round, the combined speed of about 0.71 would be
  // stopped altogether.
  inst->friction = 1.0f;
  inst->gravity = 0.5f;  // gravity_direction 270 by default: down
  inst->ApplyFrictionAndGravity();
  // The cosine of 270 degrees is not exactly 0 in floating point and adding motion does not snap
  // the components, so a small difference is allowed.
  EXPECT_NEAR(inst->hspeed, 0.0f, 1e-7);
  EXPECT_EQ(inst->vspeed, 0.5f);
  EXPECT_EQ(inst->speed, 0.5f);
  EXPECT_EQ(inst->direction, 270.0f);
  inst->friction = 0.0f;
  inst->ApplyFrictionAndGravity();
  EXPECT_EQ(inst->vspeed, 1.0f);
}

TEST_F(InstanceMotionTest, AlarmsOutsideTheTwelveAreIgnored) {
  EXPECT_EQ(inst->GetAlarm(12), -1);
  EXPECT_EQ(inst->GetAlarm(-1), -1);
  inst->SetAlarm(12, 5);
  inst->SetAlarm(-1, 5);
  // Goes over the whole array to show that a write outside the range did not land in another
  // alarm.
  for (int32_t a : inst->alarm) EXPECT_EQ(a, -1);
  inst->SetAlarm(11, 5);
  EXPECT_EQ(inst->GetAlarm(11), 5);
  EXPECT_FALSE(inst->CountDownAlarm(12));
}

TEST_F(InstanceMotionTest, AlarmCountdownFiresAtZero) {
  // Which countdowns (1-based) answer true for each starting value.
  struct Case {
    int32_t start;
    int firesAt;  // 0: never
  };
  // Starting at 3, the countdown reaches 0 on its third call and fires there. A start of 0 or -1
  // never fires.
  const Case cases[] = {{3, 3}, {1, 1}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) {
    inst->SetAlarm(0, c.start);
    int fired = 0;
    for (int n = 1; n <= 5; ++n) {
      if (inst->CountDownAlarm(0)) {
        EXPECT_EQ(fired, 0) << "fired twice, start " << c.start;
        fired = n;
      }
    }
    EXPECT_EQ(fired, c.firesAt) << "start " << c.start;
    // Once it has fired, the alarm rests at -1, so further countdowns do nothing.
    EXPECT_EQ(inst->GetAlarm(0), -1);
  }
}

TEST_F(InstanceMotionTest, ShapeSettersMarkTheBoxOnlyOnChange) {
  using Setter = void (*)(CInstance*);
  const Setter same[] = {
      [](CInstance* i) { i->SetPosition(i->x, i->y); },       [](CInstance* i) { i->SetImageXScale(1.0f); },
      [](CInstance* i) { i->SetImageYScale(1.0f); },          [](CInstance* i) { i->SetImageAngle(0.0f); },
      [](CInstance* i) { i->SetMaskIndex(i->maskIndex); },
  };
  const Setter changed[] = {
      [](CInstance* i) { i->SetPosition(i->x + 1.0f, i->y); }, [](CInstance* i) { i->SetImageXScale(2.0f); },
      [](CInstance* i) { i->SetImageYScale(-1.0f); },          [](CInstance* i) { i->SetImageAngle(30.0f); },
      [](CInstance* i) { i->SetMaskIndex(3); },
  };
  for (Setter s : same) {
    // The flag is cleared by hand before each setter, since creating the instance or an earlier
    // setter may have left it raised.
    inst->bboxDirty = 0;
    s(inst);
    EXPECT_EQ(inst->bboxDirty, 0);
  }
  for (Setter s : changed) {
    inst->bboxDirty = 0;
    s(inst);
    EXPECT_EQ(inst->bboxDirty, 1);
  }
}

TEST_F(InstanceMotionTest, PathPositionsAreClamped) {
  // The position is a fraction of the path and is held within 0 to 1. The speed is not limited and
  // may be negative, which means running backwards.
  inst->SetPathPosition(1.5f);
  EXPECT_EQ(inst->pathPosition, 1.0f);
  inst->SetPathPositionPrevious(-0.5f);
  EXPECT_EQ(inst->pathPositionPrevious, 0.0f);
  inst->SetPathSpeed(-7.0f);
  EXPECT_EQ(inst->pathSpeed, -7.0f);
}

TEST_F(InstanceMotionTest, MovementAppliesFrictionGravityThenSpeeds) {
  inst->SetHSpeed(2.0f);
  inst->friction = 0.5f;
  inst->gravity = 1.0f;
  inst->gravityDirection = 0.0f;
  Instance_ApplyMovement(inst, true);
  // 2 - 0.5 friction + 1 gravity to the right.
  EXPECT_EQ(inst->hspeed, 2.5f);
  // The new hspeed is already used in this step: 50 + 2.5 = 52.5. With the old one x would be 52.
  EXPECT_EQ(inst->x, 52.5f);
  EXPECT_EQ(inst->y, 60.0f);
  EXPECT_EQ(inst->bboxDirty, 1);
}

// The event is a plain function without access to the fixture, so it counts in a global that the
// test resets before use.
int g_pathEnds = 0;
void CountPathEnd(CInstance*, CInstance*) { ++g_pathEnds; }

TEST_F(InstanceMotionTest, EndOfPathIsRaisedOnlyWhenAsked) {
  NativeEvents native;
  NativeEvents::Give(Object_FindByIndex(0), 7, 8, native.Add(CountPathEnd));
  g_runState.pendingRoomCode = kRoomCodeNone;
  CPath* path = Path_Get(Path_Add());
  // Left open, the path is 10 pixels long, so a single step at speed 10 reaches its end.
  path->SetClosed(false);
  path->AddPoint(0.0f, 0.0f, 100.0f);
  path->AddPoint(10.0f, 0.0f, 100.0f);
  g_pathEnds = 0;
  inst->StartPath(0, 10.0f, 1.0f, 0.0f, false, 0);
  Instance_ApplyMovement(inst, false);
  EXPECT_EQ(g_pathEnds, 0);
  // The path has ended even though no event was raised, so it has to be started again for the
  // second half of the test.
  EXPECT_EQ(inst->pathIndex, -1);
  inst->StartPath(0, 10.0f, 1.0f, 0.0f, false, 0);
  Instance_ApplyMovement(inst, true);
  EXPECT_EQ(g_pathEnds, 1);
  EXPECT_EQ(inst->x, 10.0f);
}

}  // namespace
