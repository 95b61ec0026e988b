// The cores that move one instance by simple rules.
#include "world/instance_commands.h"

#include <gtest/gtest.h>

#include "support/world_fixture.h"

namespace {

class InstanceCommandsTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    room.width = 640;
    room.height = 480;
    AddObject(0, "obj_plain");
  }
};

TEST_F(InstanceCommandsTest, WrapBringsAnInstanceThatLeftTheRoomInAtTheFarSide) {
  const int32_t sprite = AddSprite(16, 8);
  struct Case {
    const char* what;
    float x, y, hspeed, vspeed;
    int32_t sprite;
    float xscale;
    bool horizontal, vertical;
    float wantX, wantY;
  };
  // An instance wraps when it is past an edge and still moving outwards, and it travels the room's
  // size plus its own scaled size. With the sprite, -1 + 640 + 16 = 655, and at scale 2 it is -1 +
  // 640 + 32 = 671. On the right, 640 - 640 - 16 = -16, which puts it just outside the far edge.
  // Without a sprite the size counts as 0: -1 + 640 = 639.
  const Case cases[] = {
      {"left, no sprite", -1, 10, -2, 0, -1, 1, true, true, 639, 10},
      {"left, with the sprite's width", -1, 10, -2, 0, sprite, 1, true, false, 655, 10},
      {"scaled width", -1, 10, -2, 0, sprite, 2, true, false, 671, 10},
      {"right edge reached", 640, 10, 3, 0, sprite, 1, true, false, -16, 10},
      {"past the left edge moving right stays", -5, 10, 3, 0, sprite, 1, true, false, -5, 10},
      {"inside stays", 100, 10, -3, 0, sprite, 1, true, true, 100, 10},
      {"horizontal not asked", -1, 10, -2, 0, -1, 1, false, true, -1, 10},
      {"bottom, with the sprite's height", 50, 480, 0, 1, sprite, 1, false, true, 50, -8},
      {"top", 50, -0.5f, 0, -1, -1, 1, true, true, 50, 479.5f},
  };
  int32_t id = 100001;
  for (const Case& c : cases) {
    CInstance* inst = AddInstance(id++, 0, c.x, c.y);
    // The fields are written directly, so hspeed and vspeed stay exactly as the case gives them
    // and speed and direction are not recomputed.
    inst->spriteIndex = c.sprite;
    inst->imageXScale = c.xscale;
    inst->hspeed = c.hspeed;
    inst->vspeed = c.vspeed;
    Instance_MoveWrap(inst, c.horizontal, c.vertical);
    EXPECT_FLOAT_EQ(inst->x, c.wantX) << c.what;
    EXPECT_FLOAT_EQ(inst->y, c.wantY) << c.what;
  }
}

TEST_F(InstanceCommandsTest, SnapRoundsHalvesToEvenAndLeavesAZeroGridAlone) {
  CInstance* inst = AddInstance(100001, 0, 23.9f, 7.0f);
  // 23.9 / 16 is 1.49, which rounds to 1 and gives 16. The grid of 0 leaves y alone, which also
  // avoids a division by zero.
  Instance_MoveSnap(inst, 16, 0);
  EXPECT_FLOAT_EQ(inst->x, 16);
  EXPECT_FLOAT_EQ(inst->y, 7);
  inst->x = 24;  // 24 / 16 = 1.5 rounds to 2
  inst->y = 8;   // 8 / 16 = 0.5 rounds to 0
  Instance_MoveSnap(inst, 16, 16);
  EXPECT_FLOAT_EQ(inst->x, 32);
  EXPECT_FLOAT_EQ(inst->y, 0);
}

TEST_F(InstanceCommandsTest, MoveTowardsAPointHeadsForItAtTheSpeed) {
  CInstance* inst = AddInstance(100001, 0, 10, 10);
  // The way to the point is (3, -4), of length 5; scaled to speed 10 it becomes (6, -8). Up the
  // screen is negative y but a positive angle, hence about 53.13 degrees.
  Instance_MoveTowardsPoint(inst, 13, 6, 10);
  EXPECT_FLOAT_EQ(inst->speed, 10);
  EXPECT_NEAR(inst->direction, 53.1301, 1e-4);
  EXPECT_FLOAT_EQ(inst->hspeed, 6);
  EXPECT_FLOAT_EQ(inst->vspeed, -8);
}

}  // namespace
