// Linear and potential-field steps towards a goal and the routes they record
// into paths.
#include "world/motion_planning.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/path.h"
#include "support/world_fixture.h"
#include "world/collision_commands.h"

namespace {

constexpr int32_t kMotionPlanningMover = 0;
constexpr int32_t kMotionPlanningWall = 1;
constexpr int32_t kBigWall = 2;

class MotionPlanningTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    AddObject(kMotionPlanningMover, "obj_mover", 0, AddSprite(10, 10));
    AddObject(kMotionPlanningWall, "obj_wall", 0, AddSprite(10, 10))->flags |= kObjectFlagSolid;
    AddObject(kBigWall, "obj_big_wall", 0, AddSprite(300, 300))->flags |= kObjectFlagSolid;
    self = AddInstance(100001, kMotionPlanningMover, 100.0f, 100.0f);
    path = Path_Get(Path_Add());
  }
  void TearDown() override {
    g_mpPotentialSettings = MPPotentialSettings{};
    Path_FreeAll();
    WorldFixture::TearDown();
  }

  // Walls on all four sides of the instance's box (100..109), touching it:
  // every step of half a pixel or more is blocked.
  void BoxIn() {
    int32_t id = 100100;
    const float places[4][2] = {{-200, -100}, {110, -100}, {-100, -200}, {-100, 110}};
    for (const auto& p : places) AddInstance(id++, kBigWall, p[0], p[1]);
  }

  CInstance* self = nullptr;
  CPath* path = nullptr;
};

TEST_F(MotionPlanningTest, LinearStepsHeadForTheGoal) {
  EXPECT_FALSE(Command_MPLinearStep(self, 130.0f, 140.0f, 10.0f, kScopeAll, false));
  EXPECT_EQ(self->x, 106.0f);
  EXPECT_EQ(self->y, 108.0f);
  EXPECT_FLOAT_EQ(self->direction, 360.0f - 53.130102f);
  EXPECT_EQ(self->speed, 0.0f);  // the speed is not the planner's
}

TEST_F(MotionPlanningTest, ALinearStepWithinReachLandsOnAFreeGoal) {
  EXPECT_TRUE(Command_MPLinearStep(self, 103.0f, 100.0f, 4.0f, kScopeAll, false));
  EXPECT_EQ(self->x, 103.0f);
  EXPECT_TRUE(Command_MPLinearStep(self, 103.0f, 100.0f, 4.0f, kScopeAll, false));  // already there
  // A blocked goal within reach still answers true and the instance stays.
  AddInstance(100002, kMotionPlanningWall, 110.0f, 100.0f);
  EXPECT_TRUE(Command_MPLinearStep(self, 106.0f, 100.0f, 4.0f, kScopeAll, false));
  EXPECT_EQ(self->x, 103.0f);
  // Obstacles of one object only, or every instance.
  AddInstance(100003, kMotionPlanningMover, 100.0f, 130.0f);
  EXPECT_TRUE(Command_MPLinearStep(self, 103.0f, 121.0f, 30.0f, kMotionPlanningWall, true));
  EXPECT_EQ(self->y, 121.0f);
  EXPECT_TRUE(Command_MPLinearStep(self, 103.0f, 125.0f, 30.0f, kScopeAll, true));
  EXPECT_EQ(self->y, 121.0f);
}

TEST_F(MotionPlanningTest, FreeTestsByTarget) {
  AddInstance(100002, kMotionPlanningMover, 130.0f, 100.0f);  // not solid
  EXPECT_TRUE(MP_IsFree(self, 125.0f, 100.0f, kScopeAll, false));
  EXPECT_FALSE(MP_IsFree(self, 125.0f, 100.0f, kScopeAll, true));
  EXPECT_FALSE(MP_IsFree(self, 125.0f, 100.0f, kMotionPlanningMover, false));
  EXPECT_TRUE(MP_IsFree(self, 125.0f, 100.0f, kMotionPlanningWall, true));
}

TEST_F(MotionPlanningTest, SettingsBelowOneBecomeOne) {
  Command_MPPotentialSettings(0.0f, 0.0f, 0.0f, false);
  EXPECT_EQ(g_mpPotentialSettings.maxRotation, 1.0f);
  EXPECT_EQ(g_mpPotentialSettings.rotationStep, 1.0f);
  EXPECT_EQ(g_mpPotentialSettings.ahead, 1.0f);
  EXPECT_FALSE(g_mpPotentialSettings.onSpot);
  Command_MPPotentialSettings(45.0f, 5.0f, 2.5f, true);
  EXPECT_EQ(g_mpPotentialSettings.maxRotation, 45.0f);
  EXPECT_EQ(g_mpPotentialSettings.ahead, 2.5f);
}

TEST_F(MotionPlanningTest, TriedDirectionsMustBeWithinTheTurnAndFree) {
  EXPECT_FALSE(MP_TryDirection(90.0f, self, 5.0f, kScopeAll, false));  // 90 > 30 degrees
  EXPECT_TRUE(MP_TryDirection(-20.0f, self, 5.0f, kScopeAll, false));
  EXPECT_FLOAT_EQ(self->direction, 340.0f);
  // Free at one step but not three steps ahead.
  AddInstance(100002, kMotionPlanningWall, 125.0f, 110.0f);
  const float x = self->x;
  EXPECT_FALSE(MP_TryDirection(340.0f, self, 5.0f, kScopeAll, false));
  EXPECT_EQ(self->x, x);
}

TEST_F(MotionPlanningTest, PotentialStepsTurnOnTheSpotWhenBoxedIn) {
  BoxIn();
  for (float expected : {30.0f, 60.0f, 90.0f}) {
    EXPECT_FALSE(Command_MPPotentialStep(self, 1000.0f, 100.0f, 5.0f, kScopeAll, false));
    EXPECT_EQ(self->x, 100.0f);
    EXPECT_EQ(self->y, 100.0f);
    EXPECT_FLOAT_EQ(self->direction, expected);
  }
  Command_MPPotentialSettings(30.0f, 10.0f, 3.0f, false);
  EXPECT_FALSE(Command_MPPotentialStep(self, 1000.0f, 100.0f, 5.0f, kScopeAll, false));
  EXPECT_FLOAT_EQ(self->direction, 90.0f);
}

TEST_F(MotionPlanningTest, PotentialStepsGoAroundAnObstacle) {
  // A wall straight ahead towards the goal: the step turns off the line.
  AddInstance(100002, kMotionPlanningWall, 115.0f, 106.0f);
  EXPECT_FALSE(Command_MPPotentialStep(self, 200.0f, 100.0f, 3.0f, kScopeAll, false));
  // 0, then 10 and 20 either side, then 330 are blocked three steps ahead.
  EXPECT_FLOAT_EQ(self->direction, 30.0f);
  EXPECT_LT(self->y, 100.0f);
}

TEST_F(MotionPlanningTest, LinearPathRecordsTheStepsAndPutsTheInstanceBack) {
  self->SetDirection(77.0f);
  EXPECT_TRUE(Command_MPLinearPath(self, path, 110.0f, 100.0f, 4.0f, kScopeAll, false));
  ASSERT_EQ(path->GetNumber(), 4);  // start, 104, 108, goal
  EXPECT_EQ(path->GetLength(), 10.0f);
  EXPECT_FALSE(path->GetClosed());
  EXPECT_EQ(path->GetKind(), kPathKindStraight);
  EXPECT_EQ(self->x, 100.0f);
  EXPECT_EQ(self->y, 100.0f);
  EXPECT_EQ(self->direction, 77.0f);
}

TEST_F(MotionPlanningTest, ABlockedLinearPathKeepsOnlyItsStart) {
  BoxIn();
  self->SetDirection(12.0f);
  EXPECT_FALSE(Command_MPLinearPath(self, path, 1000.0f, 100.0f, 5.0f, kScopeAll, false));
  EXPECT_EQ(path->GetNumber(), 1);
  EXPECT_EQ(self->x, 100.0f);
  EXPECT_EQ(self->direction, 12.0f);
}

TEST_F(MotionPlanningTest, PathsRefuseBadArguments) {
  path->AddPoint(1.0f, 2.0f, 100.0f);
  EXPECT_FALSE(Command_MPLinearPath(self, path, 110.0f, 100.0f, 0.0f, kScopeAll, false));
  EXPECT_FALSE(Command_MPLinearPath(self, nullptr, 110.0f, 100.0f, 4.0f, kScopeAll, false));
  EXPECT_FALSE(Command_MPPotentialPath(self, path, 110.0f, 100.0f, 4.0f, 0.5f, kScopeAll, false));
  EXPECT_FALSE(Command_MPPotentialPath(self, path, 110.0f, 100.0f, -1.0f, 2.0f, kScopeAll, false));
  // A goal that is not a number would never be reached nor given up.
  EXPECT_FALSE(Command_MPLinearPath(self, path, NAN, 100.0f, 4.0f, kScopeAll, false));
  EXPECT_FALSE(Command_MPPotentialPath(self, path, 110.0f, 100.0f, 4.0f, INFINITY, kScopeAll, false));
  EXPECT_EQ(path->GetNumber(), 1);  // untouched
  EXPECT_EQ(self->x, 100.0f);
}

TEST_F(MotionPlanningTest, PotentialPathReachesAFreeGoal) {
  self->SetDirection(5.0f);
  EXPECT_TRUE(Command_MPPotentialPath(self, path, 110.0f, 100.0f, 4.0f, 2.0f, kScopeAll, false));
  EXPECT_EQ(path->GetNumber(), 4);
  EXPECT_FLOAT_EQ(path->GetLength(), 10.0f);
  EXPECT_EQ(self->x, 100.0f);
  EXPECT_EQ(self->direction, 5.0f);
}

TEST_F(MotionPlanningTest, PotentialPathGivesUpAfterOneHundredAndOneStalledSteps) {
  BoxIn();
  EXPECT_FALSE(Command_MPPotentialPath(self, path, 1000.0f, 100.0f, 5.0f, 2.0f, kScopeAll, false));
  EXPECT_EQ(path->GetNumber(), 1 + 101);  // the start and one point per stalled pass
  EXPECT_EQ(self->x, 100.0f);
  EXPECT_EQ(self->direction, 0.0f);
}

TEST_F(MotionPlanningTest, PotentialPathGivesUpWhenTooLong) {
  // A wall across the way: going round is longer than 1.2 times the line.
  for (int32_t i = 0; i < 9; ++i) AddInstance(100200 + i, kMotionPlanningWall, 130.0f, 60.0f + 10.0f * i);
  EXPECT_FALSE(Command_MPPotentialPath(self, path, 160.0f, 100.0f, 2.0f, 1.2f, kScopeAll, false));
  EXPECT_GT(path->GetLength(), 60.0f * 1.2f);
  EXPECT_EQ(self->x, 100.0f);
}

}  // namespace
