// Following a path: the start, the steps along it, the four end actions,
// scale and orientation.
#include <gtest/gtest.h>

#include "world/path.h"
#include "support/world_fixture.h"

namespace {

class InstancePathTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    AddObject(0, "obj");
    inst = AddInstance(100001, 0, 500.0f, 300.0f);
    // A straight open path 100 pixels to the right from (20, 40).
    path = Path_Add();
    CPath* p = Path_Get(path);
    p->SetClosed(false);
    p->AddPoint(20.0f, 40.0f, 100.0f);
    p->AddPoint(120.0f, 40.0f, 100.0f);
  }
  void TearDown() override {
    Path_FreeAll();
    WorldFixture::TearDown();
  }

  // Runs steps and collects whether each reported the end.
  std::vector<bool> Steps(int n) {
    std::vector<bool> ends;
    for (int i = 0; i < n; ++i) ends.push_back(inst->AdvancePath());
    return ends;
  }

  CInstance* inst = nullptr;
  int32_t path = -1;
};

TEST_F(InstancePathTest, AbsoluteStartMovesToThePathsStartOrEnd) {
  inst->StartPath(path, 4.0f, 1.0f, 0.0f, false, 0);
  EXPECT_EQ(inst->pathIndex, path);
  EXPECT_EQ(inst->x, 20.0f);
  EXPECT_EQ(inst->y, 40.0f);
  EXPECT_EQ(inst->pathPosition, 0.0f);
  EXPECT_EQ(inst->pathStartX, 20.0f);
  inst->StartPath(path, -4.0f, 1.0f, 0.0f, false, 0);
  EXPECT_EQ(inst->x, 120.0f);
  EXPECT_EQ(inst->pathPosition, 1.0f);
  EXPECT_EQ(inst->pathPositionPrevious, 1.0f);
  EXPECT_EQ(inst->pathStartX, 20.0f);  // the path's own start
}

TEST_F(InstancePathTest, RelativeStartMovesThePathToTheInstance) {
  inst->StartPath(path, 10.0f, 1.0f, 0.0f, true, 0);
  EXPECT_EQ(inst->x, 500.0f);
  EXPECT_EQ(inst->pathStartX, 500.0f);
  EXPECT_FALSE(inst->AdvancePath());
  EXPECT_EQ(inst->x, 510.0f);
  EXPECT_EQ(inst->y, 300.0f);
  EXPECT_FLOAT_EQ(inst->pathPosition, 0.1f);
  // The motion is shown by the direction; the speeds are back to 0.
  EXPECT_EQ(inst->direction, 0.0f);
  EXPECT_EQ(inst->hspeed, 0.0f);
  EXPECT_EQ(inst->speed, 0.0f);
}

TEST_F(InstancePathTest, MissingEmptyOrNegativelyScaledPathsLeaveNoPath) {
  inst->StartPath(99, 4.0f, 1.0f, 0.0f, false, 0);
  EXPECT_EQ(inst->pathIndex, -1);
  const int32_t empty = Path_Add();
  inst->StartPath(empty, 4.0f, 1.0f, 0.0f, false, 0);
  EXPECT_EQ(inst->pathIndex, -1);
  inst->StartPath(path, 4.0f, -1.0f, 0.0f, false, 0);
  EXPECT_EQ(inst->pathIndex, -1);
  EXPECT_EQ(inst->pathScale, -1.0f);  // set before the scale is refused
  EXPECT_EQ(inst->x, 500.0f);
  EXPECT_FALSE(inst->AdvancePath());
  inst->StartPath(path, 4.0f, 1.0f, 0.0f, false, 0);
  inst->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);  // path_end
  EXPECT_EQ(inst->pathIndex, -1);
  EXPECT_EQ(inst->pathSpeed, 4.0f);
}

TEST_F(InstancePathTest, StopAtTheEnd) {
  inst->StartPath(path, 25.0f, 1.0f, 0.0f, false, 0);
  EXPECT_EQ(Steps(4), (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(inst->pathIndex, -1);
  EXPECT_EQ(inst->pathPosition, 1.0f);
  EXPECT_EQ(inst->x, 120.0f);
}

TEST_F(InstancePathTest, StopRunningBackwardsPlacesAtTheEndPoint) {
  inst->StartPath(path, -50.0f, 1.0f, 0.0f, false, 0);
  EXPECT_EQ(Steps(2), (std::vector<bool>{false, true}));
  EXPECT_EQ(inst->pathIndex, -1);
  EXPECT_EQ(inst->pathPosition, 1.0f);
  EXPECT_EQ(inst->x, 120.0f);
}

TEST_F(InstancePathTest, RestartWrapsThePosition) {
  inst->StartPath(path, 40.0f, 1.0f, 0.0f, false, 1);
  EXPECT_EQ(Steps(3), (std::vector<bool>{false, false, true}));
  EXPECT_FLOAT_EQ(inst->pathPosition, 0.2f);
  EXPECT_FLOAT_EQ(inst->x, 40.0f);
  EXPECT_EQ(inst->pathIndex, path);
}

TEST_F(InstancePathTest, BackwardsRunLandingOnTheStartWrapsToTheEnd) {
  // 1 - 0.5 - 0.5 lands on 0 exactly: that is the start of a backwards run.
  inst->StartPath(path, -50.0f, 1.0f, 0.0f, false, 1);
  EXPECT_EQ(Steps(2), (std::vector<bool>{false, true}));
  EXPECT_EQ(inst->pathPosition, 1.0f);
  EXPECT_EQ(inst->x, 120.0f);
  EXPECT_FALSE(inst->AdvancePath());
  EXPECT_EQ(inst->pathPosition, 0.5f);
}

TEST_F(InstancePathTest, ContinueCarriesTheInstanceOn) {
  inst->StartPath(path, 50.0f, 1.0f, 0.0f, false, 2);
  for (int lap = 1; lap <= 3; ++lap) {
    EXPECT_EQ(Steps(2), (std::vector<bool>{false, true}));
    EXPECT_EQ(inst->pathStartX, 20.0f + 100.0f * lap);
    EXPECT_EQ(inst->x, 20.0f + 100.0f * lap);
  }
}

TEST_F(InstancePathTest, ReverseBouncesBetweenTheEnds) {
  inst->StartPath(path, -30.0f, 1.0f, 0.0f, false, 3);
  EXPECT_EQ(inst->pathPosition, 1.0f);
  EXPECT_EQ(Steps(3), (std::vector<bool>{false, false, false}));
  EXPECT_NEAR(inst->pathPosition, 0.1f, 1e-5);
  EXPECT_TRUE(inst->AdvancePath());  // 0.1 - 0.3 passes the start
  EXPECT_NEAR(inst->pathPosition, 0.2f, 1e-5);
  EXPECT_EQ(inst->pathSpeed, 30.0f);
  EXPECT_EQ(Steps(2), (std::vector<bool>{false, false}));
  EXPECT_TRUE(inst->AdvancePath());  // 0.8 + 0.3 passes the end
  EXPECT_NEAR(inst->pathPosition, 0.9f, 1e-5);
  EXPECT_EQ(inst->pathSpeed, -30.0f);
  EXPECT_NEAR(inst->x, 110.0f, 1e-3);
}

TEST_F(InstancePathTest, OtherEndActionsStopWithoutTheSpeedTest) {
  inst->StartPath(path, 0.0f, 1.0f, 0.0f, false, 7);
  EXPECT_FALSE(inst->AdvancePath());  // at 0 with no speed: no end reported
  EXPECT_EQ(inst->pathIndex, -1);
  EXPECT_EQ(inst->pathPosition, 1.0f);
}

TEST_F(InstancePathTest, ScaleAndOrientationShapeTheRoute) {
  // Half speed along a path twice as large: the same fraction per step.
  inst->StartPath(path, 10.0f, 2.0f, 90.0f, true, 0);
  inst->AdvancePath();
  EXPECT_FLOAT_EQ(inst->pathPosition, 0.05f);
  // Turned by 90 degrees the route goes up the screen.
  EXPECT_NEAR(inst->x, 500.0f, 1e-4);
  EXPECT_FLOAT_EQ(inst->y, 290.0f);
  EXPECT_EQ(inst->direction, 90.0f);
}

}  // namespace
