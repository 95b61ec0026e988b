// path_start, path_end and the motion-planning functions over a small room:
// blocks of 10 x 10 pixels, and walls that are solid.
#include "gameplay/path_functions.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/function_table.h"
#include "gameplay/gameplay_startup.h"
#include "world/path.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/world_fixture.h"
#include "world/motion_planning.h"

namespace {

// Calls the path and motion-planning functions by name through the function table, as game code
// would, and checks what they do to one instance and to stored paths. SetUp registers the
// functions, empties the path table and places self, a 10 x 10 block, at (100, 100). Tests add
// walls through Wall and paths through MakePath or Path_Add, call a function through Real, then
// read self or the path directly. The function table, the path table and g_mpPotentialSettings are
// global, so both SetUp and TearDown reset them.
constexpr int32_t kPathFunctionsBlock = 0;
constexpr int32_t kPathFunctionsWall = 1;
// Handed to CallFunction as the starting result, so a function that sets no result shows up as
// -123.
constexpr double kMarker = -123.0;

class PathFunctionsTest : public WorldFixture {
 protected:
  void SetUp() override {
    // The world comes first and goes last in TearDown, because the objects and self added below
    // live in it.
    WorldFixture::SetUp();
    Function_FreeTable();
    InitGameFunctions();
    Path_Init();
    // One test changes these settings through mp_potential_settings; the reset keeps the expected
    // 30 degree turns independent of test order.
    g_mpPotentialSettings = MPPotentialSettings{};
    square = AddSprite(10, 10);
    AddObject(kPathFunctionsBlock, "obj_block", 0, square);
    AddObject(kPathFunctionsWall, "obj_wall", 0, square)->flags |= kObjectFlagSolid;
    self = AddInstance(100001, kPathFunctionsBlock, 100.0f, 100.0f);
  }
  void TearDown() override {
    Path_FreeAll();
    g_mpPotentialSettings = MPPotentialSettings{};
    Function_FreeTable();
    WorldFixture::TearDown();
  }
  double Real(const char* name, const std::vector<TestValue>& arguments) {
    return CallFunction(name, arguments, self, nullptr, kMarker).Real();
  }
  // The scale stretches the 10 pixel sprite: 100 gives a wall 1000 pixels wide and high. Ids count
  // up from 100100, clear of self's 100001.
  CInstance* Wall(float x, float y, float scale = 1.0f) {
    CInstance* wall = AddInstance(next_++, kPathFunctionsWall, x, y);
    wall->SetSpriteIndex(square);
    wall->SetImageXScale(scale);
    wall->SetImageYScale(scale);
    return wall;
  }
  // A path of the points, open, straight.
  int32_t MakePath(std::initializer_list<std::pair<float, float>> points) {
    const int32_t index = Path_Add();
    CPath* p = Path_Get(index);
    // A new path is closed and would run back to its first point; position 1 would then be the
    // start, not the last point given.
    p->SetClosed(false);
    for (const auto& [x, y] : points) p->AddPoint(x, y, 100.0f);
    return index;
  }

  int32_t square = -1;
  int32_t next_ = 100100;
  CInstance* self = nullptr;
};

TEST_F(PathFunctionsTest, TheFunctionsAreRegisteredWithTheirArgumentCounts) {
  const struct {
    const char* name;
    int count;
  } entries[] = {{"path_start", 4},        {"path_end", 0},           {"mp_linear_step", 4},
                 {"mp_linear_step_object", 4}, {"mp_potential_step", 4}, {"mp_potential_step_object", 4},
                 {"mp_potential_settings", 4}, {"mp_linear_path", 5},   {"mp_linear_path_object", 5},
                 {"mp_potential_path", 6}, {"mp_potential_path_object", 6}};
  for (const auto& e : entries) {
    int id = -1;
    // An assertion, since an id left at -1 must not go on to Function_GetEntry.
    ASSERT_TRUE(Function_Find(e.name, &id)) << e.name;
    FunctionEntry* entry = nullptr;
    TRoutine handler = nullptr;
    int count = -1;
    Function_GetEntry(id, &entry, &handler, &count);
    EXPECT_EQ(count, e.count) << e.name;
  }
}

TEST_F(PathFunctionsTest, ALinearStepWithinReachLandsOnAFreeGoalOnly) {
  self->SetSpriteIndex(square);
  // The goal is 3 pixels away and the step is 4, so self lands on it exactly instead of
  // overshooting to 104.
  EXPECT_EQ(Real("mp_linear_step", {103, 100, 4, false}), 1.0);
  EXPECT_EQ(self->x, 103.0f);
  // The goal blocked by a wall: reached all the same, but no move.
  Wall(108.0f, 95.0f);
  EXPECT_EQ(Real("mp_linear_step", {106, 100, 4, false}), 1.0);
  EXPECT_EQ(self->x, 103.0f);
  // Only the wall's object counts for the object form; another object does not.
  EXPECT_EQ(Real("mp_linear_step_object", {106, 100, 4, kPathFunctionsBlock}), 1.0);
  EXPECT_EQ(self->x, 106.0f);
  // Further than a step: one step towards it, not reached.
  EXPECT_EQ(Real("mp_linear_step_object", {106, 60, 4, kPathFunctionsBlock}), 0.0);
  // y grows downwards: 4 pixels towards y = 60 takes 100 to 96, and up is direction 90.
  EXPECT_EQ(self->y, 96.0f);
  EXPECT_EQ(self->direction, 90.0f);
}

TEST_F(PathFunctionsTest, APotentialStepWithEverythingBlockedTurnsOnTheSpot) {
  self->SetSpriteIndex(square);
  Wall(0.0f, 0.0f, 100.0f);  // covers the room
  self->SetDirection(0.0f);
  // The goal lies at direction 0, yet with no free way each call turns self 30 degrees further
  // under the default settings: 0, 30, 60, 90.
  for (float expected : {30.0f, 60.0f, 90.0f}) {
    EXPECT_EQ(Real("mp_potential_step", {200, 100, 4, false}), 0.0);
    EXPECT_EQ(self->direction, expected);
    EXPECT_EQ(self->x, 100.0f);
    EXPECT_EQ(self->y, 100.0f);
  }
  // Zeros for the three numbers are raised to 1, as the checks below show; the last argument
  // switches off turning on the spot.
  Real("mp_potential_settings", {0, 0, 0, false});
  EXPECT_EQ(g_mpPotentialSettings.maxRotation, 1.0f);
  EXPECT_EQ(g_mpPotentialSettings.rotationStep, 1.0f);
  EXPECT_EQ(g_mpPotentialSettings.ahead, 1.0f);
  EXPECT_FALSE(g_mpPotentialSettings.onSpot);
  EXPECT_EQ(Real("mp_potential_step", {200, 100, 4, false}), 0.0);
  EXPECT_EQ(self->direction, 90.0f);  // no turn on the spot now
}

TEST_F(PathFunctionsTest, RoutesLeaveTheInstanceWhereItWas) {
  self->SetSpriteIndex(square);
  self->SetDirection(45.0f);
  const int32_t route = Path_Add();
  EXPECT_EQ(Real("mp_linear_path", {route, 120, 100, 4, false}), 1.0);
  const CPath* p = Path_Get(route);
  // The points lie at x = 100, 104, 108, 112, 116 and 120. The assertion guards the read of point
  // 5.
  ASSERT_EQ(p->GetNumber(), 6);  // the start, four steps, the goal
  EXPECT_EQ(p->GetPoint(5).x, 120.0f);
  EXPECT_FALSE(p->GetClosed());
  EXPECT_EQ(self->x, 100.0f);
  EXPECT_EQ(self->direction, 45.0f);

  // The same path is reused: its last point is now the new goal, so the old route is replaced, and
  // p stays valid.
  EXPECT_EQ(Real("mp_potential_path", {route, 100, 60, 4, 4, false}), 1.0);
  EXPECT_EQ(p->GetPoint(p->GetNumber() - 1).y, 60.0f);
  EXPECT_EQ(self->x, 100.0f);
  EXPECT_EQ(self->y, 100.0f);
  EXPECT_EQ(self->direction, 45.0f);
  // A factor below 1 or a step of 0: nothing searched, the path as it was.
  const int32_t before = p->GetNumber();
  EXPECT_EQ(Real("mp_potential_path", {route, 120, 100, 4, 0.5, false}), 0.0);
  EXPECT_EQ(Real("mp_linear_path", {route, 120, 100, 0, false}), 0.0);
  EXPECT_EQ(p->GetNumber(), before);

  // The first step blocked: only the start point, and no route.
  Wall(103.0f, 95.0f);
  // The wall spans x 103 to 113, so the block at the first step, x = 104, overlaps it. The old
  // points are gone even though no route was found.
  EXPECT_EQ(Real("mp_linear_path", {route, 120, 100, 4, false}), 0.0);
  EXPECT_EQ(p->GetNumber(), 1);
  EXPECT_EQ(self->x, 100.0f);
  EXPECT_EQ(self->direction, 45.0f);

  ErrorCapture errors;
  // With no such path the function reports an error and leaves its result alone, so the marker
  // comes back rather than 0.
  EXPECT_EQ(Real("mp_linear_path", {route + 5, 120, 100, 4, false}), kMarker);
  EXPECT_EQ(Real("mp_potential_path_object", {-1, 120, 100, 4, 2, kPathFunctionsWall}), kMarker);
  const std::string text = errors.Take();
  EXPECT_NE(text.find("Trying to assign to a non-existing path."), std::string::npos) << text;
}

TEST_F(PathFunctionsTest, PathStartPlacesTheInstanceOnThePath) {
  const int32_t path = MakePath({{10.0f, 20.0f}, {50.0f, 20.0f}});
  // A negative speed starts at the far end, position 1, which is the point (50, 20). The last
  // argument, true, keeps the path's own coordinates.
  Real("path_start", {path, -4, 0, true});
  EXPECT_EQ(self->pathIndex, path);
  EXPECT_EQ(self->pathPosition, 1.0f);
  EXPECT_EQ(self->x, 50.0f);
  EXPECT_EQ(self->y, 20.0f);
  // Relative: the path moves to start where the instance is.
  self->SetPosition(100.0f, 100.0f);
  Real("path_start", {path, 4, 1, false});
  EXPECT_EQ(self->pathPosition, 0.0f);
  EXPECT_EQ(self->pathSpeed, 4.0f);
  EXPECT_EQ(self->x, 100.0f);
  EXPECT_TRUE(self->AdvancePath() == false);
  // One advance at speed 4 on points of 100 percent speed moves 4 pixels, 100 to 104.
  EXPECT_FLOAT_EQ(self->x, 104.0f);
  Real("path_end", {});
  EXPECT_EQ(self->pathIndex, -1);
  const int32_t empty = Path_Add();
  // A path without points cannot be started, and neither can a missing one below; pathIndex stays
  // at the -1 that path_end left.
  Real("path_start", {empty, 4, 0, true});
  EXPECT_EQ(self->pathIndex, -1);
  Real("path_start", {99, 4, 0, true});
  EXPECT_EQ(self->pathIndex, -1);
}

}  // namespace
