// The motion and collision script functions: registration, argument
// handling and the answers they give over a small room.
#include "gameplay/motion_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/function_table.h"
#include "vm/function_lookup.h"
#include "gameplay/gameplay_startup.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/world_fixture.h"
#include "core/random.h"

namespace {

// Both objects use the same 10 by 10 sprite, so differing answers come from the solid flag, which
// only kWall has.
constexpr int32_t kBlock = 0;
constexpr int32_t kWall = 1;

// Every test has one caller, self, at (100, 100), whose box covers 100..109 both ways. Tests place
// further instances around it and call the registered functions by name.
class MotionFunctionsTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // The table has to be empty before registration, as the order test expects move_random to get
    // id 0.
    Function_FreeTable();
    InitGameFunctions();
    g_runState.pendingRoomCode = kRoomCodeNone;
    square = AddSprite(10, 10);
    AddObject(kBlock, "obj_block", 0, square);
    AddObject(kWall, "obj_wall", 0, square)->flags |= kObjectFlagSolid;
    self = AddInstance(100001, kBlock, 100.0f, 100.0f);
  }
  void TearDown() override {
    Function_FreeTable();
    WorldFixture::TearDown();
  }

  // Calls as the virtual machine does, with self and other; the result
  // starts as the given marker so that untouched results show.
  TestValue Call(const char* name, const std::vector<TestValue>& arguments, CInstance* other = nullptr,
                 double marker = -123.0) {
    return CallFunction(name, arguments, self, other, marker);
  }
  // The marker keeps its default here, so a function that writes no result reads as -123.
  double Real(const char* name, const std::vector<TestValue>& arguments, CInstance* other = nullptr) {
    return Call(name, arguments, other).Real();
  }

  int32_t square = -1;
  CInstance* self = nullptr;
};

TEST_F(MotionFunctionsTest, TheBlockIsRegisteredInOrderWithItsArgumentCounts) {
  struct Entry {
    const char* name;
    int count;
  };
  const Entry entries[] = {
      {"move_random", 2},         {"place_free", 2},          {"place_empty", 2},
      {"place_meeting", 3},       {"place_snapped", 2},       {"move_snap", 2},
      {"move_towards_point", 3},  {"move_contact", 1},        {"move_contact_solid", 2},
      {"move_contact_all", 2},    {"move_outside_solid", 2},  {"move_outside_all", 2},
      {"move_bounce", 1},         {"move_bounce_solid", 1},   {"move_bounce_all", 1},
      {"move_wrap", 3},           {"motion_set", 2},          {"motion_add", 2},
      {"distance_to_point", 2},   {"distance_to_object", 1},  {"collision_point", 5},
      {"collision_rectangle", 7}, {"collision_circle", 6},    {"collision_ellipse", 7},
      {"collision_line", 7},      {"instance_position", 3},   {"instance_place", 3},
      {"position_empty", 2},      {"position_meeting", 3},    {"position_destroy", 2},
      {"position_change", 4},     {"point_in_rectangle", 6},  {"point_in_triangle", 8},
      {"point_in_circle", 5},     {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10},
      {"rectangle_in_circle", 7},
  };
  // Starting at -1 makes the first entry need id 0, and each later one must follow directly on the
  // last. The total is not compared, so functions registered after the block do not matter.
  int previous = -1;
  for (const Entry& e : entries) {
    int id = -1;
    // A name that is not found must stop the test, since its id would then be used to index the
    // table.
    ASSERT_TRUE(Function_Find(e.name, &id)) << e.name;
    EXPECT_EQ(id, previous + 1) << e.name;
    EXPECT_EQ(Function_Table()[id].argumentCount, e.count) << e.name;
    previous = id;
  }
  // move_bounce is the solid form.
  int bounce = -1, solid = -1;
  Function_Find("move_bounce", &bounce);
  Function_Find("move_bounce_solid", &solid);
  EXPECT_EQ(Function_Table()[bounce].handler, Function_Table()[solid].handler);
}

TEST_F(MotionFunctionsTest, MissingArgumentsAreReportedAndReadAsZero) {
  ErrorCapture capture;
  // The absent y reads as 0, so the place tested is (100, 0). Nothing stands there and the answer
  // is 1.
  EXPECT_EQ(Real("place_free", {100.0}), 1.0);
  EXPECT_NE(capture.Take().find("place_free argument 2 incorrect type"), std::string::npos);
  // Text is no number here: reported, and the handler goes on with 0.
  Call("motion_set", {"90", 4});
  EXPECT_NE(capture.Take().find("motion_set argument 1 incorrect type"), std::string::npos);
  EXPECT_EQ(self->direction, 0.0f);
  // With the direction read as 0, which points right, the whole speed of 4 goes into hspeed.
  EXPECT_EQ(self->hspeed, 4.0f);
}

TEST_F(MotionFunctionsTest, PlaceFunctions) {
  // The block covers x 130..139 and the wall 160..169. Moved to x 125 the caller would cover
  // 125..134 and meet only the block; at 155 it would cover 155..164 and meet only the wall.
  CInstance* block = AddInstance(100002, kBlock, 130.0f, 100.0f);
  AddInstance(100003, kWall, 160.0f, 100.0f);
  EXPECT_EQ(Real("place_free", {100, 100}), 1.0);
  // The block is not solid, so the place still counts as free. place_empty says no for the same
  // spot because it heeds any instance.
  EXPECT_EQ(Real("place_free", {125, 100}), 1.0);
  EXPECT_EQ(Real("place_free", {155, 100}), 0.0);
  EXPECT_EQ(Real("place_empty", {125, 100}), 0.0);
  EXPECT_EQ(Real("place_meeting", {125, 100, kBlock}), 1.0);
  EXPECT_EQ(Real("place_meeting", {100, 100, -1}), 0.0);  // never itself
  // -2 stands for the other instance handed to the call. With block passed it is met; with none
  // passed there is nothing to meet.
  EXPECT_EQ(Real("place_meeting", {125, 100, -2}, block), 1.0);
  EXPECT_EQ(Real("place_meeting", {125, 100, -2}), 0.0);  // no other instance
  EXPECT_EQ(Real("place_meeting", {125, 100, 77}), 0.0);
  EXPECT_EQ(Real("instance_place", {125, 100, -3}), 100002.0);
  EXPECT_EQ(Real("instance_place", {10, 10, -3}), -4.0);
  // Asking about other places must leave the caller where it stood.
  EXPECT_EQ(self->x, 100.0f);
}

TEST_F(MotionFunctionsTest, PositionAndCollisionQueries) {
  AddInstance(100002, kBlock, 130.0f, 100.0f);
  // The block's box is 130..139 by 100..109, so y 105 is within it and y 115 is below it.
  EXPECT_EQ(Real("instance_position", {135, 105, kBlock}), 100002.0);
  EXPECT_EQ(Real("instance_position", {135, 115, kBlock}), -4.0);
  // Unlike place_meeting, a position query with -1 does find the caller when the point lies in its
  // box.
  EXPECT_EQ(Real("position_meeting", {105, 105, -1}), 1.0);
  EXPECT_EQ(Real("position_meeting", {135, 105, -1}), 0.0);
  // x 120 falls in the gap between the caller's 100..109 and the block's 130..139.
  EXPECT_EQ(Real("position_empty", {120, 105}), 1.0);
  EXPECT_EQ(Real("position_empty", {105, 105}), 0.0);
  // The last argument leaves the caller out. With false the point finds it; with true even naming
  // its own id gives -4.
  EXPECT_EQ(Real("collision_point", {105, 105, -3, false, false}), 100001.0);
  EXPECT_EQ(Real("collision_point", {105, 105, 100001, false, true}), -4.0);
  // Both instances lie inside the rectangle, but the caller is left out, so the block is the only
  // possible answer.
  EXPECT_EQ(Real("collision_rectangle", {0, 0, 200, 200, -3, true, true}), 100002.0);
  EXPECT_EQ(Real("collision_line", {0, 105, 500, 105, -3, false, true}), 100002.0);
  EXPECT_EQ(Real("collision_line", {0, 105, 120, 105, -3, false, true}), -4.0);  // never the caller
  EXPECT_EQ(Real("collision_ellipse", {125, 95, 145, 115, kBlock, true, false}), 100002.0);
  EXPECT_EQ(Real("collision_circle", {135, 105, 4, kBlock, true, false}), 100002.0);
  // This circle spans x 118..122 and so touches neither box.
  EXPECT_EQ(Real("collision_circle", {120, 105, 2, kBlock, true, true}), -4.0);
}

TEST_F(MotionFunctionsTest, PositionDestroyAndChange) {
  CInstance* block = AddInstance(100002, kBlock, 130.0f, 100.0f);
  // The marker comes back because position_change writes no result. The point lies in the block
  // only, so the caller keeps its object.
  EXPECT_EQ(Call("position_change", {135, 105, kWall, false}).Real(), -123.0);
  EXPECT_EQ(block->objectIndex, kWall);
  EXPECT_EQ(self->objectIndex, kBlock);
  {
    ErrorCapture capture;
    Call("position_change", {105, 105, 55, false});
    EXPECT_NE(capture.Take().find("Asking to change into non-existing object: 55"), std::string::npos);
    EXPECT_EQ(self->objectIndex, kBlock);
  }
  // The point lies in the caller's own box, so the caller is the one marked; the block is out of
  // reach.
  Call("position_destroy", {105, 105});
  EXPECT_TRUE(self->markedForDestruction);
  EXPECT_FALSE(block->markedForDestruction);
}

TEST_F(MotionFunctionsTest, MotionSettersLeaveTheResult) {
  EXPECT_EQ(Call("motion_set", {90, 3}).Real(), -123.0);
  // Direction 90 points up while y grows downwards, so a speed of 3 gives a vspeed of -3.
  EXPECT_EQ(self->vspeed, -3.0f);
  // Adding 4 to the right to the 3 upwards gives the 3-4-5 triangle, hence a speed of 5.
  Call("motion_add", {0, 4});
  EXPECT_EQ(self->speed, 5.0f);
  // The target is straight above the caller at (100, 100), hence direction 90. The speed of 2
  // replaces the old 5 and is not added to it.
  Call("move_towards_point", {100, 50, 2});
  EXPECT_EQ(self->direction, 90.0f);
  EXPECT_EQ(self->speed, 2.0f);
  EXPECT_EQ(self->vspeed, -2.0f);
  EXPECT_EQ(self->hspeed, 0.0f);
}

TEST_F(MotionFunctionsTest, SnapFunctions) {
  self->SetPosition(23.9f, 40.0f);
  // A step of 0 leaves that axis out. Here x 23.9 is no multiple of 16 and fails; in the next call
  // only y counts, and 40 is 5 times 8.
  EXPECT_EQ(Real("place_snapped", {16, 0}), 0.0);
  EXPECT_EQ(Real("place_snapped", {0, 8}), 1.0);
  // 23.9 / 16 is about 1.49 and rounds to 1, giving 16. The y step is 0, so y is untouched.
  Call("move_snap", {16, 0});
  EXPECT_EQ(self->x, 16.0f);
  EXPECT_EQ(self->y, 40.0f);
  self->SetPosition(24.0f, 40.0f);
  Call("move_snap", {16, 16});
  EXPECT_EQ(self->x, 32.0f);  // 1.5 rounds to even 2
  EXPECT_EQ(self->y, 32.0f);  // 40 / 16 = 2.5 rounds to even 2
  EXPECT_EQ(Real("place_snapped", {16, 16}), 1.0);
}

TEST_F(MotionFunctionsTest, MoveWrapGoesRoundTheRoom) {
  room.width = 640;
  room.height = 480;
  struct Case {
    float x, y;
    bool hor, vert;
    float margin;
    float x2, y2;
  };
  // Leaving one side brings the instance in on the other: 641 - 640 = 1. The margin widens the
  // room at both ends, so with 10 an x of -5 is still inside and stays, while -11 becomes -11 +
  // 640 + 20 = 649.
  const Case cases[] = {
      {-1, 10, true, false, 0, 639, 10}, {641, 10, true, false, 0, 1, 10},     {-1, -1, false, true, 0, -1, 479},
      {-5, 10, true, false, 10, -5, 10}, {-11, 10, true, false, 10, 649, 10}, {320, 10, true, true, 0, 320, 10},
  };
  for (const Case& c : cases) {
    self->SetPosition(c.x, c.y);
    Call("move_wrap", {c.hor, c.vert, c.margin});
    EXPECT_EQ(self->x, c.x2) << c.x;
    EXPECT_EQ(self->y, c.y2) << c.y;
  }
}

TEST_F(MotionFunctionsTest, Distances) {
  // self's box is 100..109.
  EXPECT_EQ(Real("distance_to_point", {105, 105}), 0.0);
  // The distance is taken from the nearest edge of the box: 112 - 109 = 3.
  EXPECT_EQ(Real("distance_to_point", {112, 105}), 3.0);
  EXPECT_EQ(Real("distance_to_point", {97, 113}), 5.0);  // 3 left, 4 below
  // 1000000 is the answer when there is nothing to measure to. The caller never counts as its own
  // target, so -1 and a kBlock with no second instance give it too.
  EXPECT_EQ(Real("distance_to_object", {-4}), 1000000.0);
  EXPECT_EQ(Real("distance_to_object", {-1}), 1000000.0);
  EXPECT_EQ(Real("distance_to_object", {kBlock}), 1000000.0);  // only itself
  CInstance* near = AddInstance(100002, kWall, 113.0f, 100.0f);  // 4 right of the box
  AddInstance(100003, kBlock, 100.0f, 140.0f);                    // 31 below
  EXPECT_EQ(Real("distance_to_object", {kWall}), 4.0);
  EXPECT_EQ(Real("distance_to_object", {kBlock}), 31.0);
  // With several candidates the nearest decides: near at 4 wins over the block at 31.
  EXPECT_EQ(Real("distance_to_object", {-3}), 4.0);
  EXPECT_EQ(Real("distance_to_object", {100003}), 31.0);
  EXPECT_EQ(Real("distance_to_object", {-2}, near), 4.0);
  // The flag alone takes near out of the measurement, and it is the only wall.
  near->deactivated = 1;
  EXPECT_EQ(Real("distance_to_object", {kWall}), 1000000.0);
}

TEST_F(MotionFunctionsTest, MoveContactAndOutside) {
  AddInstance(100002, kWall, 150.0f, 100.0f);
  // The wall begins at x 150 and the caller is 10 wide, so it stops at 140, covering 140..149. The
  // distance of 0 does not hold it back: it travels 40.
  Call("move_contact_solid", {0, 0});
  EXPECT_EQ(self->x, 140.0f);
  self->SetPosition(145.0f, 100.0f);  // inside the wall
  // At 145 the caller covers 145..154 and overlaps the wall by 5. Direction 180 is left, so it
  // backs out to 140.
  Call("move_contact", {180});        // not free: moves out
  EXPECT_EQ(self->x, 140.0f);
  Call("move_outside_all", {0, 5});  // already free
  EXPECT_EQ(self->x, 140.0f);
  // Nothing stands to the left, so the limit of 3 ends the move: 140 - 3 = 137.
  Call("move_contact_all", {180, 3});
  EXPECT_EQ(self->x, 137.0f);
}

TEST_F(MotionFunctionsTest, BounceForms) {
  AddInstance(100002, kWall, 112.0f, 100.0f);
  self->SetHSpeed(5.0f);
  // One step of 5 to the right would cover 105..114 and run into the wall at 112, so hspeed is
  // turned round.
  Call("move_bounce_all", {false});
  EXPECT_EQ(self->hspeed, -5.0f);
  Call("move_bounce_solid", {false});  // the way left is free
  EXPECT_EQ(self->hspeed, -5.0f);
}

TEST_F(MotionFunctionsTest, MoveRandomPicksAFreeSnappedPlace) {
  room.width = 200;
  room.height = 100;
  // A fixed seed makes the twenty draws below the same on every run.
  Random_Seed(7);
  for (int i = 0; i < 20; ++i) {
    Call("move_random", {16, 8});
    EXPECT_EQ(static_cast<int>(self->x) % 16, 0);
    EXPECT_EQ(static_cast<int>(self->y) % 8, 0);
    EXPECT_GE(self->x, 0.0f);
    // The room is 200 wide and the box 10, so x can be 190 at most; in the same way y can reach
    // 100 - 10 = 90.
    EXPECT_LE(self->x, 190.0f);  // the box stays in the room
    EXPECT_LE(self->y, 90.0f);
  }
  // No free place: the instance stays.
  CObject* wall = Object_FindByIndex(kWall);
  // A 400 by 400 solid wall at (0, 0) covers the whole 200 by 100 room, which leaves no free place
  // to pick.
  wall->sprite = AddSprite(400, 400);
  AddInstance(100002, kWall, 0.0f, 0.0f);
  self->SetPosition(3.0f, 5.0f);
  Call("move_random", {0, 0});
  EXPECT_EQ(self->x, 3.0f);
  EXPECT_EQ(self->y, 5.0f);
}

TEST_F(MotionFunctionsTest, PointAndRectangleTests) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double answer;
  };
  // The point or rectangle tested comes first, then the shape. For rectangles 0 means apart, 1 the
  // first wholly inside the second, and 2 an overlap; a first rectangle that encloses the second
  // also gives 2. A point exactly on the circle's rim counts as inside: (3, 4) is 5 from the
  // centre.
  const std::vector<Case> cases = {
      {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
      {"point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1},
      {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},  // corners not reordered
      {"point_in_circle", {3, 4, 0, 0, 5}, 1},
      {"point_in_circle", {3, 4.1, 0, 0, 5}, 0},
      {"point_in_triangle", {1, 1, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},  // on the far edge: strict
      {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {1, 1, 0, 0, 5, 5, 10, 10}, 0},  // degenerate
      {"rectangle_in_rectangle", {0, 0, 10, 10, 10, 10, 20, 20}, 2},
      {"rectangle_in_rectangle", {2, 2, 4, 4, 0, 0, 10, 10}, 1},
      {"rectangle_in_rectangle", {4, 4, 2, 2, 10, 10, 0, 0}, 1},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 11, 0, 20, 20}, 0},
      {"rectangle_in_rectangle", {-5, -5, 50, 50, 0, 0, 10, 10}, 2},
      {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
      {"rectangle_in_triangle", {1, 1, 6, 6, 0, 0, 10, 0, 0, 10}, 2},
      {"rectangle_in_triangle", {20, 20, 30, 30, 0, 0, 10, 0, 0, 10}, 0},
      {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
      {"rectangle_in_circle", {0, 0, 10, 10, 0, 0, 5}, 2},
      {"rectangle_in_circle", {6, 6, 10, 10, 0, 0, 5}, 0},
  };
  for (const Case& c : cases) {
    // The table holds plain doubles, which are turned into script values just before the call.
    std::vector<TestValue> args(c.args.begin(), c.args.end());
    EXPECT_EQ(Real(c.name, args), c.answer) << c.name << " " << c.args[0] << "," << c.args[1];
  }
}

}  // namespace
