// The collision, placement and movement commands over a small room of
// 10 x 10 instances.
#include "world/collision_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_capture.h"
#include "support/native_events.h"
#include "support/world_fixture.h"
#include "world/instance_commands.h"

namespace {

// These numbers serve both as object indexes and as command targets. The child inherits from the
// block, so a block target also takes children; the wall alone is solid, which separates the
// solid-only commands from the rest.
constexpr int32_t kBlock = 0;
constexpr int32_t kWall = 1;
constexpr int32_t kChild = 2;
constexpr int32_t kMover = 3;

// Every instance here has a 10 x 10 sprite, so one placed at x covers x to x + 9: a mover at 40
// just clears a wall at 50, and one at 41 overlaps it. The numbers below rest on this.
class CollisionCommandsTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    g_runState.pendingRoomCode = kRoomCodeNone;
    const int32_t square = AddSprite(10, 10);
    AddObject(kBlock, "obj_block", 0, square);
    AddObject(kWall, "obj_wall", 0, square)->flags |= kObjectFlagSolid;
    AddObject(kChild, "obj_child", 0, square)->SetParent(kBlock);
    AddObject(kMover, "obj_mover", 0, square);
  }
  void TearDown() override {
    g_runState.pendingRoomCode = kRoomCodeNone;
    WorldFixture::TearDown();
  }

  CInstance* Add(int32_t object, float x, float y) { return AddInstance(nextId_++, object, x, y); }

  // A solid column of walls at x from top to bottom.
  void WallColumn(float x, float top, float bottom) {
    // Both ends are included: -20 to 20 gives five walls, which cover y from -20 to 29 without a
    // gap.
    for (float y = top; y <= bottom; y += 10.0f) Add(kWall, x, y);
  }

  // Ids start far above the object indexes 0 to 3, so a target number means either an object or an
  // instance.
  int32_t nextId_ = 100001;
};

TEST_F(CollisionCommandsTest, FindersWalkTheTargetInOrder) {
  CInstance* self = Add(kMover, 0, 0);
  CInstance* b1 = Add(kBlock, 50, 50);
  CInstance* c1 = Add(kChild, 52, 52);
  // Both boxes hold (55, 55): 50 to 59 and 52 to 61. The block's own instance comes before the
  // child's, so b1 wins; at (61, 61) b1 has ended and c1 is left.
  EXPECT_EQ(Command_CollisionPoint(self, 55, 55, kBlock, false, false), b1);
  EXPECT_EQ(Command_CollisionPoint(self, 61, 61, kBlock, false, false), c1);  // a descendant counts
  EXPECT_EQ(Command_CollisionPoint(self, 55, 55, kChild, false, false), c1);
  EXPECT_EQ(Command_CollisionPoint(self, 55, 55, kScopeAll, false, false), b1);
  EXPECT_EQ(Command_CollisionPoint(self, 55, 55, c1->id, false, false), c1);
  EXPECT_EQ(Command_CollisionPoint(self, 55, 55, 77, false, false), nullptr);      // no such object
  EXPECT_EQ(Command_CollisionPoint(self, 55, 55, 100999, false, false), nullptr);  // no such instance
  EXPECT_EQ(Command_CollisionPoint(self, 55, 55, -1, false, false), nullptr);      // self names no object
  b1->markedForDestruction = 1;
  EXPECT_EQ(Command_CollisionPoint(self, 55, 55, kBlock, false, false), c1);
  c1->deactivated = 1;
  EXPECT_EQ(Command_CollisionPoint(self, 55, 55, kBlock, false, false), nullptr);
  EXPECT_EQ(Command_CollisionPoint(self, 55, 55, c1->id, false, false), nullptr);
}

TEST_F(CollisionCommandsTest, NotmeSkipsTheCaller) {
  CInstance* self = Add(kBlock, 0, 0);
  CInstance* other = Add(kBlock, 5, 5);
  // Self covers 0 to 9 and other 5 to 14, so (6, 6) lies in both and the last argument alone
  // decides which is found.
  EXPECT_EQ(Command_CollisionPoint(self, 6, 6, kScopeAll, false, false), self);
  EXPECT_EQ(Command_CollisionPoint(self, 6, 6, kScopeAll, false, true), other);
  EXPECT_EQ(Command_CollisionPoint(self, 6, 6, self->id, false, true), nullptr);
  EXPECT_EQ(Command_CollisionLine(self, -5, 7, 30, 7, kScopeAll, true, true), other);
  EXPECT_EQ(Command_CollisionRectangle(self, 0, 0, 4, 4, kScopeAll, true, true), nullptr);
  EXPECT_EQ(Command_CollisionEllipse(self, 0, 0, 30, 30, kBlock, true, true), other);
}

TEST_F(CollisionCommandsTest, InstancePositionAndPositionMeeting) {
  CInstance* b = Add(kBlock, 20, 20);
  EXPECT_EQ(Command_InstancePosition(25, 25, kScopeAll), b);
  EXPECT_EQ(Command_InstancePosition(35, 25, kScopeAll), nullptr);
  EXPECT_TRUE(Command_PositionMeeting(25, 25, kBlock));
  EXPECT_FALSE(Command_PositionMeeting(25, 25, kWall));
}

TEST_F(CollisionCommandsTest, InstanceNumberCountsLiveInstancesAndPendingChanges) {
  CInstance* b1 = Add(kBlock, 0, 0);
  Add(kChild, 0, 0);
  CInstance* w = Add(kWall, 0, 0);
  EXPECT_EQ(Command_InstanceNumber(kBlock), 2);
  EXPECT_EQ(Command_InstanceNumber(kChild), 1);
  EXPECT_EQ(Command_InstanceNumber(kScopeAll), 3);
  EXPECT_EQ(Command_InstanceNumber(b1->id), 1);
  EXPECT_EQ(Command_InstanceNumber(100999), 0);
  EXPECT_EQ(Command_InstanceNumber(55), 0);
  // Changed into a block during this stage: not yet in the block's list.
  w->ChangeObject(kBlock);
  EXPECT_EQ(Command_InstanceNumber(kBlock), 3);
  b1->deactivated = 1;
  EXPECT_EQ(Command_InstanceNumber(kBlock), 2);
  EXPECT_EQ(Command_InstanceNumber(b1->id), 0);
  EXPECT_EQ(Command_InstanceNumber(kScopeAll), 2);
}

TEST_F(CollisionCommandsTest, NearestAndFurthestKeepTheFirstOnTies) {
  CInstance* left = Add(kBlock, 0, 0);
  CInstance* right = Add(kBlock, 20, 0);
  CInstance* far = Add(kChild, 100, 0);
  // From x = 10, left and right are both 10 away, and the first one met is kept. From x = 11 the
  // distances are 11 and 9, so right wins.
  EXPECT_EQ(Command_InstanceNearest(10, 0, kBlock), left);
  EXPECT_EQ(Command_InstanceNearest(11, 0, kBlock), right);
  EXPECT_EQ(Command_InstanceNearest(10, 0, kScopeAll), left);
  EXPECT_EQ(Command_InstanceFurthest(10, 0, kBlock), far);
  EXPECT_EQ(Command_InstanceFurthest(60, 0, kScopeAll), left);
  // An instance id is no target for the nearest search, unlike the finders above, so the result is
  // null though left is alive.
  EXPECT_EQ(Command_InstanceNearest(10, 0, left->id), nullptr);
  EXPECT_EQ(Command_InstanceFurthest(10, 0, kWall), nullptr);
}

TEST_F(CollisionCommandsTest, PlaceTestsPutTheInstanceBack) {
  CInstance* self = Add(kMover, 0, 0);
  CInstance* block = Add(kBlock, 30, 0);
  Add(kWall, 60, 0);
  struct Case {
    float x;
    bool empty, free, meetsBlock;
  };
  // The mover covers x to x + 9, the block 30 to 39 and the wall 60 to 69. At 25 it meets the
  // block, which is not solid, so the place is free yet not empty; at 55 it meets the wall and is
  // neither.
  const Case cases[] = {
      {0, true, true, false}, {25, false, true, true}, {55, false, false, false}, {75, true, true, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Command_PlaceEmpty(self, c.x, 0), c.empty) << c.x;
    EXPECT_EQ(Command_PlaceFree(self, c.x, 0), c.free) << c.x;
    EXPECT_EQ(Command_PlaceMeeting(self, kBlock, c.x, 0), c.meetsBlock) << c.x;
    EXPECT_EQ(self->x, 0.0f);
    EXPECT_EQ(self->y, 0.0f);
  }
  EXPECT_EQ(Command_InstancePlace(self, 25, 0, kScopeAll), block);
  EXPECT_FALSE(Command_PlaceMeeting(self, self->id, 0, 0));  // never itself
  EXPECT_EQ(self->x, 0.0f);
}

int g_destroyed = 0;
void CountDestroy(CInstance*, CInstance*) { ++g_destroyed; }
int g_created = 0;
void CountCreate(CInstance*, CInstance*) { ++g_created; }

TEST_F(CollisionCommandsTest, PositionDestroyRunsEachDestroyEventOnce) {
  NativeEvents native;
  NativeEvents::Give(Object_FindByIndex(kBlock), 1, 0, native.Add(CountDestroy));
  CInstance* hit = Add(kBlock, 0, 0);
  CInstance* child = Add(kChild, 5, 5);
  CInstance* miss = Add(kBlock, 50, 50);
  g_destroyed = 0;
  Command_PositionDestroy(6, 6);
  EXPECT_EQ(g_destroyed, 2);  // the child inherits the event
  EXPECT_TRUE(hit->markedForDestruction && child->markedForDestruction);
  EXPECT_TRUE(hit->destroyEventDone);
  EXPECT_FALSE(miss->markedForDestruction);
  // Both instances are still in the room but marked, and their destroy events must not run a
  // second time.
  Command_PositionDestroy(6, 6);
  EXPECT_EQ(g_destroyed, 2);
}

TEST_F(CollisionCommandsTest, PositionChangeChangesEveryInstanceAtThePoint) {
  NativeEvents native;
  NativeEvents::Give(Object_FindByIndex(kBlock), 1, 0, native.Add(CountDestroy));
  NativeEvents::Give(Object_FindByIndex(kWall), 0, 0, native.Add(CountCreate));
  CInstance* hit = Add(kBlock, 0, 0);
  CInstance* miss = Add(kBlock, 50, 50);
  g_destroyed = g_created = 0;
  {
    ErrorCapture capture;
    Command_PositionChange(5, 5, 42, true);
    EXPECT_NE(capture.Take().find("Asking to change into non-existing object: 42"), std::string::npos);
  }
  EXPECT_EQ(hit->objectIndex, kBlock);
  // With the last argument true the change runs the block's destroy event and the wall's create
  // event, one of each; solid is taken over from the new object.
  Command_PositionChange(5, 5, kWall, true);
  EXPECT_EQ(hit->objectIndex, kWall);
  EXPECT_EQ(hit->solid, 1);
  EXPECT_EQ(miss->objectIndex, kBlock);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(g_created, 1);
  // The instance's own object changes nothing, even with events.
  Instance_Change(hit, kWall, true);
  EXPECT_EQ(g_created, 1);
}

TEST_F(CollisionCommandsTest, MoveContactStepsUpToTheObstacle) {
  CInstance* self = Add(kMover, 0, 0);
  WallColumn(50, -20, 20);
  // A distance of 0 means no limit given. The mover goes right until the next step would overlap:
  // at 40 it covers 40 to 49, next to the wall at 50. False says it was stopped.
  EXPECT_FALSE(Command_MoveContact(self, 0, 0, false));
  EXPECT_EQ(self->x, 40.0f);
  EXPECT_EQ(self->y, 0.0f);
  // Not solid: the all form stops there too; the solid form ignores blocks.
  CInstance* other = Add(kMover, 0, 100);
  Add(kBlock, 30, 100);
  EXPECT_FALSE(Command_MoveContact(other, 0, 0, true));
  EXPECT_EQ(other->x, 20.0f);
  // True says the whole distance was covered: five steps from 20, into the block, which the solid
  // form does not see.
  EXPECT_TRUE(Command_MoveContact(other, 0, 5, false));
  EXPECT_EQ(other->x, 25.0f);
}

TEST_F(CollisionCommandsTest, MoveContactLimits) {
  CInstance* self = Add(kMover, 0, 0);
  EXPECT_TRUE(Command_MoveContact(self, 0, -3, false));  // no limit given: 1000 steps
  EXPECT_EQ(self->x, 1000.0f);
  EXPECT_TRUE(Command_MoveContact(self, 0, 2.5f, false));  // 2.5 rounds to 2
  EXPECT_EQ(self->x, 1002.0f);
  Add(kWall, 1005, 0);
  // At 1002 the mover covers 1002 to 1011 and already overlaps the wall at 1005, so it does not
  // move even though 180 leads away from it.
  EXPECT_FALSE(Command_MoveContact(self, 180, 100, false));  // starts blocked: stays
  EXPECT_EQ(self->x, 1002.0f);
}

TEST_F(CollisionCommandsTest, MoveOutsideStopsAtTheFirstFreePlace) {
  Add(kWall, 0, 0);  // box 0..9, 0..9
  CInstance* self = Add(kMover, 0, -8);
  // Direction 90 is up, towards smaller y. At -9 the box still reaches down to 0, so -10 is the
  // first y clear of the wall. x is compared loosely because the cosine of 90 degrees is not
  // exactly zero in floating point.
  EXPECT_TRUE(Command_MoveOutside(self, 90, 5, false));
  EXPECT_NEAR(self->x, 0.0f, 1e-4);
  EXPECT_EQ(self->y, -10.0f);
  CInstance* deep = Add(kMover, 0, 8);
  EXPECT_FALSE(Command_MoveOutside(deep, 90, 5, false));  // needs 18: stops after 5
  EXPECT_EQ(deep->y, 3.0f);
}

TEST_F(CollisionCommandsTest, PlainBounceReversesTheBlockedAxes) {
  struct Case {
    float wallX, wallY;
    float h, v;
    float h2, v2;
  };
  // Each axis is tried alone, then both together. With the wall at (12, 0) the move by h = 5
  // covers 5 to 14 and hits, while v = 2 alone does not, so only h turns. At (12, 12) neither
  // alone hits, but 5 to 14 on both axes does, so both turn.
  const Case cases[] = {
      {12, 0, 5, 2, -5, 2},    // a wall ahead on the right
      {0, 12, 2, 5, 2, -5},    // a floor below
      {12, 12, 5, 5, -5, -5},  // only the diagonal is blocked
      {40, 40, 5, 5, 5, 5},    // nothing in the way
  };
  float x = 0.0f;  // each case far from the others
  for (const Case& c : cases) {
    CInstance* self = Add(kMover, x, 0);
    Add(kWall, x + c.wallX, c.wallY);
    self->SetHSpeed(c.h);
    self->SetVSpeed(c.v);
    Command_MoveBounce(self, false, false);
    EXPECT_EQ(self->hspeed, c.h2) << c.wallX << "," << c.wallY;
    EXPECT_EQ(self->vspeed, c.v2) << c.wallX << "," << c.wallY;
    EXPECT_EQ(self->x, x);
    x += 1000.0f;
  }
}

TEST_F(CollisionCommandsTest, BounceFromAStuckPlaceGoesBackFirst) {
  CInstance* self = Add(kMover, 0, 0);
  Add(kWall, 100, 0);
  self->SetPosition(100, 0);  // stuck in the wall; came from (0, 0)
  self->SetDirection(44.0f);  // rounded to 40 for the search
  self->SetSpeed(1.0f);
  Command_MoveBounce(self, true, false);
  EXPECT_EQ(self->x, 0.0f);
  // 30 and 50 are free around (0, 0): 30 + 50 + 180 - 40.
  EXPECT_FLOAT_EQ(self->direction, 220.0f);
}

TEST_F(CollisionCommandsTest, AdvancedBounceKeepsAFreeDirection) {
  CInstance* self = Add(kMover, 0, 0);
  self->SetDirection(44.0f);
  self->SetSpeed(3.0f);
  Command_MoveBounce(self, true, true);
  EXPECT_FLOAT_EQ(self->direction, 44.0f);
}

TEST_F(CollisionCommandsTest, AdvancedBounceOffAWall) {
  CInstance* self = Add(kMover, 0, 0);
  // The column reaches far past a mover 10 high with speed 5, so its ends do not disturb the
  // search. With a1 = -a2 the sum is 0 + 180 - 0 = 180, straight back.
  WallColumn(12, -100, 100);
  self->SetDirection(0.0f);
  self->SetSpeed(5.0f);
  Command_MoveBounce(self, true, false);
  // Blocked for the first angles either side, alike: a1 = -a2.
  EXPECT_FLOAT_EQ(self->direction, 180.0f);
}

}  // namespace
